#!/usr/bin/env bash
# Every column and row of a desktop of odd size that the capture takes
# reaches the viewer. Alice's screen is 1285x803 pixels, captured as
# 1284x802 (1284 is no multiple of 16); bob's is 2560x1600, where her screen
# shows at about twice its size. Alice shares her desktop and puts a picture
# over all of it: blue, its right-most two captured columns red, its bottom
# two captured rows lime, its last column and row (left out of the capture)
# yellow. Bob's view of it is read along its middle row and its middle
# column: blue, then red (lime) as wide as two columns of the picture there,
# and no yellow. A screenshot of bob's screen is written.
# Usage: odd_desktop_edges.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/picture_edges_lib.sh"
need_tools Xvfb xdotool import convert identify display
export MAGICK_THREAD_LIMIT=1

write_room_config "Edges room" "share_flags = 0x86"
sized_display alice_display 1285x803
sized_display bob_display 2560x1600
start_service "$work/service.ini"
start_client alice "$alice_display"
start_client bob "$bob_display"
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"
export DISPLAY="$alice_display"
main_window main alice
share_desktop alice "$main"
wait_for 30 log_has bob "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "bob was not told of alice's share"

edge_picture 1285 803 "$work/edges.png"
display -borderwidth 0 -title edges -geometry +0+0 "$work/edges.png" >/dev/null 2>&1 &
pids+=($!)
if ! wait_for 40 sees_edges bob 1285 803; then
  cp "$work/bob.png" "$out/e2e_odd_desktop_edges_bob.png" 2>/dev/null
  fail "bob does not see every column and row of alice's 1285x803 desktop as captured ($seen)"
fi
cp "$work/bob.png" "$out/e2e_odd_desktop_edges_bob.png"
echo "e2e: bob sees alice's 1285x803 desktop as captured, $seen"
exit 0
