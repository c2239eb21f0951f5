#!/usr/bin/env bash
# The bulletin strip over the meeting window: alice becomes chairman, opens
# the bulletin editor from the management menu, types a bulletin and
# publishes it. The strip (a third of the window's width, 22 high) shows on
# the screen over the middle third of the window's top edge, 4 pixels below
# it, with the running text in it; a screenshot is written.
# Usage: bulletin_strip.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert md5sum
export MAGICK_THREAD_LIMIT=1

chair_password="bulletin-chair"
write_room_config "Bulletin room" "admin_password_md5 = $(md5_of "$chair_password")"
start_display display
start_service "$work/service.ini"
start_client alice "$display"
export DISPLAY="$display"
main_window main alice
become_chairman alice "$main" "$chair_password"
geometry "$main"
MX=$X MY=$Y MW=$WIDTH

# The management menu's bulletin entry: the editor (380 x 294).
sleep 1
xdotool mousemove --sync $((MX + MW - 50)) $((MY + 50)) click 1
wait_for 10 management_menu alice || fail "alice's management menu did not open"
xdotool mousemove --sync $((MX + MW - 50)) $((MY + 163)) click 1
wait_for 10 find_window alice -eq 380 294 || fail "the bulletin editor did not open"
geometry "$found"
xdotool mousemove --sync $((X + 190)) $((Y + 120)) click 1
xdotool type --delay 30 "Bulletin-of-the-day"
xdotool mousemove --sync $((X + 330)) $((Y + 252)) click 1

strip_w=$((MW / 3))
if ! wait_for 20 find_window alice -eq "$strip_w" 22; then
  import -window root "$out/e2e_bulletin_strip.png"
  fail "no bulletin strip ${strip_w}x22 shown"
fi
geometry "$found"
import -window root "$out/e2e_bulletin_strip.png" || fail "no screenshot"
[ "$X" -eq $((MX + strip_w)) ] && [ "$Y" -eq $((MY + 4)) ] ||
  fail "the strip is at $X,$Y, not over the window's top edge at $((MX + strip_w)),$((MY + 4)) (window at $MX,$MY): $out/e2e_bulletin_strip.png"
# Its text is on the screen: white letters on the strip's dark grey.
text_shown() {
  local white
  white="$(import -window root -crop "${strip_w}x22+$X+$Y" +repage png:- |
    convert - -fuzz 15% -fill black +opaque white -fill white -opaque white -format '%[fx:int(mean*10000)]' info:)"
  [ "$white" -ge 20 ]
}
wait_for 10 text_shown || fail "the strip at $X,$Y shows no text: $out/e2e_bulletin_strip.png"
echo "e2e: the bulletin strip runs at $X,$Y over alice's window at $MX,$MY"
exit 0
