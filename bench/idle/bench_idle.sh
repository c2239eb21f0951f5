#!/usr/bin/env bash
# Processor time of a client in a quiet meeting: the real kzclient joins a room
# of the real meeting-service on a virtual display of its own, nobody else is
# there and nothing arrives. After it has settled, its processor time over a
# window (30 s unless told) is read from /proc and printed, in total and by
# thread: the scheduler's own run time (schedstat) beside the clock ticks,
# which only sample it, and the wake-ups per second of each thread (the times
# it went to sleep, from its voluntary context switches). The service's
# figures follow. Figures only; the goal is under 0.5 % of a core.
# Usage: bench_idle.sh BIN_DIR SOURCE_DIR [SECONDS]
bin="$1"
src="$2"
seconds="${3:-30}"
out="$(mktemp -d)"
source "$src/tests/e2e/lib.sh" "$bin" "$src" "$out"
trap 'e2e_cleanup; rm -rf "$out"' EXIT
need_tools Xvfb xwininfo

# One line per thread of a process: "name run_ns wakeups ticks". The name is
# what stands between the parentheses of its stat (numbered workers count as
# one, the first thread is "main"); run_ns is the scheduler's own count of
# the time it ran (schedstat, in nanoseconds, not sampled at clock ticks);
# wakeups are the times it went to sleep and was woken (voluntary context
# switches); ticks are the clock ticks its stat charges.
thread_stats() {
  local pid="$1" program="$2" line name rest tid dir run wakeups
  for dir in /proc/"$pid"/task/*; do
    tid="${dir##*/}"
    line="$(cat "$dir/stat" 2>/dev/null)" || continue
    run="$(cut -d' ' -f1 "$dir/schedstat" 2>/dev/null)" || continue
    wakeups="$(awk '/^voluntary_ctxt_switches/ {print $2}' "$dir/status" 2>/dev/null)"
    name="${line#*(}"
    name="${name%)*}"
    # Threads that never named themselves carry the program's name.
    if [ "$tid" = "$pid" ]; then
      name=main
    elif [ "$name" = "$program" ]; then
      name=unnamed
    fi
    rest="${line##*) }"
    set -- $rest
    # After the name: state is field 1, utime field 12, stime field 13.
    printf '%s %s %s %s\n' "$(printf '%s' "$name" | sed 's/[-:]*[0-9]*$//; s/ /_/g')" "$run" "${wakeups:-0}" \
      $((${12} + ${13}))
  done | awk '{r[$1] += $2; w[$1] += $3; t[$1] += $4} END {for (n in r) print n, r[n], w[n], t[n]}'
}

# Prints a process's figures between two thread_stats snapshots: in total and
# by thread, the scheduler's share of a core, wake-ups a second and clock ticks.
# Threads that ended in between are not counted.
report() {
  local label="$1" before="$2" after="$3" wall="$4" goal="$5"
  join -a 2 -e 0 -o 0,1.2,1.3,1.4,2.2,2.3,2.4 <(sort <<<"$before") <(sort <<<"$after") |
    awk -v w="$wall" -v hz="$(getconf CLK_TCK)" -v label="$label" -v goal="$goal" '
      {
        run = ($5 - $2) / 1e9; wake = $6 - $3; ticks = $7 - $4
        if (run < 0) run = 0
        total += run; wakes += wake; alltick += ticks
        if (run > 0 || wake > 0) lines[n++] = sprintf("%.3f %s %.1f %d", 100 * run / w, $1, wake / w, ticks)
      }
      END {
        share = 100 * total / w
        printf "  %s: %.3f %% of a core by the scheduler (schedstat), %.3f %% by clock ticks (%d of 1/%d s); %.1f wake-ups a second",
               label, share, 100 * alltick / hz / w, alltick, hz, wakes / w
        if (goal != "") printf "; goal under %s %%: %s", goal, (share < goal ? "met" : "NOT met")
        print ""
        printf "    by thread (%% of a core, wake-ups a second):"
        if (n == 0) printf " none"
        for (i = 0; i < n; ++i) { split(lines[i], f, " "); printf " %s %s %s/s;", f[2], f[1], f[3] }
        print ""
      }'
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

before_client="$(thread_stats "$client" kzclient)"
before_service="$(thread_stats "$service_pid" meeting-service)"
start_ns="$(date +%s%N)"
sleep "$seconds"
end_ns="$(date +%s%N)"
after_client="$(thread_stats "$client" kzclient)"
after_service="$(thread_stats "$service_pid" meeting-service)"
kill -0 "$client" 2>/dev/null || fail "the client ended during the measurement"

wall="$(awk -v a="$start_ns" -v b="$end_ns" 'BEGIN {printf "%.2f", (b - a) / 1e9}')"
what="no media devices"
[ "$devices" = 1 ] && what="synthetic camera and microphone"
echo "quiet meeting, one client ($what, Xvfb), $wall s measured after 5 s in the room; load $(cut -d' ' -f1-3 /proc/loadavg)"
report kzclient "$before_client" "$after_client" "$wall" 0.5
report meeting-service "$before_service" "$after_service" "$wall" ""

# The own picture in a broadcast room: the quiet client goes first.
kill -TERM "$client"
wait_for 10 eval '! kill -0 "$client" 2>/dev/null'
source "$src/bench/idle/own_picture_row.sh"
# Three turns of 10 s each side: the row compares per picture, a longer
# window adds nothing but time.
own_picture_row 10 3
exit 0
