#!/usr/bin/env bash
# The screen board's tools beside a small shared window. Alice shares a
# program window of 100x43 pixels (a blue xterm) at the top left corner of
# her screen; bob views it. Alice opens her screen board from the full-screen
# bar: the whole tool strip lies on the screen and none of it over the
# window, and bob's picture of the window stays whole. She draws a stroke
# across the middle of the window: it shows on her screen and in bob's
# picture. The same with the window moved to the bottom right corner.
# Screenshots of both screens are written.
# Usage: screen_board_small_window.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert xterm
export MAGICK_THREAD_LIMIT=1

write_room_config "Board room" "share_flags = 0x86"
start_pair "$work/service.ini" apart
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"
export DISPLAY="${display_of[alice]}"
main_window main alice
xterm -geometry 16x3+0+0 -bg blue -fg blue -T tiny >/dev/null 2>&1 &
pids+=($!)
tiny_window() { tiny="$(xdotool search --onlyvisible --name '^tiny$' | head -n 1)" && [ -n "$tiny" ]; }
wait_for 20 tiny_window || fail "the small window did not come up"

# The share list's fourth entry opens the set-up; "共享程序窗口" lists the
# windows: the meeting window and the small one (the set-up, owned by the
# meeting window, is not offered).
share_second_listed_window alice "$main"
wait_for 30 log_has alice "screen board target window 0x$(printf '%x' "$tiny")" ||
  fail "alice's share did not take the small window"

# Pixels of bob's screen near a colour (the window's blue, the pen's red), in
# his last screenshot.
count_in_shot() {
  convert "$work/bob.png" -precision 15 -fuzz 25% -fill black +opaque "$1" -fill white -opaque "$1" \
    -format '%[fx:int(mean*w*h)]' info:
}
shoot_bob() { DISPLAY="${display_of[bob]}" import -window root "$work/bob.png"; }
# His full view: the window's picture fills much of his screen.
bob_sees_window() { shoot_bob && blue="$(count_in_shot blue)" && [ "$blue" -ge 300000 ]; }
wait_for 40 bob_sees_window || fail "bob's screen does not show alice's window (${blue:-no} blue pixels)"

bar_folded() { ! find_window alice -eq 448 60; }
bring_bar_down() {
  xdotool mousemove --sync 450 5
  wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down at the top edge"
  geometry "$found"
}
pen_at() {
  import -window root "$work/alice_pen.png" &&
    [ "$(convert "$work/alice_pen.png" -crop 1x1+"$1"+"$2" -format '%[fx:int(255*r)],%[fx:int(255*g)]' info:)" = "230,30" ]
}
declare -A tool_x tool_y

# board_over CORNER: alice opens the board over the window where it is now,
# its tools beside it; she draws across its middle and both see the stroke.
board_over() {
  local corner="$1" opened tx ty tw th i before_blue before_red
  geometry "$tiny"
  local wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT sy=$((Y + HEIGHT / 2))
  wait_for 20 bob_sees_window || fail "bob's screen does not show alice's window ($corner)"
  before_blue="$blue"
  before_red="$(count_in_shot 'rgb(230,30,30)')"
  opened="$(grep -c "screen board open over" "$(log_of alice)")"
  wait_for 30 bar_folded || fail "alice's full-screen bar does not fold up"
  bring_bar_down
  xdotool mousemove --sync $((X + 165)) $((Y + 30)) click 1
  board_opened() { [ "$(grep -c "screen board open over" "$(log_of alice)")" -gt "$opened" ]; }
  wait_for 10 board_opened || fail "alice's board did not open ($corner)"
  xdotool mousemove --sync 640 400
  for i in 0 1 2 3; do
    read -r tx ty tw th < <(sed -n "s/.*screen board tool $i at \([0-9-]*\),\([0-9-]*\) \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p" \
      "$(log_of alice)" | tail -n 1)
    [ -n "${th:-}" ] || fail "alice's board did not say where its tool $i is"
    [ "$tx" -ge 0 ] && [ "$ty" -ge 0 ] && [ $((tx + tw)) -le 1280 ] && [ $((ty + th)) -le 800 ] ||
      fail "the board's tool $i at $tx,$ty ${tw}x$th leaves the screen ($corner)"
    if [ "$tx" -lt $((wx + ww)) ] && [ "$wx" -lt $((tx + tw)) ] && [ "$ty" -lt $((wy + wh)) ] &&
      [ "$wy" -lt $((ty + th)) ]; then
      import -window root "$out/e2e_screen_board_small_window_${corner}_alice.png"
      fail "the board's tool $i at $tx,$ty ${tw}x$th covers the shared window at $wx,$wy ${ww}x$wh ($corner)"
    fi
    tool_x[$i]=$((tx + tw / 2)) tool_y[$i]=$((ty + th / 2))
  done
  echo "e2e: $corner: the board's tools lie beside the ${ww}x$wh window at $wx,$wy, on the screen"

  # A stroke across the window's middle: it shows in bob's picture, and the
  # rest of his picture of the window stays whole (no tool over it).
  xdotool mousemove --sync $((wx + 8)) "$sy" mousedown 1 mousemove --sync $((wx + ww / 2)) "$sy" \
    mousemove --sync $((wx + ww - 8)) "$sy" mouseup 1
  wait_for 10 pen_at $((wx + ww / 2)) "$sy" || fail "alice's stroke across the window is not drawn ($corner)"
  cp "$work/alice_pen.png" "$out/e2e_screen_board_small_window_${corner}_alice.png"
  bob_sees_stroke() { shoot_bob && red="$(count_in_shot 'rgb(230,30,30)')" && [ "$red" -ge $((before_red + 100)) ]; }
  if ! wait_for 20 bob_sees_stroke; then
    cp "$work/bob.png" "$out/e2e_screen_board_small_window_${corner}_bob.png"
    fail "bob's picture does not show alice's stroke ($before_red, then $red red pixels; $corner)"
  fi
  cp "$work/bob.png" "$out/e2e_screen_board_small_window_${corner}_bob.png"
  blue="$(count_in_shot blue)"
  [ "$blue" -ge $((before_blue * 8 / 10)) ] ||
    fail "bob's picture of the window lost its blue under alice's board ($before_blue, then $blue pixels; $corner)"
  echo "e2e: $corner: bob sees the stroke across the whole window (red $before_red, then $red; blue $before_blue, then $blue)"
  # The board's close tool puts it away.
  xdotool mousemove --sync "${tool_x[3]}" "${tool_y[3]}" click 1
  stroke_gone() { ! pen_at $((wx + ww / 2)) "$sy"; }
  wait_for 10 stroke_gone || fail "the close tool left the board up ($corner)"
}

board_over top_left
xdotool windowmove --sync "$tiny" 1180 757
board_over bottom_right
exit 0
