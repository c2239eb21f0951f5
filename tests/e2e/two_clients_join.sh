#!/usr/bin/env bash
# Two kzclient processes join one room of a meeting-service from the command
# line on a virtual X display of their own, both show the meeting window (a
# screenshot is written), each sees the other, and one leaves by closing its
# window (the control bar's close button, then OK) and is back at the room
# list while the other sees it go.
# Usage: two_clients_join.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_pair "$src/tests/app/entry-service.ini" together

# Each sees the other: alice hears bob arrive, bob's list holds two.
wait_for 20 log_has alice "用户名bob" || fail "alice does not see bob"
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

sleep 1
export DISPLAY="${display_of[bob]}"
import -window root "$out/e2e_meeting_window.png" || fail "no screenshot"

# Bob closes his window: the control bar's close button at the right end of
# its title row, then OK in the question.
main_window main bob
# Both windows fill the screen; alice's goes aside so that the click is bob's.
main_window other alice
xdotool windowmove --sync "$other" 1300 0
xdotool windowraise "$main"
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 15)) click 1
wait_for 10 find_box bob || fail "no leave question"
geometry "$found"
xdotool mousemove --sync $((X + 175)) $((Y + 118)) click 1

wait_for 20 log_has bob "退出会议室结束，重新显示会议列表" || fail "bob did not leave in order"
wait_for 20 log_has alice "退出会议室" || fail "alice does not see bob leave"
kill -0 "${pid[bob]}" 2>/dev/null || fail "bob's client ended instead of going back to the list"
echo "e2e: two clients met in room 1001; bob left and is back at the room list"
exit 0
