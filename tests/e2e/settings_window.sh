#!/usr/bin/env bash
# One kzclient joins a room of a meeting-service from the command line on a
# virtual X display of its own and opens the settings window from the meeting
# window's settings button; the window shows at its size, its navigation
# scrolls the page, and screenshots are written.
# Usage: settings_window.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_display display
start_service "$src/tests/app/entry-service.ini"
start_client alice "$display" KZ_MEDIA_SYNTHETIC=1
sleep 1

export DISPLAY="$display"
main_window main alice
xdotool windowraise "$main"
geometry "$main"
# The settings button sits left of minimise, maximise and close on the title row.
xdotool mousemove --sync $((X + WIDTH - 140)) $((Y + 15)) click 1
wait_for 10 log_has alice "settings window shown" || fail "the settings button opened nothing"

wait_for 10 find_window alice -eq 680 500 || fail "no settings window of 680 x 500"
settings="$found"
sleep 0.5
import -window root "$out/e2e_settings_window.png" || fail "no screenshot"

# The about button (the sixth on the left) scrolls the page to its section.
geometry "$settings"
xdotool mousemove --sync $((X + 58)) $((Y + 32 + 44 * 5 + 22)) click 1
wait_for 10 log_has alice "settings section 5" || fail "the about button did not scroll the page"
sleep 0.5
import -window root "$out/e2e_settings_about.png" || fail "no screenshot"
echo "e2e: the settings window opened from the meeting window and its navigation scrolled the page"
exit 0
