#!/usr/bin/env bash
# The password change opened from the settings window is modal to it. Two
# kzclient processes on displays of their own; alice's client speaks English.
# Alice opens the settings window, its security section and the password
# change (304x207): it stands over the settings window. One more click on the
# settings window's password button and one on its navigation change
# nothing: Apply with empty entries brings the refusal, and the dialog is the
# only one and still on top (its title band on the screen). With entries,
# Apply closes it and the service's answer shows over the settings window.
# Alice opens it once more and leaves its refusal up; bob, chairman by the
# room's administrator password, dismisses the meeting: once alice is back in
# the room list, neither the dialog nor its refusal is left on her screen.
# Screenshots of the dialog and the answer are written.
# Usage: password_change_modal.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert md5sum
log_lines=40

chair_password="modal-chair"
write_room_config "Password room" "admin_password_md5 = $(md5_of "$chair_password")"
client_language alice "English"
start_pair "$work/service.ini" apart
main_window main alice
main_window bob_main bob
export DISPLAY="${display_of[alice]}"

# windows_of NAME WIDTH HEIGHT: the client's visible windows of that size, one
# id a line; a window whose geometry cannot be read fails the read.
windows_of() {
  local w X Y WIDTH HEIGHT
  for w in $(xdotool search --all --onlyvisible --pid "${pid[$1]}" --name ''); do
    window_geometry "$w" || return 1
    [ "$WIDTH" -eq "$2" ] && [ "$HEIGHT" -eq "$3" ] && echo "$w"
  done
  return 0
}
count_of() {
  local list
  list="$(windows_of "$@")" || return 1
  count="$(grep -c . <<<"$list")" || true
}
# one_window NAME WIDTH HEIGHT: exactly one such window, its id into found.
one_window() {
  local list
  list="$(windows_of "$@")" || return 1
  [ "$(grep -c . <<<"$list")" -eq 1 ] && found="$list"
}
none_of() { count_of "$@" && [ "$count" -eq 0 ]; }
# pixel X Y: the colour at that point of the latest screenshot.
pixel() { convert "$work/shot.png" -format "%[hex:p{$1,$2}]" info:; }
shot() { import -window root "$work/shot.png"; }

# The settings window from the gear, scrolled to its security section.
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 140)) $((Y + 15)) click 1
wait_for 20 one_window alice 680 500 || fail "the gear opened no settings window"
settings="$found"
geometry "$settings"
sx=$X
sy=$Y
xdotool mousemove --sync $((sx + 58)) $((sy + 32 + 44 * 4 + 22)) click 1
wait_for 10 log_has alice "settings section 4" || fail "the security button did not scroll the page"

open_dialog() {
  xdotool mousemove --sync $((sx + 271)) $((sy + 85)) click 1
  wait_for 10 one_window alice 304 207 || fail "the password button opened no password change ($(list_of alice))"
  dialog="$found"
  geometry "$dialog"
  dx=$X
  dy=$Y
}
list_of() {
  local w
  for w in $(xdotool search --all --onlyvisible --pid "${pid[$1]}" --name ''); do
    xdotool getwindowgeometry "$w" | tr '\n' ' '
  done
}
# Apply with empty entries: the refusal (300x150) over the dialog.
refused() {
  xdotool mousemove --sync $((dx + 187)) $((dy + 172)) click 1
  if ! wait_for 10 one_window alice 300 150; then
    import -window root "$out/e2e_password_change_no_refusal.png"
    fail "Apply with empty entries brought no refusal ($(list_of alice))"
  fi
  refusal="$found"
}

open_dialog
# Clicks on the settings window while the dialog is up: its password button
# again, then its navigation.
xdotool mousemove --sync $((sx + 271)) $((sy + 85)) click 1
xdotool mousemove --sync $((sx + 58)) $((sy + 32 + 44 * 5 + 22)) click 1
refused
count_of alice 304 207 || fail "alice's windows could not be read"
[ "$count" -eq 1 ] || fail "$count password changes are open"
shot || fail "no screenshot"
cp "$work/shot.png" "$out/e2e_password_change_en.png"
# The dialog's title band, beside its close button, against the settings
# window's own band: the dialog is drawn there, not the settings window.
band="$(pixel $((sx + 400)) $((sy + 5)))"
[ "$(pixel $((dx + 250)) $((dy + 4)))" = "$band" ] || fail "the settings window covers the password change"
log_has alice "settings section 5" && fail "the settings window took a click while the password change was up"

# The refusal's OK, then the entries and Apply: the dialog closes and the
# service's answer (the change failed: alice entered without an account)
# shows on top.
geometry "$refusal"
xdotool mousemove --sync $((X + 245)) $((Y + 117)) click 1
wait_for 10 none_of alice 300 150 || fail "the refusal did not close"
# Keys go to the window that has the input focus: the dialog's, once the
# click into its first entry has given it back.
focused() { [ "$(xdotool getwindowfocus)" = "$dialog" ]; }
for entry in 71:old-pw 100:new-pw 129:new-pw; do
  xdotool mousemove --sync $((dx + 180)) $((dy + ${entry%%:*})) click 1
  wait_for 10 focused || fail "the password change did not take the focus back"
  xdotool type --delay 20 "${entry#*:}"
done
xdotool mousemove --sync $((dx + 187)) $((dy + 172)) click 1
if ! wait_for 10 none_of alice 304 207; then
  import -window root "$out/e2e_password_change_apply.png"
  fail "Apply did not close the password change"
fi
wait_for 20 one_window alice 300 150 || fail "alice was not told the service's answer"
answer="$found"
geometry "$answer"
shot || fail "no screenshot"
cp "$work/shot.png" "$out/e2e_password_answer_en.png"
[ "$(pixel $((X + 250)) $((Y + 4)))" = "$band" ] || fail "the answer is covered"
xdotool mousemove --sync $((X + 245)) $((Y + 117)) click 1
wait_for 10 none_of alice 300 150 || fail "the answer did not close"

# Once more, its refusal up, when the meeting ends.
open_dialog
refused
ask_chairman bob "$bob_main" "$chair_password"
wait_for 20 log_has bob "my role is now 0" || fail "bob did not become chairman"
(
  export DISPLAY="${display_of[bob]}"
  geometry "$bob_main"
  # The management menu's rows are 39 high from 85: the dismissal is the eighth.
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
  wait_for 10 management_menu bob || fail "bob's management menu did not open"
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 85 + 7 * 39)) click 1
  wait_for 10 find_window bob -eq 300 150 || fail "bob was not asked to confirm the dismissal"
  geometry "$found"
  xdotool mousemove --sync $((X + 175)) $((Y + 118)) click 1
) || exit 1
wait_for 30 log_has alice "room list shown" || fail "alice did not leave the dismissed meeting"
gone() { none_of alice 304 207 && none_of alice 300 150; }
if ! wait_for 10 gone; then
  import -window root "$out/e2e_password_change_left.png"
  fail "the password change or its refusal stays after the meeting ($(list_of alice))"
fi
echo "e2e: the password change stood modal over the settings window, once, its answer shown, and went with the meeting"
exit 0
