#!/usr/bin/env bash
# The screen board takes the pen only over a small shared window and its
# tools. Alice shares a program window of 100x43 pixels (a blue xterm) at the
# top left corner of her screen; bob views it. Beside it, where her board
# spans the window and its tool strip but neither lies, stands another
# window that prints the pointer's events (xev). Alice opens her board and
# draws a stroke across that window: the window gets the press and the
# release, and nothing is drawn on her screen. A stroke across the shared
# window is drawn and reaches bob, and the window beside it gets nothing of
# it. The same with both windows moved to the bottom right corner, where the
# strip stands above the shared window. Screenshots of both screens are
# written.
# Usage: screen_board_beside_window.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert xterm xev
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

# The window beside the shared one, made after the share began so that the
# set-up's list stays as it was; the board, opened later, lies above it.
xev -geometry 150x30+110+4 -name beside >"$work/xev.out" 2>&1 &
pids+=($!)
beside_window() { beside="$(xdotool search --onlyvisible --name '^beside$' | head -n 1)" && [ -n "$beside" ]; }
wait_for 20 beside_window || fail "the window beside the shared one did not come up"

count_in_shot() {
  convert "$work/bob.png" -precision 15 -fuzz 25% -fill black +opaque "$1" -fill white -opaque "$1" \
    -format '%[fx:int(mean*w*h)]' info:
}
shoot_bob() { DISPLAY="${display_of[bob]}" import -window root "$work/bob.png"; }
bob_sees_window() { shoot_bob && blue="$(count_in_shot blue)" && [ "$blue" -ge 300000 ]; }
wait_for 40 bob_sees_window || fail "bob's screen does not show alice's window (${blue:-no} blue pixels)"

