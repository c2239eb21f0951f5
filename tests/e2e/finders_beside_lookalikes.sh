#!/usr/bin/env bash
# Each of the roads' finders picks the window it is asked for while a window
# that fits the rule an earlier finder used stands beside it, first in the
# window tree: windows carrying alice's process id, beneath her own, of her
# tips' sizes (the chairman tip 200x52, a participant tip 160x45, the network
# tip 215x125, a piece of a button's tip 3x20), of a box's size named like her
# windows, of the management menu's size (139x311, a list like the share list
# and the chairman's menu), of the floating tile's (250x150) and of the rename
# editor's (160x34); and, of the same size as hers, a second message box shown
# before the leave question. For each, the earlier rule (the first window
# under or within a bound, the first named "KZ", the first of a box's size,
# any window new since the step) is shown to take the lookalike, and the
# finder her own window: the meeting window, its own menu, the management
# menu (as chairman too), the chairman's menu of the participant tree, the
# leave question beside the other box, the share list, the document tool
# column, the floating tile, the device test's preview. A tip shown after
# watch_from counts as no box and as no network-disk tip; a window of a
# list's or the editor's size is no tile menu, no rename editor and no
# reconnection box.
# Usage: finders_beside_lookalikes.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/remote_control_lib.sh"
need_tools Xvfb xdotool xprop import

chair_password="finder-chair"
write_room_config "Finder room" "admin_password_md5 = $(md5_of "$chair_password")"
start_display screen
start_service "$work/service.ini"
start_client alice "$screen" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
export DISPLAY="$screen"

# lookalike KEY WIDTH HEIGHT [NAME [ROLE]]: a window of alice's process id of
# that size (and X window role) at the bottom of the stack; its id into
# looks[KEY], its program's into look_pid[KEY].
declare -A looks look_pid
lookalike() {
  local file="$work/lookalike.$1"
  "$bin/kz_lookalike" "${pid[alice]}" "$2" "$3" 20 20 "${4:-tip}" ${5:+"$5"} >"$file" 2>&1 &
  pids+=($!)
  look_pid[$1]=$!
  wait_for 10 test -s "$file" || fail "no lookalike window: $(cat "$file")"
  looks[$1]="$(head -n 1 "$file")"
  [[ "${looks[$1]}" =~ ^[0-9]+$ ]] || fail "no lookalike window: ${looks[$1]}"
}
visible() { xdotool search --all --onlyvisible --pid "${pid[alice]}" --name '' 2>/dev/null | grep -x "$1" >/dev/null; }
# first_where RULE: the first visible window of alice's whose WIDTH and HEIGHT
# pass the test RULE, as an earlier finder took it.
first_where() {
  local w X Y WIDTH HEIGHT SCREEN WINDOW
  for w in $(xdotool search --all --onlyvisible --pid "${pid[alice]}" --name '' 2>/dev/null); do
    window_geometry "$w" || continue
    if eval "$1"; then
      echo "$w"
      return 0
    fi
  done
}
# The earlier finders' rules.
under() { echo "[ \"\$WIDTH\" -le $1 ] && [ \"\$HEIGHT\" -le $2 ]"; }
list_rule='[ "$WIDTH" -ge 109 ] && [ "$WIDTH" -lt 320 ] && [ "$HEIGHT" -ge 45 ] && [ $(((HEIGHT - 45) % 38)) -eq 0 ]'
share_list_rule='{ [ "$WIDTH" -eq 139 ] || [ "$WIDTH" -eq 169 ]; } && [ "$HEIGHT" -ge 45 ] && [ $(((HEIGHT - 45) % 38)) -eq 0 ]'
box_rule='[ "$WIDTH" -eq 300 ] && { [ "$HEIGHT" -eq 150 ] || [ "$HEIGHT" -eq 170 ]; }'
tile_rule='[ "$WIDTH" -ge 124 ] && [ "$HEIGHT" -ge 93 ] && [ "$WIDTH" -lt 640 ]'
preview_rule='[ "$WIDTH" -ge 200 ] && [ "$WIDTH" -le 270 ] && [ "$HEIGHT" -ge 150 ] && [ "$HEIGHT" -le 210 ]'
editor_rule='[ "$HEIGHT" -ge 33 ] && [ "$HEIGHT" -le 36 ] && [ "$WIDTH" -ge 150 ] && [ "$WIDTH" -le 172 ]'
lowered_more() { [ "$(grep -c '^lowered' "$work/lookalike.$1")" -gt "$2" ]; }
# beside WHAT KEY WIDTH HEIGHT, or beside WHAT KEY -rule RULE: the lookalike
# KEY is up, put at the bottom of the stack again (a search meets the bottom
# window first), and comes first under the earlier bound WIDTH x HEIGHT (or by
# the earlier RULE).
beside() {
  visible "${looks[$2]}" || fail "$1: the lookalike $2 (${looks[$2]}) is not on the screen: $(xdotool search --all --onlyvisible --pid "${pid[alice]}" --name "" | tr "\n" " ")"
  local lowered rule
  if [ "$3" = -rule ]; then rule="$4"; else rule="$(under "$3" "$4")"; fi
  lowered="$(grep -c '^lowered' "$work/lookalike.$2")"
  kill -USR1 "${look_pid[$2]}"
  wait_for 10 lowered_more "$2" "$lowered" || fail "$1: $2 was not lowered"
  first="$(first_where "$rule")"
  [ "$first" = "${looks[$2]}" ] || fail "$1: the lookalike $2 (${looks[$2]}) does not come first by the rule '$rule' but $first"
}
# picked WHAT ID KEY WIDTH HEIGHT: the finder's window ID is not the lookalike
# KEY and has that size (any, for "- -").
picked() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  [ "$2" != "${looks[$3]}" ] || fail "$1: the lookalike $3 was taken"
  geometry "$2"
  [ "$4 $5" = "- -" ] || [ "$WIDTH $HEIGHT" = "$4 $5" ] || fail "$1: a window of ${WIDTH}x$HEIGHT taken instead of ${4}x$5"
  echo "e2e: $1 found (${WIDTH}x$HEIGHT) beside the lookalike $3"
}
not_visible() { ! visible "$1"; }
gone() { wait_for 10 not_visible "$2" || fail "$1 did not close"; }
end_lookalike() {
  signal_ours TERM "${look_pid[$1]}"
  wait_for 10 not_visible "${looks[$1]}" || fail "the lookalike $1 did not go"
}

