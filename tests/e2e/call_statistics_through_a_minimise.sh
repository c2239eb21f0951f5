#!/usr/bin/env bash
# The call statistics through a minimise of the meeting window, under a window
# manager (openbox). Alice opens the network tip from the status bar's signal
# button and the call statistics (617x388) from its details button; they
# sample every 3 s. She minimises the meeting window with its own button: the
# statistics window goes with it (unmapped) and nothing of it stops. She
# brings the window back as a task bar does: the statistics window is mapped
# again and takes its next samples. The case next door: its own close button
# stops the probe and the refresh; the window stays closed through another
# minimise and restore, and opened again from the tip it samples anew.
# Usage: call_statistics_through_a_minimise.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool xprop xwininfo import
log_lines=40
export KZ_E2E_WM=1

start_display display
start_service "$src/resources/meeting-service.ini"
start_client alice "$display"
export DISPLAY="$display"

main_window main alice
wait_for 30 log_has alice "status bar pop-ups created" || fail "alice's status bar made no pop-ups"
geometry "$main"
MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT

wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
state_is() { [ "$(wm_state "$main")" = "$1" ]; }
viewable() { xwininfo -id "$1" 2>/dev/null | holds 'IsViewable'; }
unmapped() { xwininfo -id "$1" 2>/dev/null | holds 'IsUnMapped'; }
samples() { grep -c "call statistics: sample" "$(log_of alice)" 2>/dev/null; }
samples_beyond() { [ "$(samples)" -ge $(($1 + 2)) ]; }
wait_for 10 state_is Normal || fail "alice's meeting window is not Normal ($(wm_state "$main"))"

# open_statistics: the signal button's tip (215x125), its details button, the
# statistics window into stats and the tip into tip.
open_statistics() {
  xdotool mousemove --sync $((MX + 155)) $((MY + MH - 22)) click 1
  wait_for 10 find_role alice network-tip || fail "the signal button showed no network tip"
  tip="$found"
  geometry "$tip"
  xdotool mousemove --sync $((X + 150)) $((Y + 19)) click 1
  wait_for 10 find_window alice -eq 617 388 || fail "the tip's details button opened no call statistics"
  stats="$found"
}
# minimise_and_restore: the meeting window's own minimise button, then back
# as a task bar brings it (the window manager is asked to activate it).
minimise_and_restore() {
  xdotool mousemove --sync $((MX + MW - 100)) $((MY + 15)) click 1
  wait_for 10 state_is Iconic || fail "alice's minimise button did not minimise ($(wm_state "$main"))"
  xdotool windowactivate "$main"
  wait_for 10 state_is Normal || fail "activating alice's window did not bring it back ($(wm_state "$main"))"
  wait_for 10 viewable "$main" || fail "alice's meeting window is Normal but not viewable"
}

open_statistics
before="$(samples)"
wait_for 20 samples_beyond "$before" || fail "the call statistics took no samples after opening ($(samples) in all)"
echo "e2e: statistics window $(printf '0x%x' "$stats") samples every 3 s ($(samples) so far)"

mark[alice]="$(wc -l <"$(log_of alice)")"
xdotool mousemove --sync $((MX + MW - 100)) $((MY + 15)) click 1
wait_for 10 state_is Iconic || fail "alice's minimise button did not minimise ($(wm_state "$main"))"
if ! wait_for 10 unmapped "$stats"; then
  import -window root "$out/e2e_statistics_minimised.png"
  fail "the statistics window stayed on the screen with the meeting window minimised: $out/e2e_statistics_minimised.png"
fi
xdotool windowactivate "$main"
wait_for 10 state_is Normal || fail "activating alice's window did not bring it back ($(wm_state "$main"))"
if ! wait_for 10 viewable "$stats"; then
  import -window root "$out/e2e_statistics_restored.png"
  fail "the statistics window did not come back with the meeting window: $out/e2e_statistics_restored.png"
fi
restored="$(samples)"
if ! wait_for 20 samples_beyond "$restored"; then
  import -window root "$out/e2e_statistics_restored.png"
  fail "the call statistics took no samples after the restore ($(samples) in all, $restored at the restore): $out/e2e_statistics_restored.png"
fi
since_mark_has alice "call statistics: stopped" &&
  fail "the minimise stopped the call statistics: $(since_mark alice | grep 'call statistics: stopped')"
import -window root "$out/e2e_statistics_restored.png"
echo "e2e: after the minimise and restore the statistics sampled again ($restored at the restore, $(samples) now)"

# The case next door: the close button (18x18 at 583,10) stops them.
mark[alice]="$(wc -l <"$(log_of alice)")"
geometry "$stats"
xdotool mousemove --sync $((X + 592)) $((Y + 19)) click 1
wait_for 10 unmapped "$stats" || fail "the statistics' close button did not close them"
wait_for 10 since_mark_has alice "call statistics: stopped" || fail "the close button did not stop the call statistics"
minimise_and_restore
# The tip is still open; what the restore maps again has been mapped by now.
wait_for 10 viewable "$tip" || fail "the network tip did not come back with the meeting window"
if viewable "$stats"; then
  import -window root "$out/e2e_statistics_closed_restored.png"
  fail "the closed statistics window came back with the meeting window: $out/e2e_statistics_closed_restored.png"
fi
geometry "$tip"
xdotool mousemove --sync $((X + 150)) $((Y + 19)) click 1
wait_for 10 find_window alice -eq 617 388 || fail "the tip's details button did not open the call statistics again"
reopened="$(samples)"
wait_for 20 samples_beyond "$reopened" || fail "the call statistics opened again took no samples"
echo "e2e: closed, the statistics stayed closed through a minimise and sampled again once opened ($(samples) in all)"
exit 0
