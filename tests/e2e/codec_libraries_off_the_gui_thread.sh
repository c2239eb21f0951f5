#!/usr/bin/env bash
# The libraries a meeting needs (FFmpeg's, the scaler, udev, sound, speech
# processing) are never opened on the GUI thread. The client logs each
# library it opens with the thread that opened it; the GUI thread is the
# process's first (its id is the process id).
# - alice logs in by the login window (account alice), enters the first room
#   of her list with the synthetic camera: her camera starts (its start
#   logs success=1, its thread runs), the codec libraries are mapped, and
#   none of them was opened on her GUI thread. The skin's pictures were
#   decoded ahead on a thread of their own, and her meeting window's
#   bitmaps were read without asking Qt's other image plug-ins (which
#   would map every one of them, and their libraries, on the GUI thread).
# - Next door, a recording as the process's first coding call: bob joins
#   from the command line without media devices and records from the
#   management menu; the MP4 is made, and no library was opened on his GUI
#   thread.
# - A missing library still takes its old way: carol's libavcodec refused
#   (a preloaded dlopen that fails for it), her camera's start fails as
#   before ("library ... did not load", "libx264 encoder not available",
#   success=0), and she stays in the meeting, answering.
# Usage: codec_libraries_off_the_gui_thread.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool ffprobe
log_lines=60

# The soname the client asks for: the major version installed.
codec="$(ls /usr/lib/*/libavcodec.so.* 2>/dev/null | sed -n 's/.*\(libavcodec\.so\.[0-9]*\)$/\1/p' | head -n 1)"
[ -n "$codec" ] || fail "no libavcodec on this machine"

# The loader's lines of NAME's log: "<kind> <library> opened|missing on thread <tid> (<name>) in <ms> ms".
loads() { grep -a -oE '(library|module) [^ ]+ (opened|missing) on thread [0-9]+ \([^)]*\)' "$(log_of "$1")"; }
# Fails when NAME opened any library on its GUI thread, or when LIBS were
# not opened at all.
off_the_gui_thread() {
  local name="$1" lib on_gui
  shift
  on_gui="$(loads "$name" | awk -v gui="${pid[$name]}" '$6 == gui')"
  [ -z "$on_gui" ] || fail "$name opened on the GUI thread: $(echo "$on_gui" | tr '\n' ';')"
  for lib in "$@"; do
    loads "$name" | holds "^library $lib\.so\.[0-9]* opened on thread" ||
      fail "$name logged no open of $lib (loader lines: $(loads "$name" | tr '\n' ';'))"
  done
  echo "e2e: $name's loads: $(loads "$name" | sed 's/ on thread [0-9]* / by /' | tr '\n' ';')"
}
has_thread() { grep -qx "$2" /proc/"$1"/task/*/comm 2>/dev/null; }

start_display display
export DISPLAY="$display"
start_service "$src/tests/app/entry-service.ini"

# alice: the login window, her account, the first room of her list.
start_login_client alice "$display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
wait_for 10 find_window alice -eq 680 500 || fail "no login window of 680 x 500"
geometry "$found"
xdotool mousemove --sync $((X + 503)) $((Y + 191)) click 1 key ctrl+a BackSpace type alice
xdotool mousemove --sync $((X + 503)) $((Y + 247)) click 1 key ctrl+a BackSpace type alice-pw
xdotool key Return
wait_for 20 log_has alice "room list shown" || fail "alice's login did not reach the room list"
wait_for 10 find_window alice -eq 768 521 || fail "no room list window"
geometry "$found"
xdotool mousemove --sync $((X + 705)) $((Y + 158)) click 1
wait_for 30 log_has alice "meeting window shown" || fail "alice did not enter the room"
wait_for 30 log_has alice "start capture over" || fail "alice's camera start did not end"
grep -a "devpath=.*success=" "$(log_of alice)" | tail -n 1 | holds "success=1" ||
  fail "alice's camera did not start: $(grep -a 'success=' "$(log_of alice)" | tail -n 1)"
wait_for 10 has_thread "${pid[alice]}" kz-camera || fail "alice's camera thread does not run"
mapped() { grep -q "$codec" "/proc/${pid[alice]}/maps"; }
wait_for 10 mapped || fail "alice's camera runs without $codec mapped"
off_the_gui_thread alice libavcodec libavutil libswscale
log_has alice "skin pictures warmed: [1-9]" || fail "alice's skin pictures were not decoded ahead"
plugins="$(grep -o '[^ ]*/imageformats/[^ ]*' "/proc/${pid[alice]}/maps" | sort -u)"
[ -z "$plugins" ] || fail "alice's meeting window mapped image plug-ins: $(echo "$plugins" | tr '\n' ' ')"

# bob: the command line, no media devices; a recording from the menu.
start_client bob "$display" KZ_MEDIA_SYNTHETIC=0
main_window main bob
geometry "$main"
wait_for 30 log_has bob "control bar pop-ups created" || fail "bob's control bar made no pop-ups"
record_command() { recording_entry bob "$main"; }
record_command
wait_for 20 log_has bob "local recording started" || fail "bob's recording did not start"
sleep 3
record_command
wait_for 20 log_has bob "StopRecodrd" || fail "bob's recording did not stop"
folder="$work/bob/OrlentaData/RecrodFile"
have_mp4() { ls "$folder"/Rec_*.mp4 >/dev/null 2>&1 && ! ls "$folder"/Rec_*.h264 >/dev/null 2>&1; }
wait_for 30 have_mp4 || fail "bob's recording made no MP4 (folder: $(ls "$folder" 2>/dev/null | tr '\n' ' '))"
ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$(ls "$folder"/Rec_*.mp4 | head -n 1)" |
  holds '^h264' || fail "bob's MP4 has no H.264 stream"
off_the_gui_thread bob libavcodec libavutil libswscale

# carol: libavcodec missing.
start_client carol "$display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1 \
  LD_PRELOAD="$bin/libkz_refuse_library.so" KZ_REFUSE_LIBRARY="$codec"
wait_for 30 log_has carol "start capture over" || fail "carol's camera start did not end"
for line in "library $codec did not load" "libx264 encoder not available"; do
  log_has carol "$line" || fail "carol's log lacks \"$line\""
done
grep -a "devpath=.*success=" "$(log_of carol)" | tail -n 1 | holds "success=0" ||
  fail "carol's camera start did not fail: $(grep -a 'success=' "$(log_of carol)" | tail -n 1)"
main_window main carol
geometry "$main"
kill -0 "${pid[carol]}" || fail "carol ended"
loads carol | holds "^library $codec missing on thread" || fail "carol's loader did not log the missing $codec"
on_gui="$(loads carol | awk -v gui="${pid[carol]}" '$6 == gui')"
[ -z "$on_gui" ] || fail "carol opened on the GUI thread: $(echo "$on_gui" | tr '\n' ';')"
echo "e2e: alice's camera and bob's first recording opened no library on the GUI thread; carol's missing $codec failed her camera as before"
exit 0
