#!/usr/bin/env bash
# Blanks typed into the program's fields arrive, in each of the three
# languages: a guest types "dave smith" as his nickname on the login window's
# meeting-number page and joins room 1001; the name that travels to the data
# server is the one typed. In the meeting he becomes chairman, opens the
# bulletin editor from the management menu, types "Meeting at ten" and
# publishes it: the notice the room sends back is the one typed. The login
# page and the editor with their typed text are written as screenshots.
# Usage: typed_spaces.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

chair_password="notice-chair"
write_room_config "Notice room" "admin_password_md5 = $(md5_of "$chair_password")"
start_service "$work/service.ini"

road() {
  local lang="$1" tag="$2" name="guest_$2" display main X Y WIDTH HEIGHT SCREEN WINDOW
  start_display display
  client_language "$name" "$lang"
  start_login_client "$name" "$display" KZ_MEDIA_SYNTHETIC=1
  local -x DISPLAY="$display"
  wait_for 10 find_window "$name" -eq 680 500 || fail "$lang: no login window of 680 x 500"
  geometry "$found"
  # The meeting-number tab under the input page (further left in English).
  xdotool mousemove --sync $((X + 470)) $((Y + 416)) click 1
  sleep 0.5
  # Nickname, then meeting number, on the meeting-number page.
  xdotool mousemove --sync $((X + 503)) $((Y + 191)) click 1 key ctrl+a BackSpace type --delay 30 "dave smith"
  xdotool mousemove --sync $((X + 503)) $((Y + 238)) click 1 key ctrl+a BackSpace type --delay 30 "$room"
  sleep 0.5
  import -window root "$out/e2e_typed_spaces_login_$tag.png" || fail "no screenshot"
  xdotool key Return
  wait_for 20 log_has "$name" "ShowConfListDlg confid=$room .*szName=" || fail "$lang: the join did not start"
  if ! log_has "$name" "szName=dave smith type="; then
    fail "$lang: the nickname arrived as '$(sed -n 's/.*szName=\(.*\) type=.*/\1/p' "$(log_of "$name")" | tail -n 1)'"
  fi
  wait_for 30 log_has "$name" "meeting window shown" || fail "$lang: the guest did not reach the meeting"

  main_window main "$name"
  geometry "$main"
  # Chairman: the management menu's first entry and the room's password (the
  # nickname is not the client's name, so not through become_chairman).
  wait_for 30 log_has "$name" "control bar pop-ups created" || fail "$lang: the control bar made no pop-ups"
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
  wait_for 10 management_menu "$name" || fail "$lang: the management menu did not open"
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 85)) click 1
  wait_for 10 find_window "$name" -eq 332 122 || fail "$lang: no chairman password question"
  xdotool type --delay 20 "$chair_password"
  xdotool key Return
  wait_for 20 log_has "$name" "my role is now 0" || fail "$lang: the guest did not become chairman"
  # The management menu's third entry: the bulletin editor (380 x 294).
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
  wait_for 10 management_menu "$name" || fail "$lang: the management menu did not open"
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 163)) click 1
  wait_for 10 find_window "$name" -eq 380 294 || fail "$lang: no bulletin editor"
  geometry "$found"
  xdotool mousemove --sync $((X + 190)) $((Y + 127)) click 1 type --delay 30 "Meeting at ten"
  sleep 0.5
  import -window root "$out/e2e_typed_spaces_bulletin_$tag.png" || fail "no screenshot"
  # Publish.
  xdotool mousemove --sync $((X + 330)) $((Y + 252)) click 1
  wait_for 20 log_has "$name" "notice from the room: " || fail "$lang: the room sent no notice back"
  if ! log_has "$name" "notice from the room: \[Meeting at ten\]"; then
    fail "$lang: the notice arrived as '$(sed -n 's/.*notice from the room: \[\([^]]*\)\].*/\1/p' "$(log_of "$name")" | tail -n 1)'"
  fi
  kill -TERM "${pid[$name]}"
  wait "${pid[$name]}"
  echo "e2e: $lang: the nickname and the notice arrived with their blanks"
}

road "Simplified Chinese" zh_CN
road "English" en
road "Traditional Chinese" zh_TW
exit 0
