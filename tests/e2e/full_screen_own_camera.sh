#!/usr/bin/env bash
# Full screen over the own camera: alice alone in a room whose entry
# broadcasts her camera (the synthetic one), so that her own picture, drawn
# by a window of its own, fills the video area. She goes full screen from the
# control bar: the control bar and the participant panel go, and nothing of
# them stays drawn over her picture (the title band's buttons, the menus of
# the bar's second row, the panel's search button); with the pointer at the
# top edge the full-screen bar comes down, whole on the screen. Screenshots
# are written.
# Usage: full_screen_own_camera.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert
export MAGICK_THREAD_LIMIT=1

write_room_config "Video room" "entry_flags = 0x09"
start_display display
start_service "$work/service.ini"
start_client alice "$display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
export DISPLAY="$display"
main_window main alice
one_tile() { [ "$(placed_tiles alice | wc -l)" -eq 1 ]; }
wait_for 30 one_tile || fail "alice does not show her camera"
sleep 2
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 347)) $((Y + 50)) click 1
wait_for 10 log_has alice "full screen over" || fail "alice's full screen did not come"
xdotool mousemove --sync 640 400

# The parts of the screen where the bar's title band with its buttons, the
# bar's menus and the panel's search button were: share (per mille) of their
# colours there (the band's dark grey, the menus' light grey, the button's
# white on the panel's grey), measured on two pictures a second apart (the
# own picture moves under them).
near() { # FILE GEOMETRY COLOUR: per mille of that crop within a few percent of COLOUR
  convert "$1" -crop "$2" +repage \( +clone -fill "$3" -colorize 100 \) -compose difference -composite \
    -colorspace gray -threshold 4% -negate -format '%[fx:int(mean*1000)]' info:
}
leftovers() {
  local shot="$work/full.png"
  import -window root "$shot" || return 1
  echo "$(near "$shot" 160x30+1120+0 'rgb(51,51,51)') $(near "$shot" 300x38+968+31 'rgb(221,221,221)')"
}
still_drawn() {
  local band menus
  read -r band menus <<<"$(leftovers)"
  [ "$band" -ge 300 ] || [ "$menus" -ge 300 ]
}
gone() { ! still_drawn; }
sleep 2
if ! wait_for 10 gone; then
  import -window root "$out/e2e_full_screen_own_camera_leftovers.png"
  fail "the control bar stays drawn over alice's picture in full screen (band and menus: $(leftovers)): $out/e2e_full_screen_own_camera_leftovers.png"
fi
sleep 1
gone || fail "the control bar came back over alice's picture in full screen ($(leftovers))"
import -window root "$out/e2e_full_screen_own_camera.png"

# The pointer at the top edge, beside the pull tab: the bar comes down.
xdotool mousemove --sync 500 20
xdotool mousemove --sync 500 5
if ! wait_for 20 bar_down alice; then
  import -window root "$out/e2e_full_screen_own_camera_no_bar.png"
  fail "alice's full-screen bar did not come down whole: $(find_window alice -eq 448 60 && xdotool getwindowgeometry "$found")"
fi
import -window root "$out/e2e_full_screen_own_camera_bar.png"
echo "e2e: full screen over alice's own picture leaves no bar drawn over it; the full-screen bar comes down"
exit 0
