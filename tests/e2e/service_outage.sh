#!/usr/bin/env bash
# Two kzclient processes in one room, each on a virtual display of its own:
# alice becomes presenter (her camera goes out to the room), opens a
# whiteboard, and becomes chairman with the room's administrator password.
# Then the meeting-service is killed with -9 and started again on its port.
# Both clients must come back by themselves: bob shows alice's moving camera
# again without anybody clicking, alice's whiteboard (lost with the service)
# is opened again and bob shows it, bob's layout type is alice's, bob's chat
# goes to everybody, and alice is chairman again.
# Usage: service_outage.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert compare md5sum
# The whole logs of the last run stay beside its screenshot for reading after it.
keep_logs_at_exit e2e_outage_logs
log_lines=60

chair_password="outage-chair"
write_room_config "Outage room" "admin_password_md5 = $(md5_of "$chair_password")"
start_pair "$work/service.ini" apart KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
declare -A win
for name in alice bob; do main_window "win[$name]" "$name"; done
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

# Log lines from a mark on: what happened after the outage.
declare -A mark
set_marks() {
  local name
  for name in alice bob; do mark[$name]="$(wc -l <"$(log_of "$name")")"; done
}
# grep reads to the end: with -q it would stop at the first match, tail would
# die of SIGPIPE on its next write, and pipefail would turn the match into a miss.
# The layout type bob applied last from a record of the presenter's.
bob_applied() { since_mark bob | sed -n 's/.*layout applied: productType \([0-9]*\).*/\1/p' | tail -n 1; }

export MAGICK_THREAD_LIMIT=1
# True when bob's tile of media id $1 holds a picture that is neither uniform
# nor still: two screenshots half a second apart.
tile_moves() {
  local media="$1" d="$work/tile" rect x y w h sd moved
  rect="$(placed_tiles bob | awk -v m="$media" '$1 == m { print $2, $3, $4, $5 }')"
  [ -n "$rect" ] || return 1
  read -r x y w h <<<"$rect"
  local crop="$((w - 4))x$((h - 4))+$((x + 2))+$((y + 2))"
  mkdir -p "$d"
  # Only the tile is taken: whole-screen pictures cost seconds on a busy machine.
  DISPLAY="${display_of[bob]}" import -window root -crop "$crop" +repage "$d/a1.ppm" || return 1
  sleep 0.5
  DISPLAY="${display_of[bob]}" import -window root -crop "$crop" +repage "$d/b1.ppm" || return 1
  sd="$(convert "$d/a1.ppm" -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:)"
  moved="$(compare -fuzz 10% -metric AE "$d/a1.ppm" "$d/b1.ppm" null: 2>&1 | cut -d' ' -f1)"
  echo "e2e: bob's tile of $media: deviation $sd/1000, $moved pixels changed"
  [ "$sd" -ge 100 ] && [ "${moved%.*}" -ge 50 ]
}
# Alice's camera as bob receives it: her first camera's media id is her user
# id, which she logs when she takes the presenter role.
presenter_media() {
  since_mark alice | sed -n 's/.*用户：\([0-9]*\) 已经获取主讲身份.*/\1/p' | tail -n 1
}
# Bob learns who presents from the role change, or from the participant list
# when he enters a room whose presenter is already back.
bob_sees_presenter() {
  since_mark bob | grep -E -- "用户：$1 已经获取主讲人身份|presenter $1 found in the participant list" >/dev/null
}
# A tile takes the video: a free tile, or the one the presenter's layout had
# kept for it (when the camera comes before the media server is connected).
bob_places_video() {
  since_mark bob | grep -E -- "AddVideo:接收视频wMediaID:$1,|同步有该视频.* wMediaID:$1>" >/dev/null
}

# --- the meeting before the outage ----------------------------------------
set_marks
share_as_presenter alice "${win[alice]}" 73
wait_for 20 log_has bob "<添加文档view>" || fail "bob's client does not show alice's whiteboard"
bob_in_data_layout() { [ "$(bob_applied)" = 1 ]; }
wait_for 20 bob_in_data_layout || fail "bob's layout type with alice's whiteboard is '$(bob_applied)', not the data layout"
alice_media="$(presenter_media)"
[ -n "$alice_media" ] || fail "alice did not become presenter"
wait_for 20 bob_sees_presenter "$alice_media" || fail "bob did not see alice become presenter"
wait_for 40 tile_moves "$alice_media" || fail "bob does not show alice's camera before the outage"

