#!/usr/bin/env bash
# The chairman dismisses the meeting and every other participant is told:
# three kzclient processes on displays of their own. Alice becomes chairman,
# picks the management menu's last entry ("dismiss the meeting") and confirms.
# Bob and carol each show the notice (title "会议结束", "主持人已结束本次会议。",
# a 300x150 box on their screen). The service then ends (the room with it)
# while the notices are up: neither client starts a reconnection over its
# notice; when its two seconds are over, each leaves the meeting to the room
# list it had, and the list's refresh, which the stopped service cannot give,
# ends without a box. Screenshots of both notices are written.
# Usage: dismiss_meeting.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import md5sum
log_lines=40

chair_password="dismiss-chair"
write_room_config "Dismissed room" \
  "admin_password_md5 = $(md5_of "$chair_password")"
start_pair "$work/service.ini" apart
start_display carol_display
start_client carol "$carol_display"
wait_for 20 log_has carol "LoadUserList 当前有3个用户" || fail "carol does not see the others"
others=(bob carol)

main_window main alice
become_chairman alice "$main" "$chair_password"
export DISPLAY="${display_of[alice]}"
geometry "$main"
# The management menu's rows are 39 high from 85: the dismissal is the eighth.
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
wait_for 10 management_menu alice || fail "alice's management menu did not open"
xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 85 + 7 * 39)) click 1
wait_for 10 find_window alice -eq 300 150 || fail "alice was not asked to confirm the dismissal"
# The others' notices are watched for from before the dismissal.
for name in "${others[@]}"; do watch_from "$name"; done
(
  geometry "$found"
  xdotool mousemove --sync $((X + 175)) $((Y + 118)) click 1
)

# Each of the others shows the notice on the screen.
for name in "${others[@]}"; do
  wait_for 20 log_has "$name" "transmit to=0 from=[0-9]* sub=0x120" || fail "the dismissal did not reach $name"
  if ! wait_for 10 seen_window "$name" -eq 300 150; then
    DISPLAY="${display_of[$name]}" import -window root "$out/e2e_dismissal_missing_$name.png"
    fail "$name shows no dismissal notice"
  fi
done
# The service ends the room while the notices are up: the notices stay their
# time (no reconnection covers them), then both leave to the list of the rooms
# they had, with no box for the list the ended service cannot give.
kill -TERM "$service_pid"
for name in "${others[@]}"; do
  DISPLAY="${display_of[$name]}" import -window root "$out/e2e_dismissal_notice_$name.png" || fail "no screenshot"
done
for name in "${others[@]}"; do
  wait_for 30 log_has "$name" "退出会议室结束" || fail "$name did not leave the dismissed meeting"
  wait_for 30 log_has "$name" "room list shown" || fail "$name's room list did not come back"
  wait_for 10 find_window "$name" -eq 768 521 || fail "$name's room list is not on the screen"
  if log_has "$name" "Enter ConnectServerProgress"; then
    fail "$name tried to reconnect to the dismissed meeting over its notice"
  fi
  log_has "$name" "dismissal notice shown: 会议结束 / 主持人已结束本次会议。" ||
    fail "$name's notice is not the dismissal's"
done
# The refresh of the list after the meeting gives up quietly.
for name in "${others[@]}"; do
  wait_for 30 log_has "$name" "room list updated\|room list refresh after the meeting failed\|从DS获取会议列表失败" ||
    fail "$name's list was not asked for again"
  if log_has "$name" "entry message:"; then
    fail "$name got a box after the meeting: $(grep -o 'entry message: .*' "$(log_of "$name")" | head -n 1)"
  fi
  find_window "$name" -eq 768 521 || fail "$name's room list went"
done
echo "e2e: alice dismissed the meeting; bob and carol showed the notice until its end and left"
exit 0
