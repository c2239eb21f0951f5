#!/usr/bin/env bash
# A granted remote assistance revoked from the status bar. Two kzclient
# processes, each on a virtual display of its own; alice's client speaks
# Traditional Chinese, bob's Simplified Chinese. Alice, chairman by the room's
# administrator password, picks the remote assistance entry of bob's row (bob
# shares nothing); bob agrees in the request box. Alice's screen then shows
# bob's (a picture of large red and green fields put on it). Bob clicks the
# status bar's "end being controlled" button: alice is told, her remote view
# closes (the fields leave her screen).
# Usage: assistance_ended_from_status_bar.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/remote_control_lib.sh"
need_tools Xvfb xdotool import convert display md5sum
log_lines=60

start_control_pair "Assistance room" assist-chair "Traditional Chinese" "Simplified Chinese"

alice_shows_fields() { screen_fields alice && [ "$red" -ge 100 ] && [ "$green" -ge 100 ]; }

# Alice's panel is docked in her meeting window: bob's row is the second.
panel="${win[alice]}"
DISPLAY="${display_of[alice]}" geometry "$panel"
panel_x=$((X + WIDTH - 320))
panel_y=$((Y + 70))
export DISPLAY="${display_of[alice]}"
# The fifth entry of the chairman's menu of bob's row (the docked panel's rows
# are placed as the floating panel's).
docked_panel_entry() {
  local cx=$((panel_x + 88)) cy=$((panel_y + 274 + 36))
  wait_for 30 log_has alice "participant tree 1055 pop-ups created" || fail "alice's participant tree made no pop-ups"
  xdotool mousemove --sync "$cx" "$cy" click 3
  sleep 1
  import -window root "$out/e2e_assistance_menu_zh_tw.png"
  xdotool mousemove --sync $((cx - 70)) $((cy + 20 + 38 * 4)) click 1
}
docked_panel_entry
wait_for 10 log_has bob "SUBCOMMAND_REQUESTCONTROL 1" || fail "alice's entry sent bob no request"

# Bob's request box (300 x 150): agree.
wait_for 10 find_window bob -eq 300 150 || fail "bob was not asked"
DISPLAY="${display_of[bob]}" import -window root "$out/e2e_assistance_request_zh_cn.png"
press_box_button bob 300 150 175 117
wait_for 20 log_has alice "control answer 1 from $bob_id" || fail "alice was not told that bob agreed"

# Something unmistakable on bob's screen, clear of his status bar.
show_fields bob 640 400 100 100
wait_for 40 alice_shows_fields || fail "alice's screen does not show bob's (red $red, green $green per mille)"
DISPLAY="${display_of[alice]}" import -window root "$out/e2e_assistance_alice_controls.png"

# Bob's status bar: the button left of "ask to present" ends it.
export DISPLAY="${display_of[bob]}"
geometry "${win[bob]}"
import -window root "$out/e2e_assistance_bob_controlled.png"
xdotool mousemove --sync $((X + 603)) $((Y + HEIGHT - 22)) click 1
wait_for 20 log_has alice "control answer 0 from $bob_id" || fail "alice was not told that bob ended the assistance"
fields_gone() { screen_fields alice && [ "$red" -lt 5 ]; }
wait_for 20 fields_gone || fail "alice's screen still shows bob's (red $red per mille)"
DISPLAY="${display_of[alice]}" import -window root "$out/e2e_assistance_alice_after.png"
echo "e2e: bob ended alice's granted remote assistance from his status bar; her remote view closed"
exit 0
