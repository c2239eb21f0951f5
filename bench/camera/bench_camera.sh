#!/usr/bin/env bash
# The own camera: processor time per camera frame of the whole client against
# a yardstick doing the same work. The real kzclient joins a room of the real
# meeting-service alone, on a virtual display of its own, in a room whose
# entry broadcasts his camera: his synthetic camera captures at 30 frames/s
# and 800 kbit/s (640x480, then 1280x720 unless told), encodes and sends, and
# his own picture fills the video area of the 1280x800 display (a 958x684
# pane). The whole process is measured (every thread's time on a processor
# from the scheduler: camera and encoder, the own picture's converter, the
# synthetic microphone and speaker, the GUI thread, the network), over a window of SECONDS (5 unless told) after it
# settled, divided by the frames the camera made in it.
#
# The yardstick does what a user's client must do for the same picture:
#   - bench_camera_ffmpeg: the ffmpeg program encoding the camera's pattern
#     with the client's x264 settings at the camera's pace (-re), counted on
#     its steady frames only (from its third second, its start-up and exit
#     left out: the whole run divided by all its frames is printed beside);
#   - bench_remote_plain: a plain Qt Widgets program showing the same
#     pictures (the camera's pattern, 640x480 or 1280x720, 30 frames/s)
#     scaled to the pane's size, on the display's second screen, measured over
#     the same window after the same settling; its whole process per picture
#     handed to its window (as the client's per frame the camera made).
# The yardstick's figure is the sum of the two per frame. Before a size's
# first row the two encoders are compared on the same pictures (the options
# x264 reports in each stream, and their bytes a frame): the bench stops if
# the options differ. Under each row, round by round, the client's camera
# thread and ffmpeg's encoding thread side by side, each with its minor
# faults, migrations and involuntary switches a frame.
#
# Both sides run on the same processors (KZ_BENCH_CPUS, a taskset list, 0-3
# unless told; the X server and the busy processes anywhere): on this
# shared machine the same work costs up to 1.7 times more processor time on
# some processors than on others, so a side that landed on other
# processors than the other side would be measured on another machine.
#
# Client and yardstick take turns (client, yardstick, client, ...; ROUNDS of
# each, 3 unless told): the client is stopped (SIGSTOP) while the yardstick
# runs and given 3 s to settle after it goes on, so that neither side meets
# the other's work and both meet the same machine. Quiet (the machine as it
# is), then with as many busy processes as processors (spinning at normal
# priority, started here and alive through both sides' turns); the load
# average (uptime) beside every row. Medians of the rounds, and every round.
# Figures only; the goal is the client's whole process at most 1.2 times
# the yardstick per frame in every row.
# Usage: bench_camera.sh BIN_DIR SOURCE_DIR [SECONDS [ROUNDS [SIZES]]]
#   SIZES: "640x480", "1280x720" or both (the default), in that order.
bin="$1"
src="$2"
seconds="${3:-5}"
rounds="${4:-3}"
sizes="${5:-640x480 1280x720}"
fps=30
kbits=800
cpus="${KZ_BENCH_CPUS:-0-3}"
out="$(mktemp -d)"
source "$src/tests/e2e/lib.sh" "$bin" "$src" "$out"
source "$src"/bench/common/busy.sh
trap 'e2e_cleanup; rm -rf "$out"' EXIT
need_tools Xvfb xdotool ffmpeg taskset
for program in bench_camera_ffmpeg bench_remote_plain; do
  [ -x "$bin/$program" ] || fail "no $bin/$program (build the $program target)"
done

# Nanoseconds on a processor of each thread of a process (the scheduler's own
# account, /proc/PID/task/TID/schedstat): "TID name ns" lines, numbered
# workers under one name, the main thread as "main".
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
    printf '%s %s %s\n' "${tid##*/}" "$(printf '%s' "$name" | sed 's/[-:]*[0-9]*$//; s/ /_/g')" \
      "$(cut -d' ' -f1 "$tid/schedstat" 2>/dev/null || echo 0)"
  done
}

