#!/usr/bin/env bash
# Every new thread of the client gets ahead of the thread that made it (a
# preloaded pthread_create holds the creator back): the start must still make
# the application on the main thread, so Qt gives no warning about it, and
# the windows take input: the login window logs in, the room list's enter
# button enters the room.
# Usage: start_up_race.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool

shim="$bin/libkz_hold_thread_creator.so"
[ -f "$shim" ] || fail "$shim is not built"
# A sanitizer's runtime must come first among the preloaded libraries.
preload="$shim"
runtime="$(ldd "$bin/kzclient" | awk '/lib[at]san\.so/ { print $3; exit }')"
[ -n "$runtime" ] && preload="$runtime:$shim"

start_display display
start_service "$src/tests/app/entry-service.ini"
start_login_client alice "$display" LD_PRELOAD="$preload"
export DISPLAY="$display"

grep -a "main() thread" "$work/alice.out" && fail "Qt took another thread for the main thread"

wait_for 10 find_window alice -eq 680 500 || fail "no login window of 680 x 500"
geometry "$found"
xdotool mousemove --sync $((X + 503)) $((Y + 191)) click 1 key ctrl+a BackSpace type alice
xdotool mousemove --sync $((X + 503)) $((Y + 247)) click 1 key ctrl+a BackSpace type alice-pw
xdotool key Return
wait_for 20 log_has alice "room list shown" || fail "the login window did not log in"

# The first row's enter button.
wait_for 10 find_window alice -eq 768 521 || fail "no room list window"
geometry "$found"
xdotool mousemove --sync $((X + 705)) $((Y + 158)) click 1
if ! wait_for 30 log_has alice "meeting window shown"; then
  import -window root "$out/e2e_start_up_race_room_list.png"
  fail "the room list's enter button did nothing"
fi
grep -a "main() thread" "$work/alice.out" && fail "Qt took another thread for the main thread"
echo "e2e: with every thread's creator held back the client started on its main thread and took clicks"
exit 0