lookalike box 300 150 "KZ Meeting"
lookalike chairman_tip 200 52
lookalike tree_tip 160 45 tip participant-tip
lookalike network_tip 215 125
lookalike tip_piece 3 20
lookalike list 139 311
lookalike tile 250 150
lookalike editor 160 34

# The meeting window (a box's size and title first by name; the status bar's
# strip is up too).
[ "$(xdotool search --all --onlyvisible --pid "${pid[alice]}" --name KZ 2>/dev/null | head -n 1)" = "${looks[box]}" ] ||
  fail "the meeting window: the lookalike box does not come first by name"
main_window main alice
picked "the meeting window" "$main" box 1280 800
wait_for 30 log_has alice "control bar pop-ups created" || fail "alice's control bar made no pop-ups"

# Its own menu (a right click on the title band) while a tip comes up with it:
# both are new since the click, the finder takes the menu.
visible_now() { xdotool search --all --onlyvisible --pid "${pid[alice]}" --name '' 2>/dev/null | sort; }
! system_menu alice || fail "alice's own menu is up before the right click: $found"
before="$(visible_now)"
geometry "$main"
xdotool mousemove --sync $((X + 400)) $((Y + 15)) click 3
lookalike menu_time_tip 160 45
wait_for 10 system_menu alice || fail "alice's own menu did not open"
own_menu="$found"
comm -13 <(echo "$before") <(visible_now) | grep -x "${looks[menu_time_tip]}" >/dev/null ||
  fail "the own menu: the tip shown with it is not new since the click"
picked "the meeting window's own menu" "$own_menu" menu_time_tip - -
xdotool key Escape
gone "alice's own menu" "$own_menu"
end_lookalike menu_time_tip

# The management menu, before and after becoming chairman (become_chairman
# finds it on the way), beside the chairman tip, a participant tip and a list
# of its own size.
beside "the management menu" chairman_tip 200 400
menu_rule='{ [ "$WIDTH" -eq 139 ] || [ "$WIDTH" -eq 160 ]; } && { [ "$HEIGHT" -eq 311 ] || [ "$HEIGHT" -eq 349 ]; }'
beside "the management menu" list -rule "$menu_rule"
become_chairman alice "$main" "$chair_password"
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
wait_for 10 management_menu alice || fail "alice's management menu did not open"
menu="$found"
beside "the chairman's management menu" chairman_tip 200 400
picked "the chairman's management menu" "$menu" chairman_tip 139 311
picked "the chairman's management menu" "$menu" tree_tip 139 311
beside "the chairman's management menu" list -rule "$menu_rule"
picked "the chairman's management menu" "$menu" list 139 311
! bar_list alice || fail "the management menu or the list of its size taken for the share list: $found"
beside "the share list" list -rule "$share_list_rule"
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
gone "alice's management menu" "$menu"

