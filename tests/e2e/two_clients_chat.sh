#!/usr/bin/env bash
# Two kzclient processes in one room of a meeting-service, on a virtual X
# display of their own: the participant panel of each meeting window really
# paints both participants (its log says what the tree painted, which a
# hidden or zero-sized panel never does). Then alice opens the chat tab, types
# a line into the chat input and presses Enter; bob's chat panel shows it
# (its log names the sender when the message passed the receive rule). A
# screenshot of bob's chat tab is written.
# Usage: two_clients_chat.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_pair "$src/tests/app/entry-service.ini" together

# The department tree (control 1055) of each panel painted both participants.
for name in alice bob; do
  wait_for 20 log_has "$name" "participant tree 1055 shows 2 participants" ||
    fail "$name's participant panel does not show both participants"
done

# Each window fills the screen; the one clicked is raised first. The chat
# tab sits on the panel's tab row (the panel is the window's right 320 pixels),
# the chat input at the panel's bottom.
export DISPLAY="${display_of[alice]}"
open_chat_tab() {
  local w
  main_window w "$1"
  xdotool windowraise "$w"
  xdotool windowactivate --sync "$w" 2>/dev/null
  geometry "$w"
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
