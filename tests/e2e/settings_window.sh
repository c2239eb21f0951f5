#!/usr/bin/env bash
# One kzclient joins a room of a meeting-service from the command line on a
# virtual X display of its own and opens the settings window from the meeting
# window's settings button; the window shows at its size, its navigation
# scrolls the page, and screenshots are written.
# Usage: settings_window.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
set -uo pipefail
bin="$1"
src="$2"
out="$3"
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool missing, skipped"; exit 77; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  sleep 1
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
log_of() { echo "$work/alice/OrlentaData/loglog/KZClient.log"; }
log_has() { grep -q -- "$1" "$(log_of)" 2>/dev/null; }
fail() {
  echo "e2e: FAILED: $*"
  tail -n 30 "$(log_of)" 2>/dev/null
  exit 1
}
wait_for() {
  local limit=$(($1 * 10))
  shift
  for ((i = 0; i < limit; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
display=":$(head -n 1 "$work/display")"

"$bin/meeting-service" --config "$src/tests/app/entry-service.ini" --port 0 >"$work/service.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q "listening on" "$work/service.log" || fail "meeting-service did not start"
port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/service.log" | head -n 1)"

mkdir -p "$work/alice/OrlentaData"
sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
  >"$work/alice/OrlentaData/log4cpp3.properties"
env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/alice" KZ_DS_PORT="$port" KZ_MEDIA_SYNTHETIC=1 \
  "$bin/kzclient" 127.0.0.1 alice "" 1001 1 >"$work/alice.out" 2>&1 &
client=$!
pids+=($client)
wait_for 30 log_has "meeting window shown" || fail "no meeting window"
sleep 1

export DISPLAY="$display"
main="$(xdotool search --onlyvisible --pid "$client" --name 'KZ' | head -n 1)"
[ -n "$main" ] || fail "meeting window not found"
xdotool windowraise "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
# The settings button sits left of minimise, maximise and close on the title row.
xdotool mousemove --sync $((X + WIDTH - 140)) $((Y + 15)) click 1
wait_for 10 log_has "settings window shown" || fail "the settings button opened nothing"

settings=""
find_settings() {
  settings="$(xdotool search --onlyvisible --pid "$client" --name '' 2>/dev/null | while read -r w; do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" -eq 680 ] && [ "$HEIGHT" -eq 500 ]; then echo "$w"; fi
  done | head -n 1)"
  [ -n "$settings" ]
}
wait_for 10 find_settings || fail "no settings window of 680 x 500"
sleep 0.5
import -window root "$out/e2e_settings_window.png" || fail "no screenshot"

# The about button (the sixth on the left) scrolls the page to its section.
eval "$(xdotool getwindowgeometry --shell "$settings")"
xdotool mousemove --sync $((X + 58)) $((Y + 32 + 44 * 5 + 22)) click 1
wait_for 10 log_has "settings section 5" || fail "the about button did not scroll the page"
sleep 0.5
import -window root "$out/e2e_settings_about.png" || fail "no screenshot"
echo "e2e: the settings window opened from the meeting window and its navigation scrolled the page"
exit 0
