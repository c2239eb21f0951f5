#!/usr/bin/env bash
# The screen board's "控制条" tool acts at the first press. Alice shares her
# desktop and opens her screen board from the full-screen bar; the pointer
# leaves the bar, which folds itself away after a while. One press of the
# board's "控制条" tool brings the bar down again, and one more folds it.
# Usage: screen_board_tools.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert

write_room_config "Board room" "share_flags = 0x86"
start_display screen
start_service "$work/service.ini"
start_client alice "$screen"
export DISPLAY="$screen"
main_window main alice
share_desktop alice "$main"
wait_for 30 log_has alice "SUBCOMMAND_SCREEN\|桌面共享" || true

bar_folded() { ! find_window alice -eq 448 60; }
wait_for 30 bar_folded || fail "alice's full-screen bar does not fold up after the share started"
xdotool mousemove --sync 450 5
wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down at the top edge"
eval "$(xdotool getwindowgeometry --shell "$found")"
xdotool mousemove --sync $((X + 165)) $((Y + 30)) click 1
wait_for 10 log_has alice "screen board open over" || fail "alice's board did not open"

# Where the board put its "控制条" tool (tool 1), from alice's log.
read -r tx ty tw th < <(sed -n 's/.*screen board tool 1 at \([0-9-]*\),\([0-9-]*\) \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p' \
  "$(log_of alice)" | tail -n 1)
[ -n "${th:-}" ] || fail "alice's board did not say where its tools are"
[ "$tx" -ge 0 ] && [ "$ty" -ge 0 ] && [ $((tx + tw)) -le 1280 ] && [ $((ty + th)) -le 800 ] ||
  fail "the board's 控制条 tool lies off the screen at $tx,$ty ${tw}x$th"

# The pointer away from the bar, over the board: the bar folds itself.
xdotool mousemove --sync 640 500
wait_for 30 bar_folded || fail "alice's full-screen bar does not fold itself away"
sleep 1
xdotool mousemove --sync $((tx + tw / 2)) $((ty + th / 2)) click 1
if ! wait_for 10 bar_down alice; then
  import -window root "$out/e2e_screen_board_tools_bar_up.png"
  fail "one press of 控制条 did not bring the folded bar down"
fi
echo "e2e: one press of the board's 控制条 brought the folded bar down"
xdotool mousemove --sync $((tx + tw / 2)) $((ty + th / 2)) click 1
wait_for 10 bar_folded || fail "a second press of 控制条 did not fold the bar"
echo "e2e: the next press folded it"
exit 0
