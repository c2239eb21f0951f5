#!/usr/bin/env bash
# Remote pictures in the real meeting window. The real meeting-service, a
# room whose entry broadcasts each entrant's camera, sending clients (the real
# kzclient with the synthetic camera at 640x480 and 30 frames/s, and the
# synthetic microphone) on a virtual display of their own, and the receiving
# kzclient (no devices) on another: it shows the broadcast pictures in its
# layout, decoded, converted to the tiles and painted by its GUI thread.
#
# Row "paint": two senders (a 2-split, tiles of 478x341 in the 1280x800
# window). The receiver's GUI thread's time on a processor over a window
# (SECONDS, 5 unless told; /proc/PID/task/PID/schedstat), in milliseconds
# a second, and per picture offered (the senders' 2 x 30 a second). Once
# both rows are done, the pictures its tiles paint a second are counted over
# 3 s by perf at a probe on the tile's paint handler (a trap per picture
# costs this machine's GUI thread a large part of a millisecond, and a
# probed process kept paying it afterwards: so only at the end). The
# yardstick,
# bench_remote_plain, a plain Qt Widgets program on the receiver's display,
# paints pictures of 640x480 at 30 frames/s scaled to two widgets of the
# tiles' size, on the display's second screen (its GUI thread's time per
# painted picture). The two take
# turns (ROUNDS of each, 3 unless told; the first alternates) while the
# meeting goes on, so both meet the same machine; the medians are compared.
# Quiet, then with as many busy processes as processors (started here and
# alive through both sides' windows).
#
# Row "memory": the receiver's resident memory (VmRSS) with 2 participants
# sending, then with 9, read after every picture flowed for a while (three
# reads 2 s apart, the last printed beside all three), and where
# its anonymous memory lies (the main heap, the threads' heaps, the larger
# blocks mapped on their own).
# painted/s: the receiver's painted pictures a second / the pictures its
# senders' cameras made a second (their threads' voluntary context switches:
# at least one a picture, more when they wait for a lock).
# Figures only; the goal is a receiver at most 1.2 times the plain program.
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
trap 'e2e_cleanup; rm -rf "$out"' EXIT
need_tools Xvfb perf

# Paints of the receiver's tiles: a probe on CDlgVideo::paintEvent of this
# build's kzclient, removed at the end.
probe="benchremote$$"
perf probe -q -x "$bin/kzclient" -a "$probe=_ZN9CDlgVideo10paintEventEP11QPaintEvent" >/dev/null 2>&1 ||
  fail "perf cannot set a probe on the tile's paint handler"
