#!/usr/bin/env bash
# The meeting window after one's own desktop share, under a window manager,
# in a room of the demo service's own file (resources/meeting-service.ini,
# which lets its rooms share the desktop): alice minimises her meeting window
# with its own button and brings it back as a task bar does (the window
# manager is asked to activate it). She shares her desktop (the sharing
# set-up offers it) and ends the share from her full-screen bar: her meeting
# window is back as it was before the share, in the normal state (not
# minimised) with the same place and size.
# Usage: own_share_restores_the_window.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool xprop import
log_lines=40
export KZ_E2E_WM=1

start_display display
start_service "$src/resources/meeting-service.ini"
start_client alice "$display"
export DISPLAY="$display"
main_window main alice
wait_for 30 log_has alice "control bar pop-ups created" || fail "alice's control bar made no pop-ups"

wm_state() { xprop -id "$main" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
state_is() { [ "$(wm_state)" = "$1" ]; }
place() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  geometry "$main"
  echo "$X $Y $WIDTH $HEIGHT"
}
wait_for 10 state_is Normal || fail "alice's meeting window is not in the normal state ($(wm_state))"
before="$(place)"

# The window's own minimise button (left of the maximise and close buttons),
# then back as from the task bar.
read -r X Y WIDTH HEIGHT <<<"$before"
xdotool mousemove --sync $((X + WIDTH - 100)) $((Y + 15)) click 1
wait_for 10 state_is Iconic || fail "alice's minimise button did not minimise ($(wm_state))"
xdotool windowactivate "$main"
wait_for 10 state_is Normal || fail "activating alice's window did not bring it back ($(wm_state))"
wait_for 10 eval '[ "$(place)" = "$before" ]' || fail "alice's window came back at $(place), not at $before"

# Her desktop: the share list's desktop entry, the set-up's OK.
share_desktop alice "$main"
if ! wait_for 30 log_has alice "nStatus:0"; then
  import -window root "$out/e2e_own_share_not_started.png"
  fail "alice's desktop share did not start: $out/e2e_own_share_not_started.png"
fi
# The full-screen bar comes down at the top edge; its first button ends the share.
bar_folded() { ! find_window alice -eq 448 60; }
wait_for 20 bar_folded || fail "alice's full-screen bar does not fold up"
xdotool mousemove --sync 450 5
wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down at the top edge"
geometry "$found"
xdotool mousemove --sync $((X + 68)) $((Y + 30)) click 1
wait_for 20 log_has alice "system message: 桌面共享已结束" || fail "alice's share did not end from her bar"

back() { state_is Normal && [ "$(place)" = "$before" ] && xwininfo -id "$main" | holds 'IsViewable'; }
if ! wait_for 10 back; then
  import -window root "$out/e2e_own_share_window_after.png"
  fail "after the share alice's window is $(wm_state) at $(place), not Normal at $before: $out/e2e_own_share_window_after.png"
fi
echo "e2e: after her share alice's meeting window is back, normal, at $before"
exit 0
