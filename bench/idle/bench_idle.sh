#!/usr/bin/env bash
# Processor time of a client in a quiet meeting: the real kzclient joins a room
# of the real meeting-service on a virtual display of its own, nobody else is
# there and nothing arrives. After it has settled, its processor time over a
# window (30 s unless told) is read from /proc and printed, in total and by
# thread, with the GUI thread's wake-ups per second (the times it went to
# sleep, from its voluntary context switches). Figures only; the goal is
# under 0.5 % of a core.
# Usage: bench_idle.sh BIN_DIR SOURCE_DIR [SECONDS]
bin="$1"
src="$2"
seconds="${3:-30}"
out="$(mktemp -d)"
source "$src/tests/e2e/lib.sh" "$bin" "$src" "$out"
trap 'e2e_cleanup; rm -rf "$out"' EXIT
need_tools Xvfb

# Clock ticks used by each thread of a process: "name ticks" lines. The name
# is what stands between the parentheses; numbered workers count as one.
thread_ticks() {
  local f line name rest tid
  for f in /proc/"$1"/task/*/stat; do
    line="$(cat "$f" 2>/dev/null)" || continue
    tid="${f%/stat}"
    tid="${tid##*/}"
    name="${line#*(}"
    name="${name%)*}"
    # Threads that never named themselves carry the program's name.
    if [ "$tid" = "$1" ]; then
      name=main
    elif [ "$name" = kzclient ]; then
      name=unnamed
    fi
    rest="${line##*) }"
    set -- $rest
    # After the name: state is field 1, utime field 12, stime field 13.
    printf '%s %s\n' "$(printf '%s' "$name" | sed 's/[-:]*[0-9]*$//; s/ /_/g')" $((${12} + ${13}))
  done | awk '{t[$1] += $2} END {for (n in t) print n, t[n]}'
}

# Times the thread went to sleep (each ends in a wake-up).
sleeps() {
  awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$1"/task/"$1"/status
}

process_ticks() {
  local line rest
  line="$(cat /proc/"$1"/stat)"
  rest="${line##*) }"
  set -- $rest
  echo $((${12} + ${13}))
}

write_room_config quiet
start_display screen
start_service "$work/service.ini"
# Devices: none unless told (KZ_MEDIA_SYNTHETIC=1 in the environment gives
# the synthetic camera and microphone, which capture and send).
devices="${KZ_MEDIA_SYNTHETIC:-0}"
# As the end-to-end scripts start a client, but with the log at its usual
# level (theirs writes debug lines, which costs time of its own).
mkdir -p "$work/idle/OrlentaData"
cp "$src/resources/log4cpp.properties" "$work/idle/OrlentaData/log4cpp3.properties"
env DISPLAY="$screen" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/idle" KZ_DS_PORT="$port" KZ_MEDIA_SYNTHETIC="$devices" \
  "$bin/kzclient" 127.0.0.1 idle "" "$room" 1 >"$work/idle.out" 2>&1 &
client=$!
pids+=("$client")
clients+=(idle)
wait_for 30 log_has idle "meeting window shown" || fail "the client shows no meeting window"
sleep 5  # the media, document and screen-share connections are made

hz="$(getconf CLK_TCK)"
before_threads="$(thread_ticks "$client")"
before="$(process_ticks "$client")"
before_sleeps="$(sleeps "$client")"
start_ns="$(date +%s%N)"
sleep "$seconds"
after="$(process_ticks "$client")"
after_sleeps="$(sleeps "$client")"
end_ns="$(date +%s%N)"
after_threads="$(thread_ticks "$client")"
kill -0 "$client" 2>/dev/null || fail "the client ended during the measurement"

wall="$(awk -v a="$start_ns" -v b="$end_ns" 'BEGIN {printf "%.2f", (b - a) / 1e9}')"
what="no media devices"
[ "$devices" = 1 ] && what="synthetic camera and microphone"
echo "quiet meeting, one client ($what, Xvfb), $wall s measured after 5 s in the room; load $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v t=$((after - before)) -v hz="$hz" -v w="$wall" \
  'BEGIN {printf "  kzclient: %.3f %% of a core (%d ticks of 1/%d s); goal under 0.5 %%: %s\n",
          100 * t / hz / w, t, hz, (100 * t / hz / w < 0.5 ? "met" : "NOT met")}'
awk -v n=$((after_sleeps - before_sleeps)) -v w="$wall" \
  'BEGIN {printf "  GUI thread: %.1f wake-ups a second (%d in the window)\n", n / w, n}'
printf '  by thread (%% of a core, threads that used any time):'
join -a 2 -e 0 -o 0,1.2,2.2 <(sort <<<"$before_threads") <(sort <<<"$after_threads") |
  awk -v hz="$hz" -v w="$wall" '$3 > $2 {printf "%.3f %s\n", 100 * ($3 - $2) / hz / w, $1}' | sort -rn |
  awk '{printf " %s %s", $2, $1} END {if (NR == 0) printf " none"; print ""}'

# The own picture in a broadcast room: the quiet client goes first.
kill -TERM "$client"
wait_for 10 eval '! kill -0 "$client" 2>/dev/null'
source "$src/bench/idle/own_picture_row.sh"
own_picture_row "$seconds"
exit 0
