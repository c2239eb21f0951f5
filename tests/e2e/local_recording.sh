#!/usr/bin/env bash
# One kzclient on a virtual X display of its own joins a room, starts a local
# recording from the meeting-management menu, stops it after a few seconds,
# and the MP4 that the muxer makes holds H.264 and AAC streams of about that
# length (read with ffprobe); the pieces are gone and Client.ini names them.
# Usage: local_recording.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
set -uo pipefail
bin="$1"
src="$2"
out="$3"
for tool in Xvfb xdotool ffprobe; do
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
log="$work/alice/OrlentaData/loglog/KZClient.log"
fail() {
  echo "e2e: FAILED: $*"
  tail -n 40 "$log" 2>/dev/null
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
export DISPLAY=":$(head -n 1 "$work/display")"

"$bin/meeting-service" --config "$src/tests/app/entry-service.ini" --port 0 >"$work/service.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q "listening on" "$work/service.log" || fail "meeting-service did not start"
port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/service.log" | head -n 1)"

mkdir -p "$work/alice/OrlentaData"
sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
  >"$work/alice/OrlentaData/log4cpp3.properties"
env QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/alice" KZ_DS_PORT="$port" \
  "$bin/kzclient" 127.0.0.1 alice "" 1001 1 >"$work/alice.out" 2>&1 &
client=$!
pids+=($client)
wait_for 30 grep -q "meeting window shown" "$log" || fail "no meeting window"
sleep 1
main="$(xdotool search --onlyvisible --pid "$client" --name 'KZ' | head -n 1)"
[ -n "$main" ] || fail "main window not found"
eval "$(xdotool getwindowgeometry --shell "$main")"
echo "e2e: main window $WIDTH x $HEIGHT at $X,$Y"
# The bars make their pop-up menus two seconds after they start.
sleep 2
# The meeting-management button at the right of the control bar, then its
# local-recording entry (second row of the menu).
record_command() {
  xdotool mousemove --sync $((X + WIDTH - 55)) $((Y + 50)) click 1
  sleep 1
  xdotool mousemove --sync $((X + WIDTH - 85)) $((Y + 127)) click 1
}
record_command
wait_for 20 grep -q "local recording started" "$log" || fail "recording did not start"
sleep 4
record_command
wait_for 20 grep -q "StopRecodrd 停止录制" "$log" || fail "recording did not stop"

folder="$work/alice/OrlentaData/RecrodFile"
have_mp4() { ls "$folder"/Rec_*.mp4 >/dev/null 2>&1 && ! ls "$folder"/Rec_*.h264 >/dev/null 2>&1; }
wait_for 30 have_mp4 || fail "no MP4 (folder: $(ls "$folder" 2>/dev/null | tr '\n' ' '))"
mp4="$(ls "$folder"/Rec_*.mp4 | head -n 1)"
probe="$(ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 "$mp4")"
echo "$probe"
echo "$probe" | grep -q '^h264,' || fail "no H.264 stream"
echo "$probe" | grep -q '^aac,' || fail "no AAC stream"
# About four seconds of each (the recording ran a little longer than the sleep).
echo "$probe" | awk -F, '{ if ($2 < 3.0 || $2 > 12.0) bad = 1 } END { exit bad }' || fail "odd durations"
grep -q "^MP4Name=$mp4" "$work/alice/OrlentaData/Client.ini" || fail "Client.ini lacks [MP4Record] MP4Name"
echo "e2e: a local recording of room 1001 became $(basename "$mp4") with both streams"
exit 0
