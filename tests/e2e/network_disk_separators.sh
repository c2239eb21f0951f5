#!/usr/bin/env bash
# The network disk's "|" marks stand only between what is there. Bob
# (Traditional Chinese), no chairman, opens the disk: its bottom bar shows no
# mark where the chairman's new-folder and batch buttons would be. Alice
# (English), chairman, makes a folder and opens the rename editor on its row:
# the row shows "OK | Cancel", "OK" beside the editor, not under it.
# Screenshots of both disks are written.
# Usage: network_disk_separators.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert
export MAGICK_THREAD_LIMIT=1

chair_password="disk-chair"
write_room_config "Disk room" "admin_password_md5 = $(md5_of "$chair_password")"
client_language alice English
client_language bob "Traditional Chinese"
start_pair "$work/service.ini" apart
declare -A win
for name in alice bob; do main_window "win[$name]" "$name"; done
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"
become_chairman alice "${win[alice]}" "$chair_password"

# The share list's first entry opens the network disk (everybody may).
open_disk() {
  local name="$1" X Y WIDTH HEIGHT SCREEN WINDOW
  export DISPLAY="${display_of[$name]}"
  geometry "${win[$name]}"
  wait_for 30 log_has "$name" "control bar pop-ups created" || fail "$name's bars made no pop-ups"
  sleep 1
  xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
  wait_for 10 bar_list "$name" || fail "$name's share list did not open"
  xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 225)) click 1
  wait_for 10 find_window "$name" -eq 780 647 || fail "$name's network disk did not open"
  geometry "$found"
  DX=$X
  DY=$Y
}
click_disk() { xdotool mousemove $((DX + $1 + 1)) $((DY + $2 + 1)) mousemove --sync $((DX + $1)) $((DY + $2)) click 1; }
# Pixels of the crop W H X Y of the disk (its coordinates) in the last shot
# that differ from the crop's first pixel (its ground).
marks_in() {
  convert "$work/shot.png" -crop "$1x$2+$((DX + $3))+$((DY + $4))" +repage -precision 15 \
    -fuzz 8% -fill black -opaque "$(convert "$work/shot.png" -format "%[pixel:p{$((DX + $3)),$((DY + $4))}]" info:)" \
    -fill white +opaque black -format '%[fx:int(mean*w*h)]' info:
}
shot() { import -window root "$work/shot.png"; }

# --- bob's bottom bar: no buttons of the chairman, no mark between them ------
open_disk bob
shot
cp "$work/shot.png" "$out/e2e_disk_separators_bob.png"
bar_marks="$(marks_in 40 30 95 585)"
[ "$bar_marks" -eq 0 ] ||
  fail "bob's disk shows $bar_marks pixels of a mark between the chairman's hidden buttons: $out/e2e_disk_separators_bob.png"
echo "e2e: bob's disk bar shows nothing between the hidden buttons"

# --- alice's rename row ----------------------------------------------------------
open_disk alice
# The new-folder button; the folder is the row under the root (rows of 36
# from y 30).
click_disk 70 599
folder_row() { shot; [ "$(marks_in 200 30 60 70)" -gt 20 ]; }
wait_for 20 folder_row || fail "alice's new folder did not come"
# Hovered, the row shows "Rename | Delete"; the rename zone opens the editor.
xdotool mousemove $((DX + 150)) $((DY + 84)) mousemove --sync $((DX + 200)) $((DY + 84))
sleep 0.5
click_disk 255 84
wait_for 10 rename_editor alice || fail "alice's rename editor did not open"
# "OK" between the editor's right edge and the "|" at 267, in the rename
# colour: a few dozen pixels of its letters.
ok_shown() { shot && [ "$(marks_in 27 24 239 72)" -ge 20 ]; }
if ! wait_for 10 ok_shown; then
  cp "$work/shot.png" "$out/e2e_disk_separators_alice.png"
  fail "alice's rename row shows no \"OK\" left of \"|Cancel\" ($(marks_in 27 24 239 72) pixels): $out/e2e_disk_separators_alice.png"
fi
cp "$work/shot.png" "$out/e2e_disk_separators_alice.png"
echo "e2e: alice's rename row shows \"OK\" beside the editor, left of \"|Cancel\""
exit 0
