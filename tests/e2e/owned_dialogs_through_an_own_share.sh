#!/usr/bin/env bash
# The meeting window's own dialogs through the user's own desktop share,
# under a window manager (openbox). Alice becomes chairman and opens the
# meeting settings (308x322) and the bulletin editor (380x294), each moved
# aside, and the network tip (215x125) from the status bar's signal button.
# She shares her desktop (her meeting window hides) and ends the share from
# her full-screen bar (it shows again); a click on the meeting window where
# no dialog stands then leaves all three above it: each still names it in
# WM_TRANSIENT_FOR, stands after it in _NET_CLIENT_LIST_STACKING, and the
# screen shows each as it was before the share. The signal button then shows
# the tip above the meeting window. The case next door: the tip closed, a
# second share and its end, a click on the meeting window: the settings stay
# above it, and the signal button opens the tip above it. Screenshots are
# written.
# Usage: owned_dialogs_through_an_own_share.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/window_pictures_lib.sh"
need_tools Xvfb xdotool xprop xwininfo import convert compare display
log_lines=40
export KZ_E2E_WM=1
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
hex() { printf '0x%x' "$1"; }
viewable() { xwininfo -id "$1" 2>/dev/null | holds 'IsViewable'; }
unmapped() { xwininfo -id "$1" 2>/dev/null | holds 'IsUnMapped'; }

# open_managed ROW WIDTH HEIGHT: the management menu's entry ROW pixels below
# the window's top opens a dialog of that size; its id into found.
open_managed() {
  xdotool mousemove --sync $((MX + MW - 50)) $((MY + 50)) click 1
  wait_for 10 management_menu alice || fail "alice's management menu did not open"
  xdotool mousemove --sync $((MX + MW - 50)) $((MY + $1)) click 1
  wait_for 10 find_window alice -eq "$2" "$3" || fail "the management menu's entry at $1 opened no ${2}x$3 dialog"
}
# open_tip: the status bar's signal button; the network tip into tip.
open_tip() {
  xdotool mousemove --sync $((MX + 155)) $((MY + MH - 22)) click 1
  wait_for 10 find_role alice network-tip || fail "the signal button showed no network tip"
  tip="$found"
}
owner_of() { xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p'; }
stacking=""
# above_main WINDOW...: each is mapped and stands after the meeting window in
# the window manager's stacking order (bottom to top).
above_main() {
  local w pm pw
  stacking="$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')"
  pm="$(tr ' ' '\n' <<<"$stacking" | grep -n -i -x "$main_hex" | cut -d: -f1)"
  [ -n "$pm" ] || return 1
  for w in "$@"; do
    viewable "$w" || return 1
    pw="$(tr ' ' '\n' <<<"$stacking" | grep -n -i -x "$(hex "$w")" | cut -d: -f1)"
    [ -n "$pw" ] && [ "$pw" -gt "$pm" ] || return 1
  done
}
# stays_above SHOT WINDOW...: after a click on the meeting window, where no
# dialog stands, the meeting window is active and each window above it,
# owned by it and shown as taken; the screen goes to SHOT.
stays_above() {
  local shot="$1" w o
  shift
  xdotool mousemove --sync $((MX + MW - 120)) $((MY + MH - 120)) click 1
  active() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | holds -i "$main_hex\$"; }
  wait_for 10 active || fail "the click did not activate the meeting window: $(xprop -root _NET_ACTIVE_WINDOW 2>&1)"
  if ! wait_for 10 above_main "$@"; then
    import -window root "$out/$shot"
    fail "a dialog stands below the meeting window $main_hex after the click (bottom to top: $stacking): $out/$shot"
  fi
  for w in "$@"; do
    o="$(owner_of "$w")"
    [ -n "$o" ] && [ "$((o))" -eq "$main" ] ||
      fail "dialog $(hex "$w") no longer names the meeting window $main_hex: $(xprop -id "$w" WM_TRANSIENT_FOR 2>&1)"
  done
  if ! wait_for 10 shows_as_taken "$@"; then
    cp "$work/screen.png" "$out/$shot"
    fail "a dialog is covered after the click on the meeting window (pixels differing $differ): $out/$shot"
  fi
  cp "$work/screen.png" "$out/$shot"
  echo "e2e: after the click $(for w in "$@"; do hex "$w"; echo -n " "; done)stand above the meeting window (bottom to top: $stacking; $differ)"
}
# share_and_end: alice's desktop shared (her meeting window hides) and the
# share ended from her full-screen bar (it shows again).
share_and_end() {
  mark[alice]="$(wc -l <"$(log_of alice)")"
  if [ -z "${presenting:-}" ]; then
    share_desktop alice "$main"
    presenting=1
  else
    geometry "$main"
    xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
    wait_for 10 bar_list alice || fail "alice's share list did not open"
    xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 111)) click 1
    wait_for 10 find_window alice -eq 386 468 || fail "the share list opened no sharing set-up"
    geometry "$found"
    xdotool mousemove --sync $((X + 319)) $((Y + 430)) click 1
  fi
  wait_for 30 since_mark_has alice "nStatus:0" || fail "alice's desktop share did not start"
  wait_for 30 unmapped "$main" || fail "alice's meeting window did not hide for her share"
  end_share_from_bar alice
  wait_for 20 viewable "$main" || fail "alice's meeting window did not come back after her share"
}

open_managed 241 308 322
settings="$found"
xdotool windowmove "$settings" $((MX + 40)) $((MY + 120))
at_left() { window_geometry "$settings" && [ "$X" -lt $((MX + 400)) ]; }
wait_for 10 at_left || fail "the meeting settings did not move aside"
picture_of "$settings"
open_managed 163 380 294
bulletin="$found"
xdotool windowmove "$bulletin" $((MX + MW - 420)) $((MY + 150))
at_right() { window_geometry "$bulletin" && [ "$X" -gt $((MX + 840)) ]; }
wait_for 10 at_right || fail "the bulletin editor did not move aside"
picture_of "$bulletin"
open_tip
picture_of "$tip"
wait_for 10 find_window alice -eq 960 4 || fail "alice's status bar shows no strip (960x4)"
strip="$found"
picture_of "$strip"
echo "e2e: meeting window $main_hex, settings $(hex "$settings"), bulletin $(hex "$bulletin"), tip $(hex "$tip"), strip $(hex "$strip")"
stays_above e2e_owned_share_before.png "$settings" "$bulletin" "$tip" "$strip"

share_and_end
stays_above e2e_owned_share_after.png "$settings" "$bulletin" "$tip" "$strip"
# The signal button shows the tip above the meeting window.
open_tip
wait_for 10 above_main "$tip" || fail "the signal button left the tip below the meeting window: $stacking"
if ! wait_for 10 shows_as_taken "$tip"; then
  cp "$work/screen.png" "$out/e2e_owned_share_signal.png"
  fail "the signal button's tip is covered (pixels differing $differ): $out/e2e_owned_share_signal.png"
fi

# The case next door: the tip closed by its close button, a second share.
geometry "$tip"
xdotool mousemove --sync $((X + 198)) $((Y + 11)) click 1
wait_for 10 unmapped "$tip" || fail "the network tip's close button did not close it"
share_and_end
stays_above e2e_owned_share_second.png "$settings" "$bulletin" "$strip"
open_tip
wait_for 10 above_main "$tip" "$settings" || fail "the signal button opened the tip below the meeting window: $stacking"
picture_of "$tip"
stays_above e2e_owned_share_second_tip.png "$settings" "$bulletin" "$tip" "$strip"
exit 0
