#!/usr/bin/env bash
# The GUI thread's longest silence after a room click and after a recording's
# start, the first of a process against a later one of the same process. The
# real kzclient on a virtual display of its own (no window manager) logs in
# as alice, and bench-entry-ping pings its windows with _NET_WM_PING every
# 5 ms (Qt answers on the GUI thread) from just before the click for 4 s:
# - rooms: the synthetic camera and microphone; the first room of the list
#   entered, left (the bar's close, OK), and entered again;
# - recordings: no media devices, so that the recording is the process's
#   first coding call; a room entered, a recording started from the
#   management menu, stopped, and a second one started.
# Each turn is a new process of each kind; the first and the later figure
# come from the same process. Printed: each turn, then the medians and the
# ratio first / later (goal at most 1.2x), and the click to the camera's
# start ("start capture over") of each room.
# Usage: bench_entry.sh BIN_DIR SOURCE_DIR [TURNS] [--busy] [--client PATH]
#   --busy   8 processes spinning beside it for the whole run
#   --client another build's kzclient (its libraries as it finds them)
bin="$1"
src="$2"
shift 2
turns=4
busy_count=0
client="$bin/kzclient"
while [ $# -gt 0 ]; do
  case "$1" in
    --busy) busy_count=8; shift ;;
    --client) client="$2"; shift 2 ;;
    *) turns="$1"; shift ;;
  esac
done
out="$(mktemp -d)"
source "$src/tests/e2e/lib.sh" "$bin" "$src" "$out"
spinners=()
stop_spinners() {
  local s
  for s in "${spinners[@]}"; do kill "$s" 2>/dev/null; done
  for s in "${spinners[@]}"; do wait "$s" 2>/dev/null; done
  spinners=()
}
trap 'stop_spinners; e2e_cleanup; rm -rf "$out"' EXIT
need_tools Xvfb xdotool
[ -x "$bin/bench-entry-ping" ] || fail "no $bin/bench-entry-ping"

start_display screen
export DISPLAY="$screen"
start_service "$src/tests/app/entry-service.ini"

# start_one NAME DEVICES: the client at its login window (DEVICES 1: the
# synthetic camera and microphone, 0: none).
start_one() {
  local name="$1"
  mkdir -p "$work/$name/OrlentaData"
  sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
    >"$work/$name/OrlentaData/log4cpp3.properties"
  env DISPLAY="$screen" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" \
    KZ_MEDIA_SYNTHETIC="$2" KZ_MEDIA_SYNTHETIC_CAMERAS="$2" "$client" >"$work/$name.out" 2>&1 &
  pid[$name]=$!
  display_of[$name]="$screen"
  pids+=($!)
  clients+=("$name")
  wait_for 30 log_has "$name" "login window shown" || fail "$name shows no login window"
}
stop_one() {
  kill -TERM "${pid[$1]}" 2>/dev/null
  wait_for 20 eval "! kill -0 ${pid[$1]} 2>/dev/null" || fail "$1 did not end"
}

log_in() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  wait_for 10 find_window "$1" -eq 680 500 || fail "no login window of 680 x 500"
  geometry "$found"
  xdotool mousemove --sync $((X + 503)) $((Y + 191)) click 1 key ctrl+a BackSpace type alice
  xdotool mousemove --sync $((X + 503)) $((Y + 247)) click 1 key ctrl+a BackSpace type alice-pw
  xdotool key Return
  wait_for 20 log_has "$1" "room list shown" || fail "$1's login did not reach the room list"
}

meetings() { grep -c "meeting window shown" "$(log_of "$1")"; }
lists() { grep -c "room list shown" "$(log_of "$1")"; }
starts() { grep -c "start capture over" "$(log_of "$1")"; }
recordings() { grep -c "local recording started" "$(log_of "$1")"; }

# The first room of the list entered: its Enter clicked.
enter() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  wait_for 10 find_window "$1" -eq 768 521 || fail "no room list"
  geometry "$found"
  xdotool mousemove --sync $((X + 705)) $((Y + 158)) click 1
}
leave() {
  local main X Y WIDTH HEIGHT SCREEN WINDOW before
  before="$(lists "$1")"
  main_window main "$1"
  geometry "$main"
  xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 15)) click 1
  wait_for 10 find_box "$1" || fail "$1's leaving asked nothing"
  geometry "$found"
  xdotool mousemove --sync $((X + 175)) $((Y + 118)) click 1
  again() { [ "$(lists "$1")" -gt "$before" ]; }
  wait_for 30 again "$1" || fail "$1 did not return to the room list"
}
record_command() {
  local main
  main_window main "$1"
  recording_entry "$1" "$main"
}

