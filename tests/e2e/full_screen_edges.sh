#!/usr/bin/env bash
# Nothing of the normal layout at the screen's edges in full screen. Alice,
# presenter, opens a whiteboard and goes full screen from the control bar:
# the bottom rows of her screen show the document area, not the status bar's
# strip where the bar was. She leaves full screen with Esc and shares her
# desktop, green all over: bob's full view of it shows the green up to the
# top rows of his screen. Screenshots are written.
# Usage: full_screen_edges.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert display
export MAGICK_THREAD_LIMIT=1

write_room_config "Edge room" "share_flags = 0x86"
start_pair "$work/service.ini" apart
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

# Per mille of the pixels of crop GEOMETRY of NAME's screen darker than middle
# grey: every part of the normal layout that could stay at the edge is dark
# (the status bar's strip, the control bar's band), the document area and
# the green field of alice's desktop are light.
# A screenshot that could not be taken or read (the display busy mapping a
# window) is taken again: it says nothing about the edge.
stray() {
  local try n
  for try in 1 2 3; do
    rm -f "$work/$1-edge.png"
    if DISPLAY="${display_of[$1]}" import -window root "$work/$1-edge.png" 2>/dev/null &&
      n="$(convert "$work/$1-edge.png" -crop "$2" +repage -colorspace gray -threshold 50% -negate \
        -format '%[fx:int(ceil(mean*1000))]' info: 2>/dev/null)" && [ -n "$n" ]; then
      echo "$n"
      return 0
    fi
    sleep 0.2
  done
  return 1
}
edge_clear() {
  local n
  n="$(stray "$@")" || fail "no screenshot of $1's screen could be read"
  [ "$n" -eq 0 ]
}
# The edge rows clear, and still clear a second later.
check_edge() {
  local name="$1" crop="$2" what="$3" shot="$4"
  if ! wait_for 10 edge_clear "$name" "$crop"; then
    cp "$work/$name-edge.png" "$out/$shot"
    fail "$what: $(stray "$name" "$crop") per mille of the edge rows ($crop) are dark: $out/$shot"
  fi
  sleep 1
  if ! edge_clear "$name" "$crop"; then
    cp "$work/$name-edge.png" "$out/$shot"
    fail "$what: something dark came back at the edge rows ($crop): $(stray "$name" "$crop") per mille: $out/$shot"
  fi
  cp "$work/$name-edge.png" "$out/$shot"
}

# --- document full screen ---------------------------------------------------
export DISPLAY="${display_of[alice]}"
main_window main alice
share_as_presenter alice "$main" 73
wait_for 20 log_has alice "<添加文档view>" || fail "alice's whiteboard got no tab"
sleep 1
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 347)) $((Y + 50)) click 1
wait_for 10 log_has alice "full screen over" || fail "alice's full screen did not come"
xdotool mousemove --sync 640 400
sleep 1
check_edge alice 1280x4+0+796 "alice's document full screen" e2e_full_screen_edges_document.png
echo "e2e: nothing of the normal layout at the bottom of alice's document full screen"

# --- the remote-desktop full view ---------------------------------------------
xdotool key Escape
left_full() { [ "$(grep -c "full screen over" "$(log_of alice)")" -ge 2 ]; }
wait_for 10 left_full || fail "Esc did not end alice's full screen"
# The status bar is back at the bottom of the meeting window as it stands
# now once its strip (a window of its own, 4 high) lies along the bar's top
# (the bar is 44 high).
status_bar_back() {
  local X Y WIDTH HEIGHT SCREEN WINDOW top
  geometry "$main"
  top=$((Y + HEIGHT - 44))
  find_role alice status-strip || return 1
  window_geometry "$found" || { find_role alice status-strip && fail "alice's status bar strip could not be read"; return 1; }
  [ "$HEIGHT" -eq 4 ] && [ "$WIDTH" -ge 400 ] && [ $((Y + HEIGHT - top)) -ge -4 ] && [ $((Y + HEIGHT - top)) -le 4 ]
}
wait_for 10 status_bar_back || fail "alice's status bar did not come back after full screen"
# The share list's desktop entry (she presents already), then OK in the set-up.
geometry "$main"
xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
wait_for 10 bar_list alice || fail "alice's share list did not open"
xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 111)) click 1
wait_for 10 find_window alice -eq 386 468 || fail "the share list opened no sharing set-up"
geometry "$found"
xdotool mousemove --sync $((X + 319)) $((Y + 430)) click 1
# Alice's desktop green all over (its root window: nothing frames it), a
# red square in the middle.
convert -size 1280x800 xc:lime -fill red -draw "rectangle 540,300 740,500" "$work/desktop.png"
# (display ends with 1 once it has set the root window's picture.)
DISPLAY="${display_of[alice]}" display -window root "$work/desktop.png"
wait_for 30 log_has bob "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "bob was not told of alice's share"
seen() { screen_fields bob && [ "$red" -ge 10 ] && [ "$green" -ge 600 ]; }
wait_for 40 seen || fail "bob's screen does not show alice's desktop in full (red $red, green $green per mille)"
# The top rows left of the full-screen bar (416..864) and its pull tab: alice's
# green backdrop. The bar itself passes through the top rows when it folds.
check_edge bob 400x4+0+0 "bob's full view of alice's desktop" e2e_full_screen_edges_remote.png
echo "e2e: nothing of the normal layout at the top of bob's full view of alice's desktop"
exit 0
