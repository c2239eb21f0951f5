#!/usr/bin/env bash
# Two kzclient processes with synthetic devices in one room that gives every
# entrant the floor, each on a virtual display of its own:
# - alice's synthetic microphone plays her tone; bob (speaking tag on) mutes
#   his microphone with the status bar's button and his meeting window shows
#   the speaking banner for alice (her video is not broadcast);
# - alice types two chat lines, the second right after Enter of the first;
#   bob receives two messages of the two lengths, in order;
# - bob clicks his own row in the participant list: the floating tile opens
#   and shows his camera moving.
# Noise suppression is switched off in the clients' audio settings: it takes
# a steady tone for noise and lowers it below the speaking level.
# Usage: two_clients_media.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert compare
log_lines=40
export MAGICK_THREAD_LIMIT=1

# Entry flags: interjection allowed, and the floor asked for on entry (granted
# while the room has no chairman).
write_room_config "Media room" "entry_flags = 0x03"
for name in alice bob; do
  mkdir -p "$work/$name/OrlentaData"
  sed 's/^ANS=1/ANS=0/' "$bin/ConfigVideo.ini" >"$work/$name/OrlentaData/ConfigVideo.ini"
  { cat "$bin/Client.ini"; printf '\n[AudioConfig]\nvoiceincentive=1\n'; } >"$work/$name/OrlentaData/Client.ini"
done
start_pair "$work/service.ini" apart KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1

user_id() { sed -n 's/.*document login .* user \([0-9]*\)>.*/\1/p' "$(log_of "$1")" | head -n 1; }
known_ids() { [ -n "$(user_id alice)" ] && [ -n "$(user_id bob)" ]; }
wait_for 30 known_ids || fail "the clients' user ids are not in their logs"
alice_id="$(user_id alice)"
bob_id="$(user_id bob)"

# --- speaking banner --------------------------------------------------------
main_window bob_window bob
DISPLAY="${display_of[bob]}" geometry "$bob_window"
bob_x=$X bob_y=$Y bob_width=$WIDTH bob_height=$HEIGHT
wait_for 30 log_has bob "speaking notice for media $alice_id\b" || fail "bob never heard alice speaking"
# Bob's own tone would take the tag over: his microphone button mutes it.
DISPLAY="${display_of[bob]}" xdotool mousemove --sync $((bob_x + 62)) $((bob_y + bob_height - 22)) click 1
# The banner: 320 x 32 at the top of the video area (the window less the
# 320-pixel panel), filled with the tag's blue under its text.
banner_x=$((bob_x + (bob_width - 320 - 320) / 2)) banner_y=$((bob_y + 90))
blue_in_banner() {
  DISPLAY="${display_of[bob]}" import -window root "$work/bob.ppm" 2>/dev/null || return 1
  local blue
  blue="$(convert "$work/bob.ppm" -crop "320x32+$banner_x+$banner_y" +repage -fill black \
    +opaque 'rgb(67,138,244)' -fill white -opaque 'rgb(67,138,244)' -format '%[fx:int(mean*w*h)]' info:)"
  echo "e2e: $blue blue pixels in bob's banner area"
  [ "$blue" -ge 6000 ]
}
deadline=$((SECONDS + 20))
until blue_in_banner; do
  [ "$SECONDS" -lt "$deadline" ] || fail "bob's window shows no speaking banner for alice"
done
convert "$work/bob.ppm" "$out/e2e_media_speaking_banner.png"

# --- two chat lines typed back to back ---------------------------------------
main_window alice_window alice
export DISPLAY="${display_of[alice]}"
xdotool windowactivate --sync "$alice_window" 2>/dev/null
geometry "$alice_window"
xdotool mousemove --sync $((X + WIDTH - 237)) $((Y + 87)) click 1
sleep 0.5
xdotool mousemove --sync $((X + WIDTH - 160)) $((Y + HEIGHT - 40)) click 1
sleep 0.3
# 13 and 6 characters: 2 x (13 + 2) + 4 and 2 x (6 + 2) + 4 bytes. The second
# line's first keys come within 100 ms of the first Enter.
xdotool type --delay 20 "first message"
xdotool key Return
xdotool type --delay 20 "second"
xdotool key Return
wait_for 20 log_has alice "chat sent to 0, 20 bytes" || fail "alice's chat panel did not send the second line"
received() { sed -n "s/.*收到聊天消息 发送id:$alice_id .*长度:\([0-9]*\).*/\1/p" "$(log_of bob)" | tr '\n' ' '; }
two_received() { [ "$(received)" = "34 20 " ]; }
wait_for 20 two_received || fail "bob received messages of lengths '$(received)' instead of '34 20 '"
[ "$(grep -ac "chat sent to 0, " "$(log_of alice)")" -eq 2 ] || fail "alice sent other than two messages"

# --- floating tile ------------------------------------------------------------
# Bob's own row is the first of the participant list (below the speakers' area).
export DISPLAY="${display_of[bob]}"
xdotool mousemove --sync $((bob_x + bob_width - 260)) $((bob_y + 344)) click 1
wait_for 20 log_has bob "CDlgVideo::MoveTo tag=42 media=$bob_id " || fail "bob's floating tile did not take his video"
wait_for 20 floating_tile bob || fail "no floating tile window"
tile="$found"
# Its picture: not uniform, and moving.
moving_picture() {
  local sd moved
  import -window "$tile" "$work/t1.ppm" 2>/dev/null || return 1
  sleep 0.5
  import -window "$tile" "$work/t2.ppm" 2>/dev/null || return 1
  sd="$(convert "$work/t1.ppm" -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:)"
  moved="$(compare -fuzz 10% -metric AE "$work/t1.ppm" "$work/t2.ppm" null: 2>&1 | cut -d' ' -f1)"
  echo "e2e: floating tile deviation $sd/1000, $moved pixels changed"
  [ "$sd" -ge 100 ] && [ "${moved%.*}" -ge 50 ]
}
deadline=$((SECONDS + 30))
until moving_picture; do
  [ "$SECONDS" -lt "$deadline" ] || fail "bob's floating tile shows no moving picture"
done
import -window root "$out/e2e_media_floating_tile.png"

echo "e2e: bob showed alice speaking, got her two lines as two messages, and opened his floating tile"
exit 0