# Pictures the camera delivered so far, as the client counts them
# (KZ_PICTURE_COUNTS: the third of the file's 64-bit counts): its thread's
# sleeps cannot count them, it sleeps 1.4-1.9 times a picture.
camera_pictures() {
  [ -s "$1" ] || fail "the client keeps no picture counts in $1"
  od -An -t u8 -j 16 -N 8 "$1" | awk '{print $1 + 0}'
}

# The camera thread's minor faults, migrations between processors and
# involuntary switches so far ("faults migrations involuntary"), to set beside
# ffmpeg's encoding thread: what each met besides its work.
camera_counts() {
  local f line
  for f in /proc/"$1"/task/*; do
    [ "$(cat "$f/comm" 2>/dev/null)" = kz-camera ] || continue
    line="$(cat "$f/stat")"
    line="${line##*) }"
    printf '%s %s %s\n' "$(cut -d' ' -f8 <<<"$line")" \
      "$(sed -n 's/^se.nr_migrations *: *//p' "$f/sched")" "$(sed -n 's/^nr_involuntary_switches *: *//p' "$f/sched")"
  done | awk '{f += $1; m += $2; i += $3} END {print f + 0, m + 0, i + 0}'
}

has_thread() { grep -qx "$2" /proc/"$1"/task/*/comm 2>/dev/null; }
median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
load() { uptime | sed 's/.*load average: //'; }

# The display has a second screen for the yardstick's painter: the same X
# server, and neither window covers the other.
displays=$((displays + 1))
file="$work/display.$displays"
Xvfb -displayfd 5 -screen 0 1280x800x24 -screen 1 1280x800x24 -nolisten tcp 5>"$file" 2>"$file.log" &
pids+=($!)
wait_for 20 test -s "$file" || fail "Xvfb did not start"
screen=":$(head -n 1 "$file")"


# The size of the window that shows the own picture (the pane: the largest
# window smaller than the display) as WxH.
largest_pane() {
  xwininfo -display "$screen" -root -tree 2>/dev/null | sed -n 's/.*: ([^)]*)  *\([0-9]*\)x\([0-9]*\)+.*/\1 \2/p' |
    awk '$1 < 1280 && $2 < 800 && $1 * $2 > best {best = $1 * $2; size = $1 "x" $2} END {print size}'
}

