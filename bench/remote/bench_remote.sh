#!/usr/bin/env bash
# Remote pictures in the real meeting window. The real meeting-service, a
# room whose entry broadcasts each entrant's camera, sending clients (the real
# kzclient with the synthetic camera at 640x480 and 30 frames/s, and the
# synthetic microphone) on a virtual display of their own, and the receiving
# kzclient (no devices) on another: it shows the broadcast pictures in its
# layout, decoded, converted to the tiles and painted by its GUI thread.
#
# Row "paint": two senders (a 2-split, tiles of 478x341 in the 1280x800
# window). The yardstick, bench_remote_plain --decode, a plain Qt Widgets
# program on the receiver's display (its second screen: neither window covers
# the other), decodes two camera streams of 640x480 at 30 frames/s and 800
# kbit/s (the synthetic camera's pattern through the client's encoder) with
# libavcodec and paints them scaled to two widgets of the tiles' size. The two
# take turns (ROUNDS of each, 3 unless told; the first alternates), each over
# a window of SECONDS (5 unless told): the receiver is measured only while the
# plain program is not running, and the plain program runs only in its own
# turns. Each side counts the pictures it was offered and those that reached
# the screen (the receiver in a file of counts, KZ_PICTURE_COUNTS: a tile's
# paint or its pane's put; a picture replaced before that is not shown), and
# its whole process's time on a processor (the receiver's from /proc: utime +
# stime, every thread: receiving, decoding, converting, putting or painting,
# and the sound the senders' microphones send). The figure is the whole
# process's time per picture shown, medians of the rounds, and its ratio;
# the GUI threads' time is printed beside it (the receiver's panes put the
# pictures from the decoding threads: its GUI thread has little to do). Shown
# per offered is counted from each side's start (a picture is counted offered
# before it can be shown), so it never exceeds 1. Quiet, then with as many
# busy processes as processors (started here and alive through both sides'
# turns).
#
# Row "memory": the receiver's resident memory (VmRSS) with 2 participants
# sending, then with 9, read after every picture flowed for a while (three
# reads 2 s apart, the last printed beside all three), and where
# its anonymous memory lies (the main heap, the threads' heaps, the larger
# blocks mapped on their own).
# Figures only; the goal is a receiver's whole process at most 1.2 times
# the plain program's per picture shown.
# Usage: bench_remote.sh BIN_DIR SOURCE_DIR [SECONDS [ROUNDS [ROWS]]]
#   ROWS: "paint", "memory" or both (the default), in that order.
bin="$1"
src="$2"
seconds="${3:-5}"
rounds="${4:-3}"
rows="${5:-paint memory}"
fps=30
kbits=800
out="$(mktemp -d)"
source "$src/tests/e2e/lib.sh" "$bin" "$src" "$out"
source "$src"/bench/common/busy.sh
trap 'e2e_cleanup; rm -rf "$out"' EXIT
need_tools Xvfb

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
gui_ns() { cut -d' ' -f1 "/proc/$1/task/$1/schedstat"; }
has_thread_count() { [ "$(cat /proc/"$1"/task/*/comm 2>/dev/null | grep -cx "$2")" -ge "$3" ]; }

# The receiver's counts: pictures offered, pictures shown (shown read first:
# a picture is counted offered before it is shown).
counts() {
  local shown
  shown="$(od -An -t u8 -j 8 -N 8 "$work/counts" | awk '{print $1 + 0}')"
  echo "$(od -An -t u8 -N 8 "$work/counts" | awk '{print $1 + 0}') $shown"
}
# A process's time on processors so far, in microseconds (clock ticks).
process_us() { awk -v hz="$(getconf CLK_TCK)" '{sub(/.*\) /, ""); printf "%.0f\n", ($12 + $13) * 1e6 / hz}' "/proc/$1/stat"; }


