#!/usr/bin/env bash
# The screen board's tools over a small shared window, each acting at the
# first press. Alice shares a program window of about 100x45 pixels (an
# xterm) and opens her screen board from the full-screen bar: the board's
# whole tool strip lies on the screen, around the window. She draws on the
# window; one press of "清除" takes the stroke away. The pointer leaves the
# bar, which folds itself away after a while: one press of "控制条" brings it
# down again, and one more folds it.
# Usage: screen_board_tools.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert xterm

write_room_config "Board room" "share_flags = 0x86"
start_display screen
start_service "$work/service.ini"
start_client alice "$screen"
export DISPLAY="$screen"
main_window main alice
xterm -geometry 16x3+300+300 -T tiny >/dev/null 2>&1 &
pids+=($!)
tiny_window() { tiny="$(xdotool search --onlyvisible --name '^tiny$' | head -n 1)" && [ -n "$tiny" ]; }
wait_for 20 tiny_window || fail "the small window did not come up"
geometry "$tiny"
tiny_x=$X tiny_y=$Y tiny_w=$WIDTH tiny_h=$HEIGHT

# The share list's fourth entry opens the set-up; "共享程序窗口" lists the
# windows: the meeting window and the small one (the set-up, owned by the
# meeting window, is not offered).
share_second_listed_window alice "$main"
wait_for 30 log_has alice "screen board target window 0x$(printf '%x' "$tiny")" ||
  fail "alice's share did not take the small window"

bar_folded() { ! find_window alice -eq 448 60; }
bring_bar_down() {
  xdotool mousemove --sync 450 5
  wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down at the top edge"
  geometry "$found"
}
wait_for 30 bar_folded || fail "alice's full-screen bar does not fold up after the share started"
bring_bar_down
xdotool mousemove --sync $((X + 165)) $((Y + 30)) click 1
wait_for 10 log_has alice "screen board open over" || fail "alice's board did not open"
import -window root "$out/e2e_screen_board_tools.png"

# Where the board lies and where it put its tools, from alice's log: on the
# screen, on the board, the board over the window.
read -r bx by bw bh < <(sed -n 's/.*screen board open over \([0-9-]*\),\([0-9-]*\) \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p' \
  "$(log_of alice)" | tail -n 1)
# (The window's 1-pixel border aside.)
[ "$bx" -le $((tiny_x + 1)) ] && [ "$by" -le $((tiny_y + 1)) ] && [ $((bx + bw)) -ge $((tiny_x + tiny_w)) ] &&
  [ $((by + bh)) -ge $((tiny_y + tiny_h)) ] || fail "the board ($bx,$by ${bw}x$bh) does not cover the shared window"
declare -A tool_x tool_y
for i in 0 1 2 3; do
  read -r tx ty tw th < <(sed -n "s/.*screen board tool $i at \([0-9-]*\),\([0-9-]*\) \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p" \
    "$(log_of alice)" | tail -n 1)
  [ -n "${th:-}" ] || fail "alice's board did not say where its tool $i is"
  [ "$tx" -ge "$bx" ] && [ "$ty" -ge "$by" ] && [ $((tx + tw)) -le $((bx + bw)) ] && [ $((ty + th)) -le $((by + bh)) ] &&
    [ "$tx" -ge 0 ] && [ "$ty" -ge 0 ] && [ $((tx + tw)) -le 1280 ] && [ $((ty + th)) -le 800 ] ||
    fail "the board's tool $i at $tx,$ty ${tw}x$th lies outside the board ($bx,$by ${bw}x$bh) or the screen"
  tool_x[$i]=$((tx + tw / 2)) tool_y[$i]=$((ty + th / 2))
done
echo "e2e: the board's four tools lie on it and on the screen over a ${tiny_w}x$tiny_h window"

# A stroke across the window, then "清除".
pen_at() {
  import -window root "$work/alice_pen.png" &&
    [ "$(convert "$work/alice_pen.png" -crop 1x1+"$1"+"$2" -format '%[fx:int(255*r)],%[fx:int(255*g)]' info:)" = "230,30" ]
}
# Across the lower part of the window (the strip stands beside it).
sx=$((tiny_x + 10)) sy=$((tiny_y + tiny_h - 6))
xdotool mousemove --sync "$sx" "$sy" mousedown 1 mousemove --sync $((sx + 40)) "$sy" mousemove --sync $((sx + 80)) "$sy" mouseup 1
wait_for 10 pen_at $((sx + 40)) "$sy" || fail "alice's stroke on the board is not drawn"
xdotool mousemove --sync "${tool_x[0]}" "${tool_y[0]}" click 1
cleared() { ! pen_at $((sx + 40)) "$sy"; }
wait_for 10 cleared || fail "one press of 清除 did not take the stroke away"
echo "e2e: one press of 清除 took the stroke away"

# The pointer away from the bar: the bar folds itself.
xdotool mousemove --sync 900 600
wait_for 30 bar_folded || fail "alice's full-screen bar does not fold itself away"
sleep 1
xdotool mousemove --sync "${tool_x[1]}" "${tool_y[1]}" click 1
if ! wait_for 10 bar_down alice; then
  import -window root "$out/e2e_screen_board_tools_bar_up.png"
  fail "one press of 控制条 did not bring the folded bar down"
fi
echo "e2e: one press of the board's 控制条 brought the folded bar down"
xdotool mousemove --sync "${tool_x[1]}" "${tool_y[1]}" click 1
wait_for 10 bar_folded || fail "a second press of 控制条 did not fold the bar"
echo "e2e: the next press folded it"
exit 0
