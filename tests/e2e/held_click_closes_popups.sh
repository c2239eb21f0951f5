#!/usr/bin/env bash
# A pop-up of the meeting window's bars closes at a second click of its
# button, however long the button is held: "会议布局", "会议管理" and "共享",
# each opened with a click, then clicked as people click, the button held
# 0.3 s. The press activates the meeting window, which takes the activation
# from the pop-up and hides it before the release; the release used to open
# it again. The same when the window manager, slow on a busy machine, moves
# the activation to the button's window well before the press reaches it.
# Then a quick click opens it and another closes it, as before.
# Usage: held_click_closes_popups.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

# The ids of alice's visible windows, one per line, sorted.
visible_ids() {
  xdotool search --all --onlyvisible --pid "${pid[alice]}" --name '' 2>/dev/null | sort
}
# Windows visible now that were not in $before: the pop-up and its parts.
opened_since() {
  comm -13 <(printf '%s\n' "$before") <(visible_ids) | grep .
}
# The pop-up (the window of the X window role $role) is among them.
something_opened() {
  find_role alice "$role" || return 1
  opened_since | grep -x "$found" >/dev/null
}
# None of the windows in $opened is visible.
all_gone() {
  [ -z "$(comm -12 <(printf '%s\n' "$opened") <(visible_ids))" ]
}

start_display screen
start_service "$src/tests/app/entry-service.ini"
start_client alice "$screen" KZ_MEDIA_SYNTHETIC=1
export DISPLAY="$screen"
main_window main alice
geometry "$main"
MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT
wait_for 20 log_has alice "NETMSG_CONNECTED_STREAMSERVER 2" || fail "no media connection"
# Only the presenter opens the layout pop-up.
become_presenter alice "$main"
# Past the bars' own making of their pop-ups (2 s after the bars).
wait_for 10 log_has alice "status bar pop-ups created" || fail "the status bar made no pop-ups"
wait_for 10 log_has alice "control bar pop-ups created" || fail "the control bar made no pop-ups"

# held_click WHAT LOGGED ROLE X Y: X, Y in the meeting window (negative: from
# its right or bottom edge); LOGGED: what the client logs when the click opens
# or closes it ("layout pop-up", ...); ROLE: the pop-up window's X window role.
# open_by_click WHAT LOGGED WHEN: a click where the pointer is opens WHAT's
# pop-up; its windows into $opened.
open_by_click() {
  local what="$1" logged="$2" when="$3"
  before="$(visible_ids)"
  mark[alice]="$(wc -l <"$(log_of alice)")"
  xdotool click 1
  wait_for 10 since_mark_has alice "$logged opened by a click" || fail "a click on $what$when did not open it"
  wait_for 10 something_opened || fail "a click on $what$when showed nothing"
  opened="$(opened_since)"
}
held_click() {
  local what="$1" logged="$2" x="$4" y="$5"
  role="$3"
  [ "$x" -lt 0 ] && x=$((MW + x))
  [ "$y" -lt 0 ] && y=$((MH + y))
  xdotool mousemove --sync $((MX + x)) $((MY + y))
  open_by_click "$what" "$logged" ""
  mark[alice]="$(wc -l <"$(log_of alice)")"
  xdotool mousedown 1
  sleep 0.3  # how long people hold a click
  xdotool mouseup 1
  # The click's answer is in the log either way: closed, or opened again.
  wait_for 10 since_mark_has alice "$logged .* by a click" || fail "the held click on $what reached nothing"
  if since_mark_has alice "$logged opened by a click" || ! wait_for 10 all_gone; then
    import -window root "$out/e2e_held_click_$what.png"
    fail "a held click on $what left its pop-up open (or opened it again): $out/e2e_held_click_$what.png"
  fi
  # A window manager on a busy machine focuses the button's window well
  # before it lets the press through: by the press the pop-up has gone.
  open_by_click "$what" "$logged" " again"
  local under
  under="$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')"
  [ -n "$under" ] || fail "no window under the pointer on $what"
  mark[alice]="$(wc -l <"$(log_of alice)")"
  xdotool windowfocus --sync "$under"
  wait_for 10 all_gone || fail "$what's pop-up stayed when its button's window took the keys"
  xdotool click 1
  wait_for 10 since_mark_has alice "$logged .* by a click" || fail "the late click on $what reached nothing"
  if since_mark_has alice "$logged opened by a click"; then
    import -window root "$out/e2e_late_click_$what.png"
    fail "a click that came after its window took the activation opened $what again: $out/e2e_late_click_$what.png"
  fi
  # The click after it opens the pop-up again, a quick one closes it.
  open_by_click "$what" "$logged" " after the held one"
  xdotool click 1
  wait_for 10 since_mark_has alice "$logged closed by a click" || fail "a quick click on $what did not close it"
  wait_for 10 all_gone || fail "a quick click on $what left its pop-up open"
  echo "e2e: $what: a held click and a quick one each closed its pop-up"
}

held_click layout "layout pop-up" layout-menu -262 50
held_click manage "management list" management-menu -50 50
held_click share "share list" share-list 905 -22
exit 0
