#!/usr/bin/env bash
# The own camera's tile after the video strip is laid out again: five
# kzclient processes (alice, bob, carol, dave, erin), each on a virtual
# display of its own, enter a room whose entry broadcasts every member's
# camera (the synthetic one: moving colour bars), one after another. After
# each entrance, and again after the meeting-service is killed and started
# anew, every client shows everybody's camera, its own picture lies inside
# its own tile and moves there, in its top half and in its bottom half, and
# each window that draws a picture (the own camera's and the remote ones)
# lies inside a tile, one to a tile.
# Usage: own_camera_relayout.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool xwininfo import convert compare
export MAGICK_THREAD_LIMIT=1
log_lines=20
# The whole logs of the last run stay for reading after it.
keep_logs_at_exit e2e_own_camera_relayout_logs
names=(alice bob carol dave erin)

write_room_config "Video room" "entry_flags = 0x09"
start_service "$work/service.ini"

# Log lines from a mark on (after the outage).
declare -A mark own
# The client's own camera's media id (its user id), from the notice of its
# broadcast, as it entered last.
own_id() {
  since_mark "$1" | sed -n "s/.*system message: 开始广播 $1(\([0-9]*\)) 的视频.*/\1/p" | tail -n 1
}
# Tiles placed since the mark.
placed_since() {
  since_mark "$1" |
    sed -n 's/.*CDlgVideo::MoveTo tag=\([0-9]*\) media=\([0-9]*\) window rect=\([0-9-]*\),\([0-9-]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5 \6/p' |
    awk '{ last[$1] = $2 " " $3 " " $4 " " $5 " " $6 } END { for (t in last) if (last[t] !~ /^0 /) print last[t] }' | sort -n
}
# tiles_shown NAME N: NAME places N tiles with a video, its own among them.
tiles_shown() {
  [ "$(placed_since "$1" | wc -l)" -eq "$2" ] || return 1
  own[$1]="$(own_id "$1")"
  [ -n "${own[$1]}" ] && placed_since "$1" | holds "^${own[$1]} "
}

# The pictures' own windows (by their X window role) among the mapped child
# windows of a meeting window: "x y w h" in its coordinates.
panes() {
  xwininfo -children -id "$1" | sed -n 's/^ *\(0x[0-9a-f]*\) .* \([0-9]*\)x\([0-9]*\)+\([0-9-]*\)+\([0-9-]*\) .*/\1 \2 \3 \4 \5/p' |
    while read -r id w h x y; do
      [ "$(role_of "$id")" = video-pane ] && [[ "$(xwininfo -id "$id")" == *'Map State: IsViewable'* ]] && echo "$x $y $w $h"
    done
}
# moves X Y W H: that area of the screen is not uniform and changed within
# half a second.
moves() {
  local d="$work/moves" changed sd
  mkdir -p "$d"
  import -window root -crop "$3x$4+$1+$2" +repage "$d/a.ppm" || return 1
  sleep 0.5
  import -window root -crop "$3x$4+$1+$2" +repage "$d/b.ppm" || return 1
  sd="$(convert "$d/b.ppm" -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:)"
  changed="$(compare -fuzz 10% -metric AE "$d/a.ppm" "$d/b.ppm" null: 2>&1 | cut -d' ' -f1)"
  [ "$sd" -ge 50 ] && [ "${changed%.*}" -ge 50 ]
}
# own_tile_right NAME: NAME's own picture is inside its tile and moves in
# both halves of it; why not into problem.
problem=""
own_tile_right() {
  local name="$1" media x y w h px py pw ph main X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$1]}"
  read -r media x y w h <<<"$(placed_since "$name" | grep "^${own[$name]} ")"
  find_meeting_window "$name" || { problem="no meeting window"; return 1; }
  main="$found"
  geometry "$main"
  # Every picture window (the own camera's and the remote ones) lies in a
  # tile of the layout, each in a tile of its own.
  local tiles held=" " tx ty tw th tile inside
  tiles="$(placed_since "$name" | cut -d' ' -f2-)"
  while read -r px py pw ph; do
    [ -n "$px" ] || continue
    inside=""
    while read -r tx ty tw th; do
      if [ "$px" -ge "$tx" ] && [ "$py" -ge "$ty" ] && [ $((px + pw)) -le $((tx + tw)) ] &&
        [ $((py + ph)) -le $((ty + th)) ]; then
        inside="$tx,$ty"
      fi
    done <<<"$tiles"
    if [ -z "$inside" ]; then
      problem="a picture window $px,$py ${pw}x$ph lies outside every tile ($(tr '\n' ';' <<<"$tiles"); its own $x,$y ${w}x$h)"
      return 1
    fi
    [[ "$held" == *" $inside "* ]] && { problem="two picture windows lie in the tile at $inside"; return 1; }
    held+="$inside "
  done < <(panes "$main")
  local half=$(((h - 8) / 2))
  moves $((X + x + 4)) $((Y + y + 4)) $((w - 8)) "$half" ||
    { problem="the top half of its tile $x,$y ${w}x$h does not move"; return 1; }
  moves $((X + x + 4)) $((Y + y + 4 + half)) $((w - 8)) "$half" ||
    { problem="the bottom half of its tile $x,$y ${w}x$h does not move"; return 1; }
}
check_all() { # STEP N: the first N clients
  local name k
  for ((k = 0; k < $2; k++)); do
    name="${names[k]}"
    wait_for 60 tiles_shown "$name" "$2" || fail "$1: $name shows $(placed_since "$name" | wc -l) of $2 videos"
    if ! wait_for 20 own_tile_right "$name"; then
      DISPLAY="${display_of[$name]}" import -window root "$out/e2e_own_camera_relayout_$name.png"
      fail "$1: $name's own camera (media ${own[$name]}): $problem"
    fi
  done
  echo "e2e: $1: the own picture of each of the $2 clients is in its tile and moves"
}

n=0
for name in "${names[@]}"; do
  start_display "display"
  start_client "$name" "$display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
  n=$((n + 1))
  check_all "$name entered" "$n"
done

# --- an outage: the service killed and started again on its port -----------
for name in "${names[@]}"; do mark[$name]="$(wc -l <"$(log_of "$name")")"; done
kill -KILL "$service_pid"
wait "$service_pid" 2>/dev/null
back() { since_mark "$1" | grep "重连线程重连成功" >/dev/null; }
lost() { since_mark "$1" | grep "Enter ConnectServerProgress" >/dev/null; }
for name in "${names[@]}"; do wait_for 30 lost "$name" || fail "$name did not notice the outage"; done
start_service "$work/service.ini" "$port"
for name in "${names[@]}"; do wait_for 90 back "$name" || fail "$name did not come back"; done
check_all "after the outage" "$n"
exit 0
