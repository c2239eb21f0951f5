#!/usr/bin/env bash
# Two kzclient processes, each on a virtual X display of its own, in a room
# that allows sharing the desktop. Alice becomes presenter, opens the status
# bar's share list, picks the desktop and confirms the sharing set-up; a
# picture of large red and green fields is put on her screen. Bob's client
# must show her screen: his display (a screenshot is written) holds those
# fields, which it did not before.
# Usage: desktop_share.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert display

write_room_config "Share room" "share_flags = 0x86"
start_pair "$work/service.ini" apart
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

DISPLAY="${display_of[bob]}" import -window root "$work/bob-before.png" || fail "no screenshot"
for colour in red lime; do
  [ "$(share_of "$work/bob-before.png" "$colour")" -lt 5 ] || fail "bob's screen shows $colour before any share"
done

export DISPLAY="${display_of[alice]}"
main_window main alice
share_desktop alice "$main"

# Something unmistakable on alice's screen, above everything else.
show_fields alice

wait_for 30 log_has bob "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "bob was not told of alice's share"
seen() { screen_fields bob && [ "$red" -ge 100 ] && [ "$green" -ge 100 ]; }
deadline=$((SECONDS + 40))
until seen; do
  [ "$SECONDS" -lt "$deadline" ] || fail "bob's screen does not show alice's desktop (red $red, green $green per mille)"
  sleep 0.5
done
convert "$work/bob.png" "$out/e2e_desktop_share.png"
echo "e2e: bob's client shows alice's shared desktop (red $red, green $green per mille of his screen)"
exit 0
