#!/usr/bin/env bash
# The sharer draws on his screen board and the viewer sees the drawing. Two
# kzclient processes on displays of their own, in a room that allows sharing
# the desktop. Alice shares her desktop; bob's client shows it. Alice brings
# her full-screen bar down and presses "打开画板": the board covers her
# screen (her log). She draws a block of strokes with the pen; bob's picture
# of her screen holds it (red where there was none); a stroke begun on the
# ink and leaving it is drawn all along. The board lets the live screen show
# around the strokes: a picture window lying under it, moved into view while
# the board is up, reaches bob's picture too (lime), and the pointer over the
# bar's share button is on the bar, not on the board. She
# presses the bar's button again ("关闭画板"): the board goes, and so does
# the drawing from bob's picture. She opens it once more, draws, and ends her
# share from the bar: the board leaves her screen with the share. Screenshots
# of alice's board and of bob's view are written.
# Usage: screen_board.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert
log_lines=40

write_room_config "Board room" "share_flags = 0x86"
start_pair "$work/service.ini" apart
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

export DISPLAY="${display_of[alice]}"
main_window main alice
share_desktop alice "$main"
wait_for 30 log_has bob "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "bob was not told of alice's share"
screen_fields bob
[ "$red" -lt 5 ] || fail "bob's screen is red before anything was drawn ($red per mille)"

# The pointer at the top edge beside the pull tab brings the bar down.
bring_bar_down() {
  xdotool mousemove --sync 450 5
  wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down at the top edge"
  geometry "$found"
}
bar_folded() { ! find_window alice -eq 448 60; }
wait_for 20 bar_folded || fail "alice's full-screen bar does not fold up"
# Red and lime fields 400x300 beside the screen, under the board to come.
show_fields alice 400 300 1300 0
fields_window() { fields="$(xdotool search --onlyvisible --name 'fields' | head -n 1)" && [ -n "$fields" ]; }
wait_for 20 fields_window || fail "the picture window did not come up on alice's display"
bring_bar_down
xdotool mousemove --sync $((X + 165)) $((Y + 30)) click 1
wait_for 10 log_has alice "screen board open over 0,0 1280x800" || fail "alice's board did not open over her screen"
sleep 1

# A block of strokes, 6 pixels apart: red from 300,300 to 700,540.
for ((y = 300; y <= 540; y += 4)); do
  xdotool mousemove --sync 300 "$y" mousedown 1 mousemove --sync 500 "$y" mousemove --sync 700 "$y" mouseup 1
done
import -window root "$out/e2e_screen_board_alice.png"
drawn() { screen_fields bob && [ "$red" -ge 30 ]; }
wait_for 30 drawn || fail "bob's picture of alice's screen does not hold her drawing (red $red per mille)"
convert "$work/bob.png" "$out/e2e_screen_board_bob.png"
[ "$green" -lt 5 ] || fail "bob's picture holds lime before the fields came into view ($green per mille)"
echo "e2e: bob sees alice's drawing on her screen board (red $red per mille)"

# A stroke that starts on the ink (the board itself takes the pen there) and
# leaves it is drawn all along its way.
xdotool mousemove --sync 500 500 mousedown 1 mousemove --sync 500 600 mousemove --sync 500 700 mouseup 1
pen_at() {
  import -window root "$work/alice_pen.png" &&
    [ "$(convert "$work/alice_pen.png" -crop 1x1+"$1"+"$2" -format '%[fx:int(255*r)],%[fx:int(255*g)]' info:)" = "230,30" ]
}
for y in 560 650 698; do wait_for 10 pen_at 500 "$y" || fail "the stroke from the ink downwards is not drawn at 500,$y"; done

# The fields move into view under the board: the screen below is live.
xdotool windowmove --sync "$fields" 0 0
lime_seen() { screen_fields bob && [ "$green" -ge 10 ] && [ "$red" -ge 30 ]; }
wait_for 30 lime_seen ||
  fail "a window moved under alice's board does not reach bob's picture (green $green, red $red per mille)"
import -window root "$out/e2e_screen_board_alice_live.png"
echo "e2e: a window moved under alice's board reaches bob (green $green per mille), the drawing stays"
xdotool windowmove --sync "$fields" 1300 0
lime_gone() { screen_fields bob && [ "$green" -lt 5 ]; }
wait_for 30 lime_gone || fail "the fields moved off alice's screen stay in bob's picture (green $green per mille)"

# The pointer over the bar's share button is on the bar itself, not on the
# board above it.
bring_bar_down
bar="$found"
eval "$(xdotool mousemove --sync $((X + 165)) $((Y + 30)) getmouselocation --shell)"
[ "$WINDOW" = "$bar" ] || fail "the pointer over the bar's share button is on window $WINDOW, not the bar $bar"
geometry "$bar"

# The bar's button closes the board; the drawing leaves bob's picture.
xdotool click 1
gone() { screen_fields bob && [ "$red" -lt 5 ]; }
wait_for 30 gone || fail "the drawing stays in bob's picture after the board was closed (red $red per mille)"
echo "e2e: alice closed her board from the full-screen bar; the drawing left bob's picture"

# Open again, draw, and end the share from the bar: the board goes with it.
# This drawing lies where the meeting window's member list comes back, away
# from the video area, which then shows alice's own camera and its red bar.
bring_bar_down
bar="$found"
eval "$(xdotool mousemove --sync $((X + 165)) $((Y + 30)) getmouselocation --shell)"
[ "$WINDOW" = "$bar" ] || fail "before the second opening the pointer over the bar's share button is on window $WINDOW ($(xdotool getwindowgeometry "$WINDOW" 2>&1 | tr '\n' ' ')), not the bar $bar"
geometry "$bar"
# A press at the same place within the double-click time of the press that
# closed the board is a double click, which the bar's buttons leave alone
# (it came that soon when bob's picture had cleared at once).
sleep 0.6
xdotool click 1
wait_for 10 eval '[ "$(grep -c "screen board open over" "$(log_of alice)")" -ge 2 ]' ||
  fail "alice's board did not open a second time"
for ((y = 450; y <= 650; y += 4)); do
  xdotool mousemove --sync 1000 "$y" mousedown 1 mousemove --sync 1240 "$y" mouseup 1
done
list_red() {
  DISPLAY="${display_of[alice]}" import -window root -crop 300x260+970+420 +repage "$work/alice_list.png" &&
    red="$(share_of "$work/alice_list.png" red)"
}
list_red && [ "$red" -ge 300 ] || fail "alice's second drawing is not on her screen (red $red per mille)"
bring_bar_down
xdotool mousemove --sync $((X + 68)) $((Y + 30)) click 1
wait_for 20 log_has alice "system message: 桌面共享已结束" || fail "alice's share did not end from her bar"
alice_clean() { list_red && [ "$red" -lt 5 ]; }
wait_for 20 alice_clean || {
  import -window root "$out/e2e_screen_board_alice_after.png"
  fail "alice's board stays on her screen after her share ended (red $red per mille)"
}
echo "e2e: the end of alice's share took her board away"
exit 0
