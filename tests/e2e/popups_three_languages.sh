#!/usr/bin/env bash
# The meeting window's pop-ups in each of the three languages, one kzclient
# after the other on a display without a compositing manager: the layout
# pop-up opens with its video layouts beside it (not at the screen's corner)
# and without black corners; the full-screen tip goes when full screen comes;
# the media server's connection is told once; the call statistics show rates
# from their second sample; a long chat message shows whole. Screenshots of
# each step go to the output folder.
# Usage: popups_three_languages.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert

start_service "$src/tests/app/entry-service.ini"

# The colour of one screen pixel of the display, as convert names it.
pixel() {
  convert "$1" -format "%[pixel:p{$2,$3}]" info:
}

# The visible windows of NAME as "id x y width height" lines.
windows_of() {
  local -x DISPLAY="${display_of[$1]}"
  local w
  xdotool search --all --onlyvisible --pid "${pid[$1]}" --name '' 2>/dev/null | while read -r w; do
    (window_geometry "$w" && echo "$w $X $Y $WIDTH $HEIGHT")
  done
}

# The network tip of client $1: 215 wide and at least 125 high (it grows with
# a prompt that wraps, as the English one does).
find_net_tip() {
  local X Y WIDTH HEIGHT
  find_role "$1" network-tip || return 1
  DISPLAY="${display_of[$1]}" window_geometry "$found" || fail "$1's network tip could not be read"
  [ "$WIDTH" -eq 215 ] && [ "$HEIGHT" -ge 125 ] && [ "$HEIGHT" -le 200 ]
}
# A piece of the tip beside a hovered button: 20 pixels high, 3 wide.
tip_shown() { windows_of "$1" | awk '$5 == 20 && $4 == 3 { found = 1 } END { exit !found }'; }

statistics_samples() { grep -c "call statistics: sample" "$(log_of "$1")" 2>/dev/null; }
samples_at_least() { [ "$(statistics_samples "$1")" -ge "$2" ]; }

road() {
  local lang="$1" tag="$2" name="user_$2" display main popup sub
  start_display display
  client_language "$name" "$lang"
  start_client "$name" "$display" KZ_MEDIA_SYNTHETIC=1
  local -x DISPLAY="$display"
  main_window main "$name"
  geometry "$main"
  local MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT
  wait_for 20 log_has "$name" "NETMSG_CONNECTED_STREAMSERVER 2" || fail "$lang: no media connection"

  # Presenter first: only the presenter sets the layout.
  become_presenter "$name" "$main"
  sleep 1

  # The layout pop-up and its video layouts beside it, at once.
  xdotool mousemove --sync $((MX + MW - 262)) $((MY + 50)) click 1
  wait_for 10 find_window "$name" -eq 109 230 || fail "$lang: the video layouts did not open with the pop-up"
  sub="$(windows_of "$name" | awk '$4 == 109 && $5 == 230')"
  popup="$(windows_of "$name" | awk '$5 == 165 && ($4 == 109 || $4 == 130)')"
  [ -n "$popup" ] || fail "$lang: no layout pop-up"
  read -r _ px py pw ph <<<"$popup"
  read -r _ sx sy _ _ <<<"$sub"
  sleep 0.5
  import -window root "$out/e2e_popups_layout_$tag.png" || fail "no screenshot"
  [ "$sx" -eq $((px + pw + 2)) ] && [ "$sy" -eq $((py + 8)) ] ||
    fail "$lang: the video layouts stand at $sx,$sy, not beside the pop-up at $px,$py (${pw}x$ph)"
  # No compositing manager runs on this display: the rounded corners must
  # show the window under them, not black.
  local corner
  for corner in "$px $py" "$((px + pw - 1)) $py" "$px $((py + ph - 1))" "$((px + pw - 1)) $((py + ph - 1))"; do
    # shellcheck disable=SC2086
    case "$(pixel "$out/e2e_popups_layout_$tag.png" $corner)" in
      "srgb(0,0,0)" | black) fail "$lang: a black corner of the layout pop-up at $corner" ;;
    esac
  done
  xdotool mousemove --sync $((MX + MW - 262)) $((MY + 50)) click 1
  wait_for 10 bash -c "! xdotool search --all --onlyvisible --pid ${pid[$name]} --name '' | while read -r w; do xdotool getwindowgeometry \$w; done | grep '109x230' >/dev/null" ||
    fail "$lang: the layout pop-up did not close"

  # The media server's connection is told once, though every channel reports.
  [ "$(grep -c "system message: IP:" "$(log_of "$name")")" -eq 1 ] ||
    fail "$lang: the media server's address was told $(grep -c "system message: IP:" "$(log_of "$name")") times"

  # A long chat message from the chat tab's input.
  xdotool mousemove --sync $((MX + MW - 237)) $((MY + 87)) click 1
  sleep 0.5
  xdotool mousemove --sync $((MX + MW - 160)) $((MY + MH - 60)) click 1
  xdotool type --delay 2 "A long message that needs several lines in its bubble: the quick brown fox jumps over the lazy dog, twice over, and then once more to be sure it wraps."
  xdotool key Return
  wait_for 10 log_has "$name" "chat bubble" || fail "$lang: the message did not show"
  sleep 0.5
  import -window root "$out/e2e_popups_chat_$tag.png" || fail "no screenshot"

  # Call statistics from the network signal's tip: rates from the second
  # sample on (6 s after opening), not zeros until the 15 s network sample.
  xdotool mousemove --sync $((MX + 155)) $((MY + MH - 22)) click 1
  wait_for 10 find_net_tip "$name" || fail "$lang: no network tip"
  local tip="$found"
  geometry "$tip"
  local TX=$X TY=$Y
  xdotool mousemove --sync $((TX + 150)) $((TY + 19)) click 1
  wait_for 10 find_window "$name" -eq 617 388 || fail "$lang: no call statistics"
  local before
  before="$(statistics_samples "$name")"
  wait_for 20 samples_at_least "$name" $((before + 2)) || fail "$lang: no second statistics sample"
  grep "call statistics: sample" "$(log_of "$name")" | tail -n 1 | holds "sent [1-9]" ||
    fail "$lang: the second sample shows no sent rate: $(grep "call statistics: sample" "$(log_of "$name")" | tail -n 1)"
  import -window root "$out/e2e_popups_statistics_$tag.png" || fail "no screenshot"
  geometry "$found"
  xdotool mousemove --sync $((X + 592)) $((Y + 19)) click 1
  xdotool mousemove --sync $((TX + 198)) $((TY + 11)) click 1

  # The full-screen button's tip shows while hovered and goes with the click.
  watch_from "$name"
  xdotool mousemove --sync $((MX + MW - 347)) $((MY + 50))
  wait_for 10 seen_window "$name" -eq 3 20 || fail "$lang: no tip over the full-screen button"
  xdotool click 1
  wait_for 10 log_has "$name" "full screen over" || fail "$lang: full screen did not come"
  sleep 1
  import -window root "$out/e2e_popups_fullscreen_$tag.png" || fail "no screenshot"
  if tip_shown "$name"; then fail "$lang: the full-screen tip stayed over the video"; fi

  kill -TERM "${pid[$name]}"
  wait "${pid[$name]}"
  echo "e2e: $lang: layout pop-up, corners, tip, one connection notice, statistics and a long message checked"
}

road "Simplified Chinese" zh_CN
road "English" en
road "Traditional Chinese" zh_TW
exit 0