# Alice applies for the chairman role: the management button at the control
# bar's right end, its first entry, the password and Enter.
apply_chairman() {
  local -x DISPLAY="${display_of[alice]}"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  geometry "${win[alice]}"
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
  sleep 1
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 85)) click 1
  sleep 1
  xdotool type --delay 20 "$chair_password"
  xdotool key Return
}
apply_chairman
wait_for 20 since_mark_has alice "my role is now 0" || fail "alice did not become chairman"
if grep -q -- "$chair_password" "$(log_of alice)"; then fail "alice's log holds the chairman password"; fi

# --- the outage -----------------------------------------------------------
set_marks
kill -KILL "$service_pid"
wait "$service_pid" 2>/dev/null
for name in alice bob; do
  wait_for 20 since_mark_has "$name" "Enter ConnectServerProgress" || fail "$name did not notice the outage"
done
lost_at=$SECONDS
start_service "$work/service.ini" "$port"
for name in alice bob; do
  wait_for 60 since_mark_has "$name" "重连线程重连成功" || fail "$name did not come back"
done
echo "e2e: both clients back $((SECONDS - lost_at)) s after the service restarted"

# --- what came back by itself ---------------------------------------------
wait_for 20 since_mark_has alice "my role is now 0" || fail "alice is not chairman again"
wait_for 20 since_mark_has alice "已经获取主讲身份" || fail "alice is not presenter again"
alice_media="$(presenter_media)"
wait_for 20 bob_sees_presenter "$alice_media" || fail "bob does not see alice as presenter again"
wait_for 20 bob_places_video "$alice_media" || fail "bob does not receive alice's camera again"
wait_for 40 tile_moves "$alice_media" || fail "bob does not show alice's camera after the outage"
# Only her own camera was shown before: a restored broadcast would be another
# participant's camera under an old number (the service numbers everybody afresh).
if since_mark_has alice "restored after the reconnection"; then
  fail "alice broadcast a camera that was not shown before the outage: $(since_mark alice | grep -o 'broadcast of .* restored.*')"
fi
# Bob's layout is the room's: the type alice sent last (to everybody, or to him
# alone when he entered after it) is the one he applied last.
presenter_sent() {
  since_mark alice | sed -n 's/.*\(发送同步布局命令SUBCOMMAND_SYNCWNDLAYOUT\|who entered after it was sent:\) productType:\([0-9]*\).*/\2/p' | tail -n 1
}
bob_follows() { [ -n "$(presenter_sent)" ] && [ "$(bob_applied)" = "$(presenter_sent)" ]; }
wait_for 20 bob_follows || fail "bob's layout type after the return is '$(bob_applied)', alice's '$(presenter_sent)'"
echo "e2e: layout type after the return: alice sent $(presenter_sent), bob applied $(bob_applied)"
for name in alice bob; do
  since_mark_has "$name" "the data layout closes with its documents" || fail "$name kept the document area of the lost whiteboard"
done
# The new service lost the whiteboard: alice, presenter again, opens it anew
# (blank) with her data layout, and bob shows it.
wait_for 20 since_mark_has alice "my data layout is back" ||
  fail "alice's data layout did not come back with her whiteboard"
wait_for 20 since_mark_has bob "<添加文档view>" || fail "bob does not show alice's whiteboard opened again"
# Bob's chat goes to everybody (0) once the room's rights are back.
last_recipient() { since_mark bob | sed -n 's/.*chat targets for .*: recipient \([0-9]*\).*/\1/p' | tail -n 1; }
recipient_is_all() { [ "$(last_recipient)" = 0 ]; }
wait_for 20 recipient_is_all || fail "bob's chat recipient is '$(last_recipient)', not everybody"
DISPLAY="${display_of[bob]}" import -window root "$out/e2e_outage_bob.png" || fail "no screenshot"
echo "e2e: after the outage bob shows alice's camera and her whiteboard again, chat to everybody, alice chairman"
exit 0
