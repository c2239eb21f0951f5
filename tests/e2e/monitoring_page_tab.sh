#!/usr/bin/env bash
# Meeting monitoring pages through the participants' videos: two kzclient
# processes with a synthetic camera each, in a room whose entry broadcasts
# them. Alice becomes chairman and presses the control bar's monitoring
# button: the video page tab appears in the bar (nine tiles, one page). She
# picks its single-tile layout: two cameras now make two pages ("/2"). Its
# automatic page turn, started from the tab's button and its settings' OK,
# turns to the second page by itself: the single tile then shows the other
# camera. Screenshots of the tab on each page are written.
# Usage: monitoring_page_tab.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert
log_lines=40

chair_password="monitor-chair"
write_room_config "Monitor room" "entry_flags = 0x09" \
  "admin_password_md5 = $(md5_of "$chair_password")"
start_pair "$work/service.ini" apart KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
wait_for 30 two_tiles alice || fail "alice does not show two videos: $(placed_tiles alice | tr '\n' ';')"

export DISPLAY="${display_of[alice]}"
main_window main alice
become_chairman alice "$main" "$chair_password"
geometry "$main"

# The monitoring button, left of the management button.
xdotool mousemove --sync $((X + WIDTH - 156)) $((Y + 50)) click 1
wait_for 10 log_has alice "video page tab shown" || fail "monitoring shows no video page tab"
# The tab's own controls, in the bar's second row: its first layout button
# (one tile) and its automatic page-turn button.
tab_y=$((Y + 51))
shown_media() { placed_tiles alice | awk '$2 == 0 && $3 == 70 { print $1 }'; }
xdotool mousemove --sync $((X + 50)) "$tab_y" click 1
# A tile of no size is one the layout does not show.
one_tile() { [ "$(placed_tiles alice | awk '$4 > 0' | wc -l)" -eq 1 ] && [ -n "$(shown_media)" ]; }
wait_for 20 one_tile || fail "the single-tile layout shows no single video: $(placed_tiles alice | tr '\n' ';')"
first="$(shown_media)"
import -window root -crop 640x40+0+31 +repage "$out/e2e_monitoring_tab_page1.png"
echo "e2e: monitoring shows the page tab; one tile shows $first"

xdotool mousemove --sync $((X + 410)) "$tab_y" click 1
wait_for 10 find_window alice -eq 300 150 || fail "the automatic page turn's settings did not open"
geometry "$found"
xdotool mousemove --sync $((X + 215)) $((Y + 118)) click 1
# The shortest period is ten seconds.
wait_for 40 log_has alice "automatic page turn: page 2 of 2" || fail "no automatic turn to a second page"
other() { [ -n "$(shown_media)" ] && [ "$(shown_media)" != "$first" ]; }
wait_for 20 other || fail "the turned page still shows $first: $(placed_tiles alice | tr '\n' ';')"
import -window root -crop 640x40+0+31 +repage "$out/e2e_monitoring_tab_page2.png"
echo "e2e: the automatic page turn went to page 2; the tile shows $(shown_media)"
exit 0
