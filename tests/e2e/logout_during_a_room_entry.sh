#!/usr/bin/env bash
# "Log out" clicked in the room list while a room is being entered, under a
# window manager (openbox). alice logs in (six rooms) and clicks a room's
# Enter; the service is stopped (SIGSTOP) right as her conference login
# leaves (hold_service_at_frame.c, preloaded). Her click on "Log out" is
# declined: the list stays on the screen and no login window comes. The entry
# then fails, told in a box over the list: by the login's own time limit
# (the service still held), or by the service's refusal once it is let go on
# (a room that refuses logins). OK on the box leaves the list on the screen.
# The list minimised, a new start with the same data folder hands over to the
# running program, which brings the list back; once the entry is over, "Log
# out" shows the login window in the list's place. Next door: the route
# dialog's Back while the service is stopped shows the list at once, with
# the rooms held, instead of nothing until the request gives up; and the
# login window stays through a login held at its first request, comes
# forward at a new start and its close ends the program at once.
# Usage: logout_during_a_room_entry.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import
log_lines=40
export KZ_E2E_WM=1

# The entry rooms, and room 1006 refusing every conference login (the room
# is locked: text 1795).
sed 's/^name = Refusing room$/&\nlogin_error = 32771/' "$src/tests/app/entry-service.ini" >"$work/service.ini"
grep -q '^login_error = 32771$' "$work/service.ini" || fail "the refusing room was not set up"
start_display display
start_service "$work/service.ini"
export DISPLAY="$display"
# The service is let go on before everything is ended.
trap 'signal_ours CONT "$service_pid"; e2e_cleanup' EXIT
held_start=(LD_PRELOAD="$bin/libkz_hold_service_at_frame.so" KZ_HOLD_PID="$service_pid" KZ_HOLD_PORT="$port"
  KZ_HOLD_FRAME=2)

service_held() {
  local stat
  read -r stat 2>/dev/null <"/proc/$service_pid/stat" || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" = T ]
}
list_up() { find_window alice -eq 768 521; }
login_up() { find_window alice -eq 680 500; }
box_up() { find_window alice -eq 300 150; }
routes_up() { find_window alice -eq 412 299; }
text_of() { grep -P "^$1\t" "$src/resources/lang/conference.tsv" | cut -f2; }
shot() { import -window root "$out/e2e_logout_during_entry_$1.png"; }

# The room list that is up: its id into list, its place into X, Y.
the_list() {
  list_up || fail "no room list on the screen ($1)"
  list="$found"
  geometry "$list"
}
# enter ROOM: the list that is up filtered to ROOM by its search, and the
# room's Enter clicked.
enter() {
  the_list "before entering room $1"
  xdotool mousemove --sync $((X + 688)) $((Y + 78)) click 1 type "$1"
  xdotool mousemove --sync $((X + 705)) $((Y + 158)) click 1
  wait_for 10 since_mark_has alice "进入会议室开始" || fail "the click on room $1 did not arrive"
}
logout() {
  the_list "before the logout"
  xdotool mousemove --sync $((X + 125)) $((Y + 89)) click 1
}

# comes_forward CASE SHOT UP MINIMISE_X: the window that UP finds, minimised
# with its own button (MINIMISE_X from its left edge); a start with the same
# data folder hands over to the running program and ends; the window is back
# on the screen.
comes_forward() {
  local up="$3" second
  "$up" || fail "no window on the screen before the new start ($1)"
  geometry "$found"
  xdotool mousemove --sync $((X + $4)) $((Y + 16)) click 1
  wait_for 10 eval "! $up" || fail "the window's minimise button did not minimise it ($1)"
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/alice" KZ_DS_PORT="$port" \
    "$bin/kzclient" >"$work/second.out" 2>&1 &
  second=$!
  pids+=("$second")
  wait_for 20 eval '! alive "$second"' || fail "the new start did not hand over to the running program ($1)"
  if ! wait_for 10 "$up"; then
    shot "new_start_$2"
    fail "a new start after $1 did not bring the window forward"
  fi
  alive "${pid[alice]}" || fail "the running program ended at the new start ($1)"
  echo "e2e: after $1 a new start brought the window forward"
}

# Case: ROOM, how the held entry ends (runs-out: the login's time limit with
# the service held; let-go: the service let go on, which refuses), the text
# of the box that tells it.
entries=(
  "1001 runs-out 1831"
  "1006 let-go 1795"
)
for entry in "${entries[@]}"; do
  read -r number ends text <<<"$entry"
  told="$(text_of "$text")"
  [ -n "$told" ] || fail "no text $text"
  [ -f "$(log_of alice)" ] && mark[alice]="$(wc -l <"$(log_of alice)")"
  start_login_client alice "$display" "${held_start[@]}"
  # The log may hold an earlier program's lines.
  wait_for 30 since_mark_has alice "login window shown" || fail "alice's new program shows no login window"
  account_login alice
  enter "$number"
  wait_for 10 service_held || fail "the service was not held at alice's conference login to room $number"
  logout
  # The click arrives (declined) or the list went.
  wait_for 10 eval 'since_mark_has alice "logout declined" || ! list_up'
  if ! list_up; then
    shot "list_gone_$ends"
    fail "the logout during the entry of room $number took the list off the screen"
  fi
  login_up && fail "the logout during the entry of room $number showed the login window"
  [ "$ends" = let-go ] && kill -CONT "$service_pid"
  wait_for 30 since_mark_has alice "entry message: $told" || fail "the failed entry of room $number was not told"
  wait_for 10 box_up || fail "the box of the failed entry of room $number is not on the screen"
  box="$found"
  list_up || fail "the list is not under the box of the failed entry of room $number"
  shot "box_$ends"
  geometry "$box"
  # The box's only button, OK.
  xdotool mousemove --sync $((X + 245)) $((Y + 118)) click 1
  wait_for 10 eval '! box_up' || fail "OK did not close the box of room $number"
  if ! list_up; then
    shot "no_list_$ends"
    fail "OK on the box of the failed entry of room $number left no list on the screen"
  fi
  since_mark_has alice "login window shown" && fail "the declined logout came back after the entry of room $number"
  echo "e2e: logout during the entry of room $number ($ends): declined, the list stayed through the box"
  signal_ours CONT "$service_pid"
  case "$ends" in
    runs-out)
      comes_forward "the failed entry of room $number" "$ends" list_up 716
      signal_ours TERM "${pid[alice]}"
      ending="${pid[alice]}"
      wait_for 10 eval '! alive "$ending"' || fail "alice's program did not end at SIGTERM"
      ;;
    let-go)
      # Once the entry is over the logout goes through.
      mark[alice]="$(wc -l <"$(log_of alice)")"
      logout
      wait_for 10 login_up || fail "the logout after the failed entry showed no login window"
      list_up && fail "the list stayed beside the login window after the logout"
      echo "e2e: the logout after the failed entry shows the login window"
      ;;
  esac
