#!/usr/bin/env bash
# Processor time per camera frame of the whole client against the ffmpeg
# program. The real kzclient joins a room of the real meeting-service alone,
# on a virtual display of its own, its synthetic camera capturing at 30
# frames/s and 800 kbit/s (640x480, then 1280x720), its own picture shown:
# "member" (a double click on his row of the member list: a small tile), then
# "broadcast" (a room whose entry broadcasts his camera: his picture in the
# largest tile of the video area). After it has settled, its processor time over a window (5 s
# unless told) is read from /proc and divided by the frames the camera made
# in it; the same for each of its busy threads. bench_camera_ffmpeg then
# encodes the camera's pattern with the client's x264 settings through the
# ffmpeg program, as fast as it goes and at the camera's pace (-re), and
# through the engine's encoder alone. The client's windows and the ffmpeg
# runs take turns (ROUNDS of each, 3 unless told) while the client goes on,
# so that both meet the same load of a shared machine; the medians are
# compared. Two rows per view: the machine as it is, then with busy processes
# (spinning at normal priority, started here and alive through the client's
# windows and the ffmpeg runs alike): twice as many as processors for
# "member", as many as processors for "broadcast"; the load average beside
# each. Figures only; the goal is a client at most 1.2 times the ffmpeg
# program per frame in every row.
# Usage: bench_camera.sh BIN_DIR SOURCE_DIR [SECONDS [ROUNDS [VIEWS]]]
#   VIEWS: "member", "broadcast" or both (the default), in that order.
bin="$1"
src="$2"
seconds="${3:-5}"
rounds="${4:-3}"
views="${5:-member broadcast}"
fps=30
kbits=800
out="$(mktemp -d)"
source "$src/tests/e2e/lib.sh" "$bin" "$src" "$out"
trap 'e2e_cleanup; rm -rf "$out"' EXIT
need_tools Xvfb xdotool ffmpeg

# Nanoseconds on a processor of each thread of a process (the scheduler's own
# account, /proc/PID/task/TID/schedstat): "name ns" lines, numbered workers
# counted as one, the main thread as "main".
thread_ns() {
  local f line name tid
  for f in /proc/"$1"/task/*/stat; do
    tid="${f%/stat}"
    line="$(cat "$f" 2>/dev/null)" || continue
    name="${line#*(}"
    name="${name%)*}"
    if [ "${tid##*/}" = "$1" ]; then
      name=main
    elif [ "$name" = kzclient ]; then
      name=unnamed
    fi
    printf '%s %s\n' "$(printf '%s' "$name" | sed 's/[-:]*[0-9]*$//; s/ /_/g')" \
      "$(cut -d' ' -f1 "$tid/schedstat" 2>/dev/null || echo 0)"
  done | awk '{t[$1] += $2} END {for (n in t) print n, t[n]}'
}

# Pictures the camera made so far: its thread sleeps once after each (it
# waits for its next slot, never for anything else for long), so its
# voluntary context switches count them.
camera_pictures() {
  local f
  for f in /proc/"$1"/task/*; do
    [ "$(cat "$f/comm" 2>/dev/null)" = kz-camera ] || continue
    sed -n 's/^voluntary_ctxt_switches:[[:space:]]*//p' "$f/status"
  done | awk '{n += $1} END {print n + 0}'
}

has_thread() { grep -qx "$2" /proc/"$1"/task/*/comm 2>/dev/null; }

start_display screen
median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
echo "camera at $fps frames/s and $kbits kbit/s, the client alone in a room (synthetic camera and microphone, Xvfb 1280x800), $rounds rounds of $seconds s each after 5 s, medians"

# The loaded row's busy processes: only arithmetic, normal priority.
busy=()
start_busy() {
  local i
  for i in $(seq "$1"); do
    bash -c 'while :; do :; done' &
    busy+=($!)
    pids+=($!)
  done
}
stop_busy() {
  [ "${#busy[@]}" -gt 0 ] || return 0
  kill "${busy[@]}" 2>/dev/null
  wait "${busy[@]}" 2>/dev/null
  busy=()
}

# The size of the window that shows the own picture (the pane: the largest
# window smaller than the display) as WxH.
largest_pane() {
  xwininfo -display "$screen" -root -tree 2>/dev/null | sed -n 's/.*: ([^)]*)  *\([0-9]*\)x\([0-9]*\)+.*/\1 \2/p' |
    awk '$1 < 1280 && $2 < 800 && $1 * $2 > best {best = $1 * $2; size = $1 "x" $2} END {print size}'
}

