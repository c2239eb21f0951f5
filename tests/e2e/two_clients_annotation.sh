#!/usr/bin/env bash
# Two kzclient processes in one room on one virtual display: alice becomes
# presenter, opens a whiteboard, picks the pencil in her tool column and draws
# a stroke across the whiteboard with the mouse, then writes a text note;
# bob's client gets both (a screenshot of bob's window is written).
# Usage: two_clients_annotation.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_pair_side_by_side
# The last entry of the share list: new whiteboard.
share_as_presenter alice "${win[alice]}" 73
wait_for 20 log_has alice "<添加文档view>" || fail "alice's whiteboard got no tab"
wait_for 20 log_has bob "<添加文档view>" || fail "bob's client does not show alice's whiteboard"

# The presenter's tool column (45 wide, as high as the document area): the
# pencil is its second button, 59 to 75 pixels from its top.
wait_for 10 tool_column alice || fail "alice has no tool column"
geometry "$found"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 67)) click 1
sleep 1

# A stroke across the middle of the whiteboard in alice's meeting window.
geometry "${win[alice]}"
cx=$((X + WIDTH / 2))
cy=$((Y + HEIGHT / 2))
xdotool mousemove --sync $((cx - 150)) "$cy" mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove --sync $((cx - 150 + step * 50)) $((cy + step * 10))
done
xdotool mouseup 1

wait_for 20 log_has alice "annotation .* (tool 1) by user" || fail "alice's stroke did not come back from the service"
wait_for 20 log_has bob "annotation .* (tool 1) by user" || fail "bob's client did not get alice's stroke"

# A text note: the text tool (the fifth button, 178 to 194 pixels from the
# column's top), a click on the whiteboard, two words and Enter. The blank
# and the Enter are the note's, not the meeting window's: "note ABC" goes
# whole (8 bytes) at the Enter, without a further click.
geometry "$found"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 186)) click 1
sleep 1
xdotool mousemove --sync $((cx - 100)) $((cy + 120)) click 1
sleep 0.5
xdotool type --delay 50 "note ABC"
xdotool key Return
wait_for 20 log_has bob "annotation .* (tool 4) by user .* 8 bytes of text" ||
  fail "bob did not get alice's note \"note ABC\" at her Enter: $(grep -o "(tool 4).*" "$(log_of bob)" | head -n 3)"

xdotool windowmove --sync "${win[alice]}" 1300 0
xdotool windowmove --sync "${win[bob]}" 0 0
xdotool windowraise "${win[bob]}"
sleep 2
import -window root "$out/e2e_annotation_bob.png" || fail "no screenshot"
echo "e2e: alice drew a stroke on her whiteboard as presenter; bob's client got it"
exit 0
