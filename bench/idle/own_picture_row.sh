# A row of bench-idle, sourced by bench_idle.sh after its quiet meeting:
# the client alone in a room whose entry broadcasts the own camera (the
# synthetic one, 640x480 at 30 frames/s), its own picture shown in the video
# area, nothing else changing. The threads that show the picture are judged:
# the preview's thread (kz-preview: converts and scales each picture) with
# the GUI thread (puts it on the screen), per picture the camera made, from
# the scheduler's own run time (/proc/<pid>/task/<tid>/schedstat); the whole
# process per picture beside them (it also encodes and sends). The anchor:
# bench_remote_plain, a plain Qt Widgets program showing the same pictures
# (the camera's pattern at 640x480, 30 frames/s) scaled to the pane's size
# on a display of its own, its whole process per picture handed to its
# window. Client and anchor take turns (client, anchor, client, ...; the
# client stopped with SIGSTOP during the anchor's turn, then given 3 s to
# settle). Goal: the two threads at most 1.2 times the anchor per picture
# (medians of the turns).
# own_picture_row SECONDS [ROUNDS] (the quiet meeting's client is ended first).
own_picture_row() {
  local seconds="$1" rounds="${2:-3}" client counts data pane paint_screen round side line
  local before_threads after_threads before_pictures after_pictures start_ns end_ns frames pus pushed
  local shown_rounds=() whole_rounds=() anchor_rounds=() fps_rounds=()
  [ -x "$bin/bench_remote_plain" ] || fail "no $bin/bench_remote_plain (build the bench_remote_plain target)"
  write_room_config "broadcast" "entry_flags = 0x09"
  start_service "$work/service.ini"
  data="$work/own/OrlentaData"
  mkdir -p "$data"
  cp "$src/resources/log4cpp.properties" "$data/log4cpp3.properties"
  # The shipped settings with the first camera at 640x480 (size 8), 30 frames/s.
  cp "$src/resources/ConfigVideo.ini" "$data/ConfigVideo.ini"
  python3 - "$data/ConfigVideo.ini" <<'EOF'
import configparser, sys
ini = configparser.ConfigParser(strict=False, interpolation=None)
ini.optionxform = str
ini.read(sys.argv[1])
if not ini.has_section("VideoConfig-1"):
    ini.add_section("VideoConfig-1")
ini.set("VideoConfig-1", "Size", "8")
ini.set("VideoConfig-1", "FrameRate", "30")
with open(sys.argv[1], "w") as f:
    ini.write(f, space_around_delimiters=False)
EOF
  counts="$work/own.counts"
  env DISPLAY="$screen" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/own" KZ_DS_PORT="$port" KZ_MEDIA_SYNTHETIC=1 \
    KZ_MEDIA_SYNTHETIC_CAMERAS=1 KZ_PICTURE_COUNTS="$counts" "$bin/kzclient" 127.0.0.1 own "" "$room" 1 \
    >"$work/own.out" 2>&1 &
  client=$!
  pids+=("$client")
  clients+=(own)
  wait_for 30 log_has own "meeting window shown" || fail "the client shows no meeting window"
  own_has_thread() { grep -qx "$1" /proc/"$client"/task/*/comm 2>/dev/null; }
  wait_for 30 own_has_thread kz-camera || fail "the client's camera did not start"
  wait_for 10 own_has_thread kz-preview || fail "the client's own picture is not shown"
  sleep 5 # the connections are made and the camera runs
  # The pane: the largest window smaller than the display.
  pane="$(xwininfo -display "$screen" -root -tree 2>/dev/null | sed -n 's/.*: ([^)]*)  *\([0-9]*\)x\([0-9]*\)+.*/\1 \2/p' |
    awk '$1 < 1280 && $2 < 800 && $1 * $2 > best {best = $1 * $2; size = $1 "x" $2} END {print size}')"
  [ -n "$pane" ] || fail "no pane showing the own picture"
  start_display paint_screen
  # "name ns" per thread: the main thread as main.
  own_threads() {
    local dir line name
    for dir in /proc/"$client"/task/*; do
      read -r name <"$dir/comm" 2>/dev/null || continue
      [ "${dir##*/}" = "$client" ] && name=main
      printf '%s %s\n' "$name" "$(cut -d' ' -f1 "$dir/schedstat" 2>/dev/null || echo 0)"
    done
  }
  own_pictures() { od -An -t u8 -j 16 -N 8 "$counts" | awk '{print $1 + 0}'; }
  for round in $(seq "$rounds"); do
    for side in 0 1; do
      if [ $(((side + round) % 2)) -eq 1 ]; then
        before_threads="$(own_threads)"
        before_pictures="$(own_pictures)"
        start_ns="$(date +%s%N)"
        sleep "$seconds"
        after_threads="$(own_threads)"
        after_pictures="$(own_pictures)"
        end_ns="$(date +%s%N)"
        kill -0 "$client" 2>/dev/null || fail "the client ended during the measurement"
        frames=$((after_pictures - before_pictures))
        [ "$frames" -gt 0 ] || fail "the camera made no picture in $seconds s"
        fps_rounds+=("$(awk -v a="$start_ns" -v b="$end_ns" -v n="$frames" 'BEGIN {printf "%.1f", n / ((b - a) / 1e9)}')")
        # Per thread name, the time run in the window (a thread started in it counts from 0).
        line="$(awk -v fr="$frames" 'NR == FNR {b[$1] += $2; next} {a[$1] += $2}
          END {for (n in a) {d = a[n] - b[n]; if (d < 0) d = 0; all += d; if (n == "main" || n == "kz-preview") shown += d}
               printf "%.3f %.3f", shown / 1e6 / fr, all / 1e6 / fr}' \
          <(printf '%s\n' "$before_threads") <(printf '%s\n' "$after_threads"))"
        shown_rounds+=("${line% *}")
        whole_rounds+=("${line#* }")
      else
        kill -STOP "$client"
        line="$(DISPLAY="$paint_screen" QT_QPA_PLATFORM=xcb "$bin/bench_remote_plain" --source 640x480 "$seconds" "$pane" 2>/dev/null)"
        kill -CONT "$client"
        read -r pus pushed < <(sed -n 's/^plain gui_us [0-9]* process_us \([0-9]*\) painted [0-9]* pushed \([0-9]*\) .*/\1 \2/p' <<<"$line")
        [ "${pushed:-0}" -gt 0 ] || fail "the anchor showed nothing: $line"
        anchor_rounds+=("$(awk -v u="$pus" -v n="$pushed" 'BEGIN {printf "%.3f", u / 1e3 / n}')")
        sleep 3 # the client settles after its stop
      fi
    done
  done
  kill -0 "$client" 2>/dev/null || fail "the client ended during the measurement"
  own_median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
  local shown whole anchor
  shown="$(printf '%s\n' "${shown_rounds[@]}" | own_median)"
  whole="$(printf '%s\n' "${whole_rounds[@]}" | own_median)"
  anchor="$(printf '%s\n' "${anchor_rounds[@]}" | own_median)"
  echo "own picture shown, broadcast room, one client (synthetic camera 640x480 at 30 frames/s and microphone, Xvfb), pane $pane; $rounds rounds of $seconds s in turns with the anchor, after 5 s in the room; load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "  camera pictures a second: $(printf '%s ' "${fps_rounds[@]}")"
  echo "  preview + GUI threads $shown ms a picture (rounds ${shown_rounds[*]}); whole client $whole ms a picture (rounds ${whole_rounds[*]}, camera encoding and sending included)"
  echo "  anchor (bench_remote_plain, the pattern scaled to the pane, whole process) $anchor ms a picture (rounds ${anchor_rounds[*]})"
  awk -v s="$shown" -v a="$anchor" \
    'BEGIN {printf "  preview + GUI threads / anchor: %.2f; goal at most 1.2: %s\n", s / a, (s <= 1.2 * a ? "met" : "NOT met")}'
}
