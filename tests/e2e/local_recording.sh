#!/usr/bin/env bash
# One kzclient on a virtual X display of its own joins a room, starts a local
# recording from the meeting-management menu, stops it after a few seconds,
# and the MP4 that the muxer makes holds H.264 and AAC streams of about that
# length (read with ffprobe); the pieces are gone and Client.ini names them.
# Usage: local_recording.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool ffprobe
log_lines=40

start_display display
export DISPLAY="$display"
start_service "$src/tests/app/entry-service.ini"
start_client alice "$display"
log="$(log_of alice)"
main_window main alice
geometry "$main"
echo "e2e: main window $WIDTH x $HEIGHT at $X,$Y"
# The bars make their pop-up menus a while after they start.
wait_for 30 log_has alice "control bar pop-ups created" || fail "alice's control bar made no pop-ups"
# The meeting-management button at the right of the control bar, then its
# local-recording entry (second row of the menu) once the menu is up.
record_command() { recording_entry alice "$main"; }
# The recording can be no longer than from the start command to the stop's
# log line, however long the clicks took to be answered.
began="$(date +%s%N)"
record_command
wait_for 20 grep -q "local recording started" "$log" || fail "recording did not start"
sleep 4
record_command
wait_for 20 grep -q "StopRecodrd 停止录制" "$log" || fail "recording did not stop"
longest="$(awk -v a="$began" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 + 0.5 }')"

folder="$work/alice/OrlentaData/RecrodFile"
have_mp4() { ls "$folder"/Rec_*.mp4 >/dev/null 2>&1 && ! ls "$folder"/Rec_*.h264 >/dev/null 2>&1; }
wait_for 30 have_mp4 || fail "no MP4 (folder: $(ls "$folder" 2>/dev/null | tr '\n' ' '))"
mp4="$(ls "$folder"/Rec_*.mp4 | head -n 1)"
probe="$(ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 "$mp4")"
echo "$probe"
echo "$probe" | holds '^h264,' || fail "no H.264 stream"
echo "$probe" | holds '^aac,' || fail "no AAC stream"
# Each at least the four seconds slept while it ran (less a second for its
# first picture and sound), and no longer than the recording can have run.
echo "$probe" | awk -F, -v most="$longest" '{ if ($2 < 3.0 || $2 > most) bad = 1 } END { exit bad }' ||
  fail "durations outside 3 to $longest s"
grep -q "^MP4Name=$mp4" "$work/alice/OrlentaData/Client.ini" || fail "Client.ini lacks [MP4Record] MP4Name"
echo "e2e: a local recording of room 1001 became $(basename "$mp4") with both streams, each 3 to $longest s long"
exit 0
