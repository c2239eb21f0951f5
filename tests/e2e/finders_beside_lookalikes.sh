#!/usr/bin/env bash
# Each of lib.sh's finders picks the window it is asked for while a window that
# fits the bound an earlier finder took stands beside it, first in the window
# tree: windows carrying alice's process id, beneath her own, of her tips'
# sizes (the chairman tip 200x52, a participant tip 160x45, the network tip
# 215x125, a piece of a button's tip 3x20) and one of a box's size named like
# her windows. For each, the earlier rule (the first window under the bound,
# or named "KZ") is shown to take the lookalike, and the finder her own
# window: the meeting window, the management menu (as chairman too), the leave
# question, the document tool column. A tip shown after watch_from counts as
# no box.
# Usage: finders_beside_lookalikes.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

chair_password="finder-chair"
write_room_config "Finder room" "admin_password_md5 = $(md5_of "$chair_password")"
start_display screen
start_service "$work/service.ini"
start_client alice "$screen"
export DISPLAY="$screen"

# lookalike KEY WIDTH HEIGHT [NAME]: a window of alice's process id of that
# size at the bottom of the stack; its id into looks[KEY], its program's into
# look_pid[KEY].
declare -A looks look_pid
lookalike() {
  local file="$work/lookalike.$1"
  "$bin/kz_lookalike" "${pid[alice]}" "$2" "$3" 20 20 "${4:-tip}" >"$file" 2>&1 &
  pids+=($!)
  look_pid[$1]=$!
  wait_for 10 test -s "$file" || fail "no lookalike window: $(cat "$file")"
  looks[$1]="$(head -n 1 "$file")"
  [[ "${looks[$1]}" =~ ^[0-9]+$ ]] || fail "no lookalike window: ${looks[$1]}"
}
visible() { xdotool search --all --onlyvisible --pid "${pid[alice]}" --name '' 2>/dev/null | grep -x "$1" >/dev/null; }
# first_under WIDTH HEIGHT: the first visible window of alice's no larger than
# that, as the earlier finder took it.
first_under() {
  local w X Y WIDTH HEIGHT SCREEN WINDOW
  for w in $(xdotool search --all --onlyvisible --pid "${pid[alice]}" --name '' 2>/dev/null); do
    window_geometry "$w" || continue
    if [ "$WIDTH" -le "$1" ] && [ "$HEIGHT" -le "$2" ]; then
      echo "$w"
      return 0
    fi
  done
}
lowered_more() { [ "$(grep -c '^lowered' "$work/lookalike.$1")" -gt "$2" ]; }
# beside WHAT KEY WIDTH HEIGHT: the lookalike KEY is up, put at the bottom of
# the stack again (a search meets the bottom window first), and comes first
# under the earlier bound WIDTH x HEIGHT.
beside() {
  visible "${looks[$2]}" || fail "$1: the lookalike $2 (${looks[$2]}) is not on the screen: $(xdotool search --all --onlyvisible --pid "${pid[alice]}" --name "" | tr "\n" " ")"
  local lowered
  lowered="$(grep -c '^lowered' "$work/lookalike.$2")"
  kill -USR1 "${look_pid[$2]}"
  wait_for 10 lowered_more "$2" "$lowered" || fail "$1: $2 was not lowered"
  first="$(first_under "$3" "$4")"
  [ "$first" = "${looks[$2]}" ] || fail "$1: the lookalike $2 (${looks[$2]}) does not come first under ${3}x$4 but $first"
}
# picked WHAT ID KEY WIDTH HEIGHT: the finder's window ID is not the lookalike
# KEY and has that size.
picked() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  [ "$2" != "${looks[$3]}" ] || fail "$1: the lookalike $3 was taken"
  geometry "$2"
  [ "$WIDTH $HEIGHT" = "$4 $5" ] || fail "$1: a window of ${WIDTH}x$HEIGHT taken instead of ${4}x$5"
  echo "e2e: $1 found (${WIDTH}x$HEIGHT) beside the lookalike $3"
}

lookalike box 300 150 "KZ Meeting"
lookalike chairman_tip 200 52
lookalike tree_tip 160 45
lookalike network_tip 215 125
lookalike tip_piece 3 20

# The meeting window (a box's size and title first by name; the status bar's
# strip is up too).
[ "$(xdotool search --all --onlyvisible --pid "${pid[alice]}" --name KZ 2>/dev/null | head -n 1)" = "${looks[box]}" ] ||
  fail "the meeting window: the lookalike box does not come first by name"
main_window main alice
picked "the meeting window" "$main" box 1280 800

# The management menu, before and after becoming chairman (become_chairman
# finds it on the way), beside the chairman tip and a participant tip.
beside "the management menu" chairman_tip 200 400
become_chairman alice "$main" "$chair_password"
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
wait_for 10 management_menu alice || fail "alice's management menu did not open"
menu="$found"
beside "the chairman's management menu" chairman_tip 200 400
picked "the chairman's management menu" "$menu" chairman_tip 139 311
picked "the chairman's management menu" "$menu" tree_tip 139 311
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
wait_for 10 eval '! visible "$menu"' || fail "alice's management menu did not close"

# The leave question beside the network tip (a window of a box's size is a
# box: that lookalike goes first).
signal_ours TERM "${look_pid[box]}"
wait_for 10 eval '! visible "${looks[box]}"' || fail "the lookalike box did not go"
beside "the leave question" network_tip 400 300
! find_box alice || fail "a box before the leave was asked: $found"
watch_from alice
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 15)) click 1
wait_for 10 find_box alice || fail "alice's leaving asked nothing"
question="$found"
beside "the leave question" network_tip 400 300
picked "the leave question" "$question" network_tip 300 150
box_seen alice && [ "$found" = "$question" ] || fail "the watcher did not see the leave question as a box"
# Its close mark (top right); the meeting goes on.
geometry "$question"
xdotool mousemove --sync $((X + WIDTH - 16)) $((Y + 16)) click 1
wait_for 10 eval '! visible "$question"' || fail "the leave question did not close"
find_meeting_window alice || fail "alice left the meeting at Cancel"
# A tip of the network tip's size shown after watch_from is no box.
watch_from alice
lookalike network_tip_later 215 125
wait_for 10 eval 'sightings alice | grep -q "^${looks[network_tip_later]} "' ||
  fail "the watcher did not see the later network tip"
! box_seen alice || fail "a tip taken for a box: ${seen_width}x$seen_height"

# The document tool column beside a piece of a button's tip.
share_as_presenter alice "$main" 73
wait_for 20 log_has alice "<添加文档view>" || fail "alice's whiteboard got no tab"
wait_for 20 tool_column alice || fail "alice has no tool column"
column="$found"
beside "the tool column" tip_piece 50 800
geometry "$column"
picked "the tool column" "$column" tip_piece 46 "$HEIGHT"
[ "$HEIGHT" -ge 300 ] || fail "the tool column is $HEIGHT high"

# find_window refuses an upper bound alone.
( find_window alice -le 400 300 ) >"$work/refused.out" 2>&1 && fail "find_window took an upper bound"
grep -q "not under a bound" "$work/refused.out" || fail "find_window -le: $(head -n 3 "$work/refused.out")"
echo "e2e: every finder took its own window beside a lookalike"
exit 0
