#!/usr/bin/env bash
# The status bar's volume pop-ups in each of the three languages: pointing at
# the speaker (then the microphone) button opens the frame with its slider
# above the button; the pointer goes up into it and clicks near the top, then
# near the bottom, and the volume follows each click; leaving closes it.
# Screenshots of each open pop-up go to the output folder.
# Usage: status_bar_volume.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_service "$src/tests/app/entry-service.ini"

# The volume frame: 54 x 133.
frame_open() { find_window "$1" -eq 54 133; }
frame_closed() { ! frame_open "$1"; }
# The last volume the bar set for DEVICE, or nothing.
last_volume() {
  sed -n "s/.*status bar volume: $2 \([0-9]*\)>.*/\1/p" "$(log_of "$1")" 2>/dev/null | tail -n 1
}
volume_between() {
  local v
  v="$(last_volume "$1" "$2")"
  [ -n "$v" ] && [ "$v" -ge "$3" ] && [ "$v" -le "$4" ]
}

road() {
  local lang="$1" tag="$2" name="user_$2" display main device x fx fy
  start_display display
  client_language "$name" "$lang"
  start_client "$name" "$display" KZ_MEDIA_SYNTHETIC=1
  local -x DISPLAY="$display"
  main_window main "$name"
  geometry "$main"
  local MX=$X MY=$Y MH=$HEIGHT
  wait_for 20 log_has "$name" "SetAudioControl 结束设置和获取音频参数4" || fail "$lang: no audio control bound"
  sleep 1
  # Button centres along the status bar (44 high at the window's bottom).
  for device in speaker microphone; do
    x=$((MX + 93))
    [ "$device" = microphone ] && x=$((MX + 62))
    xdotool mousemove --sync "$x" $((MY + MH - 22))
    wait_for 10 frame_open "$name" || fail "$lang: no $device volume pop-up"
    geometry "$found"
    fx=$X fy=$Y
    sleep 0.3
    import -window root "$out/e2e_volume_${device}_$tag.png" || fail "no screenshot"
    # The slider is 20 x 110, 5 below the frame's top; its track's ends are
    # half a thumb inside. Up into it and click near the top ...
    xdotool mousemove --sync $((fx + 27)) $((fy + 12)) click 1
    wait_for 5 volume_between "$name" "$device" 90 100 ||
      fail "$lang: a click near the top of the $device slider left the volume at '$(last_volume "$name" "$device")'"
    # ... then near the bottom.
    xdotool mousemove --sync $((fx + 27)) $((fy + 108)) click 1
    wait_for 5 volume_between "$name" "$device" 0 10 ||
      fail "$lang: a click near the bottom of the $device slider left the volume at '$(last_volume "$name" "$device")'"
    # Away from the button and the frame: it closes.
    xdotool mousemove --sync $((MX + 600)) $((MY + 300))
    wait_for 5 frame_closed "$name" || fail "$lang: the $device pop-up stayed open"
  done
  kill -TERM "${pid[$name]}"
  wait "${pid[$name]}"
  echo "e2e: $lang: both volume pop-ups opened, their sliders set the volume, and they closed"
}

road "Simplified Chinese" zh_CN
road "English" en
road "Traditional Chinese" zh_TW
exit 0
