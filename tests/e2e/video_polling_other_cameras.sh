#!/usr/bin/env bash
# Video polling turns through the other participants' cameras at every
# client, the presenter's included: alice, bob and carol, one synthetic
# camera each and each on a display of their own, enter a room that
# broadcasts nobody; alice becomes presenter (her own camera takes a tile),
# picks the 4-tile layout and starts video polling (one tile, every 10 s).
# The polling tile turns twice, from one of the others' cameras to the other
# and back; at each client it shows each of them, moving, with the name of
# whom it shows in its corner: names are drawn in orange here, and the orange
# pixels of a caption are compared between clients (the owner of a camera
# adds a mark for his own video after the name). Alice's first camera came
# into an empty tile: she is checked on what the turns brought.
# Usage: video_polling_other_cameras.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert compare
export MAGICK_THREAD_LIMIT=1
log_lines=40
names=(alice bob carol)
orange="rgb(255,128,0)"

write_room_config "Polling room" "entry_flags = 0x01"
start_service "$work/service.ini"
for name in "${names[@]}"; do
  # Names on the videos, in a colour none of the test pictures has.
  mkdir -p "$work/$name/OrlentaData"
  sed -e 's/^ShowDefault=.*/ShowDefault=1/' -e 's/^red=.*/red=255/' -e 's/^green=.*/green=128/' \
    -e 's/^blue=.*/blue=0/' "$src/resources/Client.ini" >"$work/$name/OrlentaData/Client.ini"
  start_display "on_$name"
  start_client "$name" "$(eval echo "\$on_$name")" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
done
declare -A MX MY
for name in "${names[@]}"; do
  main_window "win_$name" "$name"
  DISPLAY="${display_of[$name]}" geometry "$(eval echo "\$win_$name")"
  MX[$name]=$X MY[$name]=$Y
  wait_for 30 log_has "$name" "NETMSG_CONNECTED_STREAMSERVER 2" || fail "$name has no media connection"
  wait_for 30 log_has "$name" "start capture over" || fail "$name's camera did not start"
done
# The cameras alice may poll: the three participants' first channels.
queued() { sed -n 's/.*<PushBack wMediaID:\([0-9]*\)>.*/\1/p' "$(log_of alice)" | sort -u; }
wait_for 30 eval '[ "$(queued | wc -l)" -ge 3 ]' || fail "alice has not the three cameras to poll: $(queued | tr '\n' ' ')"

export DISPLAY="${display_of[alice]}"
geometry "$win_alice"
AX=$X AY=$Y AW=$WIDTH AH=$HEIGHT
# Only the presenter sets the layout.
xdotool mousemove --sync $((AX + 715)) $((AY + AH - 22)) click 1
wait_for 10 log_has alice "获取主讲" || fail "alice did not become presenter"

