#!/usr/bin/env bash
# A voice private group is not heard outside, measured in an outsider's own
# recording. Alice, bob and carol enter a room whose entry gives the floor
# and broadcasts the camera (synthetic devices, each microphone playing its
# participant's own pitch, each client on a display of its own); they hear
# each other. Bob mutes his microphone and records the meeting locally:
# - before any group: alice's and carol's tones are in his recording;
# - alice (chairman) puts herself and carol into a voice group; bob starts
#   recording as soon as his client learns of it: from its second second on,
#   neither tone is there;
# - alice dismisses the group (both keep the floor they had before it): both
#   tones are in bob's recording again.
# Usage: voice_group_private.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import ffmpeg python3 md5sum
log_lines=60
names=(alice bob carol)
keep_logs_at_exit e2e_voice_group_private_logs

chair_password="private-chair"
# Interjection, the floor asked for on entry, the camera broadcast on entry.
write_room_config "Private room" "entry_flags = 0x0B" \
  "admin_password_md5 = $(md5_of "$chair_password")"
# Noise suppression off: it takes a steady tone for noise.
for name in "${names[@]}"; do
  mkdir -p "$work/$name/OrlentaData"
  sed 's/^ANS=1/ANS=0/' "$bin/ConfigVideo.ini" >"$work/$name/OrlentaData/ConfigVideo.ini"
done
start_service "$work/service.ini"
# One after the other: the service numbers them in this order.
for name in "${names[@]}"; do
  start_display "on_$name"
  on="on_$name"
  start_client "$name" "${!on}" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
done
declare -A win
for name in "${names[@]}"; do main_window "win[$name]" "$name"; done

user_id() { sed -n 's/.*document login .* user \([0-9]*\)>.*/\1/p' "$(log_of "$1")" | head -n 1; }
known_ids() { [ -n "$(user_id alice)" ] && [ -n "$(user_id bob)" ] && [ -n "$(user_id carol)" ]; }
wait_for 40 known_ids || fail "the clients' user ids are not in their logs"
declare -A id hz
# The synthetic microphone's pitch of a participant (the engine's rule).
for name in "${names[@]}"; do
  id[$name]="$(user_id "$name")"
  hz[$name]=$((300 + 40 * (((${id[$name]} >> 3) * 5) % 12)))
done
echo "e2e: pitches alice ${hz[alice]} Hz, bob ${hz[bob]} Hz, carol ${hz[carol]} Hz"
speaks() { grep "用户$2的音频状态变更 status=" "$(log_of "$1")" | tail -n 1 | holds "status=$3 "; }
for name in "${names[@]}"; do
  wait_for 30 speaks "$name" "${id[$name]}" 2 || fail "$name did not get the floor on entry"
done
wait_for 30 log_has carol "LoadUserList 当前有3个用户" || fail "carol does not see the other two"
become_chairman alice "${win[alice]}" "$chair_password"

