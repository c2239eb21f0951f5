#!/usr/bin/env bash
# A desktop share ended from the sharer's full-screen bar: two kzclient
# processes on displays of their own, in a room that allows sharing the
# desktop. Alice shares her desktop (her meeting window gives way to the
# full-screen bar, which folds up under its pull tab; nothing else of her
# meeting stays on her screen); bob's client shows her screen. Alice points
# at the top of the screen, the bar slides down, and she presses its first
# button, "结束共享": her share ends (her log), her meeting
# window comes back, and bob's view of her screen closes (his log, and his
# screen no longer shows the fields put on hers); neither keeps a full-screen
# bar or pull tab. Screenshots of alice's bar
# and of bob's screen after the stop are written.
# Usage: share_stopped_from_bar.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert display
log_lines=40

write_room_config "Share room" "share_flags = 0x86"
start_pair "$work/service.ini" apart
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

# shows_fields: bob's screen holds alice's red and green fields (each far
# more than the colour bars of a camera picture hold).
shows_fields() { screen_fields bob && [ "$red" -ge 250 ] && [ "$green" -ge 250 ]; }

export DISPLAY="${display_of[alice]}"
main_window main alice
share_desktop alice "$main"
show_fields alice
wait_for 30 log_has bob "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "bob was not told of alice's share"
wait_for 40 shows_fields || fail "bob's screen does not show alice's desktop"
echo "e2e: bob shows alice's shared desktop (red $red, green $green per mille)"

# The bar folds up a moment after the share starts; the pointer at the top
# edge beside the pull tab brings it down.
bar_folded() { ! find_window alice -eq 448 60; }
wait_for 20 bar_folded || fail "alice's full-screen bar does not fold up"
# Of her meeting's windows only the pull tab stays on her shared screen (the
# strip along the status bar's top went with the status bar).
# sizes: alice's visible windows, "WIDTHxHEIGHT" a line.
sizes() {
  xdotool search --all --onlyvisible --pid "${pid[alice]}" --name '' | while read -r w; do
    xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p'
  done
}
others="$(sizes | grep -v '^81x41$' | tr '\n' ' ')"
[ -z "$others" ] || fail "while sharing, alice's screen shows more of her meeting than the pull tab: $others"
xdotool mousemove --sync 450 5
wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down at the top edge"
bar="$found"
geometry "$bar"
import -window root -crop 640x120+320+0 +repage "$out/e2e_share_bar_alice.png"
xdotool mousemove --sync $((X + 68)) $((Y + 30)) click 1

wait_for 20 log_has alice "system message: 桌面共享已结束" || fail "alice's share did not end from her bar"
main_window main alice
# The strip along her status bar's top is back with her meeting window.
# (The whole list is read: with pipefail a grep that stops at its match would
# fail the check whenever windows come after the strip.)
strip_back() { grep -q 'x4$' <<<"$(sizes)"; }
wait_for 10 strip_back || fail "the strip above alice's status bar did not come back"
wait_for 30 log_has bob "system message: 屏幕共享已结束" || fail "bob's view of the share did not end"
wait_for 20 eval '! shows_fields' || fail "bob's screen still shows alice's desktop"
# Neither keeps a full-screen bar or pull tab once no share holds the full
# screen (the bar's watch sleeps during a share; its end wakes it).
bar_and_tab_gone() { ! find_window "$1" -eq 448 60 && ! find_window "$1" -eq 81 41; }
for who in alice bob; do
  wait_for 10 bar_and_tab_gone "$who" || fail "$who's full-screen bar or pull tab stays after the share ended"
done
convert "$work/bob.png" "$out/e2e_share_stopped_bob.png"
echo "e2e: alice ended her share from the full-screen bar; bob's view of it closed (red $red, green $green per mille)"
exit 0
