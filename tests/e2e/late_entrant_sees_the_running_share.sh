#!/usr/bin/env bash
# Whoever enters while a share runs sees it, and is told once when it ends.
# Alice and bob are in a room that allows sharing the desktop and program
# windows, each on a display of their own. Two rounds, one per kind of share,
# each with a newcomer of his own:
# - desktop: alice shares her desktop and puts red and lime fields on it; bob,
#   there from the start, shows them; then carol (English) enters;
# - program window: alice shares one window of hers, a picture of the same
#   fields; bob and carol show it; then dave (Traditional Chinese) enters.
# The newcomer's screen must hold the fields (the seconds from his meeting
# window to the shared picture are printed). Alice then ends her share from
# her full-screen bar: the newcomer is told "Screen sharing has ended." /
# "螢幕共享已結束。" exactly once and the picture leaves his screen. A newcomer
# used to keep the camera layout while the others saw the share, and was still
# told of its end. Screenshots of each newcomer's screen are written.
# Usage: late_entrant_sees_the_running_share.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool xprop import convert display
log_lines=40
keep_logs_at_exit e2e_late_entrant_share_logs

write_room_config "Late share room" "share_flags = 0x86"
client_language carol English
client_language dave "Traditional Chinese"
declare -A screen
for name in alice bob carol dave; do start_display "screen[$name]"; done
start_service "$work/service.ini"
for name in alice bob; do start_client "$name" "${screen[$name]}"; done
wait_for 30 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

declare -A share_ended=([bob]="屏幕共享已结束。" [carol]="Screen sharing has ended."
  [dave]="螢幕共享已結束。")
set_marks() { local n; for n in "${clients[@]}"; do mark[$n]="$(wc -l <"$(log_of "$n")")"; done; }
# shows NAME: NAME's screen holds a good part of both fields.
shows() { screen_fields "$1" && [ "$red" -ge 250 ] && [ "$green" -ge 250 ]; }
shows_none() { screen_fields "$1" && [ "$red" -lt 150 ] && [ "$green" -lt 150 ]; }
# open_share_setup NAME WINDOW: the share list's fourth entry (sharing
# set-up), NAME being presenter already; the set-up's geometry into X, Y.
open_share_setup() {
  local -x DISPLAY="${display_of[$1]}"
  geometry "$2"
  xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
  wait_for 10 bar_list "$1" || fail "$1's share list did not open"
  xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 111)) click 1
  wait_for 10 find_window "$1" -eq 386 468 || fail "the share list opened no sharing set-up"
  geometry "$found"
}
# The picture of a share as its viewers' logs tell: from the start notice
# (those present) or the meeting window (the newcomer) to the first picture.
picture_figures() {
  local n from to figures=()
  for n in "$@"; do
    to="$(log_stamp "$n" "screen share: a [0-9]*x[0-9]* picture shown")" || continue
    if from="$(log_stamp "$n" "SUBCOMMAND_SCREEN (bStartRecv:1")"; then
      figures+=("$n $(seconds_between "$from" "$to") s after the start notice")
    elif from="$(log_stamp "$n" "meeting window shown")"; then
      figures+=("$n $(seconds_between "$from" "$to") s after his meeting window came")
    fi
  done
  echo "e2e: first picture of alice's share: $(IFS=,; echo "${figures[*]}")"
}
# late_entrant NAME KIND (desktop or window): NAME enters while alice's share runs and shows it;
# the share then ends and NAME is told so once.
late_entrant() {
  local name="$1" kind="$2" entered seen
  start_client "$name" "${screen[$name]}"
  entered=$(now_ms)
  until_shows "$name" "$entered" "e2e_late_entrant_${kind}_$name.png" ||
    fail "$name, entering during alice's $kind share, does not show it (red $red, green $green per mille)"
  seen=$(now_ms)
  cp "$work/$name.png" "$out/e2e_late_entrant_${kind}_$name.png"
  echo "e2e: $name entered during alice's $kind share; his screen was seen showing it $(seconds_between "$entered" "$seen") s after his meeting window came (red $red, green $green per mille)"
  picture_figures "${clients[@]}"

  set_marks
  end_share_from_bar alice
  local n others=()
  for n in "${clients[@]}"; do [ "$n" = alice ] || others+=("$n"); done
  for n in "${others[@]}"; do
    wait_for 30 since_mark_has "$n" "system message: ${share_ended[$n]}" ||
      fail "$n was not told that alice's $kind share ended"
  done
  wait_for 20 shows_none "$name" ||
    fail "$name's screen still shows alice's $kind share (red $red, green $green per mille)"
  # Whatever a second notice would come from has had its time.
  sleep 3
  for n in "${others[@]}"; do
    local told
    told="$(since_mark "$n" | grep -c -- "system message: ${share_ended[$n]}")"
    [ "$told" -eq 1 ] || fail "$n was told $told times that alice's $kind share ended"
  done
  echo "e2e: the end of alice's $kind share was told once to ${others[*]}"
}

# --- the desktop: carol enters while it is shared ---------------------------------
export DISPLAY="${screen[alice]}"
main_window alice_window alice
set_marks
share_desktop alice "$alice_window"
show_fields alice
desktop_fields=${pids[-1]}
wait_for 40 shows bob || fail "bob's screen does not show alice's desktop"
late_entrant carol desktop

# --- a program window: dave enters while it is shared ------------------------------
# The desktop's fields go: they lay over alice's meeting window.
kill "$desktop_fields"
main_window alice_window alice
for name in bob carol; do
  wait_for 20 shows_none "$name" || fail "$name still shows alice's desktop"
done
# The picture of the fields in a window of its own, which the set-up lists
# once it names its process.
convert -size 640x400 xc:red -fill lime -draw "rectangle 320,0 639,399" "$work/window-fields.png"
DISPLAY="${display_of[alice]}" display -borderwidth 0 -title fields -geometry +40+40 "$work/window-fields.png" \
  >/dev/null 2>&1 &
pids+=($!)
fields_window() {
  fields="$(DISPLAY="${display_of[alice]}" xdotool search --onlyvisible --name '^fields$' | head -n 1)" &&
    [ -n "$fields" ]
}
wait_for 20 fields_window || fail "the fields' window did not come up"
DISPLAY="${display_of[alice]}" xprop -id "$fields" -f _NET_WM_PID 32c -set _NET_WM_PID "${pids[-1]}" ||
  fail "the fields' window took no process id"
set_marks
open_share_setup alice "$alice_window"
# "共享程序窗口", then the listed window of the fields.
DISPLAY="${display_of[alice]}" xdotool mousemove --sync $((X + 36)) $((Y + 105)) click 1
sleep 2
DISPLAY="${display_of[alice]}" xdotool mousemove --sync $((X + 60)) $((Y + 152)) click 1
sleep 1
DISPLAY="${display_of[alice]}" xdotool mousemove --sync $((X + 319)) $((Y + 430)) click 1
wait_for 30 log_has alice "screen board target window 0x$(printf '%x' "$fields")" ||
  fail "alice's share did not take the fields' window"
for name in bob carol; do
  wait_for 40 shows "$name" || fail "$name's screen does not show alice's window (red $red, green $green per mille)"
done
late_entrant dave window
exit 0
