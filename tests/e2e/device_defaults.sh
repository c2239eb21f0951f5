#!/usr/bin/env bash
# Restore defaults in the device settings chooses the 16 kHz microphone
# format (id 6) wherever the media engine lists it: the client starts with
# the 32 kHz format saved, opens settings, "advanced", restores the defaults
# and applies; the saved configuration then holds format id 6 and the row
# that shows it. The device settings are written as screenshots in the three
# languages.
# Usage: device_defaults.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_service "$src/tests/app/entry-service.ini"

saved() { sed -n "s/^$1=//p" "$work/$2/OrlentaData/ConfigVideo.ini" | tr -d '\r'; }

road() {
  local lang="$1" tag="$2" name="user_$2" display main X Y WIDTH HEIGHT SCREEN WINDOW
  start_display display
  client_language "$name" "$lang"
  sed -e 's/^Formate=.*/Formate=1/' -e 's/^FormateID=.*/FormateID=8/' "$bin/ConfigVideo.ini" \
    >"$work/$name/OrlentaData/ConfigVideo.ini"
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
  # Restore defaults, then apply.
  xdotool mousemove --sync $((X + 72)) $((Y + 438)) click 1
  sleep 0.5
  import -window root "$out/e2e_device_defaults_$tag.png" || fail "no screenshot"
  xdotool mousemove --sync $((X + 291)) $((Y + 438)) click 1
  if ! wait_for 20 bash -c "[ \"\$(sed -n 's/^FormateID=//p' '$work/$name/OrlentaData/ConfigVideo.ini' | tr -d '\r')\" != 8 ]"; then
    fail "$lang: applying the defaults saved no other format"
  fi
  [ "$(saved FormateID "$name")" = 6 ] || fail "$lang: the defaults saved format id $(saved FormateID "$name"), not 6"
  [ "$(saved Formate "$name")" = 0 ] || fail "$lang: format 6 saved with row $(saved Formate "$name"), not 0"
  kill -TERM "${pid[$name]}"
  wait "${pid[$name]}"
  echo "e2e: $lang: restore defaults saved the 16 kHz format"
}

road "Simplified Chinese" zh_CN
road "English" en
road "Traditional Chinese" zh_TW
exit 0
