#!/usr/bin/env bash
# The full-screen bar's "···" menu and its management menu close at a click
# outside both, also where no window manager moves the activation. Alice
# (English) shares her desktop, on which another program's window stands at
# the left (xev, which writes down the presses it gets); she brings her bar
# down, opens "···" and puts her pointer on "Manage": both menus stand. Esc
# closes neither. A click on the bare desktop closes both; opened again, a
# click on the other program's window closes both as well, and the press
# still reaches that window. Screenshots with the menus open and after each
# click are written.
# Usage: more_menu_closes_at_a_click_outside.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool xev import
log_lines=60

write_room_config "Share room" "share_flags = 0x86"
client_language alice "English"
start_display screen
start_service "$work/service.ini"
start_client alice "$screen"
export DISPLAY="$screen"
main_window main alice

# The other program's window, 300 x 200 at the left of the screen.
xev -geometry 300x200+20+300 -name outside-program -event button >"$work/xev.txt" 2>&1 &
pids+=($!)
program_shown() { [ -n "$(xdotool search --onlyvisible --name outside-program 2>/dev/null)" ]; }
wait_for 20 program_shown || fail "the other program's window did not open"

share_desktop alice "$main"
wait_for 30 log_has alice "NETMSG_SCREEN_LOGIN 2" || fail "alice did not log in to the screen sharing"
# The bar shows when the share starts and folds up under its tab.
folded() { ! find_window alice -eq 448 60 && find_window alice -eq 81 41; }
wait_for 30 folded || fail "alice's full-screen bar did not fold up under its tab"

more_menu() { find_window alice -eq 109 165; }
manage_menu() { find_window alice -eq 109 194; }
both_shown() { more_menu && manage_menu; }
both_gone() { ! more_menu && ! manage_menu; }

# open_both: the bar down, "···" clicked and the pointer on "Manage".
open_both() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  xdotool mousemove --sync 450 5
  wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down at the top edge"
  geometry "$found"
  xdotool mousemove --sync $((X + 406)) $((Y + 30)) click 1
  wait_for 10 more_menu || fail "alice's \"···\" opened no menu"
  geometry "$found"
  xdotool mousemove --sync $((X + 54)) $((Y + 28))
  wait_for 10 manage_menu || fail "alice's pointer on \"Manage\" dropped no menu down"
}

# click_outside X Y WHAT: the pointer is on WHAT at X, Y (no window of
# alice's there), a click there closes both menus.
click_outside() {
  local x="$1" y="$2" what="$3" under
  xdotool mousemove --sync "$x" "$y"
  under="$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')"
  [ -n "$under" ] || fail "no window under the pointer at $x,$y"
  if xdotool search --all --onlyvisible --pid "${pid[alice]}" --name '' 2>/dev/null | holds -x "$under"; then
    fail "a window of alice's stands on $what at $x,$y"
  fi
  mark[alice]="$(wc -l <"$(log_of alice)")"
  xdotool click 1
  if ! wait_for 10 both_gone; then
    import -window root "$out/e2e_more_menu_after_click_on_$what.png"
    fail "a click on $what left alice's menus open: $out/e2e_more_menu_after_click_on_$what.png"
  fi
  import -window root "$out/e2e_more_menu_after_click_on_$what.png"
  echo "e2e: a click on $what closed the \"···\" menu and the management menu"
}

open_both
import -window root "$out/e2e_more_menu_open_en.png"
# Esc closes neither menu.
xdotool key Escape
sleep 1
both_shown || fail "Esc closed alice's menus"

# The bare desktop: right of the other window, below the bar.
click_outside 900 600 desktop

# Another program's window; the press reaches it, nothing took it.
open_both
presses_before="$(grep -c '^ButtonPress' "$work/xev.txt")"
click_outside 250 450 another_program
pressed() { [ "$(grep -c '^ButtonPress' "$work/xev.txt")" -gt "$presses_before" ]; }
wait_for 10 pressed || fail "the click on the other program's window did not reach it: $(tail -n 5 "$work/xev.txt")"
exit 0
