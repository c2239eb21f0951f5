#!/usr/bin/env bash
# Space presses nothing in the login window, on either page, while a blank
# typed into a field is typed and Enter still logs in or joins.
# Account page: alice types her account and a wrong password, then walks the
# whole window with Tab, pressing Space on every control on the way (the
# fields, the remember box, the login button, the free-trial link, the tab,
# the window's own buttons). Nothing is pressed: the window stays, the
# remember box is still clear; she types her account and the right password
# again (the walk typed blanks into the fields) and presses Enter: that login
# is the only one. Meeting-number page: a guest types "dave" and the room's
# number, walks the page the same way, then types "dave smith" and the
# number again and presses Enter: the only join, with the name "dave smith"
# (a join pressed by Space would have gone with "dave").
# Usage: login_space_keys.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import compare
export MAGICK_THREAD_LIMIT=1

write_room_config "Space room" "accounts = alice" "[account alice]" "id = 2001" \
  "password_md5 = $(md5_of alice-pw)"
start_service "$work/service.ini"

# walk: Tab and Space, round the whole window and more.
walk() {
  local k
  for k in $(seq 12); do xdotool key Tab key space; done
}
logins() { grep -c "ShowConfListDlg confid=" "$(log_of "$1")"; }

# --- the account page
start_display alice_display
start_login_client alice "$alice_display" KZ_MEDIA_SYNTHETIC=1
export DISPLAY="$alice_display"
wait_for 10 find_window alice -eq 680 500 || fail "alice shows no login window of 680 x 500"
login="$found"
geometry "$login"
LX=$X LY=$Y
# The remember box of the input page (its place: the page at 331, 97).
remember_box() { import -window root -crop "15x16+$((LX + 344))+$((LY + 285))" +repage "$work/remember.$1.png"; }
remember_box before
xdotool mousemove --sync $((LX + 503)) $((LY + 191)) click 1 key ctrl+a BackSpace type alice
xdotool mousemove --sync $((LX + 503)) $((LY + 247)) click 1 key ctrl+a BackSpace type wrong-pw
walk
import -window root "$out/e2e_login_space_account.png"
kill -0 "${pid[alice]}" 2>/dev/null || fail "Space on the account page ended the client"
[ "$(logins alice)" -eq 0 ] || fail "Space on the account page started a login"
if find_box alice; then fail "Space on the account page started a login that was refused"; fi
# The page is where it was (Space switched no page and moved no window).
geometry "$login"
[ "$X $Y" = "$LX $LY" ] || fail "Space moved or minimised the login window"
remember_box after
d="$(compare -fuzz 10% -metric AE "$work/remember.before.png" "$work/remember.after.png" null: 2>&1 | cut -d' ' -f1)"
[ "${d%.*}" -le 3 ] || fail "Space ticked the remember box: $out/e2e_login_space_account.png"
# The walk typed its blanks into the fields it passed: they are filled anew.
xdotool mousemove --sync $((LX + 503)) $((LY + 191)) click 1 key ctrl+a BackSpace type alice
xdotool mousemove --sync $((LX + 503)) $((LY + 247)) click 1 key ctrl+a BackSpace type alice-pw
xdotool key Return
entered() { log_has alice "room list shown" || log_has alice "meeting window shown"; }
wait_for 20 entered || fail "Enter did not log alice in"
[ "$(logins alice)" -eq 1 ] || fail "alice logged in $(logins alice) times"
echo "e2e: Space did nothing on the account page; Enter logged in"

# --- the meeting-number page
start_display guest_display
start_login_client guest "$guest_display" KZ_MEDIA_SYNTHETIC=1
export DISPLAY="$guest_display"
wait_for 10 find_window guest -eq 680 500 || fail "the guest shows no login window of 680 x 500"
login="$found"
geometry "$login"
LX=$X LY=$Y
# The meeting-number tab under the input page, then nickname and number.
xdotool mousemove --sync $((LX + 470)) $((LY + 416)) click 1
xdotool mousemove --sync $((LX + 503)) $((LY + 191)) click 1 key ctrl+a BackSpace type dave
xdotool mousemove --sync $((LX + 503)) $((LY + 238)) click 1 key ctrl+a BackSpace type "$room"
walk
import -window root "$out/e2e_login_space_number.png"
kill -0 "${pid[guest]}" 2>/dev/null || fail "Space on the meeting-number page ended the client"
[ "$(logins guest)" -eq 0 ] || fail "Space on the meeting-number page started a join"
if find_box guest; then fail "Space on the meeting-number page started a join that was refused"; fi
geometry "$login"
[ "$X $Y" = "$LX $LY" ] || fail "Space moved or minimised the login window"
# A nickname of two words and the number; Enter joins.
xdotool mousemove --sync $((LX + 503)) $((LY + 191)) click 1 key ctrl+a BackSpace type "dave smith"
xdotool mousemove --sync $((LX + 503)) $((LY + 238)) click 1 key ctrl+a BackSpace type "$room"
xdotool mousemove --sync $((LX + 503)) $((LY + 288)) click 1 key ctrl+a BackSpace
xdotool key Return
wait_for 20 log_has guest "ShowConfListDlg confid=$room .*szName=" || fail "Enter did not start the join"
if ! log_has guest "szName=dave smith type="; then
  fail "the nickname arrived as '$(sed -n 's/.*szName=\(.*\) type=.*/\1/p' "$(log_of guest)" | tail -n 1)'"
fi
[ "$(logins guest)" -eq 1 ] || fail "the guest joined $(logins guest) times"
wait_for 30 log_has guest "meeting window shown" || fail "the guest did not reach the meeting"
echo "e2e: Space did nothing on the meeting-number page; the blank was typed and Enter joined"
exit 0
