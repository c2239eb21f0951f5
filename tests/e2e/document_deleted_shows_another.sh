#!/usr/bin/env bash
# A shown document deleted while another stays open. Alice (Simplified
# Chinese) presents a two-page red PDF, then a one-page green picture. Bob
# (Traditional Chinese) does not follow the presenter and keeps the PDF
# shown; carol (Traditional Chinese) follows and shows the picture. Alice
# previews the picture in her network disk, then deletes the PDF there (its
# row's delete, which previews it, and OK). Bob's page area then shows the
# picture and his page bar counts its one page (its count reads as carol's),
# his tabs still disabled; carol, who showed the picture all along, keeps it
# and its count; alice's preview no longer counts the PDF's pages and counts
# the picture's one page when it is chosen again. Then alice leaves: bob's
# picture and count stay. Screenshots are written.
# Usage: document_deleted_shows_another.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert python3
log_lines=40
export MAGICK_THREAD_LIMIT=1

red_page="#E60000"
green_picture="#00C800"
# Two red A4 pages.
write_pdf "$work/a-plan.pdf" "0.9 0 0" "0.9 0 0" || fail "no PDF written"
convert -size 800x600 xc:"$green_picture" "$work/b-photo.png" || fail "no picture written"

write_room_config "Delete room"
client_language bob "Traditional Chinese"
client_language carol "Traditional Chinese"
printf '[WBFileControl]\nDocFollowLead=1\n' >>"$work/carol/OrlentaData/Client.ini"
start_pair "$work/service.ini" apart
start_display carol_display
start_client carol "$carol_display"
declare -A win
for name in alice bob carol; do DISPLAY="${display_of[$name]}" main_window "win[$name]" "$name"; done
wait_for 20 log_has carol "LoadUserList 当前有3个用户" || fail "carol does not see alice and bob"

views() { grep -c "<添加文档view>" "$(log_of "$1")"; }
views_are() { [ "$(views "$1")" -ge "$2" ]; }
shares_asked() { grep -c "提示是否分享文档" "$(log_of alice)"; }
shares_asked_are() { [ "$(shares_asked)" -ge "$1" ]; }
# share_file PATH N: alice shares a local file from her share list (her Nth
# share); the question whether to share it is answered with Enter.
share_file() {
  local -x DISPLAY="${display_of[alice]}"
  wait_for 20 file_dialog alice || fail "alice's share list opened no file dialog"
  sleep 1
  xdotool type --delay 10 "$1"
  xdotool key Return
  wait_for 120 shares_asked_are "$2" || fail "alice's $(basename "$1") was not converted and uploaded"
  sleep 1
  xdotool key Return
  for name in alice bob carol; do
    wait_for 30 views_are "$name" "$2" || fail "$name shows no tab of alice's $(basename "$1")"
  done
}

share_as_presenter alice "${win[alice]}" 187
share_file "$work/a-plan.pdf" 1
wait_for 20 log_has bob "page bar: 2 pages" || fail "bob's page bar does not count the PDF's two pages"

# The picture from the share list again.
(
  export DISPLAY="${display_of[alice]}"
  geometry "${win[alice]}"
  xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
  wait_for 10 bar_list alice || fail "alice's share list did not open"
  xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 187)) click 1
) || exit 1
share_file "$work/b-photo.png" 2

# What a client's screen shows: its page area's red and green parts (per
# mille of a crop in the middle of the page) and its page bar's count (the
# crop of "/ n" right of the page number); the meeting windows fill the
# screen from its corner alike.
shot() { DISPLAY="${display_of[$1]}" import -window root "$work/$1.png"; }
area() {
  convert "$work/$1.png" -crop 300x300+350+250 +repage "$work/$1-area.png" && share_of "$work/$1-area.png" "$2"
}

count_crop() { convert "$work/$1.png" -crop 60x20+490+78 +repage -colorspace gray "$work/$1-count-$2.png"; }
# same_picture FILE FILE: the two crops (in the work folder) alike, pixel for pixel.
same_picture() {
  local d rc
  d="$(compare -metric AE "$work/$1" "$work/$2" null: 2>&1)"
  rc=$?
  [ "$rc" -le 1 ] || fail "$1 and $2 could not be compared: $d"
  [ "$d" = 0 ]
}
same_count() { same_picture "$1-count-$2.png" "$3-count-$4.png"; }
for name in alice bob carol; do
  DISPLAY="${display_of[$name]}" geometry "${win[$name]}"
  [ "$X" -eq 0 ] && [ "$Y" -eq 0 ] || fail "$name's meeting window stands at $X,$Y"
done
# Bob keeps the PDF, carol follows alice to the picture.
shows() { shot "$1" && [ "$(area "$1" "$2")" -ge 900 ]; }
wait_for 20 shows bob "$red_page" || { cp "$work/bob.png" "$out/e2e_deleted_bob_no_pdf.png"; fail "bob does not show the PDF"; }
wait_for 20 shows carol "$green_picture" || { cp "$work/carol.png" "$out/e2e_deleted_carol_no_picture.png"; fail "carol does not show the picture"; }
for name in bob carol; do
  shot "$name"
  count_crop "$name" before
  cp "$work/$name.png" "$out/e2e_deleted_before_$name.png"
done
same_count bob before carol before && fail "bob's count of two pages reads as carol's of one"

# A viewer's tabs stay disabled: the caption of a disabled tab is drawn in
# grey (140), an enabled one darker (102); the darkest point of the caption's
# inside tells them apart (alice presents: hers are enabled).
tab_darkest() { convert "$work/$1.png" -crop 80x14+8+48 +repage -colorspace gray -format '%[fx:int(minima*255)]' info:; }
shot alice
[ "$(tab_darkest alice)" -lt 120 ] || fail "alice's tab caption reads as disabled ($(tab_darkest alice))"
[ "$(tab_darkest bob)" -ge 120 ] || fail "bob's tabs are enabled ($(tab_darkest bob))"

