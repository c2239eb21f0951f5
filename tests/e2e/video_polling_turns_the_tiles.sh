#!/usr/bin/env bash
# Video polling turns a tile through the cameras of the room: alice, with
# three (synthetic) cameras that all send, alone in a room that broadcasts nobody, becomes
# presenter, picks the 4-tile layout from the control bar's layout pop-up,
# then its video polling entry and OK in the polling settings (one polling
# tile, every 10 s). A tile of the empty layout then shows a moving camera
# picture, and after a polling period it shows another camera.
# Usage: video_polling_turns_the_tiles.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert compare
log_lines=40
export MAGICK_THREAD_LIMIT=1

write_room_config "Polling room" "entry_flags = 0x01"
# Every camera sends (not only the chosen one).
mkdir -p "$work/alice/OrlentaData"
sed 's/^bVideoCapMode=1/bVideoCapMode=0/' "$src/resources/Client.ini" >"$work/alice/OrlentaData/Client.ini"
start_display display
start_service "$work/service.ini"
start_client alice "$display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=3
export DISPLAY="$display"
main_window main alice
geometry "$main"
MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT
wait_for 30 log_has alice "NETMSG_CONNECTED_STREAMSERVER 2" || fail "no media connection"
wait_for 30 log_has alice "start capture over" || fail "alice's cameras did not start"

# Only the presenter sets the layout.
become_presenter alice "$main"
sleep 1

# The layout pop-up (165 high, by its X window role) and its video layouts
# beside it (109 x 230).
popup_of() {
  local X Y WIDTH HEIGHT
  find_role alice layout-menu || return 0
  window_geometry "$found" && [ "$HEIGHT" -eq 165 ] && echo "$X $Y $WIDTH"
}
popup_open() { [ -n "$(popup_of)" ]; }
open_popup() {
  xdotool mousemove --sync $((MX + MW - 262)) $((MY + 50)) click 1
  wait_for 10 popup_open || fail "the layout pop-up did not open"
  read -r px py pw <<<"$(popup_of)"
}
layouts_sent() { grep -c "发送同步布局命令" "$(log_of alice)" 2>/dev/null; }
more_layouts_than() { [ "$(layouts_sent)" -gt "$1" ]; }

# The 4-tile layout: the fourth of the video layouts.
open_popup
xdotool mousemove --sync $((px + pw / 2)) $((py + 28))
wait_for 10 find_window alice -eq 109 230 || fail "the video layouts did not open"
geometry "$found"
before="$(layouts_sent)"
xdotool mousemove --sync $((X + 54)) $((Y + 11 + 3 * 38 + 10)) click 1
wait_for 10 more_layouts_than "$before" || fail "the 4-tile layout was not taken"
# Every tile as last placed: "tag media x y w h".
all_tiles() {
  sed -n 's/.*CDlgVideo::MoveTo tag=\([0-9]*\) media=\([0-9]*\) window rect=\([0-9-]*\),\([0-9-]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5 \6/p' \
    "$(log_of alice)" | awk '{ last[$1] = $0 } END { for (t in last) print last[t] }' | sort -n
}
four_tiles() { [ "$(all_tiles | awk '$5 > 0 && $6 > 0' | wc -l)" -eq 4 ]; }
wait_for 10 four_tiles || fail "the layout has not four tiles: $(all_tiles | tr '\n' ';')"
sleep 1

# Video polling: the pop-up's last entry, then OK in its settings (300 x 150).
open_popup
xdotool mousemove --sync $((px + pw / 2)) $((py + 28))
sleep 0.3
xdotool mousemove --sync $((px + pw / 2)) $((py + 143))
wait_for 10 eval '! find_window alice -eq 109 230' || fail "the video layouts stayed open"
xdotool click 1
wait_for 10 find_window alice -eq 300 150 || fail "the polling settings did not open"
geometry "$found"
xdotool mousemove --sync $((X + 215)) $((Y + 118)) click 1
if ! wait_for 10 log_has alice "AddCycleWindow StartThread"; then
  import -window root "$out/e2e_video_polling_not_started.png"; cp "$(log_of alice)" "$out/polling.log"
  fail "video polling did not start"
fi
echo "e2e: polling started from the layout pop-up"

# The polling tile (one, as set by default), as polling took it.
tag="$(sed -n 's/.*m_lsDlgBase.push_back(), pDlgBase:[0-9a-f]*:\([0-9]*\)>.*/\1/p' "$(log_of alice)" | tail -n 1)"
read -r _ _ tx ty tw th <<<"$(all_tiles | awk -v t="$tag" '$1 == t')"
[ -n "$tw" ] && [ "$tw" -gt 0 ] || fail "the polling tile $tag is not in the layout: $(all_tiles | tr '\n' ';')"
polled() { all_tiles | awk -v t="$tag" '$1 == t { print $2 }'; }
# moving_picture NAME: the tile holds a picture that is not uniform and changed within half a second.
moving_picture() {
  local crop="$((tw - 8))x$((th - 8))+$((MX + tx + 4))+$((MY + ty + 4))" sd changed
  import -window root -crop "$crop" +repage "$work/$1a.ppm" || return 1
  sleep 0.5
  import -window root -crop "$crop" +repage "$work/$1b.ppm" || return 1
  sd="$(convert "$work/$1a.ppm" -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:)"
  changed="$(compare -fuzz 10% -metric AE "$work/$1a.ppm" "$work/$1b.ppm" null: 2>&1 | cut -d' ' -f1)"
  [ "$sd" -ge 100 ] && [ "${changed%.*}" -ge 50 ]
}
wait_for 20 eval '[ "$(polled)" != 0 ]' || fail "the polling tile $tag got no camera: $(all_tiles | tr '\n' ';')"
first="$(polled)"
wait_for 20 moving_picture first || fail "the polling tile $tag shows no moving picture of $first"
convert "$work/firsta.ppm" "$out/e2e_video_polling_first.png"
echo "e2e: the polling tile $tag shows camera $first"
# The period is ten seconds.
wait_for 30 eval '[ "$(polled)" != 0 ] && [ "$(polled)" != "$first" ]' ||
  fail "after a polling period the tile $tag still shows $first: $(all_tiles | tr '\n' ';')"
second="$(polled)"
wait_for 20 moving_picture second || fail "the polling tile $tag shows no moving picture of $second"
convert "$work/seconda.ppm" "$out/e2e_video_polling_second.png"
echo "e2e: after a period the polling tile $tag shows camera $second"
exit 0
