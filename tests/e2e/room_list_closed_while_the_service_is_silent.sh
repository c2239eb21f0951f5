#!/usr/bin/env bash
# The room list after a meeting while the meeting-service does not answer
# (stopped with SIGSTOP); the list shows the last rooms at once and asks for
# them again, and that request waits. alice closes the list: her program ends
# at once, and a start made right after shows its login window (it used to
# hand over to the ending program and show nothing). With the new program,
# after another meeting and the same silence, a room clicked in the list is
# answered ("did not answer in time") within the entry's own time limit, not
# after the list's request has first given up; and the list closed while the
# click's own request waits ends the program at once too.
# Usage: room_list_closed_while_the_service_is_silent.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import
log_lines=40

start_display display
start_service "$src/tests/app/entry-service.ini"
export DISPLAY="$display"
# The service is let go on before everything is ended.
trap 'signal_ours CONT "$service_pid"; e2e_cleanup' EXIT

login_window() { since_mark_has alice "login window shown" && find_window alice -eq 680 500; }
list_up() { find_window alice -eq 768 521; }
box_up() { find_box alice; }

# Logs in from the login window that is up, enters the first room of the list
# and stops the service; then leaves the meeting (the bar's close button, OK):
# the list is back. mark[alice] is where the log stood before.
meeting_then_silence() {
  local X Y WIDTH HEIGHT SCREEN WINDOW main
  account_login alice
  geometry "$found"
  xdotool mousemove --sync $((X + 705)) $((Y + 158)) click 1
  wait_for 30 since_mark_has alice "meeting window shown" || fail "alice did not enter the room"
  main_window main alice
  wait_for 30 since_mark_has alice "control bar pop-ups created" || fail "alice's control bar made no pop-ups"
  geometry "$main"
  kill -STOP "$service_pid"
  xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 15)) click 1
  wait_for 10 box_up || fail "alice's leaving asked nothing"
  geometry "$found"
  xdotool mousemove --sync $((X + 175)) $((Y + 118)) click 1
  wait_for 20 list_up || fail "alice's room list is not back after the meeting"
}
# The list's close button.
close_list() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  list_up || fail "no room list to close"
  geometry "$found"
  ending="${pid[alice]}"
  xdotool mousemove --sync $((X + 748)) $((Y + 15)) click 1
}
ended() { ! alive "$ending"; }
# The program whose list was closed ended, and before the request it had
# begun at the log line FROM could have given up (the data server's answer
# limit, 10 s): the request was dropped, not waited for.
ended_at_once() {
  wait_for 60 ended || fail "the program whose list was closed $2 still runs"
  local took
  took="$(log_span alice "$1" "client stopped")"
  [ "$took" -lt 10000 ] || fail "the program whose list was closed $2 ended only as its request gave up ($took ms)"
}

start_login_client alice "$display"
meeting_then_silence
close_list
# Started again at once, with the same data folder.
first_mark="${mark[alice]}"
mark[alice]="$(wc -l <"$(log_of alice)")"
start_login_client alice "$display"
if ! wait_for 30 login_window; then
  import -window root "$out/e2e_list_closed_silent_restart.png"
  fail "a start right after closing the list shows no window ($(ended && echo "the first program ended" ||
    echo "the first program still runs"))"
fi
mark[alice]="$first_mark"
# The list's request began as the meeting ended.
ended_at_once "entry: in meeting -> picking" "while its request waited"
echo "e2e: the list closed while its request waited: the program ended at once, a new start shows its login window"

kill -CONT "$service_pid"
meeting_then_silence
# A room clicked while the list's request waits on the silent service.
mark[alice]="$(wc -l <"$(log_of alice)")"
geometry "$found"
xdotool mousemove --sync $((X + 705)) $((Y + 158)) click 1
told="$(grep -P '^1831\t' "$src/resources/lang/conference.tsv" | cut -f2)"
wait_for 40 since_mark_has alice "entry message: $told" || fail "the room clicked while the service was silent was not answered"
wait_for 10 box_up || fail "the answer to the room clicked while the service was silent is not on the screen"
# By the client's own clock, from the click's arrival to the answer: the
# server records are asked for at once, so the answer's limit (10 s) and the
# connection's (3 s) are all the click may wait.
waited="$(log_span alice "进入会议室开始" "entry message: $told")"
if [ "$waited" -gt 13000 ]; then
  import -window root "$out/e2e_list_click_silent.png"
  fail "the room clicked while the service was silent was answered after $waited ms, beyond the entry's own limit"
fi
echo "e2e: the room clicked while the service was silent was answered $waited ms after the click"
geometry "$found"
xdotool mousemove --sync $((X + WIDTH - 16)) $((Y + 16)) click 1
wait_for 10 eval '! box_up' || fail "the answer's box did not close"
list_up || fail "the room list went with the answer"

# Next door: the list closed while the click's own request waits.
mark[alice]="$(wc -l <"$(log_of alice)")"
geometry "$found"
xdotool mousemove --sync $((X + 705)) $((Y + 158)) click 1
wait_for 10 since_mark_has alice "进入会议室开始" || fail "the second click on the room did not arrive"
close_list
ended_at_once "进入会议室开始" "while a room's request waited"
echo "e2e: the list closed while a room's request waited: the program ended at once"
exit 0
