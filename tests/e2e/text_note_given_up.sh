#!/usr/bin/env bash
# Text notes that are given up never reach the room. Alice, presenter, opens
# a whiteboard and begins notes she leaves: one she ends with Escape, one she
# leaves for the pencil, one she leaves for a second whiteboard and one she
# leaves for full screen. Each time she then writes a short note with the
# text tool and Enter; in full screen she types hers while the full-screen
# bar folds, and again while it slides down under the mouse. Bob's client
# gets the short notes and none of the given-up texts (each has a length of
# its own, which his log shows).
# Usage: text_note_given_up.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_pair_side_by_side
share_as_presenter alice "${win[alice]}" 73
wait_for 20 log_has alice "<添加文档view>" || fail "alice's whiteboard got no tab"
wait_for 20 log_has bob "<添加文档view>" || fail "bob's client does not show alice's whiteboard"
wait_for 10 tool_column alice || fail "alice has no tool column"
column="$found"

# The tool column's buttons: the pencil 59 to 75 pixels from its top, the
# text tool 178 to 194.
tool() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  geometry "$column"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + $1)) click 1
  sleep 0.5
}
pencil() { tool 67; }
text_tool() { tool 186; }
# A click with the text tool at an offset from the middle of alice's window.
note_at() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  geometry "${win[alice]}"
  xdotool mousemove --sync $((X + WIDTH / 2 + $1)) $((Y + HEIGHT / 2 + $2)) click 1
  sleep 0.5
}
notes_of() { grep -c "(tool 4) by user .* $1 bytes of text" "$(log_of bob)"; }
# A note of that many bytes, written with the text tool (chosen first unless
# told "keep") at an offset from the middle (begun there first unless told
# "typed") and Enter, reaches bob.
short_note() {
  local text="$1" before
  before="$(notes_of ${#text})"
  [ "${4:-}" = keep ] || text_tool
  # "typed": the note is begun already.
  [ "${5:-}" = typed ] || note_at "$2" "$3"
  xdotool type --delay 50 "$text"
  xdotool key Return
  more_notes() { [ "$(notes_of ${#text})" -gt "$before" ]; }
  wait_for 20 more_notes || fail "bob did not get alice's note \"$text\""
}
no_note_of() {
  [ "$(notes_of "$1")" -eq 0 ] || fail "bob got the note alice gave up $2: $(grep -o "(tool 4).* $1 bytes.*" "$(log_of bob)")"
}

# Escape.
text_tool
note_at -200 -100
xdotool type --delay 50 "esc"
xdotool key Escape
sleep 0.5
short_note "a" -200 -40
no_note_of 3 "with Escape"

# Another tool.
text_tool
note_at -200 20
xdotool type --delay 50 "tool5"
pencil
short_note "b" -200 80
no_note_of 5 "for the pencil"

# Another document: a second whiteboard from the share list.
text_tool
note_at -200 140
xdotool type --delay 50 "docum7"
geometry "${win[alice]}"
xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
wait_for 10 bar_list alice || fail "alice's share list did not open"
xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 73)) click 1
tabs() { grep -c "CDlgDocPageTab::AddItem m_dwActiveID:" "$(log_of alice)"; }
two_tabs() { [ "$(tabs)" -ge 2 ]; }
wait_for 20 two_tabs || fail "alice's second whiteboard got no tab"
sleep 1
short_note "c" 0 -100
no_note_of 6 "for another whiteboard"

# Full screen from the control bar's button.
text_tool
note_at 0 -40
xdotool type --delay 50 "full2345"
geometry "${win[alice]}"
watch_from alice
xdotool mousemove --sync $((X + WIDTH - 347)) $((Y + 50)) click 1
wait_for 10 log_has alice "full screen over" || fail "alice's full screen did not come"
covers_the_screen() { window_geometry "${win[alice]}" && [ "$X,$Y ${WIDTH}x$HEIGHT" = "0,0 1280x800" ]; }
wait_for 10 covers_the_screen || fail "alice's window does not cover the screen in full screen: $X,$Y ${WIDTH}x$HEIGHT"
# The full-screen bar comes down with its pull tab (81x41) under it and folds
# a moment later, the tab going up to the top edge. A note begun before the
# bar folds keeps the keys: they are typed once the tab is up.
tab_at() { sightings alice | awk -v y="$1" '$4 == 81 && $5 == 41 && $3 == y { n++ } END { exit n == 0 }'; }
note_at 100 100
wait_for 10 tab_at 2 || fail "alice's full-screen bar did not fold: $(sightings alice | tr '\n' ';')"
short_note "d" 100 100 keep typed
no_note_of 8 "for full screen"
# The same while the bar slides down: the mouse rests at the top edge beside
# the tab (the bar is 448 wide and the tab 81, both in the middle).
watch_from alice
note_at -300 100
xdotool mousemove --sync 500 5
wait_for 10 tab_at 68 || fail "alice's full-screen bar did not come down: $(sightings alice | tr '\n' ';')"
short_note "e" -300 100 keep typed
import -window root "$out/e2e_text_note_given_up.png" || fail "no screenshot"
echo "e2e: given-up notes (Escape, pencil, another whiteboard, full screen) stayed alice's; her short notes reached bob, also while her full-screen bar folded and came down"
exit 0
