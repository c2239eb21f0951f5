#!/usr/bin/env bash
# A local recording is set up (screen source, encoders, files) off the GUI
# thread: the recorder logs the thread that set it up, and the GUI thread is
# the process's first (its id is the process id).
# - bob joins from the command line without media devices (the recording is
#   the process's first coding call) and records twice from the management
#   menu: each recording is set up on another thread, starts, stops, and
#   becomes an MP4.
# - Next door, a set-up that fails: carol's record folder holds directories
#   where the next seconds' sound pieces would go; her start fails on the
#   setting-up thread and she is told so in a message box as before, no
#   recording counts as started, no piece is left, and she still answers.
# Usage: recording_set_up_off_the_gui_thread.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool ffprobe
log_lines=60

# "<tid> <thread name>" of each set-up line of NAME's log.
set_ups() { grep -a -oE 'recording set up on thread [0-9]+ \([^)]*\)' "$(log_of "$1")" | awk '{ print $6, $7 }'; }
started() { grep -ac "local recording started" "$(log_of "$1")"; }

start_display display
export DISPLAY="$display"
start_service "$src/tests/app/entry-service.ini"

start_client bob "$display" KZ_MEDIA_SYNTHETIC=0
main_window main bob
wait_for 30 log_has bob "control bar pop-ups created" || fail "bob's control bar made no pop-ups"
folder="$work/bob/OrlentaData/RecrodFile"
mp4s() { ls "$folder"/Rec_*.mp4 2>/dev/null | wc -l; }
# The pieces (files) of recordings not yet muxed in folder $1.
pieces() { find "$1" -maxdepth 1 -type f \( -name 'Rec_*.h264' -o -name 'Rec_*.aac' -o -name 'Rec_*.vtimestamp' \) | wc -l; }
for turn in 1 2; do
  recording_entry bob "$main"
  wait_for 20 eval '[ "$(started bob)" -ge '"$turn"' ]' || fail "bob's recording $turn did not start"
  sleep 3
  recording_entry bob "$main"
  made() { [ "$(mp4s)" -ge "$turn" ] && [ "$(pieces "$folder")" -eq 0 ]; }
  wait_for 30 made || fail "bob's recording $turn made no MP4 (folder: $(ls "$folder" 2>/dev/null | tr '\n' ' '))"
done
[ "$(set_ups bob | wc -l)" -eq 2 ] || fail "bob's log holds $(set_ups bob | wc -l) set-up lines, not 2: $(set_ups bob | tr '\n' ';')"
on_gui="$(set_ups bob | awk -v gui="${pid[bob]}" '$1 == gui')"
[ -z "$on_gui" ] || fail "bob's recording was set up on the GUI thread: $(set_ups bob | tr '\n' ';')"
for mp4 in "$folder"/Rec_*.mp4; do
  ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$mp4" | holds '^h264' || fail "$mp4 has no H.264 stream"
done
echo "e2e: bob's recordings were set up by $(set_ups bob | tr '\n' ';') (GUI thread ${pid[bob]})"

# carol: the sound pieces of the next 40 s cannot be made.
start_client carol "$display" KZ_MEDIA_SYNTHETIC=0
main_window main carol
wait_for 30 log_has carol "control bar pop-ups created" || fail "carol's control bar made no pop-ups"
blocked="$work/carol/OrlentaData/RecrodFile"
mkdir -p "$blocked"
now="$(date +%s)"
for ((s = 0; s < 40; ++s)); do mkdir "$blocked/Rec_$(date -d "@$((now + s))" +%Y-%m-%d_%H%M%S).aac"; done
recording_entry carol "$main"
wait_for 20 log_has carol "local recording could not start" || fail "carol's failing recording logged no failure"
wait_for 10 find_box carol || fail "carol was not told that her recording could not start"
[ "$(started carol)" -eq 0 ] || fail "carol's failed recording counted as started"
[ "$(pieces "$blocked")" -eq 0 ] || fail "carol's failed recording left pieces: $(find "$blocked" -maxdepth 1 -type f | tr '\n' ' ')"
on_gui="$(set_ups carol | awk -v gui="${pid[carol]}" '$1 == gui')"
[ -z "$on_gui" ] || fail "carol's recording was set up on the GUI thread: $(set_ups carol | tr '\n' ';')"
main_window main carol
kill -0 "${pid[carol]}" || fail "carol ended"
echo "e2e: bob's two recordings were set up off his GUI thread; carol's failed set-up was told as before"
exit 0
