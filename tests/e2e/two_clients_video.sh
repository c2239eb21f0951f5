#!/usr/bin/env bash
# Two kzclient processes join one room whose entry broadcasts each member's
# camera (the synthetic one: moving colour bars). On a virtual X display of its
# own, each client must show the other's video in a tile of its meeting window:
# two screenshots a moment apart are taken of each window, and the other's tile
# must hold a picture that is neither uniform nor still.
# Usage: two_clients_video.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb import convert compare
log_lines=40

# One open room whose entry flags ask every member to broadcast his camera.
write_room_config "Video room" "entry_flags = 0x09"
# Each client has a virtual display of its own, so that neither window covers
# the other in a screenshot.
start_pair "$work/service.ini" apart KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1

for name in alice bob; do
  wait_for 30 two_tiles "$name" || fail "$name does not show two videos: $(placed_tiles "$name" | tr '\n' ';')"
done
ids_alice="$(placed_tiles alice | cut -d' ' -f1 | sort -n | tr '\n' ' ')"
ids_bob="$(placed_tiles bob | cut -d' ' -f1 | sort -n | tr '\n' ' ')"
# Each shows its own camera and the other's: the same two ids on both sides.
[ "$ids_alice" = "$ids_bob" ] || fail "alice shows videos $ids_alice, bob shows $ids_bob"

# Uncompressed pictures and one thread per tool keep the checks quick on a
# loaded machine.
export MAGICK_THREAD_LIMIT=1
# crop IMAGE "x y w h" OUT: the tile's picture without its 1-pixel frame.
crop() {
  local x y w h
  read -r x y w h <<<"$2"
  convert "$1" -crop "$((w - 4))x$((h - 4))+$((x + 2))+$((y + 2))" +repage "$3"
}
changed_pixels() { compare -fuzz 10% -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# One check of one client: two screenshots half a second apart; every video
# tile holds a picture that is not uniform and that changed; the two tiles
# (two cameras started at different times) do not show the same picture.
check_client() {
  local name="$1" d="$work/check.$1" media rect i=0 sd moved
  mkdir -p "$d"
  DISPLAY="${display_of[$name]}" import -window root "$d/a.ppm" || return 1
  sleep 0.5
  DISPLAY="${display_of[$name]}" import -window root "$d/b.ppm" || return 1
  while read -r media rect; do
    crop "$d/a.ppm" "$rect" "$d/a$i.ppm" && crop "$d/b.ppm" "$rect" "$d/b$i.ppm" || return 1
    sd="$(convert "$d/a$i.ppm" -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:)"
    moved="$(changed_pixels "$d/a$i.ppm" "$d/b$i.ppm")"
    echo "e2e: $name tile of $media at $rect: deviation $sd/1000, $moved pixels changed"
    [ "$sd" -ge 100 ] && [ "${moved%.*}" -ge 50 ] || return 1
    i=$((i + 1))
  done < <(placed_tiles "$name")
  local same
  same="$(convert "$d/a0.ppm" "$d/a1.ppm" -resize 64x48\! -compose difference -composite \
    -colorspace gray -format '%[fx:int(mean*1000)]' info: 2>/dev/null)"
  echo "e2e: $name: the two tiles differ by $same/1000"
  [ -n "$same" ] && [ "$same" -ge 5 ] || return 1
  convert "$d/a.ppm" "$out/e2e_two_clients_video_$name.png"
}
# Pictures start after the first key frame; a try takes a few seconds.
for name in alice bob; do
  deadline=$((SECONDS + 40))
  until check_client "$name"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$name's tiles do not both show a moving picture"
  done
done
echo "e2e: alice and bob each show the other's camera ($ids_alice) in a tile"
exit 0
