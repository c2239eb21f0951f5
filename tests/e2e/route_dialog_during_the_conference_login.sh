#!/usr/bin/env bash
# The route dialog while the chosen route's conference login is held: alice
# enters room 1005 by its number from the command line; the service gives two
# server records, and the route dialog (412 x 299) asks for one. She takes
# the first (Next); the service is stopped (SIGSTOP) right as her login frame
# leaves (hold_service_at_frame.c, preloaded). The route dialog stays on the
# screen, its choices disabled: Back does nothing. Its close button ends her
# program at once, the login abandoned rather than run out to its limit
# (10 s), and a start made then shows its login window. Next door: the
# window manager's close (openbox's Alt+F4) of the held dialog does the same.
# Usage: route_dialog_during_the_conference_login.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import
log_lines=40
export KZ_E2E_WM=1

start_display display
start_service "$src/tests/app/entry-service.ini"
export DISPLAY="$display"
trap 'signal_ours CONT "$service_pid"; e2e_cleanup' EXIT
held_start=(LD_PRELOAD="$bin/libkz_hold_service_at_frame.so" KZ_HOLD_PID="$service_pid" KZ_HOLD_PORT="$port"
  KZ_HOLD_FRAME=2)

service_held() {
  local stat
  read -r stat 2>/dev/null <"/proc/$service_pid/stat" || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" = T ]
}
routes_up() { find_window alice -eq 412 299; }
ended() { ! alive "$ending"; }

# The watcher's lines since watch_from alice that hide the route dialog
# (window $routes) before the road's close at $closed_at (ms).
hidden_before_close() {
  tail -n +"$((${watch_mark[alice]:-0} + 1))" "$(windows_file "$display")" |
    awk -v w="$routes" -v t="$closed_at" '$2 == w && $4 == 0 && $1 < t' | wc -l
}

# alice by the room's number (a guest); Next, and the service held at her
# login. Between the hold and the close the road does little: the login's
# own limit (10 s) runs meanwhile, and a login that ran out would end the
# hold. What the dialog did meanwhile is read afterwards (the watcher, the log).
start_held() {
  mkdir -p "$work/alice/OrlentaData"
  sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
    >"$work/alice/OrlentaData/log4cpp3.properties"
  [ -f "$(log_of alice)" ] && mark[alice]="$(wc -l <"$(log_of alice)")"
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/alice" KZ_DS_PORT="$port" "${held_start[@]}" \
    "$bin/kzclient" 127.0.0.1 alice "" 1005 1 >"$work/alice.out" 2>&1 &
  pid[alice]=$!
  display_of[alice]="$display"
  [[ " ${clients[*]} " == *" alice "* ]] || clients+=(alice)
  wait_for 30 routes_up || fail "alice shows no route dialog for the room with two server records"
  routes="$found"
  geometry "$routes"
  watch_from alice
  # Next: the first route.
  xdotool mousemove --sync $((X + 361)) $((Y + 271)) click 1
  wait_for 10 service_held || fail "the service was not held at alice's conference login"
}

# CASE closes the held dialog: the program ends at once, the login abandoned
# (not run out), the dialog on the screen until the close, and a start made
# then shows its login window.
closed_during_login() {
  local case="$1" took
  ending="${pid[alice]}"
  closed_at="$(now_ms)"
  case "$case" in
    "its close button") xdotool mousemove --sync $((X + 387)) $((Y + 15)) click 1 ;;
    "the window manager's close")
      xdotool windowactivate --sync "$routes"
      xdotool key alt+F4
      ;;
  esac
  # Far below the login's time limit (10 s).
  wait_for 2 ended || fail "the program still runs after $case of the held route dialog"
  since_mark_has alice "登陆CS服务器" || fail "alice's conference login did not begin"
  since_mark_has alice "conference login to room 1005 ended: -2" &&
    fail "the login ran out before $case (the road was too slow, or the dialog waited)"
  since_mark_has alice "conference login to room 1005 ended: -1" ||
    fail "$case of the route dialog did not abandon the login"
  since_mark_has alice "entry: in meeting" && fail "alice entered the room although the service was held"
  [ "$(hidden_before_close)" -eq 0 ] || fail "the route dialog left the screen during the login, before $case"
  [ "$(since_mark alice | grep -c "route 0 chosen")" -eq 1 ] || fail "the held route dialog took a second choice"
  since_mark alice | sed -n '/route 0 chosen/,$p' | holds -- "-> fetching\|room list shown" &&
    fail "Back during the held login went back to the list"
  took="$(log_span alice "the route dialog closed" "client stopped")"
  echo "e2e: $case of the held route dialog: on the screen until then; the program ended $took ms after the close"
  signal_ours CONT "$service_pid"
  mark[alice]="$(wc -l <"$(log_of alice)")"
  start_login_client alice "$display"
  wait_for 30 find_window alice -eq 680 500 || fail "a start after $case of the route dialog shows no window"
  echo "e2e: a start after $case shows its login window"
  ending="${pid[alice]}"
  kill -TERM "$ending"
  wait_for 10 ended || fail "the login window's program did not end"
}

start_held
import -window root "$out/e2e_route_dialog_held.png"
# Disabled: Back and a second Next change nothing (read from the log once the
# program has ended: the clicks reach it before the close).
xdotool mousemove --sync $((X + 286)) $((Y + 271)) click 1
xdotool mousemove --sync $((X + 361)) $((Y + 271)) click 1
closed_during_login "its close button"
start_held
closed_during_login "the window manager's close"
exit 0