# The participant tree's chairman menu on her own row, beside a participant
# tip and a list.
wait_for 30 log_has alice "participant tree 1055 pop-ups created" || fail "alice's participant tree made no pop-ups"
! chair_menu alice || fail "a chairman menu before the right click: $found"
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 232)) $((Y + 344)) click 3
wait_for 10 chair_menu alice || fail "alice's chairman menu did not open"
chairs="$found"
beside "the chairman's menu" tree_tip -rule "$list_rule"
picked "the chairman's menu" "$chairs" tree_tip - -
beside "the chairman's menu" list -rule "$list_rule"
picked "the chairman's menu" "$chairs" list - -
xdotool mousemove --sync $((X + WIDTH - 232)) $((Y + 344 + 36 * 3 + 60)) click 1
gone "alice's chairman menu" "$chairs"

# The leave question beside the network tip, a window of a box's size with no
# box's role, and a second message box shown before the leave was asked: two
# boxes of one size, the question the one shown since the click.
beside "the leave question" network_tip 400 300
beside "the leave question" box -rule "$box_rule"
! find_box alice || fail "a box before the leave was asked: $found"
find_window alice -eq 300 150 && [ "$found" = "${looks[box]}" ] ||
  fail "the reconnection box: the lookalike box does not come first of its size"
! find_role alice reconnection-box || fail "a window of a box's size taken for the reconnection box: $found"
lookalike second_box 300 150 "KZ Meeting" message-box
watch_from alice
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 15)) click 1
wait_for 10 box_shown alice || fail "alice's leaving asked nothing"
question="$found"
beside "the leave question" second_box -rule "$box_rule"
picked "the leave question" "$question" second_box 300 150
beside "the leave question" network_tip 400 300
picked "the leave question" "$question" network_tip 300 150
( find_box alice ) >"$work/two_boxes.out" 2>&1 && fail "find_box took one of two boxes"
grep -q "more than one box" "$work/two_boxes.out" || fail "find_box beside a second box: $(head -n 3 "$work/two_boxes.out")"
box_seen alice && [ "$found" = "$question" ] || fail "the watcher did not see the leave question as a box"
# Its close mark (top right); the meeting goes on.
geometry "$question"
xdotool mousemove --sync $((X + WIDTH - 16)) $((Y + 16)) click 1
gone "the leave question" "$question"
find_meeting_window alice || fail "alice left the meeting at Cancel"
end_lookalike second_box
# Tips shown after watch_from: the network tip's size is no box, the network
# disk's tip's (a participant tip's) no disk tip; a window of the rename
# editor's size is no editor, one of a list's no tile menu.
watch_from alice
lookalike network_tip_later 215 125
lookalike tree_tip_later 160 45 tip participant-tip
wait_for 10 eval 'sightings alice | holds "^${looks[network_tip_later]} "' ||
  fail "the watcher did not see the later network tip"
wait_for 10 eval 'sightings alice | holds "^${looks[tree_tip_later]} "' ||
  fail "the watcher did not see the later participant tip"
! box_seen alice || fail "a tip taken for a box: ${seen_width}x$seen_height"
sightings alice | awk '$5 == 45 && $4 >= 160 && $4 <= 400 { print $1; exit }' | grep -x "${looks[tree_tip_later]}" >/dev/null ||
  fail "the disk tip: the later participant tip is not the first 45 high"
! disk_tip_seen alice || fail "a participant tip taken for the disk tip: ${seen_width}x$seen_height"
beside "the rename editor" editor -rule "$editor_rule"
! rename_editor alice || fail "a window taken for the rename editor: $found"
! tile_menu alice || fail "a window taken for a tile's menu: $found"

# The floating tile (her own row's video) beside a window of its size.
wait_for 30 log_has alice "start capture over" || fail "alice's camera did not start"
! floating_tile alice || fail "a floating tile before the click: $found"
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 260)) $((Y + 344)) click 1
wait_for 20 floating_tile alice || fail "alice's own row opened no floating tile"
tile="$found"
beside "the floating tile" tile -rule "$tile_rule"
picked "the floating tile" "$tile" tile - -
# The same click takes the video back.
xdotool mousemove --sync $((X + WIDTH - 260)) $((Y + 344)) click 1
gone "alice's floating tile" "$tile"

# The device test's preview beside a window of the floating tile's size.
geometry "$main"
xdotool mousemove --sync $((X + 124)) $((Y + HEIGHT - 22)) click 1
wait_for 10 find_window alice -eq 340 450 || fail "the device test did not open"
geometry "$found"
xdotool mousemove --sync $((X + 165)) $((Y + 51)) click 1
wait_for 20 preview_pane alice || fail "the device test shows no preview"
preview="$found"
beside "the preview" tile -rule "$preview_rule"
picked "the preview" "$preview" tile - -

# The document tool column beside a piece of a button's tip; the share list
# (share_as_presenter opens it) beside a list of the management menu's size.
beside "the share list" list -rule "$share_list_rule"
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