# A client of the room: NAME DISPLAY SYNTHETIC (1: camera and microphone);
# its process id into started.
started=""
start_member() {
  local name="$1" display="$2" devices="$3" data="$work/$1/OrlentaData" counted=()
  mkdir -p "$data"
  cp "$src/resources/log4cpp.properties" "$data/log4cpp3.properties"
  # The shipped settings with the first camera at 640x480, this rate and bit rate.
  cp "$src/resources/ConfigVideo.ini" "$data/ConfigVideo.ini"
  printf '[VideoConfig-1]\nSize=8\nFrameRate=%s\nbitRateNormal=%s\nbitRateBig=%s\n' "$fps" "$kbits" "$kbits" \
    >"$data/camera.ini"
  python3 - "$data/ConfigVideo.ini" "$data/camera.ini" <<'PY'
import configparser, sys
ini = configparser.ConfigParser(strict=False, interpolation=None)
ini.optionxform = str
ini.read(sys.argv[1])
ini.read(sys.argv[2])
with open(sys.argv[1], "w") as f:
    ini.write(f, space_around_delimiters=False)
PY
  [ "$devices" = 0 ] && rm -f "$work/counts" && counted=(KZ_PICTURE_COUNTS="$work/counts")
  env "${counted[@]}" DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" \
    KZ_MEDIA_SYNTHETIC="$devices" KZ_MEDIA_SYNTHETIC_CAMERAS=1 \
    "$bin/kzclient" 127.0.0.1 "$name" "" "$room" 1 >"$work/$name.out" 2>&1 &
  started=$!
  pids+=("$started")
  clients+=("$name")
}
# Waits for a started client's meeting window (nine starting at once on a
# loaded machine take a while: the limit is generous, the wait ends when
# the window is there).
wait_member() {
  wait_for 240 log_has "$1" "meeting window shown" || fail "$1 shows no meeting window"
}

# A meeting: the service, COUNT senders on their display, the receiver on
# its own; sets senders (pids) and receiver (pid).
senders=()
receiver=""
meeting=0
start_meeting() {
  local count="$1" i
  meeting=$((meeting + 1))
  write_room_config remote "entry_flags = 0x09"
  start_service "$work/service.ini"
  senders=()
  # The senders start together, then each is waited for.
  for i in $(seq "$count"); do
    start_member "m${meeting}s$i" "$sending_display" 1
    senders+=("$started")
  done
  for i in $(seq "$count"); do
    wait_member "m${meeting}s$i"
    wait_for 120 has_thread_count "${senders[$((i - 1))]}" kz-camera 1 || fail "m${meeting}s$i's camera did not start"
  done
  start_member "m${meeting}r" "$screen" 0
  receiver="$started"
  wait_member "m${meeting}r"
  wait_for 240 has_thread_count "$receiver" kz-decode "$count" || fail "the receiver decodes fewer than $count streams"
  wait_for 120 shows_pictures || fail "the receiver shows no pictures"
  sleep 5  # every picture flows, the layout settled
}
shows_pictures() { [ -s "$work/counts" ] && [ "$(counts | cut -d' ' -f2)" -gt 0 ]; }
end_meeting() {
  kill "$receiver" "${senders[@]}" 2>/dev/null
  wait "$receiver" "${senders[@]}" 2>/dev/null
  kill "$service_pid" 2>/dev/null
  wait "$service_pid" 2>/dev/null
}

# The receiver's display has a second screen for the plain program: the
# same X server, and neither window covers the other (a window closing over
# the meeting window would make it repaint all it had covered).
displays=$((displays + 1))
file="$work/display.$displays"
Xvfb -displayfd 5 -screen 0 1280x800x24 -screen 1 1280x800x24 -nolisten tcp 5>"$file" 2>"$file.log" &
pids+=($!)
wait_for 20 test -s "$file" || fail "Xvfb did not start"
screen=":$(head -n 1 "$file")"
start_display sending_display
echo "remote pictures in the meeting window: senders with the synthetic camera at 640x480, $fps frames/s, $kbits kbit/s on $sending_display; the receiver (no devices) on $screen (Xvfb 1280x800)"

