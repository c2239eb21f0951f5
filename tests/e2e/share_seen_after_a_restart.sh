#!/usr/bin/env bash
# Whoever comes back while a share runs sees it. Alice, bob and carol (carol's
# client speaks English) are in a room that allows sharing the desktop, each
# on a display of their own. Carol's client is held while the meeting-service
# is killed and started again; alice and bob come back, and alice shares her
# desktop with red and lime fields on it: bob shows them. Carol's client goes
# on: she comes back while the share runs and must show it (the seconds from
# her return to the picture are printed). Then, where connections can be cut,
# bob's are, with the service running: back, he shows the share again. Alice
# ends her share from her full-screen bar: bob and carol are each told once
# that it ended, and the picture leaves their screens. A participant back
# during a share used to keep the camera layout while the others saw it.
# Screenshots of carol's and bob's screens are written.
# Usage: share_seen_after_a_restart.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert display
log_lines=40
keep_logs_at_exit e2e_share_after_restart_logs

write_room_config "Share restart room" "share_flags = 0x86"
client_language carol English
declare -A screen win
start_three
set_marks() { local n; for n in alice bob carol; do mark[$n]="$(wc -l <"$(log_of "$n")")"; done; }
shows() { screen_fields "$1" && [ "$red" -ge 250 ] && [ "$green" -ge 250 ]; }
shows_none() { screen_fields "$1" && [ "$red" -lt 150 ] && [ "$green" -lt 150 ]; }
# back_and_shows NAME WHAT: NAME comes back and shows alice's share.
back_and_shows() {
  local back seen
  wait_for 60 since_mark_has "$1" "重连线程重连成功" || fail "$1 did not come back"
  back=$(now_ms)
  until_shows "$1" "$back" "e2e_share_after_${2// /_}_$1.png" ||
    fail "$1, back after $2 during alice's share, does not show it (red $red, green $green per mille)"
  seen=$(now_ms)
  cp "$work/$1.png" "$out/e2e_share_after_${2// /_}_$1.png"
  local from to figure=""
  # His log tells when the first picture came.
  if from="$(log_stamp "$1" "重连线程重连成功")" && to="$(log_stamp "$1" "screen share: a [0-9]*x[0-9]* picture shown")"; then
    figure=", the first picture $(seconds_between "$from" "$to") s after his return"
  fi
  echo "e2e: $1, back after $2 during alice's share, was seen showing it $(seconds_between "$back" "$seen") s after his return$figure (red $red, green $green per mille)"
}

# --- the restart, carol held away ------------------------------------------------
set_marks
kill -STOP "${pid[carol]}"
kill -KILL "$service_pid"
wait "$service_pid" 2>/dev/null
start_service "$work/service.ini" "$port"
for name in alice bob; do
  wait_for 60 since_mark_has "$name" "重连线程重连成功" || fail "$name did not come back"
done

# --- alice shares; carol comes back while it runs ----------------------------------
export DISPLAY="${screen[alice]}"
main_window alice_window alice
share_desktop alice "$alice_window"
show_fields alice
wait_for 40 shows bob || fail "bob's screen does not show alice's desktop"
if from="$(log_stamp bob "SUBCOMMAND_SCREEN (bStartRecv:1")" &&
  to="$(log_stamp bob "screen share: a [0-9]*x[0-9]* picture shown")"; then
  echo "e2e: bob, there at the start, got the first picture $(seconds_between "$from" "$to") s after the start notice"
fi
kill -CONT "${pid[carol]}"
back_and_shows carol "a restart"

# --- bob cut with the service running ----------------------------------------------
if can_cut_connections; then
  set_marks
  cut_connections bob
  back_and_shows bob "a cut"
else
  echo "e2e: connections cannot be cut here (ss -K): bob's return after a cut is not tried"
fi

# --- alice ends her share: each is told once -----------------------------------------
set_marks
end_share_from_bar alice
declare -A share_ended=([bob]="屏幕共享已结束。" [carol]="Screen sharing has ended.")
for name in bob carol; do
  wait_for 30 since_mark_has "$name" "system message: ${share_ended[$name]}" ||
    fail "$name was not told that alice's share ended"
  wait_for 20 shows_none "$name" || fail "$name's screen still shows alice's desktop (red $red, green $green per mille)"
done
# Whatever a second notice would come from has had its time.
sleep 3
for name in bob carol; do
  told="$(since_mark "$name" | grep -c -- "system message: ${share_ended[$name]}")"
  [ "$told" -eq 1 ] || fail "$name was told $told times that alice's share ended"
done
echo "e2e: bob and carol, back during alice's share, showed it and were told once of its end"
exit 0
