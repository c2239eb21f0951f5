#!/usr/bin/env bash
# A tile's snapshot is the video's own picture, not the tile's stretched
# one: alice and bob in a room whose entry broadcasts their (synthetic)
# cameras; alice becomes chairman and takes a snapshot from the menu of
# bob's tile and from the menu of her own (drawn by a window of its own).
# Each file has the camera's own size, whatever the tile's.
# Usage: snapshot_at_the_picture_size.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import identify
log_lines=40

chair_password="snapshot-chair"
write_room_config "Snapshot room" "entry_flags = 0x09" \
  "admin_password_md5 = $(printf '%s' "$chair_password" | md5sum | cut -d' ' -f1)"
start_pair "$work/service.ini" apart KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
wait_for 30 two_tiles alice || fail "alice does not show two videos: $(placed_tiles alice | tr '\n' ';')"
export DISPLAY="${display_of[alice]}"
main_window main alice
become_chairman alice "$main" "$chair_password"
geometry "$main"
MX=$X MY=$Y

photos="$work/alice/OrlentaData/PhotoFile"
photo_count() { find "$photos" -name '*.bmp' 2>/dev/null | wc -l; }
# snapshot MEDIA X Y W H: the snapshot entry (third of six) of the menu of
# the tile at X,Y (window coordinates); the new file's size into size.
size=""
snapshot() {
  local media="$1" x="$2" y="$3" w="$4" h="$5" before menu_x menu_y file
  before="$(photo_count)"
  xdotool mousemove --sync $((MX + x + w / 2)) $((MY + y + h / 2)) click 3
  # The menu (six rows, 139 wide) opens left of the pointer.
  wait_for 10 find_window alice -eq 139 235 || fail "the menu of the tile of $media did not open"
  geometry "$found"
  import -window root "$out/e2e_snapshot_menu_$media.png"
  xdotool mousemove --sync $((X + 70)) $((Y + 22 + 2 * 38)) click 1
  if ! wait_for 10 eval '[ "$(photo_count)" -gt "$before" ]'; then
    import -window root "$out/e2e_snapshot_none_$media.png"
    fail "no snapshot of $media was written"
  fi
  file="$(ls -t "$photos"/*.bmp | head -n 1)"
  wait_for 10 identify "$file" >/dev/null 2>&1 || fail "the snapshot $file cannot be read"
  size="$(identify -format '%wx%h' "$file")"
  echo "e2e: snapshot of $media (tile ${w}x$h): $size"
  # The message box that tells where it went.
  xdotool key Return
}

# The camera's own picture sizes (the synthetic camera takes one of them).
own_size() { case "$1" in 320x240 | 640x360 | 640x480 | 1280x720 | 1920x1080) return 0 ;; esac; return 1; }
taken=0
while read -r media x y w h; do
  snapshot "$media" "$x" "$y" "$w" "$h"
  own_size "$size" || fail "the snapshot of $media is ${size}, not the camera's own picture (the tile is ${w}x$h)"
  taken=$((taken + 1))
done < <(placed_tiles alice)
[ "$taken" -eq 2 ] || fail "$taken snapshots taken, not one of each tile"
echo "e2e: the snapshots of bob's and of alice's own picture have the camera's own size"
exit 0
