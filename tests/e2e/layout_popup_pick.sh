#!/usr/bin/env bash
# The presenter opens the control bar's layout pop-up, points at "数据布局",
# waits as a user reading the entries does, and clicks it: the pop-up is still
# there and the main display becomes the data layout; then the same with the
# mixed layout. The pop-up must not take its own video layouts' coming and
# going for the user leaving it.
# Usage: layout_popup_pick.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_display display
start_service "$src/tests/app/entry-service.ini"
start_client alice "$display" KZ_MEDIA_SYNTHETIC=1
export DISPLAY="$display"
main_window main alice
geometry "$main"
MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT
wait_for 20 log_has alice "NETMSG_CONNECTED_STREAMSERVER 2" || fail "no media connection"

# Only the presenter sets the layout.
become_presenter alice "$main"
sleep 1

# The layout pop-up (165 high, as wide as its longest entry): "X Y WIDTH".
popup_of() {
  local X Y WIDTH HEIGHT
  find_role alice layout-menu || return 0
  window_geometry "$found" && [ "$HEIGHT" -eq 165 ] && echo "$X $Y $WIDTH"
}
popup_open() { [ -n "$(popup_of)" ]; }
popup_closed() { ! popup_open; }
# The video layouts that open beside the pop-up (109 x 230).
layouts_closed() { ! find_window alice -eq 109 230; }
layouts_sent() { grep -c "发送同步布局命令" "$(log_of alice)" 2>/dev/null; }
more_layouts_than() { [ "$(layouts_sent)" -gt "$1" ]; }

# pick NAME ROW KIND: the entry ROW pixels below the pop-up's top, then the
# main display kind KIND announced to the room.
pick() {
  local name="$1" row="$2" kind="$3" px py pw before
  xdotool mousemove --sync $((MX + MW - 262)) $((MY + 50)) click 1
  wait_for 10 popup_open || fail "$name: the layout pop-up did not open"
  read -r px py pw <<<"$(popup_of)"
  [ -n "$pw" ] || fail "$name: the layout pop-up went before the pointer reached it"
  # Over the video layouts first (they open beside the pop-up), then down to
  # the entry, as a hand moves.
  xdotool mousemove --sync $((px + pw / 2)) $((py + 28))
  sleep 0.3
  xdotool mousemove --sync $((px + pw / 2)) $((py + row))
  sleep 1
  popup_open || fail "$name: the pop-up closed while the pointer rested on its entry"
  # The click comes once the video layouts have gone, as a user sees them go:
  # a click while they are still open only closes them (a loaded machine may
  # take more than the second above to follow the pointer).
  wait_for 10 layouts_closed || fail "$name: the video layouts stayed open with the pointer on the entry"
  import -window root "$out/e2e_layout_pick_$kind.png" || fail "no screenshot"
  before="$(layouts_sent)"
  xdotool click 1
  wait_for 10 more_layouts_than "$before" || fail "$name: the click changed no layout"
  grep "发送同步布局命令" "$(log_of alice)" | tail -n 1 | holds "productType:$kind" ||
    fail "$name: the layout sent is not kind $kind: $(grep "发送同步布局命令" "$(log_of alice)" | tail -n 1)"
  wait_for 10 popup_closed || fail "$name: the pop-up stayed after the choice"
  sleep 0.5
}

pick "data layout" 67 1
pick "mixed layout" 105 2
echo "e2e: the layout pop-up stayed under the resting pointer and its data and mixed entries took effect"
exit 0
