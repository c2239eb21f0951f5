#!/usr/bin/env bash
# An administrator viewing a share asks the sharer for control and types a
# command line into the shared screen. Two kzclient processes, each on a
# virtual display of its own; alice's client speaks English, bob's Traditional
# Chinese. Bob has a terminal open in a folder of its own and shares his
# desktop; alice, chairman by the room's administrator password, views it,
# opens the participant panel from the full-screen bar and picks the remote
# assistance entry of bob's row: her client asks bob for control of his shared
# screen. Bob agrees in the question that comes up. Alice clicks into the
# terminal as she sees it and types "echo hi there > typed.txt" and Return:
# the file appears in bob's folder holding "hi there" (blanks, a shifted
# symbol and Enter all arrived). Then alice picks the entry again, now
# captioned as checked, and gives the control back: bob's client takes the
# peer's input off.
# Usage: remote_typist.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/remote_control_lib.sh"
need_tools Xvfb xdotool xterm import md5sum
log_lines=60

start_control_pair "Control room" typist-chair "English" "Traditional Chinese"

# Bob's terminal, above his meeting window, its shell in a folder of its own.
mkdir -p "$work/typed"
(cd "$work/typed" && DISPLAY="${display_of[bob]}" exec xterm -geometry 80x24+100+100 -e bash --norc --noprofile) \
  >/dev/null 2>&1 &
pids+=($!)
terminal_shown() { DISPLAY="${display_of[bob]}" xdotool search --onlyvisible --class xterm >/dev/null 2>&1; }
wait_for 20 terminal_shown || fail "bob's terminal did not open"
export DISPLAY="${display_of[bob]}"
share_desktop bob "${win[bob]}"
wait_for 30 log_has alice "SUBCOMMAND_SCREEN (bStartRecv:1 wRemoteChannelID:$bob_id)" ||
  fail "alice was not told of bob's share"
# Bob's share shows in full on alice's screen: the panel floats above it.
open_panel alice
chair_menu_entry alice 2 5
cp "$work/menu.png" "$out/e2e_remote_typist_menu_en.png"
wait_for 10 log_has alice "asked $bob_id for control of his shared screen" ||
  fail "alice's remote assistance entry did not ask bob for control of his shared screen"
if log_has alice "SUBCOMMAND_RESPONSTCONTROL"; then fail "alice sent a remote assistance request instead"; fi

# Bob's question (300 x 150): agree.
wait_for 10 find_window bob -eq 300 150 || fail "bob was not asked"
DISPLAY="${display_of[bob]}" import -window root "$out/e2e_remote_typist_question_zh_tw.png"
press_box_button bob 300 150 175 117
wait_for 10 log_has bob "control of my shared screen granted to $alice_id" || fail "bob's agreement was not taken"
wait_for 10 log_has alice "control status 3 from $bob_id" || fail "alice was not given control"

# Alice types into the terminal as her viewer shows it (one to one, in full).
export DISPLAY="${display_of[alice]}"
xdotool mousemove --sync 300 250 click 1
sleep 1
xdotool type --delay 60 "echo hi there > typed.txt"
xdotool key Return
typed() { [ "$(cat "$work/typed/typed.txt" 2>/dev/null)" = "hi there" ]; }
if ! wait_for 20 typed; then
  DISPLAY="${display_of[bob]}" import -window root "$out/e2e_remote_typist_bob.png"
  fail "bob's folder holds no typed.txt with 'hi there' (it holds: $(ls "$work/typed"))"
fi
DISPLAY="${display_of[bob]}" import -window root "$out/e2e_remote_typist_bob.png"

# The entry is now checked; picked again it gives the control back.
chair_menu_entry alice 2 5
cp "$work/menu.png" "$out/e2e_remote_typist_menu_checked_en.png"
wait_for 10 log_has bob "control status 2 from $alice_id" || fail "alice did not give the control back"
wait_for 10 log_has alice "control of the shared screen of $bob_id given up" || fail "alice kept the control"
echo "e2e: alice asked bob for control of his shared screen, typed a command line into his terminal and gave the control back"
exit 0
