#!/usr/bin/env bash
# A language chosen while a media file is shared reaches its player bar at
# once. Alice (Simplified Chinese) and bob, each on a virtual X display of his
# own; alice becomes presenter and shares a clip. Her bar's quality caption
# and the quality list it opens are read (as pictures) in Simplified Chinese;
# she switches to English in the settings window of the meeting, then to
# Traditional Chinese, then back. After each switch the caption and the list
# read differently from the language before (the default level, standard, is
# written differently in all three) and, back in Simplified Chinese, exactly
# as at first. The bar with its list open is written as a screenshot in each
# language.
# Usage: language_during_a_media_share.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/language_switch_lib.sh"
need_tools Xvfb xdotool import convert compare ffmpeg
export MAGICK_THREAD_LIMIT=1
log_lines=40

# A clip long enough for a loaded machine (it is never played: the share
# starts paused).
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=320x240:rate=25:duration=120" \
  -f lavfi -i sine=frequency=1000:duration=120 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 \
  -c:a aac -shortest "$work/clip.mp4" || fail "ffmpeg made no clip"

start_pair "$src/tests/app/entry-service.ini" apart
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"
export DISPLAY="${display_of[alice]}"
main_window main alice

# The third entry of the share list: share media; the file dialog takes the
# path in its name field.
share_as_presenter alice "$main" 149
wait_for 10 log_has alice "share media start" || fail "alice's share list started no media share"
wait_for 20 file_dialog alice || fail "alice was not asked for a file"
sleep 1
xdotool type --delay 10 "$work/clip.mp4"
xdotool key Return
wait_for 20 log_has alice "开始共享媒体" || fail "alice's media share did not start"

# The player bar (900 x 90) shows after a few seconds; then while the pointer
# is in its zone at the bottom of the media window.
wait_for 20 find_window alice -eq 900 90 || fail "alice's player bar did not show"
geometry "$found"
bar_x=$X bar_y=$Y bar_w=$WIDTH
# The quality caption on the bar: 43 x 24, 127 from its right edge, 22 down.
caption="43x24+$((bar_w - 127))+22"
no_bar() { ! find_window alice -eq 900 90 && ! find_window alice -eq 60 74; }

# read_bar LANGUAGE: the bar is brought under the pointer, its caption
# written to caption-LANGUAGE.png; a click on the caption opens the quality
# list (60 x 74), written to list-LANGUAGE.png; the pointer leaves the zone
# and both go.
read_bar() {
  local X Y WIDTH HEIGHT
  xdotool mousemove --sync $((bar_x + bar_w / 2)) $((bar_y - 150))
  xdotool mousemove --sync $((bar_x + 20)) $((bar_y + 10))
  wait_for 10 find_window alice -eq 900 90 || fail "alice's player bar does not show under the pointer ($1)"
  import -window "$found" "$work/bar-$1.png" || fail "no picture of alice's bar ($1)"
  convert "$work/bar-$1.png" -crop "$caption" +repage "$work/caption-$1.png"
  xdotool mousemove --sync $((bar_x + bar_w - 127 + 21)) $((bar_y + 34)) click 1
  wait_for 10 find_window alice -eq 60 74 || fail "alice's quality caption opened no list ($1)"
  import -window "$found" "$work/list-$1.png" || fail "no picture of alice's quality list ($1)"
  import -window root -crop "420x260+$((bar_x + bar_w - 360))+$((bar_y - 150))" +repage \
    "$out/e2e_language_media_bar_$1.png"
  xdotool mousemove --sync $((bar_x + bar_w / 2)) $((bar_y - 150))
  wait_for 10 no_bar || fail "alice's bar or quality list stays after the pointer left ($1)"
}
# differs WHAT A B: the pictures WHAT-A.png and WHAT-B.png are not alike.
differs() {
  if same_picture "$work/$1-$2.png" "$work/$1-$3.png"; then
    cp "$work/bar-$3.png" "$out/e2e_language_media_bar_unchanged.png"
    fail "alice's $1 in $3 reads as in $2: $out/e2e_language_media_bar_$3.png"
  fi
}

read_bar zh-CN-first
before=zh-CN-first
for language in en zh-TW zh-CN; do
  switch_language alice "$language"
  read_bar "$language"
  differs caption "$before" "$language"
  differs list "$before" "$language"
  echo "e2e: alice's bar caption and quality list changed from $before to $language"
  before="$language"
done
for what in caption list; do
  same_picture "$work/$what-zh-CN-first.png" "$work/$what-zh-CN.png" ||
    fail "alice's $what back in Simplified Chinese differs from her first: $out/e2e_language_media_bar_zh-CN.png"
done
echo "e2e: back in Simplified Chinese, alice's bar caption and quality list read as at first"
exit 0
