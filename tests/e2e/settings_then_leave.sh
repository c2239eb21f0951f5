#!/usr/bin/env bash
# One kzclient in a meeting opens the settings window from the gear and closes
# it, then leaves the meeting (close, OK): it returns to the room list; SIGTERM
# then ends it with exit code 0 and no crash report. Run with a kzclient built
# with AddressSanitizer, any heap fault on this road fails the run.
# Usage: settings_then_leave.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool

start_display display
start_service "$src/tests/app/entry-service.ini"
start_client alice "$display" KZ_MEDIA_SYNTHETIC=1
export DISPLAY="$display"

main_window main alice
geometry "$main"
# The settings button sits left of minimise, maximise and close on the title row.
xdotool mousemove --sync $((X + WIDTH - 140)) $((Y + 15)) click 1
wait_for 20 find_window alice -eq 680 500 || fail "the settings button opened no settings window"
settings="$found"
geometry "$settings"
xdotool mousemove --sync $((X + 663)) $((Y + 15)) click 1
wait_for 10 bash -c "! xdotool search --onlyvisible --pid ${pid[alice]} --name '' 2>/dev/null | grep -x $settings >/dev/null" ||
  fail "the settings window did not close"

# Leave: the bar's close button, then OK in the question.
geometry "$main"
xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 15)) click 1
wait_for 10 find_box alice || fail "leaving asked nothing"
geometry "$found"
xdotool mousemove --sync $((X + 175)) $((Y + 118)) click 1
wait_for 30 log_has alice "room list shown" || fail "leaving did not return to the room list"

kill -TERM "${pid[alice]}"
wait "${pid[alice]}"
code=$?
[ "$code" -eq 0 ] || fail "the client ended with $code"
[ -e "$work/alice/OrlentaData/Client.dmp" ] && fail "a crash report was written"
echo "e2e: settings window, leave and quit ended cleanly"
exit 0