# The layout pop-up (165 high, by its X window role) and its video layouts
# beside it (109 x 230).
popup_of() {
  local X Y WIDTH HEIGHT
  find_role alice layout-menu || return 0
  window_geometry "$found" && [ "$HEIGHT" -eq 165 ] && echo "$X $Y $WIDTH"
}
popup_open() { [ -n "$(popup_of)" ]; }
open_popup() {
  xdotool mousemove --sync $((AX + AW - 262)) $((AY + 50)) click 1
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
wait_for 10 log_has alice "AddCycleWindow StartThread" || fail "video polling did not start"

# The polling tile at alice, and what it shows as last placed.
tag="$(sed -n 's/.*m_lsDlgBase.push_back(), pDlgBase:[0-9a-f]*:\([0-9]*\)>.*/\1/p' "$(log_of alice)" | tail -n 1)"
polled() {
  sed -n "s/.*CDlgVideo::MoveTo tag=$tag media=\([0-9]*\) window.*/\1/p" "$(log_of alice)" | tail -n 1
}
wait_for 20 eval '[ "$(polled)" != 0 ] && [ -n "$(polled)" ]' || fail "alice's polling tile $tag got no camera"
first="$(polled)"
echo "e2e: alice's polling tile $tag shows camera $first first"

# The tile of NAME that shows MEDIA, as last placed: "x y w h".
tile_of() { placed_tiles "$1" | awk -v m="$2" '$1 == m { print $2, $3, $4, $5 }' | head -n 1; }
# mask_of IMAGE OUT: the orange pixels of IMAGE white, the rest black.
mask_of() { convert "$1" -fuzz 12% -fill black +opaque "$orange" -fill white -opaque "$orange" "$2"; }
count_of() { convert "$1" -colorspace gray -format '%[fx:int(mean*w*h+0.5)]' info:; }
# missing A B: how many white pixels of mask A are black in mask B.
missing() {
  echo $(($(count_of "$1") - $(convert "$1" "$2" -compose darken -composite -colorspace gray \
    -format '%[fx:int(mean*w*h+0.5)]' info:)))
}
declare -A seen shown
# sample NAME MEDIA: NAME's tile shows MEDIA before and after two pictures
# half a second apart, the pictures differ (moving) and are not uniform, and
# the tile's corner holds a caption; its mask is kept.
sample() {
  local name="$1" media="$2" place x y w h crop sd changed base="$work/$1_$2"
  local -x DISPLAY="${display_of[$1]}"
  place="$(tile_of "$name" "$media")"
  [ -n "$place" ] || return 1
  read -r x y w h <<<"$place"
  crop="$((w - 8))x$((h - 8))+$((MX[$name] + x + 4))+$((MY[$name] + y + 4))"
  import -window root +repage "$base.a.png" || return 1
  sleep 0.5
  import -window root +repage "$base.b.png" || return 1
  [ "$(tile_of "$name" "$media")" = "$place" ] || return 1
  convert "$base.a.png" -crop "$crop" +repage "$base.ta.ppm"
  convert "$base.b.png" -crop "$crop" +repage "$base.tb.ppm"
  sd="$(convert "$base.ta.ppm" -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:)"
  changed="$(compare -fuzz 10% -metric AE "$base.ta.ppm" "$base.tb.ppm" null: 2>&1 | cut -d' ' -f1)"
  [ "$sd" -ge 100 ] && [ "${changed%.*}" -ge 50 ] || return 1
  # The caption's corner: 170 x 45 inside the tile's frame.
  convert "$base.a.png" -crop "170x45+$((MX[$name] + x + 1))+$((MY[$name] + y + 1))" +repage "$base.label.png"
  mask_of "$base.label.png" "$base.mask.png"
  [ "$(count_of "$base.mask.png")" -ge 20 ] || return 1
  seen[$name/$media]=1
  echo "e2e: $name shows camera $media moving, with a caption"
}
# Samples what alice's polling tile shows now at every client not yet seen
# showing it. Alice's first camera came into an empty tile; she is sampled
# only after a turn (the first camera again after the second). True once
# the tile has turned twice and every client showed each camera it turned to.
turned=""
all_seen() {
  local media name
  media="$(polled)"
  [ -n "$media" ] && [ "$media" != 0 ] || return 1
  shown[$media]=1
  [ "$media" = "$first" ] || turned=1
  for name in "${names[@]}"; do
    [ "$name" = alice ] && [ -z "$turned" ] && continue
    [ -n "${seen[$name/$media]:-}" ] || sample "$name" "$media"
  done
  [ "${#shown[@]}" -ge 2 ] || return 1
  for media in "${!shown[@]}"; do
    for name in "${names[@]}"; do [ -n "${seen[$name/$media]:-}" ] || return 1; done
  done
}
# One turn takes 10 s; the road needs two. A sample takes its time, so the
# wait is bounded by the clock rather than by a count of tries.
deadline=$((SECONDS + 90))
until all_seen; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    for name in "${names[@]}"; do DISPLAY="${display_of[$name]}" import -window root "$out/e2e_polling_$name.png"; done
    fail "not every client showed each polled camera moving; polled: ${!shown[*]}; seen: ${!seen[*]}"
  fi
  sleep 0.1
done
mapfile -t cameras < <(printf '%s\n' "${!shown[@]}" | sort -n)
echo "e2e: the polling tile turned through ${cameras[*]}"

# The captions: for each camera, the two clients that do not own it show the
# same name (their masks agree), and every client's caption holds it.
declare -A name_mask
for media in "${cameras[@]}"; do
  for pair in "alice bob" "alice carol" "bob carol"; do
    read -r one two <<<"$pair"
    a="$work/${one}_$media.mask.png" b="$work/${two}_$media.mask.png"
    if [ "$(missing "$a" "$b")" -le $(($(count_of "$a") / 5)) ] &&
      [ "$(missing "$b" "$a")" -le $(($(count_of "$b") / 5)) ]; then
      name_mask[$media]="$a"
      break
    fi
  done
  [ -n "${name_mask[$media]:-}" ] || fail "no two clients show the same caption for camera $media"
  for name in "${names[@]}"; do
    m="$work/${name}_$media.mask.png"
    cp "$work/${name}_$media.label.png" "$out/e2e_polling_caption_${name}_$media.png"
    [ "$(missing "${name_mask[$media]}" "$m")" -le $(($(count_of "${name_mask[$media]}") / 5)) ] ||
      fail "$name's caption of camera $media does not name whom it shows: $out/e2e_polling_caption_${name}_$media.png"
  done
done
# And the names differ from camera to camera.
for one in "${cameras[@]}"; do
  for two in "${cameras[@]}"; do
    [ "$one" != "$two" ] || continue
    [ "$(missing "${name_mask[$one]}" "${name_mask[$two]}")" -gt $(($(count_of "${name_mask[$one]}") / 3)) ] ||
      fail "cameras $one and $two have the same caption"
  done
done
echo "e2e: every client showed the polled cameras in turn, each with its owner's name"
exit 0
