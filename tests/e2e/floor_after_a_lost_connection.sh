#!/usr/bin/env bash
# The clients' connections are cut while the meeting-service runs on, in a
# room whose entry gives the floor. Alice is chairman; bob holds the floor;
# carol gave it back and her raised hand waits for the chairman. Twice their
# connections are cut: first alice is back last (bob and carol ask while
# nobody chairs), then alice is back first. Each time bob holds the floor
# again and carol's hand waits again: who is back first decides nothing, and
# nobody gets the floor without the chairman.
# Usage: floor_after_a_lost_connection.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import ss
names=(alice bob carol)
keep_logs_at_exit e2e_floor_lost_connection_logs

# Cutting a connection needs the kernel's socket destruction.
can_cut_connections || { echo "e2e: connections cannot be cut here (ss -K)"; exit 77; }

chair_password="floor-chair"
# Interjection, the floor asked for on entry, the camera broadcast on entry.
write_room_config "Floor room" "entry_flags = 0x0B" \
  "admin_password_md5 = $(md5_of "$chair_password")"
start_service "$work/service.ini"
for name in "${names[@]}"; do
  start_display "on_$name"
  on="on_$name"
  start_client "$name" "${!on}" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
done
declare -A win
for name in "${names[@]}"; do main_window "win[$name]" "$name"; done

declare -A mark
set_marks() {
  local name
  for name in "${names[@]}"; do mark[$name]="$(wc -l <"$(log_of "$name")")"; done
}
user_id() { since_mark "$1" | sed -n 's/.*document login .* user \([0-9]*\).*/\1/p' | tail -n 1; }
all_ids() {
  local name
  for name in "${names[@]}"; do [ -n "$(user_id "$name")" ] || return 1; done
}
# The speak states NAME's client took for user ID since the mark, in order.
speak_states() { since_mark "$1" | sed -n "s/.*用户$2的音频状态变更 status=\([0-9]*\).*/\1/p" | tr -d '\n'; }
speaks() { [ "$(speak_states "$1" "$2" | tail -c 1)" = "$3" ]; }
press_speak() {
  local name="$1" X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$name]}"
  geometry "${win[$name]}"
  xdotool windowactivate --sync "${win[$name]}" 2>/dev/null
  xdotool mousemove --sync $((X + WIDTH - 320 - 140)) $((Y + HEIGHT - 22)) click 1
}
back() { since_mark_has "$1" "重连线程重连成功"; }

mark=([alice]=0 [bob]=0 [carol]=0)
wait_for 40 all_ids || fail "the clients' user ids are not in their logs"
declare -A id
for name in "${names[@]}"; do id[$name]="$(user_id "$name")"; done
for name in "${names[@]}"; do
  wait_for 30 speaks alice "${id[$name]}" 2 || fail "$name did not get the floor on entry"
done
become_chairman alice "${win[alice]}" "$chair_password"
press_speak carol
wait_for 20 speaks alice "${id[carol]}" 0 || fail "carol did not give the floor back"
press_speak carol
wait_for 20 speaks alice "${id[carol]}" 1 || fail "carol's hand is not pending"

# One round: the connections are cut, FIRST come back, then the others.
round() {
  local label="$1" name
  shift
  local first=("$@") later=()
  for name in "${names[@]}"; do
    [[ " ${first[*]} " == *" $name "* ]] || later+=("$name")
  done
  set_marks
  for name in "${later[@]}"; do kill -STOP "${pid[$name]}"; done
  for name in "${names[@]}"; do cut_connections "$name"; done
  for name in "${first[@]}"; do wait_for 60 back "$name" || fail "$label: $name did not come back"; done
  # Their requests are made before the others are back.
  for name in "${first[@]}"; do
    wait_for 30 since_mark_has "$name" "login data server over" || fail "$label: $name did not log in again"
  done
  sleep 2
  for name in "${later[@]}"; do kill -CONT "${pid[$name]}"; done
  for name in "${later[@]}"; do wait_for 60 back "$name" || fail "$label: $name did not come back"; done
  wait_for 40 all_ids || fail "$label: the user ids after the cut are not in the logs"
  for name in "${names[@]}"; do id[$name]="$(user_id "$name")"; done
  wait_for 30 since_mark_has alice "my role is now 0" || fail "$label: alice is not chairman again"
  wait_for 30 speaks bob "${id[bob]}" 2 || true
  wait_for 30 speaks carol "${id[carol]}" 1 || true
  sleep 3 # a request that took anything back would follow at once
  for name in "${names[@]}"; do
    DISPLAY="${display_of[$name]}" import -window root "$out/e2e_floor_lost_${label// /_}_${name}.png"
    echo "e2e: $label: $name's own speak states $(speak_states "$name" "${id[$name]}")"
  done
  # Each asked once and got what he had: bob the floor, carol a waiting hand.
  local s
  s="$(speak_states bob "${id[bob]}")"
  [ "$s" = 2 ] || fail "$label: bob, who held the floor, came back with the states '$s'"
  s="$(speak_states carol "${id[carol]}")"
  [ "$s" = 1 ] || fail "$label: carol, whose hand waited, came back with the states '$s'"
}
round "chairman back last" bob carol
round "chairman back first" alice
echo "e2e: after each cut bob holds the floor and carol's hand waits, whoever was back first"
exit 0
