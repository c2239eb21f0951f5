#!/usr/bin/env bash
# Two kzclient processes join one room of a meeting-service from the command
# line on a virtual X display of their own, both show the meeting window (a
# screenshot is written), each sees the other, and one leaves by closing its
# window (the control bar's close button, then OK) and is back at the room
# list while the other sees it go.
# Usage: two_clients_join.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
set -uo pipefail
bin="$1"
src="$2"
out="$3"
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool missing, skipped"; exit 77; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  sleep 1
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e: FAILED: $*"
  for n in alice bob; do
    echo "--- $n log (tail)"
    tail -n 30 "$work/$n/OrlentaData/loglog/KZClient.log" 2>/dev/null
  done
  exit 1
}
# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
  local limit=$(($1 * 10))
  shift
  for ((i = 0; i < limit; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
log_of() { echo "$work/$1/OrlentaData/loglog/KZClient.log"; }
log_has() { grep -q -- "$2" "$(log_of "$1")" 2>/dev/null; }

# A display nobody else uses: Xvfb picks it and writes its number.
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
display=":$(head -n 1 "$work/display")"

"$bin/meeting-service" --config "$src/tests/app/entry-service.ini" --port 0 >"$work/service.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q "listening on" "$work/service.log" || fail "meeting-service did not start"
port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/service.log" | head -n 1)"

declare -A pid
for name in alice bob; do
  # The client's log at debug level: the log template it copies at its first
  # start is put in place first.
  mkdir -p "$work/$name/OrlentaData"
  sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
    >"$work/$name/OrlentaData/log4cpp3.properties"
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" \
    "$bin/kzclient" 127.0.0.1 "$name" "" 1001 1 >"$work/$name.out" 2>&1 &
  pid[$name]=$!
  pids+=($!)
  wait_for 30 log_has "$name" "meeting window shown" || fail "$name shows no meeting window"
done

# Each sees the other: alice hears bob arrive, bob's list holds two.
wait_for 20 log_has alice "用户名bob" || fail "alice does not see bob"
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

sleep 1
DISPLAY="$display" import -window root "$out/e2e_meeting_window.png" || fail "no screenshot"

# Bob closes his window: the control bar's close button at the right end of
# its title row, then OK in the question.
export DISPLAY="$display"
main="$(xdotool search --onlyvisible --pid "${pid[bob]}" --name 'KZ' | head -n 1)"
[ -n "$main" ] || fail "bob's window not found"
# Both windows fill the screen; alice's goes aside so that the click is bob's.
other="$(xdotool search --onlyvisible --pid "${pid[alice]}" --name 'KZ' | head -n 1)"
[ -n "$other" ] && xdotool windowmove --sync "$other" 1300 0
xdotool windowraise "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 15)) click 1
box=""
find_box() {
  box="$(xdotool search --onlyvisible --pid "${pid[bob]}" --name '' 2>/dev/null | while read -r w; do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" -le 400 ] && [ "$HEIGHT" -le 220 ]; then echo "$w"; fi
  done | head -n 1)"
  [ -n "$box" ]
}
wait_for 10 find_box || fail "no leave question"
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove --sync $((X + 175)) $((Y + 118)) click 1

wait_for 20 log_has bob "退出会议室结束，重新显示会议列表" || fail "bob did not leave in order"
wait_for 20 log_has alice "退出会议室" || fail "alice does not see bob leave"
kill -0 "${pid[bob]}" 2>/dev/null || fail "bob's client ended instead of going back to the list"
echo "e2e: two clients met in room 1001; bob left and is back at the room list"
exit 0
