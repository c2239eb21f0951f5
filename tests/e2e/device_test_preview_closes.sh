#!/usr/bin/env bash
# The device test's preview closes where the meeting takes the screen or the
# camera elsewhere: alice, chairman alone in a room that broadcasts nobody's
# camera, opens the device test from the status bar; its video tab previews
# her (synthetic, moving) camera. Meeting monitoring starts from the control
# bar: the preview closes and the tab shows its still picture.
# Usage: device_test_preview_closes.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import compare convert
log_lines=40
export MAGICK_THREAD_LIMIT=1

chair_password="preview-chair"
write_room_config "Preview room" "entry_flags = 0x01" \
  "admin_password_md5 = $(printf '%s' "$chair_password" | md5sum | cut -d' ' -f1)"
start_display display
start_service "$work/service.ini"
start_client alice "$display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
export DISPLAY="$display"
main_window main alice
wait_for 30 log_has alice "start capture over" || fail "alice's camera did not start"
become_chairman alice "$main" "$chair_password"
geometry "$main"
main_x=$X main_y=$Y main_width=$WIDTH main_height=$HEIGHT

# The status bar's device test button opens it; its video tab is the second.
xdotool mousemove --sync $((main_x + 124)) $((main_y + main_height - 22)) click 1
wait_for 10 find_window alice -eq 340 450 || fail "the device test did not open"
geometry "$found"
test_x=$X test_y=$Y test_window=$found
video_tab() { xdotool mousemove --sync $((test_x + 165)) $((test_y + 51)) click 1; }
audio_tab() { xdotool mousemove --sync $((test_x + 60)) $((test_y + 51)) click 1; }

# The preview area (260 x 200 at 42,140 of the window) changed within half a second.
preview_moves() {
  local crop="252x192+$((test_x + 46))+$((test_y + 144))" changed
  import -window root -crop "$crop" +repage "$work/p1.ppm" || return 1
  sleep 0.5
  import -window root -crop "$crop" +repage "$work/p2.ppm" || return 1
  changed="$(compare -fuzz 10% -metric AE "$work/p1.ppm" "$work/p2.ppm" null: 2>&1 | cut -d' ' -f1)"
  [ "${changed%.*}" -ge 50 ]
}
# The camera's colour bars (an eighth of them magenta) in the preview area.
bars_shown() {
  import -window root -crop "252x192+$((test_x + 46))+$((test_y + 144))" +repage "$work/bars.png" || return 1
  [ "$(share_of "$work/bars.png" magenta)" -ge 40 ]
}
# The device test is still on the screen, its preview area holds no camera
# picture and stays still.
preview_closed() {
  find_window alice -eq 340 450 && ! bars_shown && ! preview_moves
}
previewing() { wait_for 20 preview_moves && wait_for 10 bars_shown; }

video_tab
previewing || fail "the device test's video tab shows no moving preview of the camera"
echo "e2e: the device test previews alice's camera"

# Monitoring: the button left of the management button.
xdotool mousemove --sync $((main_x + main_width - 156)) $((main_y + 50)) click 1
wait_for 10 log_has alice "video page tab shown" || fail "monitoring did not start"
if ! wait_for 10 preview_closed; then
  import -window root "$out/e2e_preview_while_monitoring.png"
  fail "monitoring started, the device test still previews the camera"
fi
import -window root -crop 340x450+$test_x+$test_y +repage "$out/e2e_device_test_while_monitoring.png"
echo "e2e: monitoring closed the preview"
exit 0
