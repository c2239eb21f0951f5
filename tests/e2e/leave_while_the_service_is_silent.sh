#!/usr/bin/env bash
# Leaving a meeting while the meeting-service does not answer (stopped with
# SIGSTOP): alice logs in with her account, enters the first room of her list
# and leaves it (the bar's close button, OK). Her room list with the rooms she
# saw last is on the screen while the service still gives no answer, before
# the request for the list made after the meeting has given up; once it has,
# no box is on the screen and the list stays.
# Usage: leave_while_the_service_is_silent.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import
log_lines=40

start_display display
start_service "$src/tests/app/entry-service.ini"
start_login_client alice "$display"
export DISPLAY="$display"
# The service is let go on before everything is ended.
trap 'signal_ours CONT "$service_pid"; e2e_cleanup' EXIT

wait_for 10 find_window alice -eq 680 500 || fail "no login window of 680 x 500"
geometry "$found"
xdotool mousemove --sync $((X + 503)) $((Y + 191)) click 1 key ctrl+a BackSpace type alice
xdotool mousemove --sync $((X + 503)) $((Y + 247)) click 1 key ctrl+a BackSpace type alice-pw
xdotool key Return
wait_for 20 log_has alice "room list shown" || fail "the login did not reach the room list"
wait_for 10 find_window alice -eq 768 521 || fail "no room list window"
geometry "$found"
xdotool mousemove --sync $((X + 705)) $((Y + 158)) click 1
wait_for 30 log_has alice "meeting window shown" || fail "alice did not enter the room"
main_window main alice
geometry "$main"
sleep 2

kill -STOP "$service_pid"
# The bar's close button, then OK in the question.
xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 15)) click 1
wait_for 10 find_box alice || fail "alice's leaving asked nothing"
geometry "$found"
xdotool mousemove --sync $((X + 175)) $((Y + 118)) click 1
left=$SECONDS

# Whatever the client made of the request after the meeting (the list before
# it, a box, nothing): the log holds it once the request has given up.
given_up() { log_has alice "room list refresh after the meeting failed\|从DS获取会议列表失败"; }
list_up() { find_window alice -eq 768 521; }
wait_for 60 eval 'list_up || given_up' || fail "alice shows neither her room list nor an answer to its request"
if ! list_up; then
  import -window root "$out/e2e_leave_silent_service.png"
  fail "alice's room list waits for the silent service (nothing but $(given_up && echo "its failure") on the screen)"
fi
shown_after=$((SECONDS - left))
list_up || fail "the room list is not on the screen"
given_up && fail "the room list came only once the request to the silent service had given up"
echo "e2e: the room list is on the screen ${shown_after} s after leaving, the service still silent"

wait_for 60 given_up || fail "the request for the list never gave up"
if wait_for 5 find_box alice; then
  import -window root "$out/e2e_leave_silent_service.png"
  fail "a box is on the screen after the silent request: $out/e2e_leave_silent_service.png"
fi
list_up || fail "the room list went when the request gave up"
echo "e2e: the request gave up without a box; the list stays"
exit 0
