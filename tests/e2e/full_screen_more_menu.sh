#!/usr/bin/env bash
# The full-screen bar's "…" menu in three languages: alice (Simplified
# Chinese), bob (English) and carol (Traditional Chinese), each on a display
# of their own, go full screen from the control bar, bring the bar down and
# click "…": the menu opens with its entries in one font (the captions'
# letters as high), and a second click of "…" closes it (it
# stays closed). The open menus are written as screenshots.
# Usage: full_screen_more_menu.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert
export MAGICK_THREAD_LIMIT=1

client_language bob "English"
client_language carol "Traditional Chinese"
start_pair "$src/tests/app/entry-service.ini" apart
start_display carol_display
start_client carol "$carol_display"

more_menu() { find_window "$1" -eq 109 165; }
menu_closed() { ! more_menu "$1"; }
# The height of the caption's letters in the entry whose row starts TOP
# pixels below the menu's top (the row is 20 high), in the screenshot $1.
caption_height() {
  convert "$1" -crop "97x20+6+$2" +repage -colorspace gray -threshold 75% -negate -trim -format '%h' info: 2>/dev/null
}

for name in alice bob carol; do
  export DISPLAY="${display_of[$name]}"
  main_window main "$name"
  geometry "$main"
  xdotool mousemove --sync $((X + WIDTH - 347)) $((Y + 50)) click 1
  wait_for 10 log_has "$name" "full screen over" || fail "$name's full screen did not come"
  sleep 1
  # Beside the pull tab, in the strip that brings the bar down: the bar comes
  # whether it is still down or has folded up already (a loaded machine may
  # take longer than its two seconds to get the pointer there).
  xdotool mousemove --sync 450 5
  wait_for 20 bar_down "$name" || fail "$name's full-screen bar does not come down"
  geometry "$found"
  BX=$X BY=$Y
  xdotool mousemove --sync $((BX + 406)) $((BY + 30)) click 1
  wait_for 10 more_menu "$name" || fail "$name: \"…\" opened no menu"
  menu="$found"
  sleep 1
  shot="$out/e2e_more_menu_$name.png"
  import -window "$menu" "$shot" || fail "no screenshot of $name's menu"
  heights=""
  for top in 18 57 95 133; do heights+="$(caption_height "$shot" "$top") "; done
  read -r h1 h2 h3 h4 <<<"$heights"
  [ -n "$h4" ] && [ "$h1" -gt 5 ] || fail "$name's menu shows no captions ($heights): $shot"
  # Local recording (the second entry) as high as settings and leave (in
  # English all three have capitals or ascenders and descenders; the first,
  # "Manage", has no ascender).
  [ "$h2" = "$h3" ] && [ "$h3" = "$h4" ] ||
    fail "$name's menu entries are drawn in different fonts (caption heights $heights): $shot"
  # "…" again: the menu goes, and stays gone.
  xdotool mousemove --sync $((BX + 406)) $((BY + 30)) click 1
  wait_for 10 menu_closed "$name" || fail "$name: a second click of \"…\" left its menu open"
  sleep 1
  menu_closed "$name" || fail "$name: the menu came back after the second click of \"…\""
  echo "e2e: $name's \"…\" menu: captions $heights high; the second click closed it"
done
exit 0
