#!/usr/bin/env bash
# A language chosen in a meeting holds after it: alice (Simplified Chinese)
# logs in with her account, enters a room from her room list and switches to
# Traditional Chinese in the settings window of the meeting; carol logs in in
# Traditional Chinese and keeps her room list. Alice leaves the meeting: her
# room list shows its texts (log out, the search prompt, the version) as
# carol's does (she enters her one room and leaves it); both log out: alice's login window shows its tab as carol's
# does, and her login settings (made at her login, before the switch) show
# their captions as carol's do. The windows are written as screenshots.
# Usage: language_after_leaving.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert compare
export MAGICK_THREAD_LIMIT=1

client_language carol "Traditional Chinese"
start_display alice_display
start_display carol_display
start_service "$src/tests/app/entry-service.ini"
start_login_client alice "$alice_display"
start_login_client carol "$carol_display"

# log_in NAME ACCOUNT PASSWORD WHAT: the account and password fields of the
# login window's input page, then Enter: WHAT is logged (the room list, or the
# meeting window for an account with one room).
log_in() {
  local -x DISPLAY="${display_of[$1]}"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  wait_for 10 find_window "$1" -eq 680 500 || fail "$1 shows no login window"
  geometry "$found"
  xdotool mousemove --sync $((X + 503)) $((Y + 191)) click 1 key ctrl+a BackSpace type "$2"
  xdotool mousemove --sync $((X + 503)) $((Y + 247)) click 1 key ctrl+a BackSpace type "$3"
  xdotool key Return
  wait_for 30 log_has "$1" "$4" || { import -window root "$out/e2e_language_login_$1.png"; fail "$1's login: no $4"; }
}
log_in alice alice alice-pw "room list shown"
log_in carol solo solo-pw "meeting window shown"

# The count of the first room of alice's list (who is present) as she sees
# it before she enters: carol is not yet in.
export DISPLAY="${display_of[alice]}"
wait_for 10 find_window alice -eq 768 521 || fail "alice shows no room list"
geometry "$found"
import -window root -crop "78x16+$((X + 205))+$((Y + 160))" +repage "$work/count-before.png"

# Alice enters the first room of her list, opens the settings window from the
# gear, picks the last entry of the language list (繁體中文, the list opens
# down from its first) and closes the window.
export DISPLAY="${display_of[alice]}"
wait_for 10 find_window alice -eq 768 521 || fail "alice shows no room list"
geometry "$found"
xdotool mousemove --sync $((X + 705)) $((Y + 158)) click 1
wait_for 30 log_has alice "meeting window shown" || fail "alice did not enter the room"
main_window main alice
geometry "$main"
sleep 2
xdotool mousemove --sync $((X + WIDTH - 140)) $((Y + 15)) click 1
wait_for 20 find_window alice -eq 680 500 || fail "alice's settings window did not open"
geometry "$found"
SX=$X SY=$Y
xdotool mousemove --sync $((SX + 306)) $((SY + 448)) click 1
sleep 1
xdotool mousemove --sync $((SX + 261)) $((SY + 494)) click 1
wait_for 10 grep -q '^Language=Traditional' "$work/alice/OrlentaData/Client.ini" ||
  { import -window root "$out/e2e_language_settings.png"; fail "alice's language did not change"; }
xdotool mousemove --sync $((SX + 663)) $((SY + 15)) click 1

