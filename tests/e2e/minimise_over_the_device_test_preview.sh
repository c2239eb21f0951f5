#!/usr/bin/env bash
# Minimising the meeting window while the device test previews the camera,
# under a window manager: alice opens the device test from the status bar
# and its video tab, which previews her (synthetic, moving) camera, then
# presses her meeting window's own minimise button. The window is minimised
# and stays so (WM_STATE Iconic 3 s later), and the preview's window is no
# longer mapped.
# Usage: minimise_over_the_device_test_preview.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool xprop xwininfo import compare
log_lines=40
export MAGICK_THREAD_LIMIT=1
export KZ_E2E_WM=1

write_room_config "Preview room" "entry_flags = 0x01"
start_display display
start_service "$work/service.ini"
start_client alice "$display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
export DISPLAY="$display"
main_window main alice
wait_for 30 log_has alice "start capture over" || fail "alice's camera did not start"
wait_for 30 log_has alice "control bar pop-ups created" || fail "alice's control bar made no pop-ups"
geometry "$main"
main_x=$X main_y=$Y main_width=$WIDTH main_height=$HEIGHT

# The status bar's device test button opens it; its video tab is the second.
xdotool mousemove --sync $((main_x + 124)) $((main_y + main_height - 22)) click 1
wait_for 10 find_window alice -eq 340 450 || fail "the device test did not open"
geometry "$found"
test_x=$X test_y=$Y
xdotool mousemove --sync $((test_x + 165)) $((test_y + 51)) click 1
# The preview area (260 x 200 at 42,140 of the window) changed within half a second.
preview_moves() {
  local crop="252x192+$((test_x + 46))+$((test_y + 144))" changed
  import -window root -crop "$crop" +repage "$work/p1.ppm" || return 1
  sleep 0.5
  import -window root -crop "$crop" +repage "$work/p2.ppm" || return 1
  changed="$(compare -fuzz 10% -metric AE "$work/p1.ppm" "$work/p2.ppm" null: 2>&1 | cut -d' ' -f1)"
  [ "${changed%.*}" -ge 50 ]
}
wait_for 20 preview_moves || fail "the device test's video tab shows no moving preview of the camera"
# The preview's own window over the preview area.
preview_pane alice || { xwininfo -root -tree | grep -i "${pid[alice]}\|kz" | head -40; fail "no window of the preview found"; }
preview="$found"
echo "e2e: the device test previews alice's camera in window $preview"

wm_state() { xprop -id "$main" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
state_is() { [ "$(wm_state)" = "$1" ]; }
unmapped() { ! xwininfo -id "$preview" 2>/dev/null | holds 'IsViewable'; }
xdotool mousemove --sync $((main_x + main_width - 100)) $((main_y + 15)) click 1
wait_for 10 state_is Iconic || fail "alice's minimise button did not minimise ($(wm_state))"
wait_for 10 unmapped || fail "the preview's window is still mapped"
sleep 3
if ! state_is Iconic; then
  import -window root "$out/e2e_minimise_over_preview.png"
  fail "alice's meeting window came back from the minimise: $(wm_state) ($out/e2e_minimise_over_preview.png)"
fi
unmapped || fail "the preview's window is mapped again"
echo "e2e: the meeting window stays minimised and the preview's window is unmapped"
exit 0