bar_folded() { ! find_window alice -eq 448 60; }
bring_bar_down() {
  xdotool mousemove --sync 450 5
  wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down at the top edge"
  geometry "$found"
}
# The colour at a point of alice's screen, "r,g,b"; empty when no screenshot
# could be read.
colour_at() {
  import -window root "$work/alice_pen.png" &&
    convert "$work/alice_pen.png" -crop 1x1+"$1"+"$2" -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
pen_at() { [ "$(colour_at "$1" "$2")" = "230,30,30" ]; }
presses() { grep -c '^ButtonPress event' "$work/xev.out"; }
releases() { grep -c '^ButtonRelease event' "$work/xev.out"; }
overlaps() { [ "$1" -lt $(($5 + $7)) ] && [ "$5" -lt $(($1 + $3)) ] && [ "$2" -lt $(($6 + $8)) ] && [ "$6" -lt $(($2 + $4)) ]; }

# board_beside CORNER: alice opens the board over the window where it is now;
# a stroke beside the window reaches the window below the board, one across
# it is drawn and reaches bob.
board_beside() {
  local corner="$1" opened bx by bw bh tx ty tw th i before_red before_presses before_releases at
  geometry "$tiny"
  local wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
  geometry "$beside"
  local ex=$X ey=$Y ew=$WIDTH eh=$HEIGHT
  wait_for 20 bob_sees_window || fail "bob's screen does not show alice's window ($corner)"
  before_red="$(count_in_shot 'rgb(230,30,30)')"
  opened="$(grep -c "screen board open over" "$(log_of alice)")"
  wait_for 30 bar_folded || fail "alice's full-screen bar does not fold up"
  bring_bar_down
  xdotool mousemove --sync $((X + 165)) $((Y + 30)) click 1
  board_opened() { [ "$(grep -c "screen board open over" "$(log_of alice)")" -gt "$opened" ]; }
  wait_for 10 board_opened || fail "alice's board did not open ($corner)"
  read -r bx by bw bh < <(sed -n 's/.*screen board open over \([0-9-]*\),\([0-9-]*\) \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p' \
    "$(log_of alice)" | tail -n 1)
  # The stroke beside: along the shared window's middle row, over the window
  # beside, under the board and off the shared window and every tool, where
  # the board spans what it does not share.
  local sy=$((wy + wh / 2)) x0=$((ex + 10)) x1=$((ex + ew - 10))
  [ "$sy" -gt "$ey" ] && [ "$sy" -lt $((ey + eh)) ] && [ "$x0" -lt "$x1" ] ||
    fail "the window beside at $ex,$ey ${ew}x$eh is not beside the shared window's middle row ($corner)"
  [ "$x0" -ge "$bx" ] && [ "$x1" -lt $((bx + bw)) ] && [ "$sy" -ge "$by" ] && [ "$sy" -lt $((by + bh)) ] ||
    fail "the stroke beside from $x0 to $x1 at $sy is not under the board at $bx,$by ${bw}x$bh ($corner)"
  overlaps "$x0" "$sy" $((x1 - x0 + 1)) 1 "$wx" "$wy" "$ww" "$wh" && fail "the stroke beside crosses the shared window ($corner)"
  for i in 0 1 2 3; do
    read -r tx ty tw th < <(sed -n "s/.*screen board tool $i at \([0-9-]*\),\([0-9-]*\) \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p" \
      "$(log_of alice)" | tail -n 1)
    [ -n "${th:-}" ] || fail "alice's board did not say where its tool $i is"
    overlaps "$x0" "$sy" $((x1 - x0 + 1)) 1 "$tx" "$ty" "$tw" "$th" &&
      fail "the stroke beside from $x0 to $x1 at $sy crosses the board's tool $i at $tx,$ty ${tw}x$th ($corner)"
  done
  local close_x=$((tx + tw / 2)) close_y=$((ty + th / 2))

  # Across the window beside: it gets the press and the release, alice's
  # screen shows no stroke there.
  before_presses="$(presses)" before_releases="$(releases)"
  xdotool mousemove --sync "$x0" "$sy" mousedown 1 mousemove --sync $(((x0 + x1) / 2)) "$sy" \
    mousemove --sync "$x1" "$sy" mouseup 1
  pressed_beside() { [ "$(presses)" -gt "$before_presses" ] && [ "$(releases)" -gt "$before_releases" ]; }
  if ! wait_for 10 pressed_beside; then
    import -window root "$out/e2e_screen_board_beside_window_${corner}_alice.png"
    fail "the stroke beside the shared window did not reach the window there ($corner)"
  fi
  at="$(colour_at $(((x0 + x1) / 2)) "$sy")" || fail "no screenshot of alice's screen ($corner)"
  [ "$at" != "230,30,30" ] || fail "the board drew the stroke beside the shared window ($corner)"
  echo "e2e: $corner: a stroke beside the ${ww}x$wh window reached the window under the board ($at where it went)"

  # Across the shared window: drawn, seen by bob, nothing for the window beside.
  before_presses="$(presses)"
  xdotool mousemove --sync $((wx + 8)) "$sy" mousedown 1 mousemove --sync $((wx + ww / 2)) "$sy" \
    mousemove --sync $((wx + ww - 8)) "$sy" mouseup 1
  wait_for 10 pen_at $((wx + ww / 2)) "$sy" || fail "alice's stroke across the window is not drawn ($corner)"
  cp "$work/alice_pen.png" "$out/e2e_screen_board_beside_window_${corner}_alice.png"
  bob_sees_stroke() { shoot_bob && red="$(count_in_shot 'rgb(230,30,30)')" && [ "$red" -ge $((before_red + 100)) ]; }
  if ! wait_for 20 bob_sees_stroke; then
    cp "$work/bob.png" "$out/e2e_screen_board_beside_window_${corner}_bob.png"
    fail "bob's picture does not show alice's stroke ($before_red, then $red red pixels; $corner)"
  fi
  cp "$work/bob.png" "$out/e2e_screen_board_beside_window_${corner}_bob.png"
  [ "$(presses)" -eq "$before_presses" ] || fail "the stroke across the shared window reached the window beside ($corner)"
  echo "e2e: $corner: a stroke across the window is drawn and bob sees it (red $before_red, then $red)"
  # The close tool, on the strip, still takes the pointer.
  xdotool mousemove --sync "$close_x" "$close_y" click 1
  stroke_gone() { local c && c="$(colour_at $((wx + ww / 2)) "$sy")" && [ "$c" != "230,30,30" ]; }
  wait_for 10 stroke_gone || fail "the close tool left the board up ($corner)"
}

board_beside top_left
xdotool windowmove --sync "$tiny" 1180 757
xdotool windowmove --sync "$beside" 1010 760
board_beside bottom_right
exit 0
