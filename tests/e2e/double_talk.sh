#!/usr/bin/env bash
# Three kzclient processes with synthetic devices in a room that gives every
# entrant the floor, each on a virtual display of its own. Each synthetic
# microphone plays its participant's own pitch. Carol records the meeting
# locally twice:
# - alice and bob talk at once, carol's microphone is muted: the recording
#   holds both tones and little else;
# - bob's microphone is muted, carol's is live while she hears alice: the
#   recording holds carol's and alice's tones and little else;
# - alice alone, for the figure one talker leaves.
# What is left once the known tones are fitted out (tone_residue.py) must stay
# near what one talker alone leaves (11-16); a client that damaged its
# microphone's sound while it played somebody else's left broadband noise
# (85-120 here, over a thousand with noise suppression off).
# Usage: double_talk.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool ffmpeg python3
log_lines=40

# Entry flags: interjection allowed, and the floor asked for on entry (granted
# while the room has no chairman).
write_room_config "Talk room" "entry_flags = 0x03"
start_service "$work/service.ini"
for name in alice bob carol; do
  start_display "on_$name"
  on="on_$name"
  start_client "$name" "${!on}" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
done

user_id() { sed -n 's/.*document login .* user \([0-9]*\)>.*/\1/p' "$(log_of "$1")" | head -n 1; }
known_ids() { [ -n "$(user_id alice)" ] && [ -n "$(user_id bob)" ] && [ -n "$(user_id carol)" ]; }
wait_for 30 known_ids || fail "the clients' user ids are not in their logs"
# The synthetic microphone's pitch of a participant (the engine's rule).
pitch() { local id; id="$(user_id "$1")"; echo $((300 + 40 * (((id >> 3) * 5) % 12))); }
declare -A hz
for name in alice bob carol; do hz[$name]="$(pitch "$name")"; done
echo "e2e: pitches alice ${hz[alice]} Hz, bob ${hz[bob]} Hz, carol ${hz[carol]} Hz"
wait_for 30 log_has carol "LoadUserList 当前有3个用户" || fail "carol does not see the other two"

declare -A win
for name in alice bob carol; do main_window "win[$name]" "$name"; done
# mute NAME: the microphone button of the status bar.
mute() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$1]}"
  geometry "${win[$1]}"
  xdotool mousemove --sync $((X + 62)) $((Y + HEIGHT - 22)) click 1
}
# The meeting-management button at the right of carol's control bar, then its
# local-recording entry (second row of the menu).
record_command() { recording_entry carol "${win[carol]}"; }
wait_for 30 log_has carol "control bar pop-ups created" || fail "carol's control bar made no pop-ups"
folder="$work/carol/OrlentaData/RecrodFile"
recordings=0
# record SECONDS NAME: carol records the meeting for SECONDS; the sound of the
# MP4 becomes $work/NAME.pcm (16-bit mono 16 kHz).
record() {
  recordings=$((recordings + 1))
  record_command
  wait_for 20 eval '[ "$(grep -c "local recording started" "$(log_of carol)")" -ge $recordings ]' ||
    fail "carol's recording did not start"
  sleep "$1"
  record_command
  wait_for 20 eval '[ "$(grep -c "StopRecodrd 停止录制" "$(log_of carol)")" -ge $recordings ]' ||
    fail "carol's recording did not stop"
  have_mp4() { [ "$(ls "$folder"/Rec_*.mp4 2>/dev/null | wc -l)" -ge $recordings ] && ! ls "$folder"/Rec_*.h264 >/dev/null 2>&1; }
  wait_for 30 have_mp4 || fail "no MP4 (folder: $(ls "$folder" 2>/dev/null | tr '\n' ' '))"
  local mp4
  mp4="$(ls -t "$folder"/Rec_*.mp4 | head -n 1)"
  ffmpeg -nostdin -v error -y -i "$mp4" -vn -ac 1 -ar 16000 -f s16le "$work/$2.pcm" || fail "the sound of $mp4 does not decode"
}
# residue NAME HZ...: the residue of seconds 4 to 10 of the recording (after
# the echo cancellers and noise suppressors settled) into $value.
value=""
residue() {
  local line
  line="$(python3 "$src/tests/e2e/tone_residue.py" "$work/$1.pcm" 4 6 "${@:2}")" || fail "$1: $line"
  echo "e2e: $1: $line"
  value="$(echo "$line" | sed -n 's/.*residue median \([0-9]*\).*/\1/p')"
  [ -n "$value" ] || fail "$1: no residue in '$line'"
}

# Both talk, carol listens with her microphone muted.
mute carol
sleep 4
record 11 both
residue both "${hz[alice]}" "${hz[bob]}"
both="$value"

# Bob stops (muted), carol's microphone is live while she hears alice.
mute bob
mute carol
sleep 4
record 11 live
residue live "${hz[alice]}" "${hz[carol]}"
live="$value"

# One talker alone: alice, carol muted.
mute carol
sleep 4
record 11 one
residue one "${hz[alice]}"
one="$value"

echo "e2e: residue with two talkers $both, with a live listener $live, of one talker $one"
[ "$both" -lt 45 ] || fail "two talkers at once leave a residue of $both in carol's recording"
[ "$live" -lt 45 ] || fail "a live listener's recording of one talker leaves a residue of $live"
exit 0
