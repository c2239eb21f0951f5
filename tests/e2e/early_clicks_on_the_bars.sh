#!/usr/bin/env bash
# A click on the status bar's "共享" and one on the control bar's "会议管理"
# half a second after the meeting window appears open their lists, as the
# same clicks do later: alice clicks "共享", bob (on a display of his own)
# "会议管理", each in a meeting window that has just appeared. The lists used
# to be made two seconds after the bars, and a click before that did nothing.
# Usage: early_clicks_on_the_bars.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

# find_list NAME WHAT: the list WHAT's button opens (the status bar's share
# list, the control bar's management menu) is open; its id into found.
find_list() {
  case "$2" in
    "status bar") bar_list "$1" ;;
    "control bar") management_menu "$1" ;;
    *) fail "find_list: no list of the $2" ;;
  esac
}

# early_click NAME WHAT X-OFFSET Y-OFFSET-FROM-BOTTOM|- Y-OFFSET-FROM-TOP
# NAME's meeting window is found as soon as it is on the screen; half a
# second later the point is clicked and the list must open.
early_click() {
  local name="$1" what="$2" dx="$3" dy="$4" main made_before X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$name]}"
  main_window main "$name"
  sleep 0.5
  geometry "$main"
  made_before=""
  log_has "$name" "$what pop-ups created" && made_before=1
  if [ "$dx" -lt 0 ]; then dx=$((WIDTH + dx)); fi
  if [ "$dy" -lt 0 ]; then dy=$((HEIGHT + dy)); fi
  xdotool mousemove --sync $((X + dx)) $((Y + dy)) click 1
  if ! wait_for 10 find_list "$name" "$what"; then
    import -window root "$out/e2e_early_click_${name}.png"
    fail "$name's early click on the $what opened no list: $out/e2e_early_click_${name}.png"
  fi
  # A machine so slow that the bar had made its lists before the click has
  # not met the case; the road then says so.
  if [ -n "$made_before" ]; then
    echo "e2e: NOTE: $name's $what had made its pop-ups before the click"
  else
    echo "e2e: $name's $what opened its list at a click 0.5 s after the window appeared"
  fi
}

start_display alice_display
start_display bob_display
start_service "$src/tests/app/entry-service.ini"
# start_client returns once the client says its meeting window is shown.
start_client alice "$alice_display" KZ_MEDIA_SYNTHETIC=1
early_click alice "status bar" 905 -22
start_client bob "$bob_display" KZ_MEDIA_SYNTHETIC=1
early_click bob "control bar" -50 50
exit 0