# leave NAME: the bar's close button, OK in the question, the room list.
lists() { grep -c "room list shown" "$(log_of "$1")"; }
leave() {
  local -x DISPLAY="${display_of[$1]}"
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
# crop NAME WIDTH HEIGHT "W H X Y": that part of NAME's window of that size.
crop() {
  local -x DISPLAY="${display_of[$1]}"
  local X Y WIDTH HEIGHT SCREEN WINDOW w h x y
  wait_for 10 find_window "$1" -eq "$2" "$3" || return 1
  geometry "$found"
  read -r w h x y <<<"$4"
  import -window root -crop "${w}x$h+$((X + x))+$((Y + y))" +repage "$work/$1.crop.png"
}
# alike WIDTH HEIGHT "W H X Y" WHAT: alice's and carol's crops look the same
# (once both windows have drawn it, however long that takes).
same_crops() {
  crop alice "$1" "$2" "$3" && crop carol "$1" "$2" "$3" || return 1
  d="$(compare -fuzz 10% -metric AE "$work/alice.crop.png" "$work/carol.crop.png" null: 2>&1 | cut -d' ' -f1)"
  [ "${d%.*}" -le 10 ]
}
alike() {
  local d
  crop alice "$1" "$2" "$3" && crop carol "$1" "$2" "$3" || fail "no $4 to compare"
  if ! wait_for 3 same_crops "$1" "$2" "$3"; then
    DISPLAY="${display_of[alice]}" import -window root "$out/e2e_language_alice.png"
    DISPLAY="${display_of[carol]}" import -window root "$out/e2e_language_carol.png"
    fail "alice's $4 differs from carol's in $d pixels: $out/e2e_language_alice.png"
  fi
}

leave alice
# Carol is still in the room: alice's list counts her (the list is asked for
# again, not the one alice saw before she entered; the answer renews the list
# shown at once), once it has come.
wait_for 30 log_has alice "room list updated" || fail "alice's list was not asked for again after the meeting"
crop alice 768 521 "78 16 205 160" || fail "no room list of alice"
count_changed() {
  crop alice 768 521 "78 16 205 160" || return 1
  counts="$(compare -fuzz 10% -metric AE "$work/count-before.png" "$work/alice.crop.png" null: 2>&1 | cut -d' ' -f1)"
  [ "${counts%.*}" -gt 5 ]
}
if ! wait_for 3 count_changed; then
  DISPLAY="${display_of[alice]}" import -window root "$out/e2e_language_count.png"
  fail "alice's list shows the count it showed before carol came: $out/e2e_language_count.png"
fi
leave carol
alike 768 521 "80 31 85 74" "log out button of the room list"
alike 768 521 "107 22 638 67" "search prompt of the room list"
alike 768 521 "200 17 39 8" "version of the room list"
DISPLAY="${display_of[alice]}" import -window root "$out/e2e_language_room_list.png"
echo "e2e: alice's room list is in the language she chose in the meeting"

# Log out: the login windows.
for name in alice carol; do
  DISPLAY="${display_of[$name]}" crop "$name" 768 521 "1 1 0 0"
  DISPLAY="${display_of[$name]}" geometry "$found"
  DISPLAY="${display_of[$name]}" xdotool mousemove --sync $((X + 125)) $((Y + 89)) click 1
  shown_twice() { [ "$(grep -c "login window shown" "$(log_of "$1")")" -ge 2 ]; }
  wait_for 20 shown_twice "$name" || fail "$name's log out showed no login window"
done
alike 680 500 "160 30 400 400" "tab of the login window"
DISPLAY="${display_of[alice]}" import -window root "$out/e2e_language_login.png"
echo "e2e: alice's login window is in the language she chose in the meeting"

# The login settings, made by each login (which reads its server list) and
# shown now from the login window's gear: alice's in the language she chose.
for name in alice carol; do
  DISPLAY="${display_of[$name]}" crop "$name" 680 500 "1 1 0 0"
  DISPLAY="${display_of[$name]}" geometry "$found"
  DISPLAY="${display_of[$name]}" xdotool mousemove --sync $((X + 596)) $((Y + 17)) click 1
  DISPLAY="${display_of[$name]}" wait_for 10 find_window "$name" -eq 304 257 ||
    fail "$name's login settings did not open"
done
sleep 1
alike 304 257 "230 17 12 8" "title of the login settings"
alike 304 257 "230 90 12 40" "server type of the login settings"
alike 304 257 "200 62 12 168" "camera rows of the login settings"
DISPLAY="${display_of[alice]}" import -window root "$out/e2e_language_login_settings.png"
echo "e2e: alice's login settings are in the language she chose in the meeting"
exit 0
