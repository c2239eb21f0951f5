#!/usr/bin/env bash
# Two kzclient processes in one room of a meeting-service, on a virtual X
# display of their own: the participant panel of each meeting window really
# paints both participants (its log says what the tree painted, which a
# hidden or zero-sized panel never does). Then alice opens the chat tab, types
# a line into the chat input and presses Enter; bob's chat panel shows it
# (its log names the sender when the message passed the receive rule). A
# screenshot of bob's chat tab is written.
# Usage: two_clients_chat.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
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
  mkdir -p "$work/$name/OrlentaData"
  sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
    >"$work/$name/OrlentaData/log4cpp3.properties"
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" \
    "$bin/kzclient" 127.0.0.1 "$name" "" 1001 1 >"$work/$name.out" 2>&1 &
  pid[$name]=$!
  pids+=($!)
  wait_for 30 log_has "$name" "meeting window shown" || fail "$name shows no meeting window"
done

# The department tree (control 1055) of each panel painted both participants.
for name in alice bob; do
  wait_for 20 log_has "$name" "participant tree 1055 shows 2 participants" ||
    fail "$name's participant panel does not show both participants"
done

# Each window fills the screen; the one clicked is raised first. The chat
# tab sits on the panel's tab row (the panel is the window's right 320 pixels),
# the chat input at the panel's bottom.
export DISPLAY="$display"
window_of() { xdotool search --onlyvisible --pid "${pid[$1]}" --name 'KZ' | head -n 1; }
open_chat_tab() {
  local w; w="$(window_of "$1")"
  [ -n "$w" ] || fail "$1's window not found"
  xdotool windowraise "$w"
  xdotool windowactivate --sync "$w" 2>/dev/null
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove --sync $((X + WIDTH - 237)) $((Y + 87)) click 1
}
open_chat_tab alice
sleep 0.5
xdotool mousemove --sync $((X + WIDTH - 160)) $((Y + HEIGHT - 40)) click 1
sleep 0.3
xdotool type --delay 20 "hello bob from alice"
xdotool key Return
# 20 characters, blanks included: 2 x (20 + 2) + 4 bytes.
wait_for 20 log_has alice "chat sent to 0, 48 bytes" || fail "alice's chat panel did not send the whole line"
wait_for 20 log_has bob "收到聊天消息 发送id:.* 长度:48" || fail "bob's chat panel does not show alice's message"
open_chat_tab bob
sleep 1
import -window root "$out/e2e_chat_panel.png" || fail "no screenshot"

echo "e2e: both participant panels show alice and bob; bob's chat shows alice's line"
exit 0