# Alice's network disk from the share list's first entry.
export DISPLAY="${display_of[alice]}"
geometry "${win[alice]}"
xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
wait_for 10 bar_list alice || fail "alice's share list did not open"
xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 225)) click 1
wait_for 10 find_window alice -eq 780 647 || fail "alice's network disk did not open"
geometry "$found"
DX=$X DY=$Y
# A move that syncs to where the pointer already is waits for a motion that
# never comes: the pointer steps aside first.
click_disk() { xdotool mousemove $((DX + $1 + 1)) $((DY + $2 + 1)) mousemove --sync $((DX + $1)) $((DY + $2)) click 1; }
# The preview's count ("/ n" right of the page number under the pane).
disk_count() { convert "$work/alice.png" -crop 40x20+$((DX + 563))+$((DY + 488)) +repage -colorspace gray "$work/disk-count-$1.png"; }
# The rows under the root (rows of 36 from y 30): the PDF, then the picture.
# The picture's preview first: its count of one page.
click_disk 120 120
preview_shows() { shot alice && convert "$work/alice.png" -crop 400x380+$((DX + 355))+$((DY + 72)) +repage "$work/pane.png" &&
  [ "$(share_of "$work/pane.png" "$1")" -ge "$2" ]; }
wait_for 20 preview_shows "$green_picture" 300 || { cp "$work/alice.png" "$out/e2e_deleted_no_preview.png"; fail "alice's preview does not show the picture"; }
disk_count one
cp "$work/alice.png" "$out/e2e_deleted_disk_picture_alice.png"
# Then the PDF's delete action at the right of its row (which previews it),
# and OK in the question.
xdotool mousemove --sync $((DX + 288)) $((DY + 85)) mousemove --sync $((DX + 289)) $((DY + 84)) click 1
wait_for 10 find_box alice || { import -window root "$out/e2e_deleted_no_question.png"; fail "alice's delete asked nothing"; }
question="$found"
shot alice
disk_count two
same_picture disk-count-one.png disk-count-two.png && fail "the preview's count of the PDF reads as the picture's"
geometry "$question"
for name in alice bob carol; do mark[$name]="$(wc -l <"$(log_of "$name")")"; done
xdotool mousemove --sync $((X + WIDTH - 126)) $((Y + HEIGHT - 33)) click 1
for name in alice bob carol; do
  wait_for 20 since_mark_has "$name" "<移除文档view>" || fail "$name still shows the tab of the deleted PDF"
done

# Bob shows the picture in the PDF's place, its one page counted.
if ! wait_for 20 shows bob "$green_picture"; then
  cp "$work/bob.png" "$out/e2e_deleted_after_bob.png"
  fail "bob's page area does not show the picture left open ($(area bob "$green_picture") per mille green): $out/e2e_deleted_after_bob.png"
fi
wait_for 20 since_mark_has bob "page bar: 1 pages" || fail "bob's page bar does not count the picture's page"
shot bob
count_crop bob after
cp "$work/bob.png" "$out/e2e_deleted_after_bob.png"
same_count bob after carol before || fail "bob's page bar does not read as carol's count of the picture: $out/e2e_deleted_after_bob.png"
[ "$(tab_darkest bob)" -ge 120 ] || fail "bob's tab is enabled after the deletion ($(tab_darkest bob))"
echo "e2e: bob shows the picture and counts its page"

# Carol showed the picture all along: she keeps it and its count.
shows carol "$green_picture" || fail "carol's picture went with the PDF"
count_crop carol after
cp "$work/carol.png" "$out/e2e_deleted_after_carol.png"
same_count carol after carol before || fail "carol's count changed with the deleted PDF"
since_mark_has carol "page bar: 2 pages" && fail "carol's page bar counted the deleted PDF's pages"

# Alice's preview: the PDF's page and count went with it.
wait_for 10 eval 'shot alice && disk_count after && same_picture disk-count-after.png disk-count-one.png' ||
  { cp "$work/alice.png" "$out/e2e_deleted_disk_after_alice.png"; fail "alice's preview keeps the deleted PDF's count"; }
preview_shows "$red_page" 50 && fail "alice's preview still shows the deleted PDF"
cp "$work/alice.png" "$out/e2e_deleted_disk_after_alice.png"
# Chosen again, the picture shows with its count of one page.
click_disk 120 84
wait_for 20 preview_shows "$green_picture" 300 || fail "alice's preview does not show the picture again"
disk_count again
same_picture disk-count-again.png disk-count-one.png || fail "alice's preview of the picture does not count one page"
cp "$work/alice.png" "$out/e2e_deleted_disk_again_alice.png"
click_disk 762 15
echo "e2e: carol kept the picture, alice's preview counts the picture's page"

# The presenter leaves (the meeting window's close and OK): the open picture
# stays with the room, and bob's view and count stay.
geometry "${win[alice]}"
xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 15)) click 1
wait_for 10 find_box alice || fail "alice's leave asked nothing"
geometry "$found"
xdotool mousemove --sync $((X + 175)) $((Y + 118)) click 1
wait_for 20 log_has bob "退出会议室" || fail "bob does not see alice leave"
sleep 2
shows bob "$green_picture" || { cp "$work/bob.png" "$out/e2e_deleted_left_bob.png"; fail "bob's picture went when alice left"; }
count_crop bob left
same_count bob left carol before || fail "bob's count changed when alice left"
cp "$work/bob.png" "$out/e2e_deleted_left_bob.png"
echo "e2e: bob keeps the picture and its count after the presenter left"
exit 0
