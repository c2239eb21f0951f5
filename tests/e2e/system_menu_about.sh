#!/usr/bin/env bash
# The meeting window's own menu opens the about box, in each of the three
# languages: a right-click on the title band of the meeting window shows a
# menu with the about item; a click on it shows the about box (300 x 140),
# whose OK takes it away. Where no window manager takes Alt+Space, that key
# opens the same menu. The menus and boxes are written as screenshots.
# Usage: system_menu_about.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

write_room_config "About room"
start_service "$work/service.ini"

# windows NAME: the client's visible windows.
windows() {
  DISPLAY="${display_of[$1]}" xdotool search --all --onlyvisible --pid "${pid[$1]}" --name '' 2>/dev/null | sort
}
box_gone() { ! windows "$1" | holds -x "$2"; }

# about NAME TAG HOW: opens the menu (HOW: click or key), picks its item and
# closes the box.
about() {
  local name="$1" tag="$2" how="$3" main menu box X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$name]}"
  main_window main "$name"
  geometry "$main"
  ! system_menu "$name" || fail "$name ($how): the menu is up before it was asked for"
  if [ "$how" = click ]; then
    # The title band, left of the bar's buttons.
    xdotool mousemove --sync $((X + 400)) $((Y + 15)) click 3
  else
    # A click on the title band makes the window the active one first.
    xdotool mousemove --sync $((X + 400)) $((Y + 15)) click 1
    focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ]; }
    wait_for 10 focused || fail "$name: the click gave the meeting window no focus"
    xdotool key alt+space
  fi
  wait_for 10 system_menu "$name" || fail "$name ($how): no menu"
  menu="$found"
  geometry "$menu"
  [ "$WIDTH" -le 300 ] && [ "$HEIGHT" -le 60 ] || fail "$name ($how): a window of $WIDTH x $HEIGHT instead of the menu"
  import -window root "$out/e2e_system_menu_$tag.png"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  wait_for 10 find_window "$name" -eq 300 140 || fail "$name ($how): the menu's item opened no about box"
  box="$found"
  sleep 0.5
  import -window root "$out/e2e_about_box_$tag.png"
  geometry "$box"
  # OK.
  xdotool mousemove --sync $((X + 149)) $((Y + 112)) click 1
  wait_for 10 box_gone "$name" "$box" || fail "$name ($how): OK left the about box up"
  echo "e2e: $name ($how): the menu opened the about box"
}

languages=("Simplified Chinese" "English" "Traditional Chinese")
tags=(zh_CN en zh_TW)
for i in 0 1 2; do
  start_display display
  client_language "${tags[$i]}" "${languages[$i]}"
  start_client "${tags[$i]}" "$display" KZ_MEDIA_SYNTHETIC=1
done
for tag in "${tags[@]}"; do
  wait_for 30 log_has "$tag" "control bar pop-ups created" || fail "$tag: the control bar made no pop-ups"
  about "$tag" "$tag" click
done
# A window manager (openbox) keeps Alt+Space for its own window menu.
if [ -z "${KZ_E2E_WM:-}" ]; then about zh_CN zh_CN_key key; fi
exit 0
