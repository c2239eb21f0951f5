#!/usr/bin/env bash
# The controller of a remote assistance leaves it from his full-screen bar.
# Two kzclient processes, each on a virtual display of its own; alice's client
# speaks English, bob's Simplified Chinese. Alice, chairman by the room's
# administrator password, picks the remote assistance entry of bob's row; bob
# agrees. Alice's screen shows bob's desktop in full (large red and green
# fields put on it), and her full-screen bar shows there too: it folds up
# under its pull tab, comes down with the pointer at the top edge, and its
# first button ("end control") gives the control back: bob is told (his log),
# the fields leave alice's screen and her meeting window is back, without the
# bar, the tab or an empty full view.
# Usage: assistance_left_from_the_bar.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/remote_control_lib.sh"
need_tools Xvfb xdotool import convert display md5sum
log_lines=60

start_control_pair "Assistance room" assist-chair "English" "Simplified Chinese"

alice_shows_fields() { screen_fields alice && [ "$red" -ge 100 ] && [ "$green" -ge 100 ]; }

# Alice's panel is docked in her meeting window: the fifth entry of the
# chairman's menu of bob's row (the second).
export DISPLAY="${display_of[alice]}"
geometry "${win[alice]}"
cx=$((X + WIDTH - 320 + 88))
cy=$((Y + 70 + 274 + 36))
wait_for 30 log_has alice "participant tree 1055 pop-ups created" || fail "alice's participant tree made no pop-ups"
xdotool mousemove --sync "$cx" "$cy" click 3
sleep 1
xdotool mousemove --sync $((cx - 70)) $((cy + 20 + 38 * 4)) click 1
wait_for 10 log_has bob "SUBCOMMAND_REQUESTCONTROL 1" || fail "alice's entry sent bob no request"
press_box_button bob 300 150 175 117
wait_for 20 log_has alice "control answer 1 from $bob_id" || fail "alice was not told that bob agreed"

show_fields bob 640 400 100 100
wait_for 40 alice_shows_fields || fail "alice's screen does not show bob's (red $red, green $green per mille)"

# The bar comes with the full view and folds up under its tab; the pointer at
# the top edge beside the tab brings it down.
export DISPLAY="${display_of[alice]}"
folded() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  ! find_window alice -eq 448 60 && find_window alice -eq 81 41 || return 1
  window_geometry "$found" || return 1
  [ "$Y" -le 2 ]
}
if ! wait_for 20 folded; then
  import -window root "$out/e2e_assistance_bar_alice_missing.png"
  list_windows alice
  fail "alice's full view of bob's desktop shows no full-screen bar or pull tab"
fi
xdotool mousemove --sync 450 5
wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down at the top edge"
geometry "$found"
import -window root -crop 640x120+320+0 +repage "$out/e2e_assistance_bar_alice_en.png"
xdotool mousemove --sync $((X + 68)) $((Y + 30)) click 1

ended() { [ "$(grep -c "SUBCOMMAND_REQUESTCONTROL 1" "$(log_of bob)")" -ge 2 ]; }
wait_for 20 ended || fail "alice's bar did not end the control at bob"
fields_gone() { screen_fields alice && [ "$red" -lt 5 ]; }
wait_for 20 fields_gone || fail "alice's screen still shows bob's (red $red per mille)"
main_window main alice
# Nothing of the full view stays: no bar, no tab, no empty picture of a share
# (the control share is the partner's to the controller alone, never
# announced to the room as a desktop share).
no_full_view() { ! find_window alice -eq 448 60 && ! find_window alice -eq 81 41; }
if ! wait_for 20 no_full_view; then
  import -window root "$out/e2e_assistance_left_alice.png"
  fail "alice's screen stays in a full view after the control ended"
fi
if log_has alice "SUBCOMMAND_SCREEN (bStartRecv:1"; then fail "bob's control share was announced as a desktop share"; fi
screen_fields alice
convert "$work/alice.png" "$out/e2e_assistance_left_alice.png"
echo "e2e: alice left bob's desktop from her full-screen bar; the control ended and her view closed"
exit 0
