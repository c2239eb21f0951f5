#!/usr/bin/env bash
# The video opened from the docked participant panel's tree through a
# minimise of the meeting window, under a window manager (openbox). Alice
# (synthetic camera) clicks her own row in the panel: her video opens in the
# floating tile (250x150, a window of its own). She minimises the meeting
# window with its own button and brings it back as a task bar does; then the
# window manager minimises it (as a task bar asks) and she brings it back the
# same way. After each restore the same tile window (by the id found at its
# opening) is on the screen again, 250x150, and stays; the log shows no
# emptied tile. The case next door: the panel's chat tab closes the video
# (the tile leaves the screen). The panel's own hide, its width 0 and the
# floating panel are tried in the participants' unit test. Screenshots are
# written.
# Usage: panel_video_through_a_minimise.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool xprop xwininfo import
log_lines=40
export KZ_E2E_WM=1

# Entry flags: interjection allowed and the floor on entry (her camera opens).
write_room_config "Panel video room" "entry_flags = 0x03"
start_display display
start_service "$work/service.ini"
start_client alice "$display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
export DISPLAY="$display"
main_window main alice
wait_for 30 log_has alice "start capture over" || fail "alice's camera did not start"
wait_for 30 log_has alice "control bar pop-ups created" || fail "alice's control bar made no pop-ups"
user_id() { sed -n 's/.*document login .* user \([0-9]*\)>.*/\1/p' "$(log_of alice)" | head -n 1; }
wait_for 30 eval '[ -n "$(user_id)" ]' || fail "alice's user id is not in her log"
id="$(user_id)"
geometry "$main"
MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT
# The tree takes clicks once it has made its pop-ups, two seconds after it was made.
sleep 3

wm_state() { xprop -id "$main" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
state_is() { [ "$(wm_state)" = "$1" ]; }
viewable() { xwininfo -id "$1" 2>/dev/null | holds 'IsViewable'; }
# tile_shown: the tile window is on the screen, 250x150.
tile_shown() {
  local X Y WIDTH HEIGHT
  viewable "$tile" && window_geometry "$tile" && [ "$WIDTH" -eq 250 ] && [ "$HEIGHT" -eq 150 ]
}
tile_gone() { ! viewable "$tile"; }
# open_tile: her own row, the first of the list; the tile into tile.
open_tile() {
  mark[alice]="$(wc -l <"$(log_of alice)")"
  xdotool mousemove --sync $((MX + MW - 260)) $((MY + 344)) click 1
  wait_for 20 since_mark_has alice "CDlgVideo::MoveTo tag=42 media=$id " || fail "the row click opened no video in the floating tile"
  wait_for 10 floating_tile alice || fail "the floating tile is not on the screen"
  tile="$found"
}
# minimise HOW: the meeting window minimised, and seen so.
minimise() {
  case "$1" in
    button) xdotool mousemove --sync $((MX + MW - 100)) $((MY + 15)) click 1 ;;
    window-manager) xdotool windowminimize "$main" ;;
  esac
  wait_for 10 state_is Iconic || fail "the $1 minimise left alice's window $(wm_state)"
  wait_for 10 eval '! viewable "$main"' || fail "the $1 minimise left alice's window on the screen"
}
restore() {
  xdotool windowactivate "$main"
  wait_for 10 state_is Normal || fail "activating alice's window did not bring it back ($(wm_state))"
  wait_for 10 viewable "$main" || fail "alice's meeting window is Normal but not on the screen"
}

open_tile
import -window root "$out/e2e_panel_video_opened.png"
echo "e2e: alice's video (media $id) in the floating tile $(printf '0x%x' "$tile")"
for how in button window-manager; do
  mark[alice]="$(wc -l <"$(log_of alice)")"
  minimise "$how"
  restore
  if ! wait_for 10 tile_shown; then
    import -window root "$out/e2e_panel_video_after_$how.png"
    fail "after the $how minimise and the restore the floating tile $(printf '0x%x' "$tile") is not on the screen: $out/e2e_panel_video_after_$how.png"
  fi
  # It stays (nothing closes it a moment later), still with her video.
  sleep 2
  tile_shown || fail "the floating tile went away after the $how minimise's restore"
  since_mark_has alice "CDlgVideo::MoveTo tag=42 media=0 " &&
    fail "the $how minimise emptied the floating tile: $(since_mark alice | grep 'tag=42 media=0 ')"
  import -window root "$out/e2e_panel_video_after_$how.png"
  echo "e2e: after the $how minimise and the restore the floating tile is there, 250x150"
done

# The case next door: the chat tab closes the video.
xdotool mousemove --sync $((MX + MW - 237)) $((MY + 87)) click 1
if ! wait_for 10 tile_gone; then
  import -window root "$out/e2e_panel_video_chat.png"
  fail "the chat tab left the floating tile on the screen: $out/e2e_panel_video_chat.png"
fi
echo "e2e: the chat tab closed the floating tile"
exit 0
