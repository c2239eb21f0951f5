#!/usr/bin/env bash
# A document deleted while it is presented: alice (presenter) shares a
# three-page PDF, which lands in the network disk and opens for the room;
# bob, chairman, opens his network disk and deletes it (its row's delete,
# OK in the question); carol takes part. At every client the document's tab
# goes, and no box comes up at any of them: nobody asked to close anything.
# Usage: document_deleted_while_presented.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import python3
log_lines=40

# Three blue A4 pages.
write_pdf "$work/plan.pdf" "0 0.2 0.9" "0 0.2 0.9" "0 0.2 0.9" || fail "no PDF written"

chair_password="delete-chair"
write_room_config "Delete room" "admin_password_md5 = $(md5_of "$chair_password")"
start_pair "$work/service.ini" apart
start_display carol_display
start_client carol "$carol_display"
declare -A win
for name in alice bob carol; do DISPLAY="${display_of[$name]}" main_window "win[$name]" "$name"; done
wait_for 20 log_has carol "LoadUserList 当前有3个用户" || fail "carol does not see alice and bob"

# Alice shares the PDF (the share list's local file entry and its file dialog).
export DISPLAY="${display_of[alice]}"
share_as_presenter alice "${win[alice]}" 187
wait_for 20 file_dialog alice || fail "alice's share list opened no file dialog"
sleep 1
xdotool type --delay 10 "$work/plan.pdf"
xdotool key Return
wait_for 120 log_has alice "提示是否分享文档" || fail "alice's PDF was not converted and uploaded"
sleep 1
xdotool key Return
for name in alice bob carol; do
  wait_for 30 log_has "$name" "<添加文档view>" || fail "$name shows no tab of alice's PDF"
done
become_chairman bob "${win[bob]}" "$chair_password"

# The share list's first entry opens bob's network disk.
export DISPLAY="${display_of[bob]}"
geometry "${win[bob]}"
xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
wait_for 10 bar_list bob || fail "bob's share list did not open"
xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 225)) click 1
wait_for 10 find_window bob -eq 780 647 || fail "bob's network disk did not open"
geometry "$found"
DX=$X DY=$Y
# The PDF is the row under the root (rows of 36 from y 30): the row first,
# then its delete action at the right of the row.
xdotool mousemove --sync $((DX + 120)) $((DY + 84)) click 1
sleep 1
xdotool mousemove --sync $((DX + 288)) $((DY + 85)) mousemove --sync $((DX + 289)) $((DY + 84)) click 1
# The question (a message box; bob's chairman tip may still be up beside it),
# then its OK button.
wait_for 10 find_box bob || { import -window root "$out/e2e_delete_no_question.png"; fail "bob's delete asked nothing"; }
question="$found"
import -window root "$out/e2e_delete_question_bob.png"
geometry "$question"
# Every window each client shows from the answer on counts, however briefly.
for name in alice bob carol; do watch_from "$name"; done
xdotool mousemove --sync $((X + WIDTH - 126)) $((Y + HEIGHT - 33)) click 1
wait_for 10 eval '! xdotool search --all --onlyvisible --pid "${pid[bob]}" --name "" | holds -x "$question"' ||
  fail "bob's question did not close"

for name in alice bob carol; do
  wait_for 20 log_has "$name" "<移除文档view>" || fail "$name still shows the tab of the deleted PDF"
done
echo "e2e: the deleted PDF's tab went at every client"

# No box at any client: no message box shown on the screen since the answer
# (a tip, however big, is none).
box_of() {
  box_seen "$1" || return 1
  echo "e2e: $1 showed a box of ${seen_width}x$seen_height at $seen_x,$seen_y"
}
any_box() { box_of alice || box_of bob || box_of carol; }
if wait_for 5 any_box; then
  for name in alice bob carol; do DISPLAY="${display_of[$name]}" import -window root "$out/e2e_delete_box_$name.png"; done
  fail "a box came up after the deletion: $out/e2e_delete_box_{alice,bob,carol}.png"
fi
for name in alice bob carol; do DISPLAY="${display_of[$name]}" import -window root "$out/e2e_delete_after_$name.png"; done
echo "e2e: no box at any client"
exit 0
