# Helpers of the roads that switch a client's language in the middle of a
# meeting, as a user does: the gear of the meeting window, the language list
# of the settings window, the window closed again. Sourced after lib.sh.
#   switch_language NAME LANGUAGE   zh-CN, en or zh-TW from NAME's settings
#                                   window; the client's settings file holds
#                                   it after; the settings window is closed
#   same_picture A B                two pictures of one size differ in at most
#                                   a few pixels

declare -A language_row=([zh-CN]=0 [en]=1 [zh-TW]=2)
language_names=("Simplified Chinese" "English" "Traditional Chinese")
# Each client's language as the road set it (its start: zh-CN).
declare -A language_now=()

# The settings window (680 x 500) is gone.
no_settings_window() { ! find_window "$1" -eq 680 500; }
# The language list of the settings window is open: a window of the client
# that is neither the meeting window nor the settings window appeared.
language_list_open() {
  local w
  while read -r w _; do
    [ "$w" != "$main_of_switch" ] && [ "$w" != "$settings_of_switch" ] && return 0
  done < <(sightings "$1")
  return 1
}

switch_language() {
  local name="$1" to="${language_row[$2]}" from="${language_row[${language_now[$1]:-zh-CN}]}" X Y WIDTH HEIGHT SX SY key
  local -x DISPLAY="${display_of[$name]}"
  [ "$to" != "$from" ] || fail "$name already speaks $2"
  main_window main_of_switch "$name"
  geometry "$main_of_switch"
  xdotool mousemove --sync $((X + WIDTH - 140)) $((Y + 15)) click 1
  wait_for 20 find_window "$name" -eq 680 500 || fail "$name's settings window did not open"
  settings_of_switch="$found"
  geometry "$settings_of_switch"
  SX=$X SY=$Y
  # The list opens on its current entry; the keys walk to the one wanted.
  watch_from "$name"
  xdotool mousemove --sync $((SX + 306)) $((SY + 448)) click 1
  wait_for 10 language_list_open "$name" || fail "$name's language list did not open"
  key=Down
  ((to > from)) || key=Up
  for _ in $(seq $((to > from ? to - from : from - to))); do xdotool key "$key"; done
  xdotool key Return
  wait_for 10 grep -q "^Language=${language_names[$to]}\$" "$work/$name/OrlentaData/Client.ini" || {
    import -window root "$out/e2e_language_switch_$name.png"
    fail "$name's language did not become $2: $out/e2e_language_switch_$name.png"
  }
  language_now[$name]="$2"
  xdotool mousemove --sync $((SX + 663)) $((SY + 15)) click 1
  wait_for 10 no_settings_window "$name" || fail "$name's settings window did not close"
}

same_picture() {
  local d
  d="$(compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1)"
  [ "${d%%.*}" -le 3 ] 2>/dev/null
}
