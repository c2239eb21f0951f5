#!/usr/bin/env bash
# A kzclient started without arguments shows its login window; a wrong
# password is refused, and closing the message leaves the login window (the
# process goes on); the right password then reaches the room list. SIGTERM
# ends the client with exit code 0 and no crash report.
# Usage: login_retry.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool

start_display display
start_service "$src/tests/app/entry-service.ini"
start_login_client alice "$display"
export DISPLAY="$display"

wait_for 10 find_window alice -eq 680 500 || fail "no login window of 680 x 500"
login="$found"
log_in() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  geometry "$login"
  # Account and password fields of the input page.
  xdotool mousemove --sync $((X + 503)) $((Y + 191)) click 1 key ctrl+a BackSpace type "$1"
  xdotool mousemove --sync $((X + 503)) $((Y + 247)) click 1 key ctrl+a BackSpace type "$2"
  xdotool key Return
}

log_in alice wrong-pw
wait_for 20 find_box alice || fail "the refusal showed no message"
box="$found"
geometry "$box"
# The message's close mark (its x) at the top right.
xdotool mousemove --sync $((X + WIDTH - 16)) $((Y + 16)) click 1
wait_for 10 bash -c "! xdotool search --onlyvisible --pid ${pid[alice]} --name '' 2>/dev/null | grep -x $box >/dev/null" ||
  fail "the message did not close"
kill -0 "${pid[alice]}" 2>/dev/null || fail "the client ended after the refusal"
log_has alice "login window closed by the user" && fail "the refusal closed the login window"

log_in alice alice-pw
wait_for 20 log_has alice "room list shown" || fail "the right password did not reach the room list"

kill -TERM "${pid[alice]}"
wait "${pid[alice]}"
code=$?
[ "$code" -eq 0 ] || fail "the client ended with $code"
[ -e "$work/alice/OrlentaData/Client.dmp" ] && fail "a crash report was written"
echo "e2e: a refused login left the login window, the right password reached the room list"
exit 0
