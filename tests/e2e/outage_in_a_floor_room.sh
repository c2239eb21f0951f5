#!/usr/bin/env bash
# A service outage in a room whose entry gives the floor and broadcasts the
# camera. Alice, bob, carol and dave enter (synthetic devices, each on a
# display of its own) and all get the floor. Alice becomes chairman and
# presenter; dave gives the floor back and raises his hand again, which stays
# pending; alice puts herself and carol into a voice group. The
# meeting-service is killed and started again; carol logs in first but is
# held before her camera is known, alice comes back, then the others.
# Afterwards:
# - each asks once for what he had: alice holds the floor again, bob, who
#   held it, waits for it (the chairman is back), dave's hand is pending
#   again, and no second request takes any of it back;
# - alice and carol, whose group the new service does not know, are told
#   that they left it, and alice's voice-group window shows no group;
# - nobody is told that a broadcast failed, and no top bar shows the empty
#   document strip's label, which was not there before the outage.
# Usage: outage_in_a_floor_room.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert md5sum
log_lines=60
names=(alice bob carol dave)
keep_logs_at_exit e2e_outage_floor_logs

chair_password="floor-chair"
# Interjection, the floor asked for on entry, the camera broadcast on entry.
write_room_config "Floor room" "entry_flags = 0x0B" \
  "admin_password_md5 = $(md5_of "$chair_password")"
start_service "$work/service.ini"
# One after the other: the service numbers them in this order.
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
# Dark pixels (text) in NAME's top bar between the hint at its left and the
# layout buttons: where the document tab strip's label would be.
strip_ink() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$1]}"
  geometry "${win[$1]}"
  import -window root -crop "500x28+$((X + 180))+$((Y + 36))" +repage "$work/strip.png" || return 1
  convert "$work/strip.png" -colorspace gray -threshold 50% -format '%[fx:int((1-mean)*w*h)]' info:
}
# Dark pixels (text) in the members list of alice's voice-group window.
export MAGICK_THREAD_LIMIT=1
member_ink() {
  DISPLAY="${display_of[alice]}" import -window root -crop "200x60+$((group_x + 290))+$((group_y + 95))" +repage \
    "$work/members.png" || return 1
  convert "$work/members.png" -colorspace gray -threshold 50% -format '%[fx:int((1-mean)*w*h)]' info:
}

mark=([alice]=0 [bob]=0 [carol]=0 [dave]=0)
wait_for 40 all_ids || fail "the clients' user ids are not in their logs"
declare -A id
for name in "${names[@]}"; do id[$name]="$(user_id "$name")"; done
for name in "${names[@]}"; do
  wait_for 30 speaks alice "${id[$name]}" 2 || fail "$name did not get the floor on entry"
done
become_chairman alice "${win[alice]}" "$chair_password"
# Alice presents (the status bar's button): the others follow her layout.
export DISPLAY="${display_of[alice]}"
geometry "${win[alice]}"
xdotool mousemove --sync $((X + 715)) $((Y + HEIGHT - 22)) click 1
wait_for 20 log_has alice "获取主讲" || fail "alice did not become presenter"
for name in bob carol dave; do
  wait_for 20 log_has "$name" "收到网络同步布局" || fail "$name did not get alice's layout"
done
# Dave gives the floor back and asks again: with a chairman, he waits.
press_speak dave
wait_for 20 speaks alice "${id[dave]}" 0 || fail "dave did not give the floor back"
press_speak dave
wait_for 20 speaks alice "${id[dave]}" 1 || fail "dave's hand is not pending"

# --- alice forms a group of herself and carol ------------------------------
export DISPLAY="${display_of[alice]}"
geometry "${win[alice]}"
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
wait_for 10 management_menu alice || fail "alice's management menu did not open"
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 89 + 6 * 38)) click 1
wait_for 10 find_window alice -eq 542 494 || fail "the voice-group window did not open"
group_window="$found"
geometry "$group_window"
group_x=$X group_y=$Y
click_in_group() { xdotool mousemove --sync $((group_x + $1)) $((group_y + $2)) click 1; }
click_in_group 349 460 # create a group
sleep 0.5
row_height=15
click_in_group 43 $((93 + row_height / 2))
click_in_group 43 $((93 + 2 * row_height + row_height / 2))
sleep 0.5
set_marks
click_in_group 271 241 # join
wait_for 10 since_mark_has alice "user ${id[carol]} put in" || fail "carol was not put into the group"
for name in alice carol; do
  wait_for 20 since_mark_has "$name" "system message: .*\(您已加入语音分组\|You have joined a voice group\)" ||
    fail "$name was not told that she joined the group"
