#!/usr/bin/env bash
# The network-disk window as its users see it. Alice (English) becomes
# presenter and shares a three-page portrait PDF; bob (Traditional Chinese)
# opens the disk and clicks her document, which he may not preview: the tip
# that says so is drawn on its skin, goes by itself and does not outlive the
# window. Alice, chairman, previews the document at its own shape, marks and
# unmarks it in batch delete (the row looks marked exactly while it is), and
# makes folders until the tree scrolls: its scroll bar scrolls it. Then the
# meeting-service is killed and started again with an empty disk: alice's
# disk shows the empty list and her page bar no longer counts three pages.
# Screenshots of the windows are written.
# Usage: network_disk.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert python3
log_lines=40
export MAGICK_THREAD_LIMIT=1

# Three A4 pages filled with blue.
write_pdf "$work/plan.pdf" "0 0.2 0.9" "0 0.2 0.9" "0 0.2 0.9" || fail "no PDF written"

chair_password="disk-chair"
write_room_config "Disk room" "admin_password_md5 = $(md5_of "$chair_password")"
client_language alice English
client_language bob "Traditional Chinese"
start_pair "$work/service.ini" together
declare -A win
export DISPLAY="${display_of[alice]}"
for name in alice bob; do main_window "win[$name]" "$name"; done
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"
xdotool windowmove --sync "${win[bob]}" 1300 0
xdotool windowraise "${win[alice]}"

declare -A mark
set_marks() { local n; for n in alice bob; do mark[$n]="$(wc -l <"$(log_of "$n")")"; done; }

# Alice shares the PDF (the share list's local file entry and its file dialog).
share_as_presenter alice "${win[alice]}" 187
wait_for 20 file_dialog alice || fail "alice's share list opened no file dialog"
sleep 1
xdotool type --delay 10 "$work/plan.pdf"
xdotool key Return
wait_for 120 log_has alice "提示是否分享文档" || fail "alice's PDF was not converted and uploaded"
sleep 1
xdotool key Return
wait_for 30 log_has alice "<添加文档view>" || fail "alice's PDF got no tab"
wait_for 20 log_has alice "CDlgDocPageTab::AddItem m_dwActiveID:" || fail "alice's tab strip holds no PDF"
become_chairman alice "${win[alice]}" "$chair_password"

# The share list's first entry opens the network disk (everybody may).
open_disk() {
  local name="$1" X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$name]}"
  geometry "${win[$name]}"
  xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
  wait_for 10 bar_list "$name" || fail "$name's share list did not open"
  xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 225)) click 1
  wait_for 10 find_window "$name" -eq 780 647 || fail "$name's network disk did not open"
  disk="$found"
  geometry "$disk"
  DX=$X
  DY=$Y
}
# A move that syncs to where the pointer already is waits for a motion that
# never comes: the pointer steps aside first (the same row is clicked twice).
click_disk() { xdotool mousemove $((DX + $1 + 1)) $((DY + $2 + 1)) mousemove --sync $((DX + $1)) $((DY + $2)) click 1; }
shot() { import -window root "$work/shot.png"; }
# The colour of a pixel of the last shot, as "#RRGGBB".
pixel() { convert "$work/shot.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }

# --- bob's tip ---------------------------------------------------------------
# The tip that the watcher saw (below) while it is on the screen: its id in
# tip.
tip_up() { xdotool search --all --onlyvisible --pid "${pid[bob]}" --name '' 2>/dev/null | grep -x "$tip" >/dev/null; }
xdotool windowmove --sync "${win[alice]}" 1300 0
xdotool windowmove --sync "${win[bob]}" 0 0
xdotool windowraise "${win[bob]}"
open_disk bob
# The tip as the watcher saw it (45 high, as wide as its text: a
# participant tip's size).
tip_seen_since() { disk_tip_seen bob; }
# Alice's PDF is the row under the root (rows of 36 from y 30).
watch_from bob
click_disk 120 84
wait_for 10 tip_seen_since || { shot; cp "$work/shot.png" "$out/e2e_disk_no_tip.png"; fail "bob was not told that he may not preview alice's document"; }
tip="$found"
# Its picture: taken while it is up, as a read of it after the picture shows.
geometry "$found"
shot
window_geometry "$found" || fail "bob's tip went before its picture was taken"
cp "$work/shot.png" "$out/e2e_disk_tip_bob.png"
dark="$(convert "$work/shot.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -colorspace gray -fuzz 15% -fill white +opaque black -fill black -opaque black -negate -format '%[fx:int(mean*1000)]' info:)"
[ "$dark" -lt 500 ] || fail "bob's tip is a black box ($dark per mille black)"
tip_gone() { ! tip_up; }
wait_for 10 tip_gone || fail "bob's tip stays on the screen"
# The root row first: a click on the row already chosen shows nothing.
click_disk 120 48
watch_from bob
click_disk 120 84
wait_for 10 tip_seen_since || fail "bob's second click showed no tip"
tip="$found"
click_disk 762 15
wait_for 10 eval '! find_window bob -eq 780 647' || fail "bob's network disk did not close"
sleep 3
tip_up && fail "bob's tip outlives the closed network disk"