n=0
for view in $views; do
case "$view" in
  member)
    write_room_config camera
    loads="0 $((2 * $(nproc)))"
    echo "view: own picture shown in the member list (a double click on his row)"
    ;;
  broadcast)
    # Entering broadcasts his camera: alone, his picture fills the video area.
    write_room_config camera "entry_flags = 0x09"
    loads="0 $(nproc)"
    echo "view: a room whose entry broadcasts the camera, own picture in the largest tile"
    ;;
  *) fail "unknown view $view" ;;
esac
if [ -n "${service_pid:-}" ]; then
  kill "$service_pid" 2>/dev/null
  wait "$service_pid" 2>/dev/null
fi
start_service "$work/service.ini"
for processes in $loads; do
  if [ "$processes" -eq 0 ]; then
    echo "row: the machine as it is (load $(cut -d' ' -f1-3 /proc/loadavg) at its start)"
  else
    start_busy "$processes"
    echo "row: $processes busy processes started by the bench (load $(cut -d' ' -f1-3 /proc/loadavg) at its start)"
  fi
  printf '%-10s %5s %12s %12s %7s %12s %7s %11s %11s %6s %s\n' size fps "client ms/fr" "ffmpeg" ratio "ffmpeg -re" ratio "x264 alone" "x264 paced" \
    load "client by thread (ms per frame, all rounds)"
  for size in 8:640:480 21:1280:720; do
    IFS=: read -r index width height <<<"$size"
    n=$((n + 1))
    name="cam$n"
    data="$work/$name/OrlentaData"
    mkdir -p "$data"
    cp "$src/resources/log4cpp.properties" "$data/log4cpp3.properties"
    # The shipped settings with the first camera at this size, rate and bit rate.
    cp "$src/resources/ConfigVideo.ini" "$data/ConfigVideo.ini"
    printf '[VideoConfig-1]\nSize=%s\nFrameRate=%s\nbitRateNormal=%s\nbitRateBig=%s\n' \
      "$index" "$fps" "$kbits" "$kbits" >"$data/camera.ini"
    python3 - "$data/ConfigVideo.ini" "$data/camera.ini" <<'EOF'
import configparser, sys
ini = configparser.ConfigParser(strict=False, interpolation=None)
ini.optionxform = str
ini.read(sys.argv[1])
ini.read(sys.argv[2])
with open(sys.argv[1], "w") as f:
    ini.write(f, space_around_delimiters=False)
