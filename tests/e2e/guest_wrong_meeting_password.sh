#!/usr/bin/env bash
# A guest who mistypes the meeting password keeps what he typed: on the login
# window's meeting-number page he types his nickname and the number of a room
# with a meeting password, gives a wrong password when asked and is refused.
# The login window comes back on the same page with his nickname and number,
# so Enter alone tries again; the right password then takes him in.
# Usage: guest_wrong_meeting_password.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

write_room_config "Password room" "password_md5 = $(md5_of room-pw)"
start_service "$work/service.ini"
start_display display
start_login_client dave "$display" KZ_MEDIA_SYNTHETIC=1
export DISPLAY="$display"

wait_for 10 find_window dave -eq 680 500 || fail "no login window of 680 x 500"
login="$found"
geometry "$login"
# The meeting-number tab, then nickname and meeting number.
xdotool mousemove --sync $((X + 470)) $((Y + 416)) click 1
sleep 0.5
xdotool mousemove --sync $((X + 503)) $((Y + 191)) click 1 key ctrl+a BackSpace type dave
xdotool mousemove --sync $((X + 503)) $((Y + 238)) click 1 key ctrl+a BackSpace type "$room"
xdotool key Return

# answer_password PASSWORD: the meeting-password question (332 x 122).
answer_password() {
  wait_for 20 find_window dave -eq 332 122 || fail "dave was not asked for the meeting password"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  geometry "$found"
  xdotool windowactivate --sync "$found" 2>/dev/null
  xdotool type --delay 30 "$1"
  xdotool key Return
}
answer_password bad
refusal="$(grep -P '^1801\t' "$src/resources/lang/common.tsv" | cut -f2)"
wait_for 20 log_has dave "entry message: $refusal" || fail "the wrong password was not refused with its message"
wait_for 10 find_box dave || fail "the refusal showed no message"
box="$found"
geometry "$box"
xdotool mousemove --sync $((X + WIDTH - 16)) $((Y + 16)) click 1
wait_for 10 bash -c "[ \$(grep -c 'login window shown' '$(log_of dave)') -ge 2 ]" ||
  fail "the login window did not come back"
wait_for 10 find_window dave -eq 680 500 || fail "no login window after the refusal"
sleep 0.5
import -window root "$out/e2e_guest_wrong_meeting_password_back.png" || fail "no screenshot"

# Enter on the page as it came back: the same join again.
geometry "$found"
xdotool mousemove --sync $((X + 503)) $((Y + 238)) click 1
xdotool key End Return
if ! wait_for 20 bash -c "[ \$(grep -c 'ShowConfListDlg confid=$room .*szName=dave type=1' '$(log_of dave)') -ge 2 ]"; then
  import -window root "$out/e2e_guest_wrong_meeting_password_lost.png"
  fail "Enter did not join again: the page came back without the nickname and number"
fi
answer_password room-pw
wait_for 30 log_has dave "meeting window shown" || fail "the right password did not take dave in"
echo "e2e: the refused guest came back to his page with what he typed and got in on the second try"
exit 0