trap 'perf probe -q -d "probe_kzclient:$probe" >/dev/null 2>&1; e2e_cleanup; rm -rf "$out"' EXIT
# Waits SECONDS, counting the receiver's tile paints meanwhile.
count_paints() {
  perf stat -x, -e "probe_kzclient:$probe" -p "$1" -- sleep "$2" 2>&1 >/dev/null | awk -F, 'NR == 1 {print $1 + 0}'
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
gui_ns() { cut -d' ' -f1 "/proc/$1/task/$1/schedstat"; }
has_thread_count() { [ "$(cat /proc/"$1"/task/*/comm 2>/dev/null | grep -cx "$2")" -ge "$3" ]; }

# Pictures the cameras of the given client processes made so far.
camera_pictures() {
  local p f
  for p in "$@"; do
    for f in /proc/"$p"/task/*; do
      [ "$(cat "$f/comm" 2>/dev/null)" = kz-camera ] || continue
      sed -n 's/^voluntary_ctxt_switches:[[:space:]]*//p' "$f/status"
    done
  done | awk '{n += $1} END {print n + 0}'
}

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

# A client of the room: NAME DISPLAY SYNTHETIC (1: camera and microphone);
# its process id into started.
started=""
start_member() {
  local name="$1" display="$2" devices="$3" data="$work/$1/OrlentaData"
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
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" \
    KZ_MEDIA_SYNTHETIC="$devices" KZ_MEDIA_SYNTHETIC_CAMERAS=1 \
    "$bin/kzclient" 127.0.0.1 "$name" "" "$room" 1 >"$work/$name.out" 2>&1 &
  started=$!
  pids+=("$started")
  clients+=("$name")
  wait_for 60 log_has "$name" "meeting window shown" || fail "$name shows no meeting window"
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
  for i in $(seq "$count"); do
    start_member "m${meeting}s$i" "$sending_display" 1
    senders+=("$started")
    wait_for 30 has_thread_count "$started" kz-camera 1 || fail "m${meeting}s$i's camera did not start"
  done
  start_member "m${meeting}r" "$screen" 0
  receiver="$started"
  wait_for 60 has_thread_count "$receiver" kz-decode "$count" || fail "the receiver decodes fewer than $count streams"
  sleep 5  # every picture flows, the layout settled
}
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
      echo "row paint: 2 senders, the receiver's GUI thread per picture against bench_remote_plain (two widgets of 478x341), $rounds rounds of $seconds s each, medians"
      printf '%6s %14s %14s %7s %16s %14s %12s %6s\n' busy "client ms/s" "plain ms/s" ratio "client us/offered" "cameras made/s" "plain p/p" load
      for processes in 0 "$(nproc)"; do
        [ "$processes" -gt 0 ] && start_busy "$processes"
        sleep 2
        client_rounds=() plain_rounds=() fps_rounds=() pp_rounds=() made_rounds=()
        for round in $(seq "$rounds"); do
          for side in 0 1; do
            if [ $(((side + round) % 2)) -eq 1 ]; then
              before="$(gui_ns "$receiver")"
              pictures0="$(camera_pictures "${senders[@]}")"
              start_ns="$(date +%s%N)"
              sleep "$seconds"
              end_ns="$(date +%s%N)"
              after="$(gui_ns "$receiver")"
              pictures1="$(camera_pictures "${senders[@]}")"
              kill -0 "$receiver" 2>/dev/null || fail "the receiver ended during the measurement"
              client_rounds+=("$(awk -v r=$((after - before)) -v a="$start_ns" -v b="$end_ns" \
                'BEGIN {printf "%.2f", r / 1e6 / ((b - a) / 1e9)}')")
              made_rounds+=("$(awk -v n=$((pictures1 - pictures0)) -v a="$start_ns" -v b="$end_ns" 'BEGIN {printf "%.1f", n / ((b - a) / 1e9)}')")
            else
              line="$(DISPLAY="$screen.1" QT_QPA_PLATFORM=xcb "$bin/bench_remote_plain" "$seconds" 478x341 478x341 2>/dev/null)"
              plain_rounds+=("$(sed -n 's/.* \([0-9.]*\) ms a second.*/\1/p' <<<"$line")")
              pp_rounds+=("$(sed -n 's/.*painted \([0-9]*\), pushed \([0-9]*\).*/\1 \2/p' <<<"$line" | awk '{printf "%.3f", ($2 > 0 ? $1 / $2 : 0)}')")
            fi
          done
        done
        c="$(printf '%s\n' "${client_rounds[@]}" | median)"
        p="$(printf '%s\n' "${plain_rounds[@]}" | grep . | median)"
        printf '%6s %14s %14s %7s %16s %14s %12s %6s\n' "$processes" "$c" "${p:--}" \
          "$(awk -v c="$c" -v p="${p:-0}" 'BEGIN {if (p > 0) printf "%.2f", c / p; else print "-"}')" \
          "$(awk -v c="$c" 'BEGIN {printf "%.1f", c * 1000 / 60}')" \
          "$(printf '%s\n' "${made_rounds[@]}" | median)" \
          "$(printf '%s\n' "${pp_rounds[@]}" | grep . | median)" \
          "$(cut -d' ' -f1 /proc/loadavg)"
        echo "  rounds: client ${client_rounds[*]}; plain ${plain_rounds[*]}"
        stop_busy
      done
      echo "  the receiver's tiles painted $(count_paints "$receiver" 3 | awk '{printf "%.1f", $1 / 3}') pictures a second (counted after the rows; 60 offered)"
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
echo "goal: the receiver's GUI thread at most 1.2 times the plain program per picture"
exit 0