EOF
    env DISPLAY="$screen" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" KZ_MEDIA_SYNTHETIC=1 \
      "$bin/kzclient" 127.0.0.1 "$name" "" "$room" 1 >"$work/$name.out" 2>&1 &
    client=$!
    pids+=("$client")
    clients+=("$name")
    wait_for 30 log_has "$name" "meeting window shown" || fail "$name shows no meeting window"
    wait_for 30 has_thread "$client" kz-camera || fail "$name's camera did not start"
    if [ "$view" = member ]; then
      # His own picture can be shown once his camera runs: a double click on his
      # own row of the member list (the first, under the heading, with the window
      # filling the display). Its converter thread shows that it is.
      # (A double click in the first two seconds or so of the room does nothing.)
      sleep 4
      DISPLAY="$screen" xdotool mousemove 1030 344 sleep 0.5 click --repeat 2 --delay 80 1
    fi
    wait_for 10 has_thread "$client" kz-preview || { import -window root -display "$screen" /tmp/bench-fail.png; fail "$name's own picture is not shown"; }
    sleep 3
    echo "  own picture drawn in a window of $(largest_pane)"
    client_rounds=() fps_rounds=() ffmpeg_rounds=() paced_rounds=() x264_rounds=() x264_paced_rounds=() all_deltas=""
    for round in $(seq "$rounds"); do
      before_threads="$(thread_ns "$client")"
      before_pictures="$(camera_pictures "$client")"
      start_ns="$(date +%s%N)"
      sleep "$seconds"
      end_ns="$(date +%s%N)"
      after_threads="$(thread_ns "$client")"
      after_pictures="$(camera_pictures "$client")"
      kill -0 "$client" 2>/dev/null || fail "$name ended during the measurement"
      # The pictures made in the window, at most the camera's pace (a camera
      # held up loses the pictures it missed).
      frames="$(awk -v a="$start_ns" -v b="$end_ns" -v f="$fps" -v n=$((after_pictures - before_pictures)) \
        'BEGIN {paced = (b - a) / 1e9 * f; printf "%.1f", (n > 0 && n < paced) ? n : paced}')"
      fps_rounds+=("$(awk -v a="$start_ns" -v b="$end_ns" -v n="$frames" 'BEGIN {printf "%.1f", n / ((b - a) / 1e9)}')")
      # Threads that ended inside the window are not counted (none of the busy ones do).
      deltas="$(join -a 2 -e 0 -o 0,1.2,2.2 <(sort <<<"$before_threads") <(sort <<<"$after_threads") |
        awk -v fr="$frames" '$3 > $2 {printf "%.3f %s\n", ($3 - $2) / 1e6 / fr, $1}')"
      all_deltas+="$deltas"$'\n'
      client_rounds+=("$(awk '{t += $1} END {printf "%.3f", t}' <<<"$deltas")")
      # The yardstick while the client goes on: the same machine, the same moment.
      yard="$("$bin/bench_camera_ffmpeg" "$width" "$height" "$fps" "$kbits" $((seconds * fps)))"
      ffmpeg_rounds+=("$(sed -n 's/^ffmpeg \([0-9.]*\) ms.*/\1/p' <<<"$yard")")
      paced_rounds+=("$(sed -n 's/^ffmpeg-paced \([0-9.]*\) ms.*/\1/p' <<<"$yard")")
      x264_rounds+=("$(sed -n 's/^encoder \([0-9.]*\) ms.*/\1/p' <<<"$yard")")
      x264_paced_rounds+=("$(sed -n 's/^encoder-paced \([0-9.]*\) ms.*/\1/p' <<<"$yard")")
    done
    kill "$client" 2>/dev/null
    wait "$client" 2>/dev/null
    client_ms="$(printf '%s\n' "${client_rounds[@]}" | median)"
    fps_made="$(printf '%s\n' "${fps_rounds[@]}" | median)"
    ffmpeg_ms="$(printf '%s\n' "${ffmpeg_rounds[@]}" | grep . | median)"
    paced_ms="$(printf '%s\n' "${paced_rounds[@]}" | grep . | median)"
    x264_ms="$(printf '%s\n' "${x264_rounds[@]}" | grep . | median)"
    x264_paced_ms="$(printf '%s\n' "${x264_paced_rounds[@]}" | grep . | median)"
    by_thread="$(awk -v r="$rounds" 'NF == 2 {t[$2] += $1} END {for (n in t) if (t[n] / r >= 0.01) printf "%.3f %s\n", t[n] / r, n}' <<<"$all_deltas" |
      sort -rn | awk '{printf " %s %s", $2, $1}')"
    ratio() { awk -v c="$client_ms" -v f="${1:-0}" 'BEGIN {if (f > 0) printf "%.2f", c / f; else print "-"}'; }
    printf '%-10s %5s %12s %12s %7s %12s %7s %11s %11s %6s%s\n' "${width}x$height" "$fps_made" "$client_ms" "${ffmpeg_ms:--}" \
      "$(ratio "$ffmpeg_ms")" "${paced_ms:--}" "$(ratio "$paced_ms")" "${x264_ms:--}" "${x264_paced_ms:--}" \
      "$(cut -d' ' -f1 /proc/loadavg)" "$by_thread"
    echo "  rounds: client ${client_rounds[*]}; ffmpeg ${ffmpeg_rounds[*]}; ffmpeg -re ${paced_rounds[*]}"
  done
  stop_busy
done
done
echo "goal: client at most 1.2 times ffmpeg per frame (threads' time on a processor; frames: those the camera made, fps, at most seconds x $fps)"
exit 0
