#!/usr/bin/env bash
# A language chosen while a remote screen is viewed reaches the viewer's
# window at once. Alice and bob (Simplified Chinese), each on a virtual X
# display of his own, in a room that allows sharing the desktop; alice shares
# her desktop (red and lime fields on it) and bob sees it in full. Bob leaves
# the full view with his full-screen bar: his meeting window shows the notice
# that the presenter shares the screen and the button back to it, read as a
# picture. He switches to English in the settings window of the meeting, then
# to Traditional Chinese, then back: after each switch the notice and its
# button read differently from the language before and, back in Simplified
# Chinese, exactly as at first. Then the button, read in its new language,
# still takes him back to alice's screen in full. Bob's screen is written as
# a screenshot in each language.
# Usage: language_during_a_remote_screen.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/language_switch_lib.sh"
need_tools Xvfb xdotool import convert compare display
export MAGICK_THREAD_LIMIT=1
log_lines=40

write_room_config "Share room" "share_flags = 0x86"
start_pair "$work/service.ini" apart
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

main_window main alice
DISPLAY="${display_of[alice]}" share_desktop alice "$main"
# Something unmistakable on alice's screen, above everything else.
show_fields alice
wait_for 30 log_has bob "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "bob was not told of alice's share"
fields() { screen_fields bob && [ "$red" -ge 100 ] && [ "$green" -ge 100 ]; }
wait_for 40 fields || fail "bob's screen does not show alice's desktop (red $red, green $green per mille)"

# Bob's bar comes down at the top edge; its first button leaves the full view.
export DISPLAY="${display_of[bob]}"
xdotool mousemove --sync 450 5
wait_for 20 bar_down bob || fail "bob's full-screen bar does not come down at the top edge"
geometry "$found"
xdotool mousemove --sync $((X + 68)) $((Y + 30)) click 1
no_fields() { screen_fields bob && [ "$red" -lt 5 ] && [ "$green" -lt 5 ]; }
wait_for 20 no_fields || fail "bob's screen still shows alice's desktop after he left the full view"
xdotool mousemove --sync 5 400
main_window bob_main bob

# The remote-screen window where bob's layout placed it last (in his meeting
# window): the notice (290 x 33) and its button (108 x 30) below it stand in
# its middle, 63 high together.
read -r sx sy sw sh < <(grep -a 'display window 2 placed at' "$(log_of bob)" | tail -n 1 |
  sed 's/.*placed at \([0-9-]*\),\([0-9-]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/')
[ -n "${sh:-}" ] || fail "bob's log tells no place of his remote-screen window"
geometry "$bob_main"
notice_box="290x63+$((X + sx + (sw - 290) / 2))+$((Y + sy + (sh - 63) / 2))"
# read_notice LANGUAGE: the notice and its button into notice-LANGUAGE.png.
read_notice() {
  import -window root "$work/bob-$1.png" || fail "no screenshot of bob's screen ($1)"
  cp "$work/bob-$1.png" "$out/e2e_language_remote_screen_$1.png"
  convert "$work/bob-$1.png" -crop "$notice_box" +repage "$work/notice-$1.png"
  # Not a blank: the notice's grey letters and the red button are there.
  [ "$(crop_near "$work/bob-$1.png" "$notice_box" 'rgb(229,72,77)')" -ge 100 ] ||
    fail "no button back to the screen where bob's notice stands ($1): $out/e2e_language_remote_screen_$1.png"
}
# differs A B: the notices in A and in B are not alike.
differs() {
  same_picture "$work/notice-$1.png" "$work/notice-$2.png" &&
    fail "bob's notice in $2 reads as in $1: $out/e2e_language_remote_screen_$2.png"
}

read_notice zh-CN-first
before=zh-CN-first
for language in en zh-TW zh-CN; do
  switch_language bob "$language"
  read_notice "$language"
  differs "$before" "$language"
  echo "e2e: bob's notice and its button changed from $before to $language"
  before="$language"
done
same_picture "$work/notice-zh-CN-first.png" "$work/notice-zh-CN.png" ||
  fail "bob's notice back in Simplified Chinese differs from his first: $out/e2e_language_remote_screen_zh-CN.png"
echo "e2e: back in Simplified Chinese, bob's notice and its button read as at first"
# The button, its text made again, still takes bob back to the screen.
xdotool mousemove --sync $((X + sx + sw / 2)) $((Y + sy + (sh - 63) / 2 + 33 + 15)) click 1
wait_for 20 fields || fail "bob's button back to the screen does not show alice's desktop (red $red, green $green per mille)"
echo "e2e: bob's button took him back to alice's screen in full"
exit 0