done

# Next door: the route dialog's Back while the service does not answer.
account_login alice
enter 1005
wait_for 20 routes_up || fail "room 1005 shows no route dialog"
routes="$found"
kill -STOP "$service_pid"
geometry "$routes"
xdotool mousemove --sync $((X + 286)) $((Y + 271)) click 1
if ! wait_for 10 list_up; then
  shot "route_back"
  fail "the route dialog's Back while the service was silent left $(routes_up && echo "the route dialog" ||
    echo "no window") on the screen"
fi
routes_up && fail "the route dialog stayed beside the list after Back"
echo "e2e: the route dialog's Back while the service was silent showed the list at once"
comes_forward "the route dialog's Back" route-back list_up 716
kill -CONT "$service_pid"

# Next door: the login window's buttons while its login is held at its first
# request (the data server's ping). The window stays, busy; minimised, a new
# start brings it forward; its close ends the program at once, the request
# abandoned rather than run out to its limit (10 s).
ending="${pid[alice]}"
signal_ours TERM "$ending"
wait_for 10 eval '! alive "$ending"' || fail "alice's program did not end at SIGTERM"
mark[alice]="$(wc -l <"$(log_of alice)")"
start_login_client alice "$display" LD_PRELOAD="$bin/libkz_hold_service_at_frame.so" KZ_HOLD_PID="$service_pid" \
  KZ_HOLD_PORT="$port" KZ_HOLD_FRAME=64
wait_for 30 since_mark_has alice "login window shown" || fail "alice's new program shows no login window"
wait_for 10 login_up || fail "no login window of 680 x 500"
geometry "$found"
xdotool mousemove --sync $((X + 503)) $((Y + 191)) click 1 key ctrl+a BackSpace type alice
xdotool mousemove --sync $((X + 503)) $((Y + 247)) click 1 key ctrl+a BackSpace type alice-pw
xdotool key Return
wait_for 10 service_held || fail "the service was not held at alice's login"
login_up || fail "the login window left the screen during its held login"
comes_forward "the held login" held-login login_up 633
geometry "$found"
ending="${pid[alice]}"
xdotool mousemove --sync $((X + 663)) $((Y + 17)) click 1
wait_for 10 eval '! alive "$ending"' || fail "the login window's close during the held login did not end the program"
since_mark_has alice "room list shown" && fail "the held login reached the room list"
took="$(log_span alice "login window closed by the user" "client stopped")"
[ "$took" -lt 10000 ] || fail "the login window's close ended the program only as its request gave up ($took ms)"
echo "e2e: the login window's close during the held login ended the program $took ms after the close"
kill -CONT "$service_pid"

# Next door: the list minimised during an entry that goes through. The
# meeting window comes; a new start brings it forward, not the list (ended,
# but still minimised as far as the toolkit knows).
mark[alice]="$(wc -l <"$(log_of alice)")"
start_login_client alice "$display" "${held_start[@]}"
wait_for 30 since_mark_has alice "login window shown" || fail "alice's new program shows no login window"
account_login alice
enter 1001
wait_for 10 service_held || fail "the service was not held at alice's conference login to room 1001"
the_list "before its minimise"
xdotool mousemove --sync $((X + 716)) $((Y + 16)) click 1
wait_for 10 eval '! list_up' || fail "the list's minimise button did not minimise it"
kill -CONT "$service_pid"
wait_for 30 since_mark_has alice "meeting window shown" || fail "alice did not enter room 1001"
env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/alice" KZ_DS_PORT="$port" \
  "$bin/kzclient" >"$work/second.out" 2>&1 &
second=$!
pids+=("$second")
wait_for 20 eval '! alive "$second"' || fail "the new start during the meeting did not hand over"
wait_for 10 since_mark_has alice "a later start: .* comes forward\|a later start: no window" ||
  fail "the meeting's program was not asked to come forward"
forward="$(since_mark alice | sed -n 's/.*a later start: \(.*\)>$/\1/p' | head -n 1)"
if [ "$forward" != "CKZClientDlg comes forward" ]; then
  shot "meeting_new_start"
  fail "a new start during the meeting brought forward: $forward"
fi
list_up && fail "the list came back beside the meeting window at a new start"
echo "e2e: the list minimised during an entry that went through: a new start brought the meeting window forward"
exit 0