for row in $rows; do
  case "$row" in
    paint)
      start_meeting 2
      echo "row paint: 2 senders, the receiver's whole process per picture shown against bench_remote_plain --decode (two 640x480 streams decoded and painted in widgets of 478x341), in turns, $rounds rounds of $seconds s each, medians"
      printf '%6s %13s %13s %7s %11s %11s %15s %15s %s\n' busy "client us/p" "plain us/p" ratio \
        "client GUI" "plain GUI" "client shown" "plain shown" "load (uptime)"
      for processes in 0 "$(nproc)"; do
        [ "$processes" -gt 0 ] && start_busy "$processes"
        sleep 2
        cg=() cp=() pg=() pp=() plain_shown=0 plain_pushed=0
        for round in $(seq "$rounds"); do
          for side in 0 1; do
            if [ $(((side + round) % 2)) -eq 1 ]; then
              read -r o0 s0 < <(counts)
              g0="$(gui_ns "$receiver")" p0="$(process_us "$receiver")"
              sleep "$seconds"
              read -r o1 s1 < <(counts)
              g1="$(gui_ns "$receiver")" p1="$(process_us "$receiver")"
              kill -0 "$receiver" 2>/dev/null || fail "the receiver ended during the measurement"
              shown=$((s1 - s0))
              [ "$shown" -gt 0 ] || fail "the receiver showed no picture in $seconds s"
              cg+=("$(awk -v g=$((g1 - g0)) -v n=$shown 'BEGIN {printf "%.1f", g / 1e3 / n}')")
              cp+=("$(awk -v u=$((p1 - p0)) -v n=$shown 'BEGIN {printf "%.0f", u / n}')")
            else
              line="$(DISPLAY="$screen.1" QT_QPA_PLATFORM=xcb "$bin/bench_remote_plain" --decode "$seconds" 478x341 478x341 2>/dev/null)"
              read -r gus pus painted all_painted all_pushed < <(sed -n 's/^plain gui_us \([0-9]*\) process_us \([0-9]*\) painted \([0-9]*\) pushed [0-9]* since_start \([0-9]*\)\/\([0-9]*\)$/\1 \2 \3 \4 \5/p' <<<"$line")
              [ "${painted:-0}" -gt 0 ] || fail "the plain program painted nothing: $line"
              pg+=("$(awk -v g="$gus" -v n="$painted" 'BEGIN {printf "%.1f", g / n}')")
              pp+=("$(awk -v u="$pus" -v n="$painted" 'BEGIN {printf "%.0f", u / n}')")
              plain_shown=$((plain_shown + all_painted)) plain_pushed=$((plain_pushed + all_pushed))
            fi
          done
        done
        c="$(printf '%s\n' "${cp[@]}" | median)"
        p="$(printf '%s\n' "${pp[@]}" | median)"
        # The receiver's counts since it started.
        read -r offered_all shown_all < <(counts)
        printf '%6s %13s %13s %7s %11s %11s %15s %15s %s\n' "$processes" "$c" "$p" \
          "$(awk -v c="$c" -v p="$p" 'BEGIN {printf "%.2f", c / p}')" \
          "$(printf '%s\n' "${cg[@]}" | median)" "$(printf '%s\n' "${pg[@]}" | median)" \
          "$shown_all/$offered_all" "$plain_shown/$plain_pushed" "$(uptime | sed 's/.*load average: //')"
        echo "  rounds (process us a picture shown): client ${cp[*]}; plain ${pp[*]}"
        stop_busy
      done
      end_meeting
      ;;
    memory)
      echo "row memory: the receiver's resident memory (MB) by participants sending"
      for count in 2 9; do
        start_meeting "$count"
        sleep 5
        reads=()
        for i in 1 2 3; do
          reads+=("$(awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$receiver/status")")
          [ "$i" -lt 3 ] && sleep 2
        done
        # Anonymous memory by kind: [heap] is the main heap; the threads' heaps
        # start at a multiple of 64 MB (their resident part counts); the rest are
        # blocks mapped on their own and other anonymous maps.
        where="$(python3 - "/proc/$receiver/smaps" <<'PY'
import sys
rss, kind = {}, None
for line in open(sys.argv[1]):
    f = line.split()
    if "-" in f[0] and len(f) >= 5 and ":" not in f[0]:
        start = int(f[0].split("-")[0], 16)
        name = f[5] if len(f) > 5 else ""
        kind = "main heap" if name == "[heap]" else (("thread heaps" if start % (64 << 20) == 0 else "other anonymous") if not name else None)
    elif f[0] == "Rss:" and kind:
        rss[kind] = rss.get(kind, 0) + int(f[1])
print("".join("%s %.1f MB; " % (k, v / 1024) for k, v in sorted(rss.items())), end="")
PY
)"
        printf '  %d participants: %s MB (reads %s); %s(load %s)\n' "$count" "${reads[2]}" "${reads[*]}" "$where" \
          "$(cut -d' ' -f1 /proc/loadavg)"
        end_meeting
      done
      ;;
    *) fail "unknown row $row" ;;
  esac
done
echo "goal: the receiver's whole process at most 1.2 times the plain program's (decoding and painting the same streams) per picture shown; shown: pictures shown / offered since each side's start"
exit 0