done
wait_for 20 speaks bob "${id[carol]}" 2 || fail "carol's group floor did not reach bob"
sleep 1
ink="$(member_ink)"
[ "${ink:-0}" -gt 20 ] || fail "alice's voice-group window lists no members ($ink dark pixels)"
for name in "${names[@]}"; do
  DISPLAY="${display_of[$name]}" import -window root "$out/e2e_outage_floor_${name}_before.png"
  ink="$(strip_ink "$name")"
  [ "${ink:-1}" -eq 0 ] || fail "$name's top bar shows a document strip label before the outage ($ink dark pixels)"
done

# --- the outage --------------------------------------------------------------
# Carol logs in again first and is held at once, before her client tells the
# service of her camera; alice comes back next (chairman and presenter
# again, restoring her layout's broadcasts, carol's among them); bob and
# dave come back after her.
set_marks
kill -STOP "${pid[bob]}" "${pid[carol]}" "${pid[dave]}"
kill -KILL "$service_pid"
wait "$service_pid" 2>/dev/null
wait_for 20 since_mark_has alice "Enter ConnectServerProgress" || fail "alice did not notice the outage"
kill -STOP "${pid[alice]}"
start_service "$work/service.ini" "$port"
kill -CONT "${pid[carol]}"
wait_for 60 since_mark_has carol "重连线程重连成功" || fail "carol did not come back"
kill -STOP "${pid[carol]}"
if since_mark_has carol "NETMSG_CONNECTED_STREAMSERVER 1"; then
  echo "e2e: carol was held only after her client had reached the stream server"
fi
kill -CONT "${pid[alice]}"
wait_for 60 since_mark_has alice "重连线程重连成功" || fail "alice did not come back"
wait_for 20 since_mark_has alice "my role is now 0" || fail "alice is not chairman again"
wait_for 20 since_mark_has alice "已经获取主讲身份" || fail "alice is not presenter again"
wait_for 20 since_mark_has alice "NETMSG_CONNECTED_STREAMSERVER 2" || fail "alice did not reach the stream server again"
for name in carol bob dave; do
  kill -CONT "${pid[$name]}"
  wait_for 60 since_mark_has "$name" "重连线程重连成功" || fail "$name did not come back"
done
wait_for 40 all_ids || fail "the clients' user ids after the outage are not in their logs"
for name in "${names[@]}"; do id[$name]="$(user_id "$name")"; done
echo "e2e: after the outage alice ${id[alice]}, bob ${id[bob]}, carol ${id[carol]}, dave ${id[dave]}"
for name in "${names[@]}"; do
  wait_for 30 since_mark_has "$name" "login data server over" || fail "$name did not log in to the data servers again"
done
# Everybody is back and has made the requests of his entry; a request that
# toggles the first one back would follow at once.
wait_for 30 speaks alice "${id[dave]}" 1 || fail "dave's hand is not pending again after the outage"
sleep 5
for name in "${names[@]}"; do
  DISPLAY="${display_of[$name]}" import -window root "$out/e2e_outage_floor_${name}_after.png"
  echo "e2e: $name's own speak states after the outage: $(speak_states "$name" "${id[$name]}")"
done

# --- the floor: one request each, nothing taken back ------------------------
# Alice (chairman, floor held) has it again; bob held it and asks once
# (pending, the chairman being back); dave's hand is pending again.
# Carol asked before alice was back, or after: granted or pending.
declare -A want=([alice]=2 [bob]=1 [carol]='[12]' [dave]=1)
for name in "${names[@]}"; do
  [[ "$(speak_states "$name" "${id[$name]}")" == ${want[$name]} ]] ||
    fail "$name's speak states after the outage are '$(speak_states "$name" "${id[$name]}")', not '${want[$name]}'"
done

# --- the voice group the new service does not know ---------------------------
left="system message: .*\(您已离开语音分组\|You have left the voice group\)"
for name in alice carol; do
  wait_for 10 since_mark_has "$name" "$left" || fail "$name was not told that her voice group ended"
done
for name in bob dave; do
  if since_mark_has "$name" "$left"; then fail "$name, in no group, was told that he left one"; fi
done
ink="$(member_ink)"
[ "${ink:-1}" -eq 0 ] || fail "alice's voice-group window still lists members of the lost group ($ink dark pixels)"
# --- no false notice, no label that was not there -----------------------------
for name in "${names[@]}"; do
  if since_mark_has "$name" "system message: 广播 .* 的视频失败"; then
    fail "$name was told that a broadcast failed: $(since_mark "$name" | grep -o 'system message: 广播 .* 的视频失败' | head -n 1)"
  fi
  ink="$(strip_ink "$name")"
  [ "${ink:-1}" -eq 0 ] || fail "$name's top bar shows a document strip label after the outage ($ink dark pixels)"
done
echo "e2e: after the outage the floor is as it was, the lost group's members were told, no false notice or label"
exit 0
