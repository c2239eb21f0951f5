#!/usr/bin/env bash
# A client closed during its conference login while the meeting-service does
# not answer that step: alice logs in with her account and clicks the first
# room of her list; the service gives the room's server records and is stopped
# (SIGSTOP) right as her login frame leaves (hold_service_at_frame.c,
# preloaded: a stop from outside would hit that step only by chance). Her list
# is still on the screen; she closes it through the window manager (openbox's
# Alt+F4). Her program ends at once, not when the login's time limit (10 s)
# has run out (the login was abandoned, not given up), and a start made then
# shows its login window. Next door: the same with SIGTERM instead of the
# window.
# Usage: closed_during_the_conference_login.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import
log_lines=40
export KZ_E2E_WM=1

start_display display
start_service "$src/tests/app/entry-service.ini"
export DISPLAY="$display"
# The service is let go on before everything is ended.
trap 'signal_ours CONT "$service_pid"; e2e_cleanup' EXIT
# Every start holds the service at its first conference login (frame type 2).
held_start=(LD_PRELOAD="$bin/libkz_hold_service_at_frame.so" KZ_HOLD_PID="$service_pid" KZ_HOLD_PORT="$port"
  KZ_HOLD_FRAME=2)

login_window() { since_mark_has alice "login window shown" && find_window alice -eq 680 500; }
list_up() { find_window alice -eq 768 521; }
service_held() {
  local stat
  read -r stat 2>/dev/null <"/proc/$service_pid/stat" || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" = T ]
}
ended() { ! alive "$ending"; }

# From the login window that is up: alice's account, the first room of her
# list, and the service held at her conference login. mark[alice] is where the
# log stood before.
login_held() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  account_login alice
  geometry "$found"
  xdotool mousemove --sync $((X + 705)) $((Y + 158)) click 1
  wait_for 20 since_mark_has alice "登陆CS服务器" || fail "alice's conference login did not begin"
  wait_for 10 service_held || fail "the service was not held at alice's conference login"
  since_mark_has alice "entry: in meeting" && fail "alice entered the room although the service was held"
  list_up || fail "alice's room list is not on the screen during her conference login"
}

# CASE closes alice's program during the held login: her program ends at
# once, its login dropped rather than run out, and a start right after shows
# its login window.
closed_during_login() {
  local case="$1" closed took
  ending="${pid[alice]}"
  case "$case" in
    "the window manager's close")
      closed="CDlgConfList::OnClose"
      xdotool windowactivate --sync "$found"
      xdotool key alt+F4
      ;;
    SIGTERM)
      closed="stop requested"
      kill -TERM "$ending"
      ;;
  esac
  # Far below the login's time limit (10 s).
  wait_for 2 ended || fail "the program closed ($case) during its login still runs"
  since_mark_has alice "$closed" || fail "the close ($case) did not reach the program"
  # The login under way was abandoned (-1), not given up at its limit (-2).
  since_mark_has alice "conference login to room 1001 ended: -2" &&
    fail "the program closed ($case) during its login waited until the login gave up"
  since_mark_has alice "conference login to room 1001 ended: -1" ||
    fail "the program closed ($case) during its login did not abandon the login"
  took="$(log_span alice "$closed" "client stopped")"
  mark[alice]="$(wc -l <"$(log_of alice)")"
  start_login_client alice "$display" "${held_start[@]}"
  if ! wait_for 30 login_window; then
    import -window root "$out/e2e_closed_during_login.png"
    fail "a start after $case during the login shows no window"
  fi
  echo "e2e: closed by $case during the held conference login: ended $took ms after the close;" \
    "a new start shows its login window"
}

start_login_client alice "$display" "${held_start[@]}"
login_held
closed_during_login "the window manager's close"
signal_ours CONT "$service_pid"
login_held
closed_during_login SIGTERM
exit 0