# silence NAME ACTION...: the longest time (ms) without an answer from NAME's
# GUI thread over the 4 s from just before ACTION, into longest.
silence() {
  local name="$1" pinger
  shift
  "$bin/bench-entry-ping" "${pid[$name]}" 4 5 >"$work/ping" 2>"$work/ping.err" &
  pinger=$!
  wait_for 10 grep -q ready "$work/ping" || fail "the pinger got no answer: $(cat "$work/ping.err")"
  "$@"
  wait "$pinger" || fail "the pinger failed: $(cat "$work/ping.err")"
  longest="$(sed -n 's/^longest \([0-9]*\) .*/\1/p' "$work/ping")"
}

# click_to_camera NAME N: ms from the N-th room click to the N-th camera start.
click_to_camera() {
  local clicks capture
  clicks="$(grep -a "进入会议室开始" "$(log_of "$1")" | sed -n "${2}p")"
  capture="$(grep -a "start capture over" "$(log_of "$1")" | sed -n "${2}p")"
  [ -n "$clicks" ] && [ -n "$capture" ] || { echo "?"; return; }
  stamp() { echo $(($(date -d "${1:0:19}" +%s) * 1000 + 10#${1:20:3})); }
  echo $(($(stamp "$capture") - $(stamp "$clicks")))
}

rooms_turn() {
  local name="r$1" first later n
  start_one "$name" 1
  log_in "$name"
  sleep 1
  n="$(starts "$name")"
  silence "$name" enter "$name"
  first="$longest"
  wait_for 20 eval '[ "$(starts '"$name"')" -gt '"$n"' ]' || fail "$name's camera did not start in the first room"
  sleep 2
  leave "$name"
  sleep 1
  n="$(starts "$name")"
  silence "$name" enter "$name"
  later="$longest"
  wait_for 20 eval '[ "$(starts '"$name"')" -gt '"$n"' ]' || fail "$name's camera did not start in the later room"
  row="$first $later $(click_to_camera "$name" 1) $(click_to_camera "$name" 2)"
  stop_one "$name"
}

recordings_turn() {
  local name="c$1" first later n
  start_one "$name" 0
  log_in "$name"
  n="$(meetings "$name")"
  enter "$name"
  wait_for 30 eval '[ "$(meetings '"$name"')" -gt '"$n"' ]' || fail "$name did not enter"
  wait_for 30 log_has "$name" "control bar pop-ups created" || fail "$name's control bar made no pop-ups"
  sleep 3
  silence "$name" record_command "$name"
  first="$longest"
  wait_for 20 eval '[ "$(recordings '"$name"')" -ge 1 ]' || fail "$name's first recording did not start"
  sleep 2
  record_command "$name"
  wait_for 20 log_has "$name" "StopRecodrd" || fail "$name's recording did not stop"
  sleep 3
  silence "$name" record_command "$name"
  later="$longest"
  wait_for 20 eval '[ "$(recordings '"$name"')" -ge 2 ]' || fail "$name's second recording did not start"
  sleep 1
  record_command "$name"
  row="$first $later"
  stop_one "$name"
}

for ((i = 0; i < busy_count; ++i)); do
  (while :; do :; done) &
  spinners+=($!)
done
what="quiet"
[ "$busy_count" -gt 0 ] && what="$busy_count busy processes beside it"
echo "bench-entry: $turns turns, $what, client $client; load at the start $(cut -d' ' -f1-3 /proc/loadavg)"
rows=()
for ((t = 1; t <= turns; ++t)); do
  rooms_turn "$t"
  read -r rf rl cf cl <<<"$row"
  recordings_turn "$t"
  read -r pf pl <<<"$row"
  echo "  turn $t: room click first $rf ms, later $rl ms (click to camera start $cf / $cl ms); recording start first $pf ms, later $pl ms"
  rows+=("$rf $rl $pf $pl $cf $cl")
done
stop_spinners
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${rows[@]}" | awk '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { ++n; rf[n] = $1; rl[n] = $2; pf[n] = $3; pl[n] = $4; rr[n] = $1 / ($2 > 0 ? $2 : 1); pr[n] = $3 / ($4 > 0 ? $4 : 1)
    cf[n] = $5; cl[n] = $6 }
  END {
    a = median(rf, n); b = median(rl, n); r = median(rr, n)
    printf "room click: first %.0f ms, later %.0f ms (medians); first / later %.2fx, median of the turns %.2fx; goal 1.2x: %s\n",
           a, b, a / b, r, (r <= 1.2 ? "met" : "NOT met")
    printf "  click to camera start: first %.0f ms, later %.0f ms (medians)\n", median(cf, n), median(cl, n)
    a = median(pf, n); b = median(pl, n); r = median(pr, n)
    printf "recording start: first %.0f ms, later %.0f ms (medians); first / later %.2fx, median of the turns %.2fx; goal 1.2x: %s\n",
           a, b, a / b, r, (r <= 1.2 ? "met" : "NOT met")
  }'
exit 0
