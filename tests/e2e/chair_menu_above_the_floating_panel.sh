#!/usr/bin/env bash
# The chairman's menu of the floating participant panel opens whole above the
# panel and the full view. Three clients, each on a display of its own:
# alice (English) and bob (Simplified Chinese) become chairmen, carol shares
# her desktop, and both see it in the full view. Each has opened the menu
# once before, in the meeting window. Each opens the members from
# the full-screen bar (the panel floats over the full view, 320 x 640) and
# right-clicks the second row: the menu opens with its top-right corner at the
# pointer, so most of it lies over the panel. In a screenshot every entry
# reads whole: along each entry's row the menu's own face shows all the way
# to its right edge (its background where no letter is), none of the panel.
# The case next door: the same row's menu a second time, after a click below
# the panel's rows closed it (the panel active, raised by the window
# manager): whole again.
# Usage: chair_menu_above_the_floating_panel.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/remote_control_lib.sh"
need_tools Xvfb xdotool import convert md5sum
export MAGICK_THREAD_LIMIT=1
log_lines=60

write_room_config "Panel room" "share_flags = 0x86" "admin_password_md5 = $(md5_of panel-chair)"
client_language alice "English"
client_language bob "Simplified Chinese"
declare -A screen win
start_three
become_chairman alice "${win[alice]}" panel-chair
become_chairman bob "${win[bob]}" panel-chair
# The menu opened once with the panel in the meeting window, as a chairman
# does before any share: the pop-up's window is made then, for the meeting
# window. A click below the rows closes it.
for name in alice bob; do
  export DISPLAY="${display_of[$name]}"
  wait_for 30 log_has "$name" "participant tree 1055 pop-ups created" || fail "$name's participant tree made no pop-ups"
  geometry "${win[$name]}"
  xdotool mousemove --sync $((X + WIDTH - 320 + 88)) $((Y + 70 + 274 + 36)) click 3
  wait_for 10 chair_menu "$name" || fail "$name's chairman menu did not open in the meeting window"
  xdotool mousemove --sync $((X + WIDTH - 320 + 88)) $((Y + 70 + 274 + 36 * 3 + 60)) click 1
  docked_gone() { ! chair_menu "$name"; }
  wait_for 10 docked_gone || fail "a click below the rows left $name's menu open in the meeting window"
done
DISPLAY="${screen[carol]}" share_desktop carol "${win[carol]}"
for name in alice bob; do
  wait_for 30 log_has "$name" "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "$name was not told of carol's share"
done

# menu_whole NAME LANGUAGE WHEN: NAME's chairman menu is open; a screenshot of
# it goes to the output folder. Between the entries' captions (6 rows below
# each caption's 20-row band, above the separator line) each column of the
# menu from the panel's left edge to the menu's right edge minus its 13-pixel
# margin shows the menu's background, and so does the margin beside every
# caption: the menu stands above the panel, and no caption is cut there.
menu_whole() {
  local name="$1" language="$2" when="$3" X Y WIDTH HEIGHT rows verdict
  local -x DISPLAY="${display_of[$name]}"
  geometry "$found"
  MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT
  geometry "$panel"
  PX=$X
  rows=$(((MH - 7) / 38))
  shot="$out/e2e_chair_menu_${language}_$when.png"
  import -window root "$shot" || fail "no screenshot of $name's screen"
  ((PX > MX + 30 && PX < MX + MW)) || fail "$name's menu (${MW}x$MH at $MX,$MY) does not reach over the panel at $PX"
  # Each pixel checked against the menu's background in its row, taken at
  # column 24 (left of every caption): within 24 in each channel.
  verdict="$(convert "$shot" -crop "${MW}x$MH+$MX+$MY" +repage -depth 8 txt:- | awk -F'[,:() ]+' \
    -v rows="$rows" -v from=$((PX - MX + 2)) -v width="$MW" '
    function d(a, b) { return a > b ? a - b : b - a }
    function foreign(x, y) {
      return d(r[x, y], r[24, y]) > 24 || d(g[x, y], g[24, y]) > 24 || d(b[x, y], b[24, y]) > 24
    }
    NR > 1 { r[$1, $2] = $3; g[$1, $2] = $4; b[$1, $2] = $5 }
    END {
      # Between the caption bands, from the panel edge to the right margin.
      for (i = 0; i < rows - 1; i++)
        for (y = 32 + 38 * i; y < 38 + 38 * i; y++)
          for (x = from; x < width - 13; x++)
            if (foreign(x, y)) { print "between entries " i + 1 " and " i + 2 " at " x "," y; exit }
      # The right margin beside each caption.
      for (i = 0; i < rows; i++)
        for (y = 11 + 38 * i; y < 31 + 38 * i; y++)
          for (x = width - 12; x < width - 6; x++)
            if (foreign(x, y)) { print "beside entry " i + 1 " at " x "," y; exit }
      print "whole"
    }')"
  [ "$verdict" = whole ] ||
    fail "$name's menu (${MW}x$MH at $MX,$MY; $language, $when) is covered over the panel at $PX: $verdict in $shot"
  echo "e2e: $name's chairman menu ($language, $when): $rows entries whole above the panel at $PX (menu ${MW}x$MH at $MX,$MY)"
}

# open_menu NAME: a right click on the panel's second row opens the menu.
open_menu() {
  local name="$1" X Y WIDTH HEIGHT
  local -x DISPLAY="${display_of[$name]}"
  wait_for 30 log_has "$name" "participant tree 1055 pop-ups created" || fail "$name's participant tree made no pop-ups"
  geometry "$panel"
  xdotool mousemove --sync $((X + 88)) $((Y + 274 + 36)) click 3
  if ! wait_for 10 chair_menu "$name"; then
    import -window root "$out/e2e_chair_menu_${name}_missing.png"
    fail "$name's chairman menu did not open"
  fi
}

for pair in "alice en" "bob zh-CN"; do
  read -r name language <<<"$pair"
  export DISPLAY="${display_of[$name]}"
  open_panel "$name"
  open_menu "$name"
  menu_whole "$name" "$language" first
  # A click below the rows closes the menu and makes the panel the active
  # window (a window manager raises it).
  geometry "$panel"
  xdotool mousemove --sync $((X + 88)) $((Y + 560)) click 1
  gone() { ! chair_menu "$name"; }
  wait_for 10 gone || fail "a click below the panel's rows left $name's menu open"
  open_menu "$name"
  menu_whole "$name" "$language" again
done
exit 0
