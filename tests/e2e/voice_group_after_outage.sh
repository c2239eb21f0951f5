#!/usr/bin/env bash
# A voice private group formed after a service outage is not heard outside:
# alice, bob and carol enter a room, each client's synthetic microphone plays
# its own tone, alice and carol take the floor with the status bar's speak
# button and bob hears both. Alice becomes chairman. The meeting-service is
# killed and started again; alice comes back first (chairman and speaker
# again) and gives the floor back; then bob and carol come back. Alice puts
# herself and carol into a voice group from the meeting-management menu (the
# group gives both the floor): carol hears alice in the group, and bob,
# outside it, hears neither of them while they talk there.
# Hearing is each client's own measure: its speaking notice for a media id
# (voice incentive on), given only for a voice it receives and plays.
# Usage: voice_group_after_outage.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import md5sum
log_lines=60
keep_logs_at_exit e2e_voice_group_logs

chair_password="group-chair"
write_room_config "Group room" "entry_flags = 0x01" \
  "admin_password_md5 = $(md5_of "$chair_password")"
# Noise suppression off: it takes a steady tone for noise. Voice incentive on:
# the speaking notice is what each client hears.
for name in alice bob carol; do
  mkdir -p "$work/$name/OrlentaData"
  sed 's/^ANS=1/ANS=0/' "$bin/ConfigVideo.ini" >"$work/$name/OrlentaData/ConfigVideo.ini"
  { cat "$bin/Client.ini"; printf '\n[AudioConfig]\nvoiceincentive=1\n'; } >"$work/$name/OrlentaData/Client.ini"
done
start_display alice_display
start_display others_display
start_service "$work/service.ini"
# One after the other: the service numbers them in this order.
start_client alice "$alice_display" KZ_MEDIA_SYNTHETIC=1
start_client bob "$others_display" KZ_MEDIA_SYNTHETIC=1
start_client carol "$others_display" KZ_MEDIA_SYNTHETIC=1

declare -A mark
set_marks() {
  local name
  for name in alice bob carol; do mark[$name]="$(wc -l <"$(log_of "$name")")"; done
}
# The user id a client has now: its last document login since the mark.
user_id() { since_mark "$1" | sed -n 's/.*document login .* user \([0-9]*\).*/\1/p' | tail -n 1; }
known_ids() { [ -n "$(user_id alice)" ] && [ -n "$(user_id bob)" ] && [ -n "$(user_id carol)" ]; }
hears() { since_mark "$1" | grep -- "speaking notice for media $2>" >/dev/null; }
# The last speak state NAME's client took for user ID since the mark.
speak_state() { since_mark "$1" | sed -n "s/.*用户$2的音频状态变更 status=\([0-9]*\).*/\1/p" | tail -n 1; }
speaks() { [ "$(speak_state "$1" "$2")" = "$3" ]; }
# The speak button of NAME's status bar (left of the 320-pixel panel): the
# second of its right-hand buttons from the right.
press_speak() {
  local name="$1" window X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$name]}"
  main_window window "$name"
  geometry "$window"
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool mousemove --sync $((X + WIDTH - 320 - 140)) $((Y + HEIGHT - 22)) click 1
}

# --- before the outage: alice and carol speak, bob hears both ---------------
mark=([alice]=0 [bob]=0 [carol]=0)
wait_for 30 known_ids || fail "the clients' user ids are not in their logs"
alice_id="$(user_id alice)" carol_id="$(user_id carol)"
echo "e2e: before the outage alice $alice_id, bob $(user_id bob), carol $carol_id"
for name in alice carol; do
  press_speak "$name"
  id="$(user_id "$name")"
  wait_for 20 speaks bob "$id" 2 || fail "$name did not get the floor"
  wait_for 30 hears bob "$id" || fail "bob does not hear $name before the outage"
done
main_window alice_window alice
become_chairman alice "$alice_window" "$chair_password"

# --- the outage -------------------------------------------------------------
# Bob and carol are held while the service is away, so that they come back
# after alice and in this order.
set_marks
kill -STOP "${pid[bob]}" "${pid[carol]}"
kill -KILL "$service_pid"
wait "$service_pid" 2>/dev/null
wait_for 20 since_mark_has alice "Enter ConnectServerProgress" || fail "alice did not notice the outage"
start_service "$work/service.ini" "$port"
wait_for 60 since_mark_has alice "重连线程重连成功" || fail "alice did not come back"
wait_for 20 since_mark_has alice "my role is now 0" || fail "alice is not chairman again"
wait_for 30 eval '[ -n "$(user_id alice)" ]' || fail "alice's user id after the outage is not in her log"
alice_id="$(user_id alice)"
# Her floor came back with her; she gives it back before the others return.
wait_for 20 speaks alice "$alice_id" 2 || fail "alice's floor did not come back"
press_speak alice
wait_for 20 speaks alice "$alice_id" 0 || fail "alice did not give the floor back"
for name in bob carol; do
  kill -CONT "${pid[$name]}"
  wait_for 60 since_mark_has "$name" "重连线程重连成功" || fail "$name did not come back"
done
wait_for 30 known_ids || fail "the clients' user ids after the outage are not in their logs"
alice_id="$(user_id alice)" bob_id="$(user_id bob)" carol_id="$(user_id carol)"
echo "e2e: after the outage alice $alice_id, bob $bob_id, carol $carol_id"
wait_for 20 since_mark_has carol "LoadUserList 当前有3个用户" || fail "carol does not list three participants"

# --- alice forms the group: herself and carol --------------------------------
export DISPLAY="$alice_display"
geometry "$alice_window"
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
wait_for 10 management_menu alice || fail "alice's management menu did not open"
# The voice-group entry: the seventh of the chairman's menu (rows 38 apart).
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 89 + 6 * 38)) click 1
if ! wait_for 10 find_window alice -eq 542 494; then
  import -window root "$out/e2e_voice_group_no_dialog.png"
  fail "the voice-group window did not open"
fi
geometry "$found"
group_x=$X group_y=$Y
click_in_group() { xdotool mousemove --sync $((group_x + $1)) $((group_y + $2)) click 1; }
click_in_group 349 460  # create a group
sleep 0.5
# The free list (participants in no group) in the library's order: alice,
# bob, carol; the tick boxes at the rows' left.
row_height=15
click_in_group 43 $((93 + row_height / 2))
click_in_group 43 $((93 + 2 * row_height + row_height / 2))
sleep 0.5
import -window root "$out/e2e_voice_group_ticked.png"
set_marks
click_in_group 271 241  # join
wait_for 10 since_mark_has alice "user $carol_id put in" || fail "carol was not put into the group"
since_mark_has alice "user $alice_id put in" || fail "alice was not put into the group"
import -window root "$out/e2e_voice_group_formed.png"

# --- who hears whom -----------------------------------------------------------
wait_for 30 hears carol "$alice_id" || fail "carol does not hear alice in their group"
wait_for 30 hears alice "$carol_id" || fail "alice does not hear carol in their group"
# Both have talked in the group for a while: bob must have heard nothing of it.
sleep 5
for member in "$alice_id" "$carol_id"; do
  if hears bob "$member"; then
    fail "bob, outside the group, hears its member $member: $(since_mark bob | grep -c "speaking notice for media $member>") notices"
  fi
done
echo "e2e: after the outage carol and alice hear each other in their group, bob hears neither"
exit 0
