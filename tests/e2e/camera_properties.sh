#!/usr/bin/env bash
# The device settings' video properties button in each of the three
# languages: settings window, "advanced" (the device settings), then the
# properties button opens the capture driver's settings page; the synthetic
# camera has no settings and the page says so in the interface's language.
# Screenshots of the page go to the output folder.
# Usage: camera_properties.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_service "$src/tests/app/entry-service.ini"

# The page of a camera without settings: 360 x 148.
page_closed() { ! find_window "$1" -eq 360 148; }

road() {
  local lang="$1" tag="$2" name="user_$2" display main
  start_display display
  client_language "$name" "$lang"
  start_client "$name" "$display" KZ_MEDIA_SYNTHETIC=1
  local -x DISPLAY="$display"
  main_window main "$name"
  geometry "$main"
  # The settings button sits left of minimise, maximise and close.
  xdotool mousemove --sync $((X + WIDTH - 140)) $((Y + 15)) click 1
  wait_for 10 find_window "$name" -eq 680 500 || fail "$lang: no settings window"
  geometry "$found"
  # "Advanced" in the device row opens the device settings (404 x 470).
  xdotool mousemove --sync $((X + 342)) $((Y + 86)) click 1
  wait_for 10 find_window "$name" -eq 404 470 || fail "$lang: no device settings"
  geometry "$found"
  sleep 0.5
  xdotool mousemove --sync $((X + 69)) $((Y + 385)) click 1
  wait_for 10 log_has "$name" "camera settings page: 0 controls" || fail "$lang: the properties button opened no page"
  wait_for 10 find_window "$name" -eq 360 148 || fail "$lang: no page of 360 x 148 for a camera without settings"
  sleep 0.5
  import -window root "$out/e2e_camera_properties_$tag.png" || fail "no screenshot"
  # Its OK button closes it.
  geometry "$found"
  xdotool mousemove --sync $((X + 317)) $((Y + 124)) click 1
  wait_for 10 page_closed "$name" || fail "$lang: the page stayed after OK"
  kill -TERM "${pid[$name]}"
  wait "${pid[$name]}"
  echo "e2e: $lang: the properties button showed the page of a camera without settings"
}

road "Simplified Chinese" zh_CN
road "English" en
road "Traditional Chinese" zh_TW
exit 0
