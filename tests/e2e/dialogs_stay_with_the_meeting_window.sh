#!/usr/bin/env bash
# The chairman's dialogs belong to the meeting window. Alice becomes chairman
# and opens the meeting settings (308x322) and the bulletin editor (380x294)
# from the management menu; the settings are moved aside so that both show
# whole. Each names the meeting window in WM_TRANSIENT_FOR. A click on the
# meeting window leaves both above it: under a window manager they stand after
# it in _NET_CLIENT_LIST_STACKING, and the screen shows them as before the
# click. Alice becomes presenter and opens the sharing set-up's program
# windows: the meeting window is listed, neither dialog is. The case next
# door: alice closes both dialogs, a picture (the sharer's own program
# window) comes up in the screen's middle and she shares her desktop, so her
# meeting window hides; the meeting settings opened from her full-screen bar's
# "···" > Manage show above the picture. Screenshots are written.
# Usage: dialogs_stay_with_the_meeting_window.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/window_pictures_lib.sh"
need_tools Xvfb xdotool xprop import convert compare display md5sum
export MAGICK_THREAD_LIMIT=1

chair_password="owner-chair"
write_room_config "Owner room" "admin_password_md5 = $(md5_of "$chair_password")" "share_flags = 0x86"
start_display screen
start_service "$work/service.ini"
start_client alice "$screen"
export DISPLAY="$screen"
main_window main alice
main_hex="$(printf '0x%x' "$main")"
become_chairman alice "$main" "$chair_password"
geometry "$main"
MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT

# open_managed ROW WIDTH HEIGHT: the management menu's entry ROW pixels below
# the window's top opens a dialog of that size; its id into found.
open_managed() {
  xdotool mousemove --sync $((MX + MW - 50)) $((MY + 50)) click 1
  wait_for 10 management_menu alice || fail "alice's management menu did not open"
  xdotool mousemove --sync $((MX + MW - 50)) $((MY + $1)) click 1
  wait_for 10 find_window alice -eq "$2" "$3" || fail "the management menu's entry at $1 opened no ${2}x$3 dialog"
}
open_managed 241 308 322
settings="$found"
xdotool windowmove "$settings" $((MX + 40)) $((MY + 120))
at_left() { window_geometry "$settings" && [ "$X" -lt $((MX + 400)) ]; }
wait_for 10 at_left || fail "the meeting settings did not move aside"
picture_of "$settings"
# The menu is opened from the meeting window: a click on it already.
open_managed 163 380 294
bulletin="$found"
# Right of where the sharing set-up comes, over the participants.
xdotool windowmove "$bulletin" $((MX + MW - 420)) $((MY + 150))
at_right() { window_geometry "$bulletin" && [ "$X" -gt $((MX + 840)) ]; }
wait_for 10 at_right || fail "the bulletin editor did not move aside"
picture_of "$bulletin"
echo "e2e: meeting window $main_hex, meeting settings $(printf '0x%x' "$settings"), bulletin $(printf '0x%x' "$bulletin")"
if ! shows_as_taken "$settings" "$bulletin"; then
  cp "$work/screen.png" "$out/e2e_dialogs_owned_opened.png"
  fail "a dialog is covered once both are open (pixels differing $differ): $out/e2e_dialogs_owned_opened.png"
fi

owner_of() { xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p'; }
for w in "$settings" "$bulletin"; do
  o="$(owner_of "$w")"
  [ -n "$o" ] && [ "$((o))" -eq "$main" ] ||
    fail "dialog $(printf '0x%x' "$w") is not owned by the meeting window $main_hex: $(xprop -id "$w" WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE 2>&1)"
done

# A click on the meeting window, where neither dialog stands.
xdotool mousemove --sync $((MX + MW - 120)) $((MY + MH - 120)) click 1
if [ -n "${KZ_E2E_WM:-}" ]; then
  active() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | holds -i "$main_hex\$"; }
  wait_for 10 active || fail "the click did not activate the meeting window: $(xprop -root _NET_ACTIVE_WINDOW 2>&1)"
  # Bottom to top: each dialog after the meeting window.
  stacking="$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')"
  position() { tr ' ' '\n' <<<"$stacking" | grep -n -i -x "$(printf '0x%x' "$1")" | cut -d: -f1; }
  pm="$(position "$main")"
  for w in "$settings" "$bulletin"; do
    pw="$(position "$w")"
    [ -n "$pm" ] && [ -n "$pw" ] && [ "$pw" -gt "$pm" ] ||
      fail "dialog $(printf '0x%x' "$w") stands below the meeting window after the click: $stacking"
  done
  echo "e2e: stacking after the click (bottom to top): $stacking"
fi
if ! shows_as_taken "$settings" "$bulletin"; then
  cp "$work/screen.png" "$out/e2e_dialogs_owned_after_click.png"
  fail "a dialog is covered after the click on the meeting window (pixels differing $differ): $out/e2e_dialogs_owned_after_click.png"
fi
cp "$work/screen.png" "$out/e2e_dialogs_owned_after_click.png"
echo "e2e: both dialogs show above the meeting window after the click ($differ)"

