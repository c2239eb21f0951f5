#!/usr/bin/env bash
# A chairman's private chat reaches a participant who entered after he took
# the role: alice becomes chairman with bob in the room, carol enters, and
# alice's recipient list ("所有人", "管理员", bob, carol) is longer than its
# dropped part shows. Alice scrolls it with its scroll bar, picks the last
# row (carol) with the mouse and sends a line: carol receives it as a private
# message, bob nothing.
# Usage: chat_target_of_a_late_entrant.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import md5sum
log_lines=40

write_room_config "Chat room" "admin_password_md5 = $(md5_of pw)"
start_display alice_display
start_display others_display
start_service "$work/service.ini"
start_client alice "$alice_display"
start_client bob "$others_display"
main_window main alice
become_chairman alice "$main" pw
start_client carol "$others_display"
user_id() { sed -n 's/.*document login .* user \([0-9]*\)>.*/\1/p' "$(log_of "$1")" | head -n 1; }
known_ids() { [ -n "$(user_id alice)" ] && [ -n "$(user_id carol)" ]; }
wait_for 30 known_ids || fail "the clients' user ids are not in their logs"
alice_id="$(user_id alice)" carol_id="$(user_id carol)"
wait_for 20 log_has alice "加入会议室$carol_id " || fail "alice did not see carol enter"

export DISPLAY="$alice_display"
geometry "$main"
# The chat tab, then the recipient box's arrow (its list drops over the box).
xdotool mousemove --sync $((X + WIDTH - 237)) $((Y + 87)) click 1
sleep 0.5
xdotool mousemove --sync $((X + WIDTH - 122)) $((Y + HEIGHT - 160)) click 1
sleep 0.5
import -window root "$out/e2e_chat_targets_dropped.png"
# The list's scroll bar: its down arrow at the right end of the third row,
# then the third row shown, which is now the last one (carol).
xdotool mousemove --sync $((X + WIDTH - 121)) $((Y + HEIGHT - 112)) click 1
sleep 0.3
xdotool mousemove --sync $((X + WIDTH - 240)) $((Y + HEIGHT - 116)) click 1
sleep 0.5
xdotool mousemove --sync $((X + WIDTH - 160)) $((Y + HEIGHT - 40)) click 1
sleep 0.3
xdotool type --delay 20 "for carol"
xdotool key Return
wait_for 20 log_has alice "chat sent to " || fail "alice's chat panel sent nothing"
sent_to="$(sed -n 's/.*chat sent to \([0-9]*\),.*/\1/p' "$(log_of alice)" | tail -n 1)"
[ "$sent_to" = "$carol_id" ] || fail "alice's line went to $sent_to, not carol ($carol_id)"
wait_for 20 log_has carol "收到聊天消息 发送id:$alice_id 接收id:$carol_id " || fail "carol did not receive alice's line"
if log_has bob "收到聊天消息 发送id:$alice_id "; then fail "bob received alice's private line"; fi
echo "e2e: alice picked carol, who entered after her, from the scrolled recipient list and reached her alone"
exit 0
