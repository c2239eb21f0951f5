#!/usr/bin/env bash
# The room list's enter button while the meeting-service is gone: the user is
# told that the server cannot be reached (a message on the screen), and the
# list stays.
# Usage: room_list_service_down.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_display display
start_service "$src/tests/app/entry-service.ini"
start_login_client alice "$display"
export DISPLAY="$display"

wait_for 10 find_window alice -eq 680 500 || fail "no login window of 680 x 500"
geometry "$found"
xdotool mousemove --sync $((X + 503)) $((Y + 191)) click 1 key ctrl+a BackSpace type alice
xdotool mousemove --sync $((X + 503)) $((Y + 247)) click 1 key ctrl+a BackSpace type alice-pw
xdotool key Return
wait_for 20 log_has alice "room list shown" || fail "the login did not reach the room list"
wait_for 10 find_window alice -eq 768 521 || fail "no room list window"
list="$found"

kill -TERM "$service_pid"
wait_for 10 eval '! alive "$service_pid"' || fail "the meeting-service did not end"

# The first row's enter button.
geometry "$list"
xdotool mousemove --sync $((X + 705)) $((Y + 158)) click 1
told="$(grep -P '^1864\t' "$src/resources/lang/common.tsv" | cut -f2)"
if ! wait_for 30 log_has alice "entry message: $told"; then
  import -window root "$out/e2e_room_list_service_down_silent.png"
  fail "the failed entry was not told"
fi
wait_for 10 find_box alice || fail "no message on the screen"
sleep 0.5
import -window root "$out/e2e_room_list_service_down.png" || fail "no screenshot"
geometry "$found"
xdotool mousemove --sync $((X + WIDTH - 16)) $((Y + 16)) click 1
wait_for 10 find_window alice -eq 768 521 || fail "the room list did not stay"
log_has alice "meeting window shown" && fail "a meeting window opened without the service"
echo "e2e: the enter button told the user that the server cannot be reached; the list stayed"
exit 0
