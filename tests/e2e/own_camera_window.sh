#!/usr/bin/env bash
# The own camera's tile is drawn by a window of its own, off the GUI thread,
# and still looks like the others: two kzclient processes in a room whose
# entry broadcasts each member's camera (the synthetic one: moving colour
# bars). Bob's tile of his own camera has an X window over its video
# rectangle that is mapped and moves; the name label and the tile's frame
# line are drawn over it as over the tile of alice's camera; the pointer goes
# through it (a right click there opens the tile's menu); when bob's camera
# stops the window goes and the tile paints again, and when it runs again
# the window is back and moves.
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

# Mapped child windows of bob's meeting window: "x y w h" in its coordinates.
panes() {
  xwininfo -children -id "$main" | sed -n 's/^ *\(0x[0-9a-f]*\) .* \([0-9]*\)x\([0-9]*\)+\([0-9-]*\)+\([0-9-]*\) .*/\1 \2 \3 \4 \5/p' |
    while read -r id w h x y; do
      [[ "$(xwininfo -id "$id")" == *'Map State: IsViewable'* ]] && echo "$x $y $w $h"
    done
}
one_pane() { [ "$(panes | wc -l)" -eq 1 ]; }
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

wait_for 30 one_pane || fail "bob's own camera has no window of its own: $(panes | tr '\n' ';')"
read -r px py pw ph <<<"$(panes)"
geometry "$main"
# The window lies over the video of one of bob's tiles, and that tile moves.
own="" other=""
while read -r media x y w h; do
  if [ "$px" -ge "$x" ] && [ "$py" -ge "$y" ] && [ $((px + pw)) -le $((x + w)) ] && [ $((py + ph)) -le $((y + h)) ]; then
    own="$x $y $w $h"
  else
    other="$x $y $w $h"
  fi
done < <(placed_tiles bob)
[ -n "$own" ] && [ -n "$other" ] || fail "the window $px,$py ${pw}x$ph is not over one of bob's tiles: $(placed_tiles bob | tr '\n' ';')"
wait_for 10 changes $((X + px + 4)) $((Y + py + 4)) $((pw - 8)) $((ph - 8)) || fail "bob's own camera window does not move"
echo "e2e: bob's own camera is drawn by a window of its own over his tile ($px,$py ${pw}x$ph) and moves"

# Over it, as over the other tile: the frame line around the tile and the
# name label at its top left (text in the name colour on the pictures).
shot="$out/e2e_own_camera_window_bob.png"
import -window root "$shot"
read -r ox oy ow oh <<<"$own"
read -r tx ty tw th <<<"$other"
frame_line() { # X Y W: the tile's top edge line is the light grey of the frame
  convert "$shot" -crop "$(($3 - 20))x1+$(($1 + 10))+$2" +repage -format '%[fx:mean.r*255] %[fx:standard_deviation*255]' info:
}
own_line="$(frame_line $((X + ox)) $((Y + oy)) "$ow")"
other_line="$(frame_line $((X + tx)) $((Y + ty)) "$tw")"
[ "$own_line" = "$other_line" ] || fail "the frame line of bob's own tile ($own_line) differs from the other's ($other_line): $shot"
# The label: a strip at the top left of the video holds more distinct
# colours than the bars alone (text edges), in both tiles.
label_colours() {
  convert "$shot" -crop "60x14+$(($1 + 4))+$(($2 + 4))" +repage -unique-colors -format '%w' info:
}
own_label="$(label_colours $((X + ox)) $((Y + oy)))"
other_label="$(label_colours $((X + tx)) $((Y + ty)))"
[ "$own_label" -ge 8 ] && [ "$other_label" -ge 8 ] ||
  fail "name labels: $own_label colours over bob's own picture, $other_label over alice's: $shot"
echo "e2e: the frame line and the name label are drawn over bob's own picture ($own_label / $other_label label colours)"

# The pointer goes through: a right click on it opens the tile's menu (a new window).
before="$(xdotool search --onlyvisible --pid "${pid[bob]}" --name '' 2>/dev/null | wc -l)"
xdotool mousemove --sync $((X + px + pw / 2)) $((Y + py + ph / 2)) click 3
menu_open() { [ "$(xdotool search --onlyvisible --pid "${pid[bob]}" --name '' 2>/dev/null | wc -l)" -gt "$before" ]; }
wait_for 10 menu_open || fail "a right click on bob's own picture opened no menu"
xdotool key Escape
echo "e2e: a right click on the own picture reaches the tile under its window"

# Bob's camera button: the window goes (his tile is painted again); again: it comes back and moves.
xdotool mousemove --sync $((X + 31)) $((Y + HEIGHT - 22)) click 1
no_pane() { [ "$(panes | wc -l)" -eq 0 ]; }
wait_for 30 no_pane || fail "bob's camera is off and its window stays: $(panes | tr '\n' ';')"
xdotool mousemove --sync $((X + 31)) $((Y + HEIGHT - 22)) click 1
wait_for 30 one_pane || fail "bob's camera is on again and has no window of its own"
read -r px py pw ph <<<"$(panes)"
wait_for 10 changes $((X + px + 4)) $((Y + py + 4)) $((pw - 8)) $((ph - 8)) || fail "bob's own camera window does not move again"
echo "e2e: the window goes with bob's camera and comes back with it"
exit 0