# The sharing set-up's program windows.
mark[alice]="$(wc -l <"$(log_of alice)")"
share_as_presenter alice "$main" 111
wait_for 10 find_window alice -eq 386 468 || fail "the share list opened no sharing set-up"
setup="$found"
geometry "$setup"
xdotool mousemove --sync $((X + 36)) $((Y + 105)) click 1
listed() { since_mark_has alice "share set-up list filled"; }
wait_for 10 listed || fail "the set-up's list was not filled"
rows="$(since_mark alice | sed -n 's/.*share set-up row \([0-9]*\): window \(0x[0-9a-f]*\) .*/\1 \2/p')"
echo "e2e: the set-up lists (row window): $(tr '\n' ';' <<<"$rows")"
import -window root "$out/e2e_dialogs_owned_setup.png"
listed_window() { awk -v w="$(printf '0x%x' "$1")" '$2 == w { found = 1 } END { exit !found }' <<<"$rows"; }
listed_window "$main" || fail "the meeting window $main_hex is not in the set-up's list: $(tr '\n' ';' <<<"$rows")"
for w in "$settings" "$bulletin"; do
  listed_window "$w" && fail "the set-up lists dialog $(printf '0x%x' "$w") as a program window: $(tr '\n' ';' <<<"$rows")"
done

# The case next door. Both dialogs closed by their close buttons.
geometry "$settings"
xdotool mousemove --sync $((X + 289)) $((Y + 15)) click 1
geometry "$bulletin"
xdotool mousemove --sync $((X + 359)) $((Y + 15)) click 1
closed() { ! find_window alice -eq 308 322 && ! find_window alice -eq 380 294; }
wait_for 10 closed || fail "the dialogs did not close"
# The sharer's own program window where the meeting settings will stand (the
# screen's middle), clear of the set-up's radio and OK and of the bar's menus.
show_fields alice 300 310 500 250
picture=""
picture_up() {
  picture="$(xdotool search --all --onlyvisible --name 'fields.png' 2>/dev/null | head -n 1)"
  [ -n "$picture" ]
}
wait_for 20 picture_up || fail "the picture did not come up"
# The desktop radio and OK: the share starts, the meeting window hides.
geometry "$setup"
xdotool mousemove --sync $((X + 36)) $((Y + 66)) click 1
xdotool mousemove --sync $((X + 319)) $((Y + 430)) click 1
hidden() { ! find_meeting_window alice; }
wait_for 30 hidden || fail "alice's meeting window did not hide when her share began"
# The bar's "···", its Manage entry and the meeting settings in it.
xdotool mousemove --sync 450 5
wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down"
geometry "$found"
xdotool mousemove --sync $((X + 406)) $((Y + 30)) click 1
if ! wait_for 10 find_window alice -eq 109 165; then
  import -window root "$out/e2e_dialogs_owned_no_more_menu.png"
  fail "alice's \"···\" opened no menu: $out/e2e_dialogs_owned_no_more_menu.png"
fi
geometry "$found"
MMX=$X MMY=$Y
xdotool mousemove --sync $((MMX + 54)) $((MMY + 28))
wait_for 10 find_window alice -eq 109 194 || fail "alice's pointer on \"Manage\" dropped no menu down"
geometry "$found"
# Its rows: chairman, bulletin, meeting settings...
xdotool mousemove --sync $((X + 54)) $((Y + 28))
xdotool mousemove --sync $((X + 54)) $((Y + 105)) click 1
wait_for 10 find_window alice -eq 308 322 || fail "the bar's Manage menu opened no meeting settings"
settings="$found"
geometry "$settings"
crop_at="${WIDTH}x$HEIGHT+$X+$Y"
reading=""
# Where the dialog stands the screen shows none of the picture's fields.
on_top() {
  local r g
  import -window root "$work/shown.png" || return 1
  r="$(crop_near "$work/shown.png" "$crop_at" red)" || return 1
  g="$(crop_near "$work/shown.png" "$crop_at" lime)" || return 1
  reading="red $r, lime $g per mille"
  [ "$r" -le 5 ] && [ "$g" -le 5 ]
}
if ! wait_for 10 on_top; then
  cp "$work/shown.png" "$out/e2e_dialogs_owned_from_the_bar.png"
  fail "the meeting settings opened from the bar do not show above alice's picture ($reading): $out/e2e_dialogs_owned_from_the_bar.png"
fi
if [ -n "${KZ_E2E_WM:-}" ]; then
  stacking="$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')"
  ps="$(tr ' ' '\n' <<<"$stacking" | grep -n -i -x "$(printf '0x%x' "$settings")" | cut -d: -f1)"
  pp="$(tr ' ' '\n' <<<"$stacking" | grep -n -i -x "$(printf '0x%x' "$picture")" | cut -d: -f1)"
  [ -n "$ps" ] && [ -n "$pp" ] && [ "$ps" -gt "$pp" ] ||
    fail "the meeting settings stand below alice's picture $(printf '0x%x' "$picture"): $stacking"
fi
cp "$work/shown.png" "$out/e2e_dialogs_owned_from_the_bar.png"
echo "e2e: the meeting settings opened from the bar show above the sharer's picture ($reading)"
exit 0
