#!/usr/bin/env bash
# With public chat off, a participant's only recipient is "the
# administrators", and what he sends there reaches them: alice becomes
# chairman and turns public chat off in the meeting settings; bob's recipient
# box then holds the administrators entry selected. Bob types a line and
# presses Enter: alice's chat panel shows it, carol (no administrator) gets
# nothing. A screenshot of alice's chat tab is written.
# Usage: chat_to_administrators.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import md5sum
log_lines=40

chair_password="admins-chair"
write_room_config "Admin chat room" \
  "admin_password_md5 = $(md5_of "$chair_password")"
start_display alice_display
start_display others_display
start_service "$work/service.ini"
start_client alice "$alice_display"
start_client bob "$others_display"
start_client carol "$others_display"
wait_for 20 log_has carol "LoadUserList 当前有3个用户" || fail "carol does not see the others"
user_id() { sed -n 's/.*document login .* user \([0-9]*\)>.*/\1/p' "$(log_of "$1")" | head -n 1; }
known_ids() { [ -n "$(user_id bob)" ]; }
wait_for 30 known_ids || fail "bob's user id is not in his log"
bob_id="$(user_id bob)"

main_window main alice
become_chairman alice "$main" "$chair_password"

# The meeting settings from the management menu: the public chat row
# flipped off, applied.
export DISPLAY="$alice_display"
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
wait_for 10 management_menu alice || fail "alice's management menu did not open"
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 241)) click 1
wait_for 10 find_window alice -eq 308 322 || fail "alice's meeting settings did not open"
(
  geometry "$found"
  xdotool mousemove --sync $((X + 36)) $((Y + 166)) click 1
  xdotool mousemove --sync $((X + 191)) $((Y + 278)) click 1
)
# Bob's list lost the everybody entry: the administrators (1) are selected.
wait_for 20 log_has bob "chat targets for rights [0-9]*: recipient 1>" ||
  fail "public chat off did not leave bob the administrators as recipient"

# Bob's window is the upper one on his display (carol came later): raised,
# the chat tab, a line, Enter.
export DISPLAY="$others_display"
main_window bob_main bob
xdotool windowraise "$bob_main"
xdotool windowactivate --sync "$bob_main" 2>/dev/null
geometry "$bob_main"
xdotool mousemove --sync $((X + WIDTH - 237)) $((Y + 87)) click 1
sleep 0.5
xdotool mousemove --sync $((X + WIDTH - 160)) $((Y + HEIGHT - 40)) click 1
sleep 0.3
xdotool type --delay 20 "for the chair"
xdotool key Return
wait_for 20 log_has bob "chat sent to 1, " || fail "bob's chat panel did not send to the administrators"
wait_for 20 log_has alice "收到聊天消息 发送id:$bob_id 接收id:1 " || fail "the chairman did not receive bob's line"
# Carol's client would refuse it; it must not even arrive there.
log_has carol "transmit to=1 from=$bob_id " && fail "bob's line to the administrators reached carol"

export DISPLAY="$alice_display"
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 237)) $((Y + 87)) click 1
sleep 1
import -window root "$out/e2e_chat_to_administrators.png" || fail "no screenshot"
echo "e2e: with public chat off, bob's line to the administrators reached the chairman and nobody else"
exit 0