# --- alice's preview ---------------------------------------------------------
xdotool windowmove --sync "${win[bob]}" 1300 0
xdotool windowmove --sync "${win[alice]}" 0 0
xdotool windowraise "${win[alice]}"
open_disk alice
click_disk 120 84
# The blue page inside the preview pane (350,68 410x389): its box.
page_box() {
  shot
  convert "$work/shot.png" -crop "410x389+$((DX + 350))+$((DY + 68))" +repage -fuzz 25% -fill white +opaque "#0033E6" \
    -fill black -opaque "#0033E6" -bordercolor white -border 1 -trim -format '%w %h' info: 2>/dev/null
}
preview_shown() { read -r pw ph <<<"$(page_box)"; [ -n "$ph" ] && [ "$ph" -ge 300 ]; }
wait_for 20 preview_shown || { cp "$work/shot.png" "$out/e2e_disk_no_preview.png"; fail "alice's preview shows no page (box '$pw $ph')"; }
cp "$work/shot.png" "$out/e2e_disk_preview_alice.png"
echo "e2e: the previewed page is ${pw}x${ph} (A4: width 0.71 of the height)"
[ $((pw * 100 / ph)) -ge 60 ] && [ $((pw * 100 / ph)) -le 80 ] || fail "the preview draws the A4 page ${pw}x${ph}"

# --- batch delete: the look of a mark ---------------------------------------
# The batch button beside the new-folder button.
click_disk 150 599
sleep 0.5
row_fill() { shot; pixel $((DX + 10)) $((DY + 84)); }
fill_is() { [ "$(row_fill)" = "$1" ]; }
# Each click, then the pointer off the tree (a row under it may look hot); the
# second click on the row comes as a user's second click, not a double click.
mark_row() {
  click_disk 120 84
  xdotool mousemove $((DX + 450)) $((DY + 300))
}
mark_row
wait_for 10 fill_is E5E5E5 || fail "the marked row does not look marked ($(pixel $((DX + 10)) $((DY + 84))))"
cp "$work/shot.png" "$out/e2e_disk_batch_alice.png"
sleep 1
mark_row
wait_for 10 fill_is FFFFFF || fail "the unmarked row still looks marked ($(pixel $((DX + 10)) $((DY + 84))))"
click_disk 150 599
sleep 0.5

# --- folders until the tree scrolls ------------------------------------------
# Each new folder changes the tree (folders come first); the next one is
# asked for once it is there.
tree_sum() { shot; convert "$work/shot.png" -crop "300x520+$((DX + 2))+$((DY + 30))" +repage -format '%#' info:; }
for k in $(seq 1 15); do
  before="$(tree_sum)"
  click_disk 70 599
  changed() { [ "$(tree_sum)" != "$before" ]; }
  wait_for 20 changed || fail "alice's folder $k did not come"
  sleep 0.3
done
sleep 1
top_row() { shot; convert "$work/shot.png" -crop "300x36+$((DX + 2))+$((DY + 30))" +repage -format '%#' info:; }
first="$(top_row)"
cp "$work/shot.png" "$out/e2e_disk_folders_alice.png"
# The bar's down arrow at the bottom of the tree's column.
for k in 1 2 3; do click_disk 323 543; sleep 0.3; done
scrolled() { [ "$(top_row)" != "$first" ]; }
wait_for 10 scrolled || fail "the tree did not scroll from its scroll bar"
cp "$work/shot.png" "$out/e2e_disk_scrolled_alice.png"
click_disk 762 15

# --- the outage -----------------------------------------------------------
set_marks
kill -KILL "$service_pid"
wait "$service_pid" 2>/dev/null
wait_for 20 since_mark_has alice "Enter ConnectServerProgress" || fail "alice did not notice the outage"
start_service "$work/service.ini" "$port"
wait_for 60 since_mark_has alice "重连线程重连成功" || fail "alice did not come back"
wait_for 20 since_mark_has alice "page bar: 1 pages" || fail "alice's page bar still counts the lost PDF's pages"
open_disk alice
# Below the root row: nothing, once the list is read again.
ink() {
  shot
  convert "$work/shot.png" -crop "300x300+$((DX + 2))+$((DY + 70))" +repage -colorspace gray -threshold 90% -negate \
    -format '%[fx:int(mean*1000)]' info:
}
empty_list() { [ "$(ink)" -le 2 ]; }
wait_for 30 empty_list || { cp "$work/shot.png" "$out/e2e_disk_after_outage_alice.png"; fail "alice's network disk still lists what the service no longer has"; }
cp "$work/shot.png" "$out/e2e_disk_after_outage_alice.png"
echo "e2e: tip, preview shape, batch marks, scroll bar and the list after an outage as the users see them"
exit 0
