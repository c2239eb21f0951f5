#!/usr/bin/env bash
# The status bar's camera button stops the camera where it counts: two
# kzclient processes in a room whose entry broadcasts each member's camera
# (the synthetic one: moving colour bars). Bob's tile of alice's camera moves;
# alice presses the camera button of her status bar; bob's tile of her camera
# then stands still (or is gone), while his own camera's tile keeps moving;
# pressed again, bob's tile of her camera moves again.
# Usage: camera_button.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert compare
log_lines=40

write_room_config "Video room" "entry_flags = 0x09"
start_pair "$work/service.ini" apart KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1

wait_for 30 two_tiles bob || fail "bob does not show two videos: $(placed_tiles bob | tr '\n' ';')"

export MAGICK_THREAD_LIMIT=1
# moving NAME MEDIA: the client's tile of that video changed within half a second.
moving() {
  local name="$1" media="$2" rect x y w h d="$work/moving.$1"
  rect="$(placed_tiles "$name" | awk -v m="$media" '$1 == m { print $2, $3, $4, $5 }')"
  [ -n "$rect" ] || return 1
  read -r x y w h <<<"$rect"
  mkdir -p "$d"
  DISPLAY="${display_of[$name]}" import -window root -crop "$((w - 4))x$((h - 4))+$((x + 2))+$((y + 2))" +repage "$d/a.ppm" || return 1
  sleep 0.5
  DISPLAY="${display_of[$name]}" import -window root -crop "$((w - 4))x$((h - 4))+$((x + 2))+$((y + 2))" +repage "$d/b.ppm" || return 1
  local changed
  changed="$(compare -fuzz 10% -metric AE "$d/a.ppm" "$d/b.ppm" null: 2>&1 | cut -d' ' -f1)"
  [ "${changed%.*}" -ge 50 ]
}
ids="$(placed_tiles bob | cut -d' ' -f1)"
for m in $ids; do
  wait_for 30 moving bob "$m" || fail "bob's tile of $m does not move"
done
echo "e2e: both of bob's tiles move ($(echo $ids))"

export DISPLAY="${display_of[alice]}"
main_window main alice
geometry "$main"
# The camera button is the first of the status bar's left-hand buttons.
xdotool mousemove --sync $((X + 31)) $((Y + HEIGHT - 22)) click 1

# One of bob's tiles (alice's camera) stands still or goes; the other moves on.
still_one() {
  local m still=0 moved=0
  for m in $ids; do
    if moving bob "$m"; then moved=$((moved + 1)); else still=$((still + 1)); fi
  done
  [ "$still" -eq 1 ] && [ "$moved" -eq 1 ]
}
wait_for 30 still_one || fail "after alice's camera button bob's tiles did not change as expected"
echo "e2e: alice's camera button stopped her camera at bob; his own keeps moving"

# Pressed again, the button turns her camera on: bob shows it again, moving,
# beside his own, with nobody broadcasting it anew.
xdotool mousemove --sync $((X + 31)) $((Y + HEIGHT - 22)) click 1
both_move() {
  local m
  [ "$(placed_tiles bob | wc -l)" -eq 2 ] || return 1
  for m in $ids; do moving bob "$m" || return 1; done
}
if ! wait_for 30 both_move; then
  DISPLAY="${display_of[bob]}" import -window root "$out/e2e_camera_on_again_bob.png"
  fail "after alice's camera came back bob shows: $(placed_tiles bob | tr '\n' ';')"
fi
echo "e2e: alice's camera is on again and bob shows it again"
exit 0
