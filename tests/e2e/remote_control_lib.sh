# Steps shared by the remote-control roads, sourced after lib.sh.
#   start_control_pair ROOM PASSWORD LANGUAGE_ALICE LANGUAGE_BOB
#                                   alice and bob apart, in a room that allows
#                                   sharing and control with that administrator
#                                   password, both logged in to the screen
#                                   sharing, alice chairman; win[NAME],
#                                   alice_id and bob_id
#   user_id_of NAME                 NAME's user id, from his log
#   open_panel NAME                 the floating participant panel of a client
#                                   whose window shows a shared screen in full:
#                                   the full-screen bar's members button; the
#                                   panel's window into panel
#   chair_menu_entry NAME ROW ENTRY right click on participant row ROW (1 the
#                                   own row) of the panel, then entry ENTRY
#                                   (1 the first) of the chairman's menu; a
#                                   screenshot of the open menu into
#                                   $work/menu.png
#   press_box_button NAME WIDTH HEIGHT DX DY
#                                   a click at DX,DY in NAME's visible window of
#                                   that size

user_id_of() {
  sed -n 's/.*document login .* user \([0-9]*\)>.*/\1/p' "$(log_of "$1")" | head -n 1
}

# list_windows NAME: each visible window of the client with its geometry.
list_windows() {
  local w
  xdotool search --all --onlyvisible --pid "${pid[$1]}" --name '' | while read -r w; do
    xdotool getwindowgeometry "$w" | tr '\n' ' '
    echo
  done
}

panel=""
open_panel() {
  local name="$1"
  local -x DISPLAY="${display_of[$name]}"
  # The bar shows when the full view starts and folds up behind its tab (81 x
  # 41, at the top of the screen's middle) two seconds later; a click on the
  # tab while it slides is lost.
  folded() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    ! find_window "$name" -eq 448 60 && find_window "$name" -eq 81 41 || return 1
    window_geometry "$found" || return 1
    [ "$Y" -le 2 ]
  }
  wait_for 20 folded || fail "$name's full-screen bar did not fold up"
  xdotool mousemove --sync 639 20 click 1
  if ! wait_for 10 find_window "$name" -eq 448 60; then
    list_windows "$name"
    fail "$name's full-screen bar did not come down"
  fi
  xdotool mousemove --sync 778 40 click 1
  if ! wait_for 10 find_window "$name" -eq 320 640; then
    import -window root "$out/e2e_${name}_no_panel.png"
    list_windows "$name"
    fail "$name's participant panel did not open"
  fi
  panel="$found"
}

# chair_menu NAME: the participant tree's chairman menu is open (a list as
# wide as its longest caption needs, 45 high for one entry and 38 more for
# each further one: the size of other lists and of a participant tip); its id
# into found.
chair_menu() { find_role "$1" chairman-menu; }

chair_menu_entry() {
  local name="$1" row="$2" entry="$3" X Y WIDTH HEIGHT SCREEN WINDOW cx cy
  local -x DISPLAY="${display_of[$name]}"
  # A right click opens the menu once the tree has made its pop-ups.
  wait_for 30 log_has "$name" "participant tree 1055 pop-ups created" || fail "$name's participant tree made no pop-ups"
  geometry "$panel"
  # The participant rows start 274 pixels below the panel's top, 36 apart; the
  # menu opens with its top-right corner at the cursor, its entries 38 apart.
  cx=$((X + 88))
  cy=$((Y + 274 + 36 * (row - 1)))
  xdotool mousemove --sync "$cx" "$cy" click 3
  wait_for 10 chair_menu "$name" || fail "$name's chairman menu did not open"
  import -window root "$work/menu.png"
  xdotool mousemove --sync $((cx - 70)) $((cy + 20 + 38 * (entry - 1))) click 1
}

press_box_button() {
  local name="$1" X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$name]}"
  wait_for 20 find_window "$name" -eq "$2" "$3" || fail "$name shows no ${2}x$3 box"
  geometry "$found"
  xdotool mousemove --sync $((X + $4)) $((Y + $5)) click 1
}

start_control_pair() {
  write_room_config "$1" "share_flags = 0x8F" \
    "admin_password_md5 = $(md5_of "$2")"
  client_language alice "$3"
  client_language bob "$4"
  start_pair "$work/service.ini" apart
  declare -gA win
  local name
  for name in alice bob; do main_window "win[$name]" "$name"; done
  wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"
  for name in alice bob; do
    wait_for 30 log_has "$name" "NETMSG_SCREEN_LOGIN 2" || fail "$name did not log in to the screen sharing"
  done
  become_chairman alice "${win[alice]}" "$2"
  ids_known() { [ -n "$(user_id_of alice)" ] && [ -n "$(user_id_of bob)" ]; }
  wait_for 30 ids_known || fail "the clients' user ids are not in their logs"
  alice_id="$(user_id_of alice)"
  bob_id="$(user_id_of bob)"
}
