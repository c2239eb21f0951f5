#!/usr/bin/env bash
# Following the presenter marks the tab of what is shown. Alice, presenter,
# opens two whiteboards; bob, who does not follow, stays on the first one,
# whose tab stays marked. Bob then turns "follow the presenter" on in his
# settings: he is shown alice's second whiteboard, and his tab strip marks
# its tab, not the old one (the marked tab has the blue accent).
# Usage: follow_presenter_tab.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert
export MAGICK_THREAD_LIMIT=1

start_pair_side_by_side
share_as_presenter alice "${win[alice]}" 73
tabs_of() { grep -c "CDlgDocPageTab::AddItem m_dwActiveID:" "$(log_of "$1")"; }
wait_for 20 log_has bob "CDlgDocPageTab::AddItem m_dwActiveID:" || fail "bob's tab strip holds no whiteboard"
geometry "${win[alice]}"
sleep 1
xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
wait_for 10 bar_list alice || fail "alice's share list did not open"
xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 73)) click 1
bob_two_tabs() { [ "$(tabs_of bob)" -ge 2 ]; }
wait_for 20 bob_two_tabs || fail "bob's tab strip did not get alice's second whiteboard"

xdotool windowmove --sync "${win[alice]}" 1300 0
xdotool windowmove --sync "${win[bob]}" 0 0
xdotool windowraise "${win[bob]}"
sleep 1
# The blue of the marked tab in each tab's place (tabs of 120 from the left, under the title row).
blue_in() {
  convert "$work/tabs.png" -crop "118x28+$((1 + 120 * $1))+42" +repage -fuzz 20% -fill white +opaque "#3385ED" \
    -fill black -opaque "#3385ED" -negate -format '%[fx:int(mean*1000)]' info:
}
tabs_shot() { import -window root "$work/tabs.png"; }
tabs_shot
cp "$work/tabs.png" "$out/e2e_follow_before.png"
first="$(blue_in 0)"
second="$(blue_in 1)"
echo "e2e: before following, blue in bob's tabs: $first, $second per mille"
[ "$first" -gt "$second" ] || fail "bob, not following, does not have his first whiteboard's tab marked ($first, $second)"

# The settings button left of minimise; "follow the presenter" in the page.
geometry "${win[bob]}"
xdotool mousemove --sync $((X + WIDTH - 140)) $((Y + 15)) click 1
wait_for 10 find_window bob -eq 680 500 || fail "bob's settings window did not open"
geometry "$found"
sleep 0.5
import -window root "$out/e2e_follow_settings.png"
xdotool mousemove --sync $((X + 115 + 112 + 8)) $((Y + 30 + 350 + 8)) click 1
sleep 0.5
# The settings window closes with its "x" (top right).
xdotool mousemove --sync $((X + 663)) $((Y + 15)) click 1
sleep 1
marked_second() { tabs_shot && [ "$(blue_in 1)" -gt "$(blue_in 0)" ]; }
wait_for 20 marked_second || {
  cp "$work/tabs.png" "$out/e2e_follow_after.png"
  fail "following, bob is shown alice's whiteboard but his tab strip marks the old one ($(blue_in 0), $(blue_in 1))"
}
cp "$work/tabs.png" "$out/e2e_follow_after.png"
echo "e2e: turning following on marked the tab of the presenter's whiteboard"
exit 0