# mute NAME: the microphone button of the status bar.
mute() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$1]}"
  geometry "${win[$1]}"
  xdotool mousemove --sync $((X + 62)) $((Y + HEIGHT - 22)) click 1
}
# Bob's meeting-management button, then its local-recording entry.
record_command() { recording_entry bob "${win[bob]}"; }
wait_for 30 log_has bob "control bar pop-ups created" || fail "bob's control bar made no pop-ups"
folder="$work/bob/OrlentaData/RecrodFile"
recordings=0
start_recording() {
  recordings=$((recordings + 1))
  record_command
  wait_for 20 eval '[ "$(grep -c "local recording started" "$(log_of bob)")" -ge $recordings ]' ||
    fail "bob's recording did not start"
}
# stop_recording NAME: the sound of bob's last MP4 becomes $work/NAME.pcm.
stop_recording() {
  record_command
  wait_for 20 eval '[ "$(grep -c "StopRecodrd 停止录制" "$(log_of bob)")" -ge $recordings ]' ||
    fail "bob's recording did not stop"
  have_mp4() { [ "$(ls "$folder"/Rec_*.mp4 2>/dev/null | wc -l)" -ge $recordings ] && ! ls "$folder"/Rec_*.h264 >/dev/null 2>&1; }
  wait_for 30 have_mp4 || fail "no MP4 (folder: $(ls "$folder" 2>/dev/null | tr '\n' ' '))"
  local mp4
  mp4="$(ls -t "$folder"/Rec_*.mp4 | head -n 1)"
  ffmpeg -nostdin -v error -y -i "$mp4" -vn -ac 1 -ar 16000 -f s16le "$work/$1.pcm" || fail "the sound of $mp4 does not decode"
}
# tones NAME: alice's and carol's tones in seconds 1 to 5 of recording NAME,
# the highest of its 0.2-second windows, into alice_tone and carol_tone.
tones() {
  local line
  line="$(python3 "$src/tests/e2e/tone_residue.py" "$work/$1.pcm" 1 4 "${hz[alice]}" "${hz[carol]}")" ||
    fail "$1: $line"
  echo "e2e: bob's recording $1: $line"
  alice_tone="$(echo "$line" | sed -n "s/.*tone ${hz[alice]} Hz [0-9]* highest \([0-9]*\).*/\1/p")"
  carol_tone="$(echo "$line" | sed -n "s/.*tone ${hz[carol]} Hz [0-9]* highest \([0-9]*\).*/\1/p")"
  [ -n "$alice_tone" ] && [ -n "$carol_tone" ] || fail "$1: no tones in '$line'"
}
# The median amplitude of a tone heard: above this, somebody hears it.
heard=40

mute bob
sleep 4
start_recording
sleep 6
stop_recording before
tones before
[ "$alice_tone" -gt "$heard" ] && [ "$carol_tone" -gt "$heard" ] ||
  fail "bob does not hear alice ($alice_tone) and carol ($carol_tone) before the group"

# --- alice puts herself and carol into a group ------------------------------
export DISPLAY="${display_of[alice]}"
geometry "${win[alice]}"
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
wait_for 10 management_menu alice || fail "alice's management menu did not open"
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 89 + 6 * 38)) click 1
wait_for 10 find_window alice -eq 542 494 || fail "the voice-group window did not open"
geometry "$found"
group_x=$X group_y=$Y
click_in_group() { xdotool mousemove --sync $((group_x + $1)) $((group_y + $2)) click 1; }
click_in_group 349 460 # create a group
sleep 0.5
row_height=15
click_in_group 43 $((93 + row_height / 2))
click_in_group 43 $((93 + 2 * row_height + row_height / 2))
sleep 0.5
bob_lines="$(wc -l <"$(log_of bob)")"
click_in_group 271 241 # join
# Bob's client learns of the group when carol's floor comes back with it.
carol_back() {
  tail -n +"$((bob_lines + 1))" "$(log_of bob)" | grep "用户${id[carol]}的音频状态变更 status=2" >/dev/null
}
wait_for 20 carol_back || fail "bob did not see carol's group floor"
start_recording
sleep 6
stop_recording group
tones group
[ "$alice_tone" -le "$heard" ] && [ "$carol_tone" -le "$heard" ] ||
  fail "bob, outside the group, hears alice ($alice_tone) or carol ($carol_tone) in it"

# --- alice dismisses the group ------------------------------------------------
export DISPLAY="${display_of[alice]}"
click_in_group 459 460 # dismiss
# The question (300 x 150): its OK button.
wait_for 10 find_window alice -eq 300 150 || fail "alice was not asked to confirm the dismissal"
geometry "$found"
xdotool mousemove --sync $((X + 175)) $((Y + 118)) click 1
for name in alice carol; do
  wait_for 20 log_has "$name" "system message: .*\(您已离开语音分组\|You have left the voice group\)" ||
    fail "$name did not leave the group"
done
sleep 2
start_recording
sleep 6
stop_recording after
tones after
[ "$alice_tone" -gt "$heard" ] && [ "$carol_tone" -gt "$heard" ] ||
  fail "bob does not hear alice ($alice_tone) and carol ($carol_tone) after the group"
echo "e2e: bob hears alice and carol before and after their group, neither while it lasts"
exit 0
