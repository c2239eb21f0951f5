#!/usr/bin/env bash
# The sharer's full-screen bar pop-ups are his controls, as the bar is: no
# viewer sees them; a window opened from one of them is part of the desktop
# he shows. Alice (English) and bob (Traditional Chinese), each on a display
# of his own. Alice's screen is a red field on the left and a lime one on the
# right; she shares her desktop and bob sees it in full.
#   - Alice brings her bar down and opens "···": where the menu stands on
#     her screen, bob sees her fields.
#   - Her pointer on "Manage" drops its menu down beside: the same there.
#   - "Settings" in the menu opens her settings window: bob sees it where it
#     stands on her screen, as she does.
# Usage: bar_popups_kept_out.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert compare display
export MAGICK_THREAD_LIMIT=1
log_lines=60

write_room_config "Share room" "share_flags = 0x86"
client_language alice "English"
client_language bob "Traditional Chinese"
start_pair "$work/service.ini" apart
wait_for 20 log_has bob "LoadUserList" || fail "bob does not see alice"

show_fields alice 1280 300 0 0
export DISPLAY="${display_of[alice]}"
main_window main alice
share_desktop alice "$main"
wait_for 30 log_has bob "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "bob was not told of alice's share"
bob_shows_fields() { screen_fields bob && [ "$red" -ge 100 ] && [ "$green" -ge 100 ]; }
wait_for 40 bob_shows_fields || fail "bob's screen does not show alice's desktop (red $red, green $green per mille)"
# Bob's pointer away from his own bar's strip at the top edge.
DISPLAY="${display_of[bob]}" xdotool mousemove --sync 300 600

shot="$work/bob.png"
reading=""
# fields_at X Y WIDTH HEIGHT: a fresh screenshot of bob's screen shows alice's
# fields in that box (three pixels in from each side): red left of the
# fields' border, lime right of it (five columns either side of x 640 and 642
# are left out). The readings into reading.
fields_at() {
  local left=$(($1 + 3)) top=$(($2 + 3)) right=$(($1 + $3 - 3)) height=$(($4 - 6)) r=1000 g=1000
  DISPLAY="${display_of[bob]}" import -window root "$shot" || return 1
  if ((left < 635)); then
    r="$(crop_near "$shot" "$((($right < 635 ? $right : 635) - left))x$height+$left+$top" red)" || return 1
  fi
  if ((right > 647)); then
    g="$(crop_near "$shot" "$((right - ($left > 647 ? $left : 647)))x$height+$((left > 647 ? left : 647))+$top" lime)" ||
      return 1
  fi
  reading="red $r, lime $g per mille"
  [ "$r" -ge 990 ] && [ "$g" -ge 990 ]
}
# kept_out WINDOW WHAT: bob sees alice's fields where her WINDOW stands.
kept_out() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  DISPLAY="${display_of[alice]}" geometry "$1"
  if ! wait_for 10 fields_at "$X" "$Y" "$WIDTH" "$HEIGHT"; then
    cp "$shot" "$out/e2e_bar_popup_seen_bob.png"
    fail "bob sees alice's $2 at $X,$Y ${WIDTH}x$HEIGHT ($reading): $out/e2e_bar_popup_seen_bob.png"
  fi
  echo "e2e: where alice's $2 stands (${WIDTH}x$HEIGHT at $X,$Y) bob sees her fields ($reading)"
}

DISPLAY="${display_of[alice]}" xdotool mousemove --sync 450 5
wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down"
DISPLAY="${display_of[alice]}" geometry "$found"
BX=$X BY=$Y
DISPLAY="${display_of[alice]}" xdotool mousemove --sync $((BX + 406)) $((BY + 30)) click 1
wait_for 10 find_window alice -eq 109 165 || fail "alice's \"···\" opened no menu"
more="$found"
kept_out "$more" "\"···\" menu"
DISPLAY="${display_of[alice]}" import -window root "$out/e2e_bar_popup_more_alice_en.png"

DISPLAY="${display_of[alice]}" geometry "$more"
MX=$X MY=$Y
DISPLAY="${display_of[alice]}" xdotool mousemove --sync $((MX + 54)) $((MY + 28))
wait_for 10 find_window alice -eq 109 194 || fail "alice's pointer on \"Manage\" dropped no menu down"
kept_out "$found" "management menu"

# Settings: the third entry. Bob's picture where alice's settings window
# stands is hers: few pixels differ by more than the coding's noise, and it
# is no field.
DISPLAY="${display_of[alice]}" xdotool mousemove --sync $((MX + 54)) $((MY + 105)) click 1
wait_for 10 find_window alice -eq 680 500 || fail "\"Settings\" in alice's menu opened no settings window"
settings="$found"
DISPLAY="${display_of[alice]}" geometry "$settings"
# Its left half: the menu may still stand over its right one.
crop="340x500+$X+$Y"
alike=""
shows_settings() {
  local differ
  DISPLAY="${display_of[alice]}" import -window root "$work/alice.png" || return 1
  DISPLAY="${display_of[bob]}" import -window root "$shot" || return 1
  convert "$work/alice.png" -crop "$crop" +repage "$work/alice_settings.png" || return 1
  convert "$shot" -crop "$crop" +repage "$work/bob_settings.png" || return 1
  differ="$(compare -metric AE -fuzz 12% "$work/alice_settings.png" "$work/bob_settings.png" null: 2>&1)"
  alike="$differ of 170000 pixels differ"
  [ "${differ%%.*}" -le 3400 ] 2>/dev/null
}
if ! wait_for 20 shows_settings; then
  cp "$shot" "$out/e2e_bar_popup_settings_bob.png"
  fail "bob does not see alice's settings window ($alike): $out/e2e_bar_popup_settings_bob.png"
fi
DISPLAY="${display_of[bob]}" import -window root "$out/e2e_bar_popup_settings_bob_zh-TW.png"
echo "e2e: bob sees alice's settings window opened from her menu ($alike) and none of her bar's pop-ups"
exit 0
