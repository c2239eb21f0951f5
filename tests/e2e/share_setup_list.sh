#!/usr/bin/env bash
# The sharing set-up is not offered in its own list of program windows; the
# meeting window is. Alice becomes presenter, opens the set-up (386x468) from
# the share list and picks "share a program window". The set-up is owned by
# her meeting window (WM_TRANSIENT_FOR names it); no row of the list is the
# set-up, one is the meeting window, and the list shows as many rows as were
# listed (each row's window is in her log). She checks the meeting window's
# row and presses OK: her share takes the meeting window, which stays on the
# screen. A screenshot of the set-up is written.
# Usage: share_setup_list.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool xprop import convert
export MAGICK_THREAD_LIMIT=1

write_room_config "Set-up room" "share_flags = 0x86"
start_display screen
start_service "$work/service.ini"
start_client alice "$screen"
export DISPLAY="$screen"
main_window main alice
main_hex="$(printf '0x%x' "$main")"

# The list is filled anew each time the set-up opens.
mark[alice]="$(wc -l <"$(log_of alice)")"
share_as_presenter alice "$main" 111
wait_for 10 find_window alice -eq 386 468 || fail "the share list opened no sharing set-up"
setup="$found"
setup_hex="$(printf '0x%x' "$setup")"

# The program radio.
geometry "$setup"
xdotool mousemove --sync $((X + 36)) $((Y + 105)) click 1
listed() { since_mark_has alice "share set-up list filled"; }
wait_for 10 listed || fail "the set-up's list was not filled"
rows="$(since_mark alice | sed -n 's/.*share set-up row \([0-9]*\): window \(0x[0-9a-f]*\) .*/\1 \2/p')"
echo "e2e: the set-up lists (row window): $(tr '\n' ';' <<<"$rows")"
awk -v w="$setup_hex" '$2 == w { found = 1 } END { exit !found }' <<<"$rows" &&
  fail "the set-up lists itself ($setup_hex): $rows"
main_row="$(awk -v w="$main_hex" '$2 == w { print $1; exit }' <<<"$rows")"
[ -n "$main_row" ] || fail "the meeting window $main_hex is not in the set-up's list: $rows"

# The rows the list shows: bands of drawn pixels (check box and title) in
# the list's inside, one per row, top to bottom, as "TOP BOTTOM".
shot="$out/e2e_share_setup_list.png"
bands() {
  convert "$shot" -crop "320x194+$((X + 33))+$((Y + 133))" +repage -colorspace gray \
    -resize '1x194!' -depth 8 txt:- | awk -F'[,:() ]+' '
      BEGIN { top = -1 }
      NR > 1 { y = $2; ink = $4 < 250
        if (ink && top < 0) top = y
        if (!ink && top >= 0) { print top, y - 1; top = -1 } }
      END { if (top >= 0) print top, 193 }'
}
shows_the_rows() {
  import -window root "$shot" || return 1
  shown="$(bands)"
  [ "$(grep -c . <<<"$shown")" -eq "$(grep -c . <<<"$rows")" ]
}
wait_for 10 shows_the_rows ||
  fail "the list shows other rows than it listed: bands $(tr '\n' ';' <<<"$shown"), rows $(tr '\n' ';' <<<"$rows")"

owner="$(xprop -id "$setup" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')"
[ "$((owner))" -eq "$main" ] 2>/dev/null ||
  fail "the set-up $setup_hex is not owned by the meeting window $main_hex: $(xprop -id "$setup" WM_TRANSIENT_FOR 2>&1)"

# The meeting window's row is checked and shared.
read -r top bottom < <(sed -n "$((main_row + 1))p" <<<"$shown")
xdotool mousemove --sync $((X + 60)) $((Y + 133 + (top + bottom) / 2)) click 1
sleep 1
xdotool mousemove --sync $((X + 319)) $((Y + 430)) click 1
wait_for 30 log_has alice "screen board target window $main_hex" ||
  fail "alice's share did not take the meeting window $main_hex"
xdotool search --all --onlyvisible --pid "${pid[alice]}" --name KZ | holds -x "$main" ||
  fail "the meeting window left the screen when it was shared"
echo "e2e: the set-up $setup_hex, owned by the meeting window $main_hex, lists it (row $main_row) and not itself"
exit 0
