#!/usr/bin/env bash
# The meeting window minimised and brought back through the window manager
# (openbox): alice's window is minimised from openbox's window menu (Alt+Space,
# Iconify) and brought back with Alt+Tab, then minimised as a task bar asks
# (WM_CHANGE_STATE) and brought back by activating it as a task bar does, twice
# in a row; then minimised as a task bar asks and brought back by mapping it;
# last minimised with its own button and brought back by activating it. Each
# time it is back Normal, viewable, at its place and size, with the strip its
# status bar keeps above itself (a window of its own) mapped again, and it
# stays so: its state is watched from before each restore, and no Iconic may
# follow the Normal.
# Usage: window_manager_minimise_restore.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool xprop xwininfo import
log_lines=40
export KZ_E2E_WM=1

start_display display
start_service "$src/tests/app/entry-service.ini"
start_client alice "$display"
export DISPLAY="$display"
main_window main alice
wait_for 30 log_has alice "status bar pop-ups created" || fail "alice's status bar made no pop-ups"

wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
viewable() { xwininfo -id "$1" 2>/dev/null | holds 'IsViewable'; }
place() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  window_geometry "$main" || return 1
  echo "$X $Y $WIDTH $HEIGHT"
}
# The status bar's strip: a window of alice's 4 high along the bar.
find_strip() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  find_role alice status-strip || return 1
  geometry "$found"
  [ "$HEIGHT" -eq 4 ] && [ "$WIDTH" -ge 400 ] || return 1
  strip="$found"
}
wait_for 10 eval '[ "$(wm_state "$main")" = Normal ]' || fail "alice's meeting window is not Normal ($(wm_state "$main"))"
wait_for 10 find_strip || fail "alice's status bar shows no strip of its own"
before="$(place)" || fail "alice's meeting window could not be read"
echo "e2e: alice's meeting window at $before, its status bar's strip is window $strip"

# Every change of the window's state from here on, one word a line.
xprop -spy -id "$main" WM_STATE 2>/dev/null | sed -u -n 's/.*window state: //p' >"$work/states" &
pids+=($!)
wait_for 10 test -s "$work/states" || fail "the window's state cannot be watched"

# openbox's window menu: a nameless window of the window manager's own on the
# root window, about 150 x 200.
window_menu_open() {
  local w size
  while read -r w size; do
    xwininfo -id "$w" 2>/dev/null | holds 'IsViewable' && return 0
  done < <(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) (has no name): ()  \(1[0-9][0-9]x[12][0-9][0-9]\)+.*/\1 \2/p')
  return 1
}
minimised() { [ "$(wm_state "$main")" = Iconic ] && ! viewable "$main"; }
back() { [ "$(wm_state "$main")" = Normal ] && viewable "$main" && [ "$(place)" = "$before" ] && viewable "$strip"; }
states_since() { tail -n +"$(($1 + 1))" "$work/states" | tr '\n' ' '; }

# minimise HOW: the window minimised, and seen so.
minimise() {
  case "$1" in
    menu)
      # Its sixth entry is Iconify.
      xdotool windowactivate --sync "$main"
      xdotool key alt+space
      wait_for 10 window_menu_open || fail "openbox's window menu did not open"
      xdotool key --delay 50 Down Down Down Down Down Down Return
      ;;
    taskbar) xdotool windowminimize "$main" ;;
    button)
      local X Y WIDTH HEIGHT
      read -r X Y WIDTH HEIGHT <<<"$before"
      xdotool mousemove --sync $((X + WIDTH - 100)) $((Y + 15)) click 1
      ;;
  esac
  if ! wait_for 10 minimised; then
    import -window root "$out/e2e_wm_minimise_$1.png"
    fail "the $1 minimise left alice's window $(wm_state "$main") ($out/e2e_wm_minimise_$1.png)"
  fi
}

# restore HOW: back, and nothing iconified it again on the way.
restore() {
  local mark
  mark="$(wc -l <"$work/states")"
  case "$1" in
    alt-tab) xdotool key alt+Tab ;;
    activate) xdotool windowactivate "$main" ;;
    map) xdotool windowmap "$main" ;;
  esac
  if ! wait_for 10 back; then
    import -window root "$out/e2e_wm_restore_$1.png"
    fail "after the $1 restore alice's window is $(wm_state "$main") at $(place), strip $(viewable "$strip" &&
      echo mapped || echo unmapped), states since: $(states_since "$mark") ($out/e2e_wm_restore_$1.png)"
  fi
  case "$(states_since "$mark")" in
    *Normal*Iconic*) fail "the $1 restore brought alice's window back and it went again: $(states_since "$mark")" ;;
  esac
  echo "e2e: $2 minimise, $1 restore: back Normal at $before ($(states_since "$mark"))"
}

for round in 1 2; do
  minimise menu
  restore alt-tab "window menu"
  minimise taskbar
  restore activate "task bar"
done
minimise taskbar
restore map "task bar"
minimise button
restore activate "own button"
exit 0