# Entering broadcasts his camera: alone, his picture fills the video area.
write_room_config camera "entry_flags = 0x09"
start_service "$work/service.ini"
echo "own camera at $fps frames/s and $kbits kbit/s, the client alone in a room that broadcasts his camera (synthetic camera and microphone, Xvfb 1280x800), $(nproc) processors, both sides on processors $cpus; client and yardstick in turns, $rounds rounds of $seconds s each, medians"
echo "yardstick: ffmpeg -re (x264 as the client's, steady frames) + bench_remote_plain painting the pictures at the pane's size"
n=0
for processes in 0 "$(nproc)"; do
  if [ "$processes" -eq 0 ]; then
    echo "row: quiet, the machine as it is (load $(load) at its start)"
  else
    start_busy "$processes"
    echo "row: $processes busy processes started by the bench (load $(load) at its start)"
  fi
  printf '%-9s %-8s %5s %9s %9s %9s %9s %6s %10s  %s\n' size pane fps client yardstick "=ffmpeg" "+painter" ratio \
    "ffmpeg all" "load (uptime) / client by thread (ms per frame, all rounds)"
  for size in $sizes; do
    width="${size%x*}" height="${size#*x}"
    case "$size" in
      640x480) index=8 ;;
      1280x720) index=21 ;;
      *) fail "unknown size $size" ;;
    esac
    if [ "$processes" -eq 0 ]; then
      # The yardstick's encoder must be the client's: the options x264 reports
      # in each stream, and the bytes a frame each makes of the same pictures.
      compare="$(taskset -c "$cpus" "$bin/bench_camera_ffmpeg" --compare "$width" "$height" "$fps" "$kbits")" ||
        fail "the encoders could not be compared: $compare"
      grep -qx 'x264 options: same' <<<"$compare" || fail "the yardstick's x264 is not the client's: $compare"
      echo "  $size: $(grep '^bytes a frame' <<<"$compare"); x264 options the same: $(sed -n 's/^x264 client: //p' <<<"$compare")"
    fi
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
    counts="$work/$name.counts"
    env KZ_PICTURE_COUNTS="$counts" DISPLAY="$screen" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" KZ_MEDIA_SYNTHETIC=1 \
      taskset -c "$cpus" "$bin/kzclient" 127.0.0.1 "$name" "" "$room" 1 >"$work/$name.out" 2>&1 &
    client=$!
    pids+=("$client")
    clients+=("$name")
    wait_for 30 log_has "$name" "meeting window shown" || fail "$name shows no meeting window"
    wait_for 30 has_thread "$client" kz-camera || fail "$name's camera did not start"
    wait_for 10 has_thread "$client" kz-preview || fail "$name's own picture is not shown"
    sleep 3
    pane="$(largest_pane)"
    [ -n "$pane" ] || fail "no pane showing $name's own picture"
    camera_rounds=() encoder_rounds=() client_rounds=() fps_rounds=() yard_rounds=() ffmpeg_rounds=() painter_rounds=() painted_rounds=() whole_rounds=() all_deltas=""
    for round in $(seq "$rounds"); do
      for side in 0 1; do
        if [ $(((side + round) % 2)) -eq 1 ]; then
          # The same order at both ends (the threads' times, then the pictures
          # and the clock), so every thread's window and the pictures' are
          # as long: reading the threads takes tenths of a second on a busy
          # machine.
          before_counts="$(camera_counts "$client")"
          before_threads="$(thread_ns "$client")"
          before_pictures="$(camera_pictures "$counts")"
          start_ns="$(date +%s%N)"
          sleep "$seconds"
          after_threads="$(thread_ns "$client")"
          after_pictures="$(camera_pictures "$counts")"
          end_ns="$(date +%s%N)"
          after_counts="$(camera_counts "$client")"
          kill -0 "$client" 2>/dev/null || fail "$name ended during the measurement"
          # The pictures the camera made in the window (a camera held up loses
          # the pictures it missed).
          frames=$((after_pictures - before_pictures))
          [ "$frames" -gt 0 ] || fail "$name's camera made no picture in $seconds s"
          fps_rounds+=("$(awk -v a="$start_ns" -v b="$end_ns" -v n="$frames" 'BEGIN {printf "%.1f", n / ((b - a) / 1e9)}')")
          # Thread by thread (a thread started in the window counts from 0;
          # one renamed keeps its time), under its name at the end; the whole
          # process is their sum (the scheduler's account, as ffmpeg's; the
          # process's utime + stime lags by up to tenths of a second).
          deltas="$(awk -v fr="$frames" 'NR == FNR {b[$1] = $3; next} {d = $3 - b[$1]; if (d > 0) printf "%.3f %s\n", d / 1e6 / fr, $2}' \
            <(printf '%s\n' "$before_threads") <(printf '%s\n' "$after_threads"))"
          all_deltas+="$deltas"$'\n'
          client_rounds+=("$(awk '{t += $1} END {printf "%.3f", t}' <<<"$deltas")")
          camera_rounds+=("$(awk -v fr="$frames" -v a="$after_counts" -v b="$before_counts" '$2 == "kz-camera" {t += $1}
            END {split(a, x, " "); split(b, y, " "); printf "%.2f (%.2f, %.3f, %.2f)", t, (x[1] - y[1]) / fr, (x[2] - y[2]) / fr, (x[3] - y[3]) / fr}' <<<"$deltas")")
        else
          # The yardstick alone: the client stopped, its encoder and painter
          # side by side over the same window.
          kill -STOP "$client"
          painter_out="$work/painter.txt"
          DISPLAY="$screen.1" QT_QPA_PLATFORM=xcb taskset -c "$cpus" "$bin/bench_remote_plain" --source "$size" "$seconds" "$pane" >"$painter_out" 2>/dev/null &
          painter=$!
          pids+=("$painter")
          yard="$(taskset -c "$cpus" "$bin/bench_camera_ffmpeg" "$width" "$height" "$fps" "$kbits" "$seconds" 2)"
          wait "$painter"
          kill -CONT "$client"
          line="$(cat "$painter_out")"
          read -r pus painted pushed < <(sed -n 's/^plain gui_us [0-9]* process_us \([0-9]*\) painted \([0-9]*\) pushed \([0-9]*\) .*/\1 \2 \3/p' <<<"$line")
          [ "${painted:-0}" -gt 0 ] && [ "${pushed:-0}" -gt 0 ] || fail "the painter painted nothing: $line"
          painted_rounds+=("$painted/$pushed")
          ff="$(sed -n 's/^ffmpeg-steady \([0-9.]*\) ms.*/\1/p' <<<"$yard")"
          [ -n "$ff" ] || fail "ffmpeg did not run: $yard"
          ffmpeg_rounds+=("$ff")
          encoder_rounds+=("$(sed -n 's/^ffmpeg-encoder \([0-9.]*\) ms, \([0-9.]*\) minor faults, \([0-9.]*\) migrations, \([0-9.]*\) involuntary.*/\1 (\2, \3, \4)/p' <<<"$yard")")
          whole_rounds+=("$(sed -n 's/^ffmpeg-whole \([0-9.]*\) ms.*/\1/p' <<<"$yard")")
          # Per picture it was handed, as the client's per frame the camera made
          # (per picture painted would charge it the pictures it let go).
          painter_rounds+=("$(awk -v u="$pus" -v n="$pushed" 'BEGIN {printf "%.3f", u / 1e3 / n}')")
          yard_rounds+=("$(awk -v f="$ff" -v p="${painter_rounds[-1]}" 'BEGIN {printf "%.3f", f + p}')")
          # The client settles after its stop (the camera goes on at its next slot).
          sleep 3
        fi
      done
    done
    kill "$client" 2>/dev/null
    wait "$client" 2>/dev/null
    client_ms="$(printf '%s\n' "${client_rounds[@]}" | median)"
    yard_ms="$(printf '%s\n' "${yard_rounds[@]}" | median)"
    by_thread="$(awk -v r="$rounds" 'NF == 2 {t[$2] += $1} END {for (n in t) if (t[n] / r >= 0.01) printf "%.3f %s\n", t[n] / r, n}' <<<"$all_deltas" |
      sort -rn | awk '{printf " %s %s", $2, $1}')"
    printf '%-9s %-8s %5s %9s %9s %9s %9s %6s %10s  %s /%s\n' "$size" "$pane" "$(printf '%s\n' "${fps_rounds[@]}" | median)" \
      "$client_ms" "$yard_ms" "$(printf '%s\n' "${ffmpeg_rounds[@]}" | median)" \
      "$(printf '%s\n' "${painter_rounds[@]}" | median)" \
      "$(awk -v c="$client_ms" -v y="$yard_ms" 'BEGIN {printf "%.2f", c / y}')" \
      "$(printf '%s\n' "${whole_rounds[@]}" | median)" "$(load)" "$by_thread"
    echo "  encoding threads, ms a frame (minor faults, migrations, involuntary switches a frame), each round: camera $(printf '%s; ' "${camera_rounds[@]}")ffmpeg $(printf '%s; ' "${encoder_rounds[@]}")"
    echo "  rounds: client ${client_rounds[*]}; yardstick ${yard_rounds[*]} (ffmpeg ${ffmpeg_rounds[*]}; painter ${painter_rounds[*]}, painted/handed ${painted_rounds[*]}); ffmpeg's whole run ${whole_rounds[*]}"
  done
  stop_busy
done
echo "client: the whole process per frame the camera made (ms on a processor); yardstick = ffmpeg's steady frames + the painter per picture handed to its window; ffmpeg all: ffmpeg's whole run, start-up and exit included, per frame (not used)"
echo "goal: the client at most 1.2 times the yardstick per frame in every row"
exit 0
