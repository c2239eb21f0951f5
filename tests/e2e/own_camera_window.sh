#!/usr/bin/env bash
# Pictures are drawn by a window of their own over each tile, off the GUI
# thread (the own camera's by its converter, the remote ones by their
# decoding threads), and still look like painted tiles: two kzclient
# processes in a room whose entry broadcasts each member's camera (the
# synthetic one: moving colour bars). Each of bob's tiles, his own camera's
# and alice's, has an X window over its video rectangle that is mapped and
# moves; the name label and the tile's frame line are drawn over both alike;
# the pointer goes through (a right click there opens the tile's menu); when
# bob's camera stops its window goes and the tile paints again, alice's
# stays, and when it runs again the window is back and moves.
# Usage: own_camera_window.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool xwininfo import convert compare
log_lines=40

write_room_config "Video room" "entry_flags = 0x09"
# Names shown on the videos.
for name in alice bob; do
  mkdir -p "$work/$name/OrlentaData"
  sed 's/^ShowDefault=0/ShowDefault=1/' "$src/resources/Client.ini" >"$work/$name/OrlentaData/Client.ini"
done
start_pair "$work/service.ini" apart KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
wait_for 30 two_tiles bob || fail "bob does not show two videos: $(placed_tiles bob | tr '\n' ';')"
export DISPLAY="${display_of[bob]}" MAGICK_THREAD_LIMIT=1
main_window main bob

# The pictures' own windows (by their X window role) among the mapped child
# windows of bob's meeting window: "x y w h" in its coordinates.
panes() {
  xwininfo -children -id "$main" | sed -n 's/^ *\(0x[0-9a-f]*\) .* \([0-9]*\)x\([0-9]*\)+\([0-9-]*\)+\([0-9-]*\) .*/\1 \2 \3 \4 \5/p' |
    while read -r id w h x y; do
      [ "$(role_of "$id")" = video-pane ] && [[ "$(xwininfo -id "$id")" == *'Map State: IsViewable'* ]] && echo "$x $y $w $h"
    done
}
pane_count() { [ "$(panes | wc -l)" -eq "$1" ]; }
# changes X Y W H: that area of the screen changed within half a second.
changes() {
  local d="$work/changes"
  mkdir -p "$d"
  import -window root -crop "$3x$4+$1+$2" +repage "$d/a.ppm" || return 1
  sleep 0.5
  import -window root -crop "$3x$4+$1+$2" +repage "$d/b.ppm" || return 1
  local changed
  changed="$(compare -fuzz 10% -metric AE "$d/a.ppm" "$d/b.ppm" null: 2>&1 | cut -d' ' -f1)"
  [ "${changed%.*}" -ge 50 ]
}

wait_for 30 pane_count 2 || fail "bob's two videos have no windows of their own: $(panes | tr '\n' ';')"
geometry "$main"
# The tile whose video rectangle holds the window X Y W H.
tile_under() {
  local media x y w h
  while read -r media x y w h; do
    if [ "$1" -ge "$x" ] && [ "$2" -ge "$y" ] && [ $(($1 + $3)) -le $((x + w)) ] && [ $(($2 + $4)) -le $((y + h)) ]; then
      echo "$x $y $w $h"
    fi
  done < <(placed_tiles bob)
}
# Each window lies over the video of one of bob's tiles, each its own, and moves.
tiles=()
while read -r px py pw ph; do
  tile="$(tile_under "$px" "$py" "$pw" "$ph")"
  [ -n "$tile" ] || fail "the window $px,$py ${pw}x$ph is not over one of bob's tiles: $(placed_tiles bob | tr '\n' ';')"
  wait_for 10 changes $((X + px + 4)) $((Y + py + 4)) $((pw - 8)) $((ph - 8)) || fail "the window at $px,$py does not move"
  tiles+=("$tile")
done < <(panes)
[ "${tiles[0]}" != "${tiles[1]}" ] || fail "both windows lie over one tile: ${tiles[0]}"
own="${tiles[0]}" other="${tiles[1]}"
read -r px py pw ph < <(panes)
echo "e2e: both of bob's videos, his own and alice's, are drawn by windows of their own over their tiles and move"

# Over both alike: the frame line around the tile and the name label at its
# top left (text in the name colour on the pictures).
shot="$out/e2e_own_camera_window_bob.png"
import -window root "$shot"
read -r ox oy ow oh <<<"$own"
read -r tx ty tw th <<<"$other"
frame_line() { # X Y W: the tile's top edge line is the light grey of the frame
  convert "$shot" -crop "$(($3 - 20))x1+$(($1 + 10))+$2" +repage -format '%[fx:mean.r*255] %[fx:standard_deviation*255]' info:
}
own_line="$(frame_line $((X + ox)) $((Y + oy)) "$ow")"
other_line="$(frame_line $((X + tx)) $((Y + ty)) "$tw")"
[ "$own_line" = "$other_line" ] || fail "the frame line of one of bob's tiles ($own_line) differs from the other's ($other_line): $shot"
# The label: a strip at the top left of the video holds more distinct
# colours than the bars alone (text edges), in both tiles.
label_colours() {
  convert "$shot" -crop "60x14+$(($1 + 4))+$(($2 + 4))" +repage -unique-colors -format '%w' info:
}
own_label="$(label_colours $((X + ox)) $((Y + oy)))"
other_label="$(label_colours $((X + tx)) $((Y + ty)))"
[ "$own_label" -ge 8 ] && [ "$other_label" -ge 8 ] ||
  fail "name labels: $own_label colours over one of bob's pictures, $other_label over the other: $shot"
echo "e2e: the frame line and the name label are drawn over both pictures ($own_label / $other_label label colours)"

# The pointer goes through: a right click on it opens the tile's menu.
! tile_menu bob || fail "a tile's menu is up before the right click: $found"
xdotool mousemove --sync $((X + px + pw / 2)) $((Y + py + ph / 2)) click 3
wait_for 10 tile_menu bob || fail "a right click on one of bob's pictures opened no menu"
xdotool key Escape
echo "e2e: a right click on a picture reaches the tile under its window"

# Bob's camera button: his window goes (his tile is painted again), alice's
# stays; again: his comes back and moves.
xdotool mousemove --sync $((X + 31)) $((Y + HEIGHT - 22)) click 1
wait_for 30 pane_count 1 || fail "bob's camera is off and its window stays: $(panes | tr '\n' ';')"
read -r ax ay aw ah < <(panes)
wait_for 10 changes $((X + ax + 4)) $((Y + ay + 4)) $((aw - 8)) $((ah - 8)) || fail "alice's window does not move with bob's camera off"
xdotool mousemove --sync $((X + 31)) $((Y + HEIGHT - 22)) click 1
wait_for 30 pane_count 2 || fail "bob's camera is on again and has no window of its own"
while read -r px py pw ph; do
  [ "$px $py" = "$ax $ay" ] && continue
  wait_for 10 changes $((X + px + 4)) $((Y + py + 4)) $((pw - 8)) $((ph - 8)) || fail "bob's own camera window does not move again"
done < <(panes)
echo "e2e: bob's window goes with his camera and comes back with it; alice's stays"
exit 0
