#!/usr/bin/env bash
# Opening a tile's camera pad from the tile menu hides the tile's hover panel
# (the microphone and broadcast toggles, 76 x 37) at once, with the pointer
# resting: alice, chairman, rests the pointer on a tile until its panel
# shows, opens the tile menu there and picks the camera entry without moving
# further. Once the pad (a grey strip over the tile's bottom ninth) is on the
# screen, no panel is. Then the same on the other tile (her own camera and
# bob's).
# Usage: camera_pad_hides_the_hover_panel.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert
export MAGICK_THREAD_LIMIT=1

chair_password="pad-chair"
write_room_config "Pad room" "entry_flags = 0x09" "admin_password_md5 = $(md5_of "$chair_password")"
start_pair "$work/service.ini" apart KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
export DISPLAY="${display_of[alice]}"
main_window main alice
# The camera entry is offered to administrators.
become_chairman alice "$main" "$chair_password"
geometry "$main"
MX=$X MY=$Y
wait_for 30 two_tiles alice || fail "alice does not show two videos: $(placed_tiles alice | tr '\n' ';')"
# The chairman's tip goes by itself; it lies over the window.
wait_for 20 eval '! tip_shown alice' || fail "alice's chairman tip stayed"

panel_shown() { find_window alice -eq 76 37; }
# pad_shown X Y W H: the tile's bottom ninth is mostly the pad's grey.
pad_shown() {
  local x="$1" y="$2" w="$3" h="$4" strip
  strip=$((h / 9))
  import -window root -crop "$((w - 4))x$((strip - 4))+$((MX + x + 2))+$((MY + y + h - strip + 2))" +repage \
    "$work/strip.png" || return 1
  [ "$(share_of "$work/strip.png" "rgb(97,97,97)")" -ge 300 ]
}

mapfile -t tiles < <(placed_tiles alice)
for tile in "${tiles[@]}"; do
  read -r media x y w h <<<"$tile"
  cx=$((MX + x + w / 2)) cy=$((MY + y + h / 3))
  # Rest on the tile until its panel shows.
  xdotool mousemove --sync "$cx" "$cy"
  xdotool mousemove --sync $((cx + 3)) $((cy + 3))
  if ! wait_for 10 panel_shown; then
    import -window root "$out/e2e_pad_panel_none_$media.png"
    fail "resting on the tile of $media showed no hover panel"
  fi
  # The tile menu opens to the left of and below the pointer (139 x 235 for
  # an administrator); its second entry is the camera pad.
  xdotool click 3
  wait_for 10 find_window alice -eq 139 235 || fail "no tile menu over the tile of $media"
  xdotool mousemove --sync $((cx + 3 - 70)) $((cy + 3 + 59))
  # The pointer has moved onto the menu and rests there; the click opens the pad.
  xdotool click 1
  if ! wait_for 10 pad_shown "$x" "$y" "$w" "$h"; then
    import -window root "$out/e2e_pad_none_$media.png"
    fail "the camera entry opened no pad on the tile of $media"
  fi
  if ! wait_for 2 eval '! panel_shown'; then
    import -window root "$out/e2e_pad_under_the_panel_$media.png"
    fail "the hover panel stays over the camera pad of $media: $out/e2e_pad_under_the_panel_$media.png"
  fi
  import -window root "$out/e2e_pad_without_panel_$media.png"
  echo "e2e: the camera pad of $media opened and its tile's hover panel went"
done
exit 0
