#!/usr/bin/env bash
# The device test previews the camera whatever the role: alice, alone in a
# room that broadcasts nobody's camera, becomes presenter (her camera is
# broadcast into the video area) and gives the role up again (the camera is
# still sent and shown). The device test opened then shows her (synthetic,
# moving) camera on its video tab, and her tile in the video area goes on
# moving beside it.
# Usage: device_test_preview_after_presenter.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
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
wait_for 30 log_has alice "NETMSG_CONNECTED_STREAMSERVER 2" || fail "no media connection"
wait_for 30 log_has alice "start capture over" || fail "alice's camera did not start"

# changes X Y W H: that area of the screen changed within half a second.
changes() {
  local changed
  import -window root -crop "$3x$4+$1+$2" +repage "$work/a.ppm" || return 1
  sleep 0.5
  import -window root -crop "$3x$4+$1+$2" +repage "$work/b.ppm" || return 1
  changed="$(compare -fuzz 10% -metric AE "$work/a.ppm" "$work/b.ppm" null: 2>&1 | cut -d' ' -f1)"
  [ "${changed%.*}" -ge 50 ]
}
# The status bar's presenter button takes the role and gives it up.
presenter_button() { xdotool mousemove --sync $((main_x + 715)) $((main_y + main_height - 22)) click 1; }
presenter_button
wait_for 10 log_has alice "获取主讲" || fail "alice did not become presenter"
wait_for 30 eval '[ -n "$(placed_tiles alice)" ]' || fail "alice's camera is not broadcast into the video area"
sleep 1
# Given up: the presenter area of the participant panel is empty again.
presenters_gone() { grep -c "participant tree 1056 shows 0 participants" "$(log_of alice)"; }
before="$(presenters_gone)"
presenter_button
wait_for 10 eval '[ "$(presenters_gone)" -gt "$before" ]' || fail "alice did not give the role up"
sleep 1
read -r media x y w h <<<"$(placed_tiles alice | head -n 1)"
[ -n "$media" ] || fail "alice's camera left the video area with the role"
echo "e2e: alice gave the presenter role up; her camera $media still shows at $x,$y ${w}x$h"

# The device test (the status bar's fourth button), its video tab (second of three).
xdotool mousemove --sync $((main_x + 124)) $((main_y + main_height - 22)) click 1
wait_for 10 find_window alice -eq 340 450 || fail "the device test did not open"
geometry "$found"
test_x=$X test_y=$Y
xdotool mousemove --sync $((test_x + 165)) $((test_y + 51)) click 1
# The preview area (260 x 200 at 42,140 of the window): moving colour bars
# (an eighth of them magenta).
bars_shown() {
  import -window root -crop "252x192+$((test_x + 46))+$((test_y + 144))" +repage "$work/bars.png" || return 1
  [ "$(share_of "$work/bars.png" magenta)" -ge 40 ]
}
if ! wait_for 20 changes $((test_x + 46)) $((test_y + 144)) 252 192 || ! wait_for 10 bars_shown; then
  import -window root "$out/e2e_device_test_after_presenter.png"
  fail "after the presenter role the device test's video tab shows no preview of the camera"
fi
import -window root "$out/e2e_device_test_after_presenter.png"
echo "e2e: the device test previews alice's camera"
# Her tile beside the device test goes on moving (the left part of the
# video area, left of the device test).
wait_for 10 changes $((main_x + x + 4)) $((main_y + y + 4)) $((test_x - main_x - x - 8)) $((h - 8)) ||
  fail "alice's tile in the video area stopped while the device test previews the camera"
echo "e2e: her tile in the video area moves on beside the preview"
exit 0
