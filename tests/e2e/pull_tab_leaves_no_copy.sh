#!/usr/bin/env bash
# A viewer of a shared desktop sees no copy of the sharer's full-screen bar or
# its pull tab: they are the sharer's controls, not part of what he shows.
# Alice and bob, each on a display of his own without a window manager, alice in English and bob in Traditional Chinese. The
# top of alice's screen is a red field on the left and a lime one on the
# right; alice shares her desktop, and her bar and its tab come over the
# fields at the top of her screen, as they do over anything. Bob's screen
# shows her desktop in full, with his own bar folded under his tab at the same
# place as hers.
#   - Bob's pointer at the top edge beside his tab brings his bar down, his tab
#     under it: above his bar, where his tab was, his view shows red left of
#     the middle and lime right of it (no copy of alice's tab), and his tab is
#     drawn at its new place.
#   - Alice's pointer brings her bar down on her screen while bob's is folded
#     again: where her bar is on her screen, bob sees her fields.
#   - A click on bob's folded tab brings his bar down at once: the same above
#     his bar.
# With KZ_FIELDS_ON=desktop the fields are alice's desktop itself, its
# background published as desktop setters do (the root pixmap), her meeting
# window lower down: nothing but the desktop lies under her bar and tab, and
# bob sees the fields there all the same, no black box.
# Usage: pull_tab_leaves_no_copy.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert display
export MAGICK_THREAD_LIMIT=1
log_lines=60

write_room_config "Share room" "share_flags = 0x86"
client_language alice "English"
client_language bob "Traditional Chinese"
start_pair "$work/service.ini" apart
wait_for 20 log_has bob "LoadUserList" || fail "bob does not see alice"

export DISPLAY="${display_of[alice]}"
main_window main alice
if [ "${KZ_FIELDS_ON:-}" = desktop ]; then
  # The fields are alice's desktop itself, its background as published by
  # desktop setters (the root pixmap): nothing but the desktop lies under her
  # bar and tab.
  "$bin/kz_desktop_background" || fail "alice's desktop took no background"
else
  # The top 300 rows of alice's screen: red on the left half, lime on the right
  # (the picture's window has a frame of two pixels at the top and left), put
  # there before the share, so that her bar and tab come above it.
  show_fields alice 1280 300 0 0
fi
share_desktop alice "$main"
# The meeting window lower down: the top of the screen is desktop alone.
if [ "${KZ_FIELDS_ON:-}" = desktop ]; then xdotool windowmove --sync "$main" 0 300; fi
wait_for 30 log_has bob "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "bob was not told of alice's share"
bob_shows_fields() { screen_fields bob && [ "$red" -ge 100 ] && [ "$green" -ge 100 ]; }
wait_for 40 bob_shows_fields || fail "bob's screen does not show alice's desktop (red $red, green $green per mille)"

shot="$work/shot.png"
reading=""
# own_view LEFT TOP WIDTH HEIGHT: a fresh screenshot of bob's screen shows
# alice's fields in that box: red left of the fields' border, lime right of it
# (the border lies at x 640 or two pixels right of it; five columns either
# side are left out). The readings (per mille red on the left, lime on the
# right) into reading.
own_view() {
  local left="$1" top="$2" width="$3" height="$4" r g
  DISPLAY="${display_of[bob]}" import -window root "$shot" || return 1
  r="$(crop_near "$shot" "$((635 - left))x$height+$left+$top" red)" || return 1
  g="$(crop_near "$shot" "$((left + width - 647))x$height+647+$top" lime)" || return 1
  reading="red $r, lime $g"
  [ "$r" -ge 990 ] && [ "$g" -ge 990 ]
}
# beside_tab: bob's screen shows alice's fields beside his folded tab, from
# the top of her bar (y 10) to its foot (y 70): red left of the tab, lime
# right of it, and both below it.
beside_tab() {
  local left right
  own_view 416 44 448 26 || return 1
  left="$(crop_near "$shot" 180x34+416+10 red)" || return 1
  right="$(crop_near "$shot" 180x34+684+10 lime)" || return 1
  reading="$reading; beside the tab red $left, lime $right"
  [ "$left" -ge 990 ] && [ "$right" -ge 990 ]
}
# tab_drawn NAME: NAME's tab (its window's place from the server) shows its
# own grey face on his screen, not the fields under it (only at its rounded
# corners).
tab_drawn() {
  local -x DISPLAY="${display_of[$1]}"
  local X Y WIDTH HEIGHT r g
  find_window "$1" -eq 81 41 || return 1
  window_geometry "$found" || return 1
  import -window root "$shot" || return 1
  r="$(crop_near "$shot" "${WIDTH}x$((HEIGHT - 4))+$X+$((Y + 2))" red)" || return 1
  g="$(crop_near "$shot" "${WIDTH}x$((HEIGHT - 4))+$X+$((Y + 2))" lime)" || return 1
  reading="$1's tab at $X,$Y: red $r, lime $g"
  [ "$r" -le 40 ] && [ "$g" -le 40 ]
}
folded() {
  local -x DISPLAY="${display_of[$1]}"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  ! find_window "$1" -eq 448 60 && find_window "$1" -eq 81 41 || return 1
  window_geometry "$found" || return 1
  [ "$Y" -le 2 ]
}
# check_above_bar HOW: bob's bar is down; above it, where his folded tab
# was (x 599 to 680, y 2 to 9), his view shows alice's fields, and his tab is
# drawn below the bar.
check_above_bar() {
  wait_for 20 bar_down bob || fail "bob's full-screen bar does not come down ($1)"
  if ! wait_for 10 own_view 599 2 81 8; then
    import -window root "$out/e2e_pull_tab_copy_bob.png"
    fail "a copy of a pull tab stays above bob's bar, brought down $1 ($reading): $out/e2e_pull_tab_copy_bob.png"
  fi
  wait_for 10 tab_drawn bob || fail "bob's pull tab is not drawn under his bar, brought down $1 ($reading)"
}

wait_for 20 folded alice || fail "alice's full-screen bar did not fold up under its tab"
wait_for 10 tab_drawn alice || fail "alice's folded pull tab is not drawn on her screen ($reading)"
wait_for 20 folded bob || fail "bob's full-screen bar did not fold up under its tab"
wait_for 10 tab_drawn bob || fail "bob's folded pull tab is not drawn ($reading)"

export DISPLAY="${display_of[bob]}"
xdotool mousemove --sync 450 5
check_above_bar "by the pointer at the top edge"
import -window root -crop 640x120+320+0 +repage "$out/e2e_pull_tab_down_bob_zh-TW.png"

# Bob's pointer away: his bar folds up again. Alice's comes down on her
# screen; bob sees her fields where it is, beside his folded tab.
xdotool mousemove --sync 450 600
wait_for 30 folded bob || fail "bob's full-screen bar did not fold up again"
DISPLAY="${display_of[alice]}" xdotool mousemove --sync 450 5
wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down on her screen"
if ! wait_for 10 beside_tab; then
  import -window root "$out/e2e_pull_tab_sharers_bar_bob.png"
  fail "bob sees a copy of alice's bar ($reading): $out/e2e_pull_tab_sharers_bar_bob.png"
fi
DISPLAY="${display_of[alice]}" import -window root -crop 640x120+320+0 +repage "$out/e2e_pull_tab_down_alice_en.png"
DISPLAY="${display_of[alice]}" xdotool mousemove --sync 450 600

xdotool mousemove --sync 639 20 click 1
check_above_bar "by a click on the tab"
echo "e2e: bob's view of alice's desktop shows no copy of her bar or tab, whichever way his bar comes down"
exit 0
