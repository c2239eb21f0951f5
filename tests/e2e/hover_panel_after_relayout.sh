#!/usr/bin/env bash
# A tile's hover panel (the microphone and broadcast toggles, 76 x 37) goes
# with its tile when the video strip is laid out again: alice, the presenter,
# rests the pointer on a tile until its panel shows; carol enters and every
# tile takes a new place. Alice's panel is then either gone or at the lower
# left of a tile where the tiles now are, never left over another part of
# the window.
# Usage: hover_panel_after_relayout.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

write_room_config "Video room" "entry_flags = 0x09"
start_pair "$work/service.ini" apart KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
export DISPLAY="${display_of[alice]}"
main_window main alice
geometry "$main"
MX=$X MY=$Y MH=$HEIGHT
wait_for 30 two_tiles alice || fail "alice does not show two videos: $(placed_tiles alice | tr '\n' ';')"
# Only the presenter gets the panel.
become_presenter alice "$main"

read -r media x y w h <<<"$(placed_tiles alice | tail -n 1)"
before="$x $y $w $h"
xdotool mousemove --sync $((MX + x + w / 2)) $((MY + y + h / 2))
xdotool mousemove --sync $((MX + x + w / 2 + 3)) $((MY + y + h / 2 + 3))
if ! wait_for 10 find_window alice -eq 76 37; then
  import -window root "$out/e2e_hover_panel_none.png"
  fail "resting on the tile at $before showed no hover panel"
fi
panel="$found"

start_display carol_display
start_client carol "$carol_display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
three_tiles() { [ "$(placed_tiles alice | wc -l)" -eq 3 ]; }
wait_for 30 three_tiles || fail "alice does not show three videos: $(placed_tiles alice | tr '\n' ';')"
sleep 2
# Where the panel is, if anywhere: at the lower left of one of the tiles.
panel_placed() {
  local X Y WIDTH HEIGHT SCREEN WINDOW media x y w h
  xdotool search --all --onlyvisible --pid "${pid[alice]}" --name '' 2>/dev/null | holds -x "$panel" || return 0
  window_geometry "$panel" || return 0
  while read -r media x y w h; do
    [ "$X" -eq $((MX + x + 10)) ] && [ $((Y + 37)) -eq $((MY + y + h - 10)) ] && return 0
  done < <(placed_tiles alice)
  echo "e2e: the panel is at $X,$Y; tiles: $(placed_tiles alice | tr '\n' ';')"
  return 1
}
if ! panel_placed; then
  import -window root "$out/e2e_hover_panel_left_over.png"
  fail "alice's hover panel stayed where the tile at $before was: $out/e2e_hover_panel_left_over.png"
fi
echo "e2e: after the new layout alice's hover panel is gone or at its tile"
exit 0
