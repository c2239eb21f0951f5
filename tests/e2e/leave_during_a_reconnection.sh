#!/usr/bin/env bash
# Giving up while the meeting-service is gone: alice and bob are in one room
# on displays of their own; the service is stopped (SIGSTOP) and their
# connections are cut, so that each shows the reconnection box while its
# attempt waits on the silent service (the connection is taken by the kernel,
# nothing answers: the attempt's own limit is 10 s for the version exchange,
# then 10 s for the login). Bob is ended with SIGTERM during his first
# attempt: his program ends at once, and a new start of bob shows his login
# window, the service still silent. Alice's box stays through two attempts
# (ended by cuts of their connections, the first possibly run out while bob
# started again); during the third her box's "Leave meeting" brings her room
# list at once. Neither the SIGTERM nor the leave waits for its attempt's
# limit (the log says how each attempt ended).
# Usage: leave_during_a_reconnection.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import ss
log_lines=40
keep_logs_at_exit e2e_leave_during_a_reconnection_logs
can_cut_connections || { echo "e2e: connections cannot be cut here (ss -K)"; exit 77; }

write_room_config "Reconnection room"
declare -A screen
for name in alice bob; do start_display "screen[$name]"; done
start_service "$work/service.ini"
# The service is let go on before everything is ended.
trap 'signal_ours CONT "$service_pid"; e2e_cleanup' EXIT
for name in alice bob; do start_client "$name" "${screen[$name]}"; done
wait_for 30 log_has alice "用户名bob" || fail "alice did not see bob enter"

# The reconnection box (a message box's size).
box_up() { find_role "$1" reconnection-box; }
# An attempt waits on the silent service: its connection is made (the kernel
# takes it) and the client's log has not told its end.
attempts() { since_mark "$1" | grep -c "ReLoginCS ret="; }
waiting() {
  [ "$(attempts "$1")" -eq "$2" ] &&
    ss -tnpH state established "( dport = :$port )" | holds "pid=${pid[$1]},"
}
# The attempts that ran out a limit (-2) instead of being ended.
ran_out() { since_mark "$1" | grep -c "ReLoginCS ret=0xfffffffe"; }

for name in alice bob; do mark[$name]="$(wc -l <"$(log_of "$name")")"; done
kill -STOP "$service_pid"
for name in alice bob; do cut_connections "$name"; done
for name in alice bob; do
  export DISPLAY="${screen[$name]}"
  wait_for 10 box_up "$name" || fail "$name shows no reconnection box"
  wait_for 10 waiting "$name" 0 || fail "$name's first attempt does not wait on the silent service"
done

# Bob: SIGTERM during his first attempt ends the program at once.
ending="${pid[bob]}"
kill -TERM "$ending"
# Well inside the attempt's own limit (the version exchange's 10 s alone).
wait_for 2 eval '! alive "$ending"' || fail "bob's program still runs after SIGTERM during a reconnection"
[ "$(ran_out bob)" -eq 0 ] || fail "bob's end waited for his attempt's time limit"
took="$(log_span bob "stop requested" "client stopped")"
echo "e2e: SIGTERM during the reconnection: bob's program ended $took ms after the request"
mark[bob]="$(wc -l <"$(log_of bob)")"
export DISPLAY="${screen[bob]}"
start_login_client bob "${screen[bob]}"
wait_for 10 find_window bob -eq 680 500 || fail "a new start of bob shows no login window"
echo "e2e: a new start of bob shows his login window, the service still silent"

# Alice: two attempts ended by cuts of their connections, the box up all along.
export DISPLAY="${screen[alice]}"
# An attempt that loses its version exchange goes on to its login over a new
# connection: its connections are cut until it has ended.
cut_until_ended() { cut_connections alice; [ "$(attempts alice)" -ge "$1" ]; }
for attempt in 1 2; do
  wait_for 10 cut_until_ended "$attempt" || fail "alice's attempt $attempt did not end"
  box_up alice || fail "alice's box went after attempt $attempt"
done
wait_for 10 waiting alice 2 || fail "alice's third attempt does not wait on the silent service"
geometry "$found"
# From here on, the leave's own attempt (an earlier one may have run out
# while bob was started again).
mark[alice]="$(wc -l <"$(log_of alice)")"
xdotool mousemove --sync $((X + 250)) $((Y + 118)) click 1
list_up() { find_window alice -eq 768 521; }
wait_for 2 list_up || fail "alice's leave from the reconnection box waits (her room list is not shown)"
[ "$(ran_out alice)" -eq 0 ] || fail "alice's leave waited for her attempt's time limit"
took="$(log_span alice "reconnection: leave asked" "room list shown")"
echo "e2e: leave during the third attempt: alice's room list shown $took ms after the click"
# The list's title is the meeting window's too: the meeting window by the id
# its log gives.
find_meeting_window alice && fail "alice's meeting window is still on the screen after her leave"
box_up alice && fail "alice's reconnection box is still on the screen after her leave"
import -window root "$out/e2e_leave_during_a_reconnection.png"
exit 0
