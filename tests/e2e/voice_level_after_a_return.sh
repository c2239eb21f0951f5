#!/usr/bin/env bash
# A participant whose connections were cut is heard at his own level once he
# is back. Alice, bob and carol (synthetic devices, each microphone its own
# pitch, shipped audio settings) are in a room that gives the floor on entry.
# Alice records the meeting locally while bob's connections are cut with the
# service running; as soon as bob is back, carol starts a recording too.
# Bob's tone, second by second from its first second back, stays within 3 dB
# of its level before the cut in alice's recording and in carol's
# (voice_return.py; bob's tone is taken at his first pitch and at those his
# later ids would give, so it is measured whichever he has). Twice in a row.
# Bob's sound used to come back at a new pitch and 14-19 dB too loud for the
# first 2-7 seconds after each return, at every listener.
# Usage: voice_level_after_a_return.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool ffmpeg python3 ss
names=(alice bob carol)
log_lines=40
keep_logs_at_exit e2e_voice_level_after_a_return_logs

# Cutting a connection needs the kernel's socket destruction.
can_cut_connections || { echo "e2e: connections cannot be cut here (ss -K)"; exit 77; }

# Interjection, and the floor asked for on entry (granted while the room has
# no chairman).
write_room_config "Talk room" "entry_flags = 0x03"
start_service "$work/service.ini"
for name in "${names[@]}"; do
  start_display "on_$name"
  on="on_$name"
  start_client "$name" "${!on}" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
done
declare -A win
for name in "${names[@]}"; do main_window "win[$name]" "$name"; done

set_marks() {
  local name
  for name in "${names[@]}"; do mark[$name]="$(wc -l <"$(log_of "$name")")"; done
}
user_id() { since_mark "$1" | sed -n 's/.*document login .* user \([0-9]*\).*/\1/p' | tail -n 1; }
# The synthetic microphone's pitch of user ID (the engine's rule).
pitch() { echo $((300 + 40 * ((($1 >> 3) * 5) % 12))); }
speak_states() { since_mark "$1" | sed -n "s/.*用户$2的音频状态变更 status=\([0-9]*\).*/\1/p" | tr -d '\n'; }
speaks() { [ "$(speak_states "$1" "$2" | tail -c 1)" = "$3" ]; }

mark=([alice]=0 [bob]=0 [carol]=0)
wait_for 40 eval '[ -n "$(user_id alice)" ] && [ -n "$(user_id bob)" ] && [ -n "$(user_id carol)" ]' ||
  fail "the clients' user ids are not in their logs"
bob_id="$(user_id bob)"
for name in "${names[@]}"; do
  wait_for 30 speaks alice "$(user_id "$name")" 2 || fail "$name did not get the floor on entry"
done
wait_for 30 log_has carol "LoadUserList 当前有3个用户" || fail "carol does not see the other two"

# The meeting-management button at the right of NAME's control bar, then its
# local-recording entry (second row of the menu): starts or stops a recording.
record_command() { recording_entry "$1" "${win[$1]}"; }
declare -A recordings=([alice]=0 [carol]=0)
count_of() { grep -c -- "$2" "$(log_of "$1")"; }
start_recording() {
  local who="$1"
  recordings[$who]=$((recordings[$who] + 1))
  record_command "$who"
  wait_for 20 eval '[ "$(count_of "$who" "local recording started")" -ge ${recordings[$who]} ]' ||
    fail "$1's recording did not start"
}
# stop_recording NAME FILE: the recording's sound into $work/FILE.pcm (16-bit mono 16 kHz).
stop_recording() {
  local who="$1" folder="$work/$1/OrlentaData/RecrodFile" mp4
  record_command "$who"
  wait_for 20 eval '[ "$(count_of "$who" "StopRecodrd 停止录制")" -ge ${recordings[$who]} ]' ||
    fail "$1's recording did not stop"
  have_mp4() { [ "$(ls "$folder"/Rec_*.mp4 2>/dev/null | wc -l)" -ge "${recordings[$who]}" ] && ! ls "$folder"/Rec_*.h264 >/dev/null 2>&1; }
  wait_for 30 have_mp4 || fail "no MP4 of $1 (folder: $(ls "$folder" 2>/dev/null | tr '\n' ' '))"
  mp4="$(ls -t "$folder"/Rec_*.mp4 | head -n 1)"
  ffmpeg -nostdin -v error -y -i "$mp4" -vn -ac 1 -ar 16000 -f s16le "$work/$2.pcm" || fail "the sound of $mp4 does not decode"
}
wait_for 30 log_has alice "control bar pop-ups created" || fail "alice's control bar made no pop-ups"
wait_for 30 log_has carol "control bar pop-ups created" || fail "carol's control bar made no pop-ups"

# Bob's pitches: the one of his first id and those his later ids would give.
pitches="$(pitch "$bob_id")"
for round in 1 2; do
  start_recording alice
  sleep 6 # the level before: five seconds of bob's tone after the recording's first
  set_marks
  cut_connections bob
  wait_for 60 since_mark_has bob "重连线程重连成功" || fail "round $round: bob did not come back"
  # At once, so that it holds his first seconds back.
  start_recording carol
  wait_for 40 eval '[ -n "$(user_id bob)" ]' || fail "round $round: bob's user id after the cut is not in his log"
  bob_id="$(user_id bob)"
  pitches="$pitches,$(pitch "$bob_id")"
  wait_for 30 speaks alice "$bob_id" 2 || fail "round $round: bob did not get the floor again"
  sleep 10 # bob's first seconds back in both recordings
  stop_recording alice "alice$round"
  stop_recording carol "carol$round"
  line="$(python3 "$src/tests/e2e/voice_return.py" "$work/alice$round.pcm" "$pitches")"
  rc=$?
  echo "e2e: round $round, bob's tone ($pitches Hz) in alice's recording: $line"
  [ $rc -eq 2 ] && fail "round $round: alice's recording does not show bob's return: $line"
  [ $rc -eq 0 ] || fail "round $round: bob came back at another level in alice's recording: $line"
  level="$(sed -n 's/^level before \([0-9]*\).*/\1/p' <<<"$line")"
  line="$(python3 "$src/tests/e2e/voice_return.py" "$work/carol$round.pcm" "$pitches" --level "$level")"
  rc=$?
  echo "e2e: round $round, carol's recording begun after the return: $line"
  [ $rc -eq 2 ] && fail "round $round: carol's recording does not hold bob: $line"
  [ $rc -eq 0 ] || fail "round $round: bob came back at another level in carol's recording: $line"
done
echo "e2e: twice, bob was heard at his level from his first second back, in a recording across his return and in one begun after it"
exit 0
