#!/usr/bin/env bash
# Whoever enters while a media file is shared sees its picture and hears its
# sound. Alice (presenter) and bob are in a room, each on a display of their
# own; alice shares a clip (a moving test picture and a 1 kHz tone) through
# the share list's media entry and plays it; bob's media area moves. Carol
# (English) enters then: her media area must move too, and a local recording
# she makes of the meeting holds the clip's tone (more than a third of the
# sound's power at 1 kHz). A screenshot of carol's screen is written.
# Usage: late_entrant_sees_and_hears_a_media_share.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert compare ffmpeg python3
log_lines=40
keep_logs_at_exit e2e_late_entrant_media_logs
export MAGICK_THREAD_LIMIT=1

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=320x240:rate=25:duration=240" \
  -f lavfi -i sine=frequency=1000:duration=240 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 \
  -c:a aac -shortest "$work/clip.mp4" || fail "ffmpeg made no clip"

write_room_config "Media late room"
client_language carol English
declare -A screen win
for name in alice bob carol; do start_display "screen[$name]"; done
start_service "$work/service.ini"
for name in alice bob; do start_client "$name" "${screen[$name]}" KZ_MEDIA_SYNTHETIC=1; done
wait_for 30 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"
for name in alice bob; do DISPLAY="${screen[$name]}" main_window "win[$name]" "$name"; done

# shot NAME FILE: the middle of NAME's meeting window, where the media window sits.
shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$1]}"
  geometry "${win[$1]}"
  import -window root -crop "$((WIDTH / 2))x$((HEIGHT / 2))+$((X + WIDTH / 4))+$((Y + HEIGHT / 4))" +repage "$2"
}
moved=0
moving() {
  shot "$1" "$work/$1-a.ppm" && sleep 0.5 && shot "$1" "$work/$1-b.ppm" || return 1
  moved="$(compare -fuzz 5% -metric AE "$work/$1-a.ppm" "$work/$1-b.ppm" null: 2>&1 | cut -d' ' -f1)"
  [ "${moved%.*}" -ge 200 ]
}

# --- alice shares the clip and plays it --------------------------------------------
export DISPLAY="${screen[alice]}"
share_as_presenter alice "${win[alice]}" 149
wait_for 10 log_has alice "share media start" || fail "alice's share list started no media share"
wait_for 20 file_dialog alice || fail "alice was not asked for a file"
sleep 1
xdotool type --delay 10 "$work/clip.mp4"
xdotool key Return
wait_for 20 log_has alice "开始共享媒体" || fail "alice's media share did not start"
wait_for 20 find_window alice -eq 900 90 || fail "alice's player bar did not show"
geometry "$found"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y - 100))
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 34))
wait_for 10 find_window alice -eq 900 90 || fail "alice's player bar does not show under the pointer"
xdotool click 1
wait_for 30 moving bob || fail "bob's media area does not move while alice's clip plays"

# --- carol enters: she sees the clip and hears it ------------------------------------
start_client carol "${screen[carol]}" KZ_MEDIA_SYNTHETIC=1
DISPLAY="${screen[carol]}" main_window "win[carol]" carol
if ! wait_for 40 moving carol; then
  DISPLAY="${screen[carol]}" import -window root "$out/e2e_late_entrant_media_carol.png"
  fail "carol's media area does not move: she does not see alice's clip ($moved pixels changed)"
fi
DISPLAY="${screen[carol]}" import -window root "$out/e2e_late_entrant_media_carol.png"
echo "e2e: carol, entering while alice's clip plays, shows it moving ($moved pixels changed in half a second)"

export DISPLAY="${screen[carol]}"
geometry "${win[carol]}"
wait_for 30 log_has carol "control bar pop-ups created" || fail "carol's control bar made no pop-ups"
record_command() { recording_entry carol "${win[carol]}"; }
record_command
wait_for 20 log_has carol "local recording started" || fail "carol's recording did not start"
sleep 6
record_command
wait_for 20 log_has carol "StopRecodrd 停止录制" || fail "carol's recording did not stop"
folder="$work/carol/OrlentaData/RecrodFile"
have_mp4() { ls "$folder"/Rec_*.mp4 >/dev/null 2>&1 && ! ls "$folder"/Rec_*.h264 >/dev/null 2>&1; }
wait_for 30 have_mp4 || fail "carol's recording made no MP4"
mp4="$(ls "$folder"/Rec_*.mp4 | head -n 1)"
ffmpeg -nostdin -hide_banner -loglevel error -i "$mp4" -vn -ac 1 -ar 16000 -f s16le "$work/carol.pcm" ||
  fail "carol's recording has no sound to read"
share="$(python3 - "$work/carol.pcm" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data)
# From the second second on (the first may still be silence), the power at
# 1 kHz against the whole power (Goertzel over 100 ms blocks).
rate, block = 16000, 1600
k = 2 * math.cos(2 * math.pi * 1000 / rate)
tone = total = 0.0
for start in range(rate, len(samples) - block, block):
    s1 = s2 = 0.0
    chunk = samples[start:start + block]
    for x in chunk:
        s1, s2 = x + k * s1 - s2, s1
    tone += (s1 * s1 + s2 * s2 - k * s1 * s2) * 2 / block
    total += sum(x * x for x in chunk)
print(int(1000 * tone / total) if total > 0 else 0)
PY
)"
[ "${share:-0}" -ge 333 ] || fail "carol's recording holds too little of the clip's 1 kHz tone ($share per mille of its power)"
echo "e2e: carol's recording holds alice's clip's tone ($share per mille of its power at 1 kHz)"
exit 0
