#!/usr/bin/env bash
# The status bar's camera button and the device test agree: alice, alone in
# a room that broadcasts nobody's camera, opens the device test from the
# status bar and its video tab previews her (synthetic, moving) camera. Her
# camera button turns the camera off: the preview closes (the tab's still
# picture is shown). Pressed again, the camera is on and the preview moves.
# Usage: device_test_preview_camera_button.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import compare convert
log_lines=40
export MAGICK_THREAD_LIMIT=1

write_room_config "Preview room" "entry_flags = 0x01"
start_display display
start_service "$work/service.ini"
start_client alice "$display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
export DISPLAY="$display"
main_window main alice
geometry "$main"
main_x=$X main_y=$Y main_height=$HEIGHT
# The status bar's buttons: camera first, device test fourth.
camera_button() { xdotool mousemove --sync $((main_x + 31)) $((main_y + main_height - 22)) click 1; }
wait_for 30 log_has alice "start capture over" || fail "alice's camera did not start"
xdotool mousemove --sync $((main_x + 124)) $((main_y + main_height - 22)) click 1
wait_for 10 find_window alice -eq 340 450 || fail "the device test did not open"
geometry "$found"
test_x=$X test_y=$Y
# Its video tab, the second of three.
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
# The synthetic camera's colour bars (an eighth of them magenta) in the
# preview area: a closed preview shows the tab's picture instead, a frozen
# one would keep its last frame.
bars_shown() {
  import -window root -crop "252x192+$((test_x + 46))+$((test_y + 144))" +repage "$work/bars.png" || return 1
  [ "$(share_of "$work/bars.png" magenta)" -ge 40 ]
}
preview_closed() { ! bars_shown; }
wait_for 20 preview_moves || fail "the device test's video tab shows no moving preview"
bars_shown || fail "the device test's preview shows no colour bars"
echo "e2e: the device test previews alice's camera"

camera_button
if ! wait_for 10 preview_closed; then
  import -window root "$out/e2e_preview_after_camera_off.png"
  fail "the camera button turned the camera off, the device test still previews it"
fi
echo "e2e: the camera button closed the preview"
camera_button
wait_for 20 preview_moves || fail "the camera is on again, the device test shows no preview"
if ! wait_for 10 bars_shown; then
  import -window root "$out/e2e_preview_after_camera_on.png"
  fail "the camera is on again, the device test's preview shows no colour bars"
fi
echo "e2e: the camera is on again and previewed"
exit 0
