#!/usr/bin/env bash
# Two kzclient processes, each on a virtual X display of its own. Alice
# becomes presenter, shares a clip (moving test picture and a tone) through the
# share list's media entry and its file dialog, plays it with the player bar's
# button and pauses it; then she picks another clip with the bar's folder
# button, plays it, seeks to its middle and pauses; then a third, paused,
# is sought to 80 %: both clients show the picture of that place. The bar is reached as a
# user reaches it: the pointer crosses the media window into its zone. Bob's
# client must show each clip moving while it plays, and after each pause both
# media areas must hold and alice's bar keep the position of the pause. The
# first clip tells its time by its grey: both clients rest at the same place,
# where alice paused, however long the start took.
# Usage: media_pause.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert compare ffmpeg
log_lines=40

# The clips that are played last four minutes: on a loaded machine the road
# may take minutes to see both clients play before it pauses, and a clip that
# ended by then would be started again by the pause button.
long=240
# The first clip tells its time by the grey of its middle (a box of half its
# width and height: luma 16 + 7 per second, white from 31 s on: about 8 levels
# of RGB grey a second); around it stripes move with every frame. From 40 s on
# a cheaper moving picture around the same white box.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "color=c=black:size=320x240:rate=25:duration=40,geq=lum='if(between(X,80,239)*between(Y,60,179),min(235,16+7*T),16+mod(X+Y+8*N,219))':cb=128:cr=128" \
  -f lavfi -i "testsrc2=size=320x240:rate=25:duration=$((long - 40)),drawbox=x=80:y=60:w=160:h=120:color=white:t=fill" \
  -f lavfi -i sine=frequency=1000:duration=$long -filter_complex "[0:v][1:v]concat=n=2:v=1:a=0,format=yuv420p[v]" \
  -map "[v]" -map 2:a -c:v libx264 -preset ultrafast -g 25 -c:a aac -shortest "$work/timed.mp4" ||
  fail "ffmpeg made no timed clip"
# A second clip of a picture that changes with every frame, with a tone.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=320x240:rate=25:duration=$long" \
  -f lavfi -i sine=frequency=1000:duration=$long -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 \
  -c:a aac -shortest "$work/testsrc2.mp4" || fail "ffmpeg made no clip"
# A third whose grey tells the time (luma 16 + 3.5 per second: about 4 levels
# of RGB grey a second), with a key frame every 10 s only.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "color=c=black:size=320x240:rate=25:duration=60,geq=lum=16+3.5*T:cb=128:cr=128" \
  -f lavfi -i sine=frequency=1000:duration=60 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 250 \
  -c:a aac -shortest "$work/grey.mp4" || fail "ffmpeg made no grey clip"

start_pair "$src/tests/app/entry-service.ini" apart
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

export MAGICK_THREAD_LIMIT=1
declare -A win
for name in alice bob; do main_window "win[$name]" "$name"; done
# shot NAME FILE: the middle of the client's meeting window, where the media
# window sits (the status bar's clock and the video strip are left out).
shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$1]}"
  geometry "${win[$1]}"
  import -window root -crop "$((WIDTH / 2))x$((HEIGHT / 2))+$((X + WIDTH / 4))+$((Y + HEIGHT / 4))" +repage "$2"
}
changed_pixels() { compare -fuzz 5% -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# moving NAME: two pictures of the media area half a second apart differ.
moving() {
  shot "$1" "$work/$1-a.ppm" && sleep 0.5 && shot "$1" "$work/$1-b.ppm" || return 1
  moved="$(changed_pixels "$work/$1-a.ppm" "$work/$1-b.ppm")"
  [ "${moved%.*}" -ge 200 ]
}
still() { ! moving "$1"; }
# grey NAME: the mean grey of a 40 x 40 square in the middle of the media area.
grey() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$1]}"
  geometry "${win[$1]}"
  import -window root -crop "40x40+$((X + WIDTH / 2 - 20))+$((Y + HEIGHT / 2 - 20))" +repage "$work/$1-grey.ppm" &&
    convert "$work/$1-grey.ppm" -colorspace gray -format '%[fx:int(mean*255)]' info:
}

export DISPLAY="${display_of[alice]}"
# choose FILE: the file dialog takes the path in its name field.
choose() {
  wait_for 20 file_dialog alice || fail "alice was not asked for a file"
  sleep 1
  xdotool type --delay 10 "$1"
  xdotool key Return
}
# The third entry of the share list: share media.
share_as_presenter alice "${win[alice]}" 149
wait_for 10 log_has alice "share media start" || fail "alice's share list started no media share"
choose "$work/timed.mp4"
wait_for 20 log_has alice "开始共享媒体" || fail "alice's media share did not start"

# The player bar (900 x 90) shows after a few seconds; then, as for a user,
# while the pointer is over its zone at the bottom of the media window.
wait_for 20 find_window alice -eq 900 90 || fail "alice's player bar did not show"
bar="$found"
geometry "$bar"
bar_x=$X bar_y=$Y bar_w=$WIDTH
# on_bar X Y: the pointer goes over the media window into the bar's zone,
# waits for the bar and clicks at X Y of it.
on_bar() {
  xdotool mousemove --sync $((bar_x + bar_w / 2)) $((bar_y - 100))
  xdotool mousemove --sync $((bar_x + $1)) $((bar_y + $2))
  wait_for 10 find_window alice -eq 900 90 || fail "alice's player bar does not show under the pointer"
  xdotool click 1
}
play_pause() { on_bar $((bar_w / 2)) 34; }
# seek_to PER_CENT: a click on the position slider.
seek_to() { on_bar $((91 + (bar_w - 182) * $1 / 100)) 69; }
plays() {
  local name
  for name in bob alice; do
    wait_for 30 moving "$name" || fail "$name's media area does not move while $1 plays"
  done
}
# held WHAT: after the pause both media areas come to rest and stay so, and
# alice's bar keeps the position of the pause.
pauses=0
held() {
  local name
  pauses=$((pauses + 1))
  wait_for 10 eval '[ "$(grep -c "media share: paused at" "$(log_of alice)")" -ge "$pauses" ]' ||
    fail "alice's bar did not pause $1"
  for name in alice bob; do
    wait_for 20 still "$name" || fail "$name's picture goes on after $1 was paused ($moved pixels changed)"
    shot "$name" "$work/$name-held.ppm"
  done
  DISPLAY="${display_of[alice]}" import -window "$bar" "$work/bar-held.ppm"
  # The position is read every second: a few of those readings go by.
  sleep 3
  for name in alice bob; do
    shot "$name" "$work/$name-later.ppm"
    moved="$(changed_pixels "$work/$name-held.ppm" "$work/$name-later.ppm")"
    [ "${moved%.*}" -lt 200 ] || fail "$name's picture of $1 did not hold after the pause ($moved pixels changed)"
  done
  DISPLAY="${display_of[alice]}" import -window "$bar" "$work/bar-later.ppm"
  moved="$(changed_pixels "$work/bar-held.ppm" "$work/bar-later.ppm")"
  [ "${moved%.*}" -lt 20 ] || fail "alice's bar moved after $1 was paused ($moved pixels changed)"
}
paused_at() { grep "media share: paused at" "$(log_of alice)" | tail -n 1 | sed 's/.*paused at \([0-9.]*\) s.*/\1/'; }

play_pause
plays "the first clip"
play_pause
held "the first clip"
first="$(paused_at)"
# Where each picture rests, by the time its grey tells: the same place at both
# clients, after the start, and not before where alice's bar last read the
# position (it reads it every second, so the pause came at or after that).
declare -A rest
for name in alice bob; do
  rest[$name]="$(grey "$name")" || fail "no picture of $name's media area"
done
at_alice="$(awk -v g="${rest[alice]}" 'BEGIN { printf "%.2f", g * 219 / 255 / 7 }')"
at_bob="$(awk -v g="${rest[bob]}" 'BEGIN { printf "%.2f", g * 219 / 255 / 7 }')"
echo "e2e: the first clip paused at $first s by alice's bar; the pictures rest at $at_alice s (alice) and $at_bob s (bob)"
awk -v a="$at_alice" -v b="$at_bob" 'BEGIN { exit !(a - b <= 0.5 && b - a <= 0.5) }' ||
  fail "the first clip rests at $at_alice s at alice's and at $at_bob s at bob's"
awk -v a="$at_alice" 'BEGIN { exit !(a >= 0.2) }' || fail "the first clip rests at its start ($at_alice s) after it played"
awk -v a="$at_alice" -v f="$first" 'BEGIN { exit !(a >= f - 0.5 || a >= 30) }' ||
  fail "the first clip rests at $at_alice s, before $first s where alice's bar was"

# Another file chosen with the bar's folder button while the first is shared.
on_bar $((bar_w - 43)) 33
choose "$work/testsrc2.mp4"
wait_for 10 eval '[ "$(grep -c "发送广播第七路视频的命令" "$(log_of alice)")" -ge 2 ]' || fail "alice's second clip was not shared"
play_pause
plays "the second clip"
seek_to 50
wait_for 10 log_has alice "media share: seek to" || fail "the seek did not reach alice's player"
plays "the second clip after the seek"
play_pause
held "the second clip"
second="$(paused_at)"
sought="$(grep "media share: seek to" "$(log_of alice)" | tail -n 1 | sed 's/.*seek to \([0-9.]*\) s.*/\1/')"
awk -v p="$second" -v s="$sought" -v d="$long" 'BEGIN { exit !(p >= s && s >= d / 3 && s <= 2 * d / 3) }' ||
  fail "the second clip paused at $second s after a seek to $sought s"
shot bob "$out/e2e_media_pause_bob.png"

# A seek while paused shows the picture at the place sought, not the key
# frame before it (up to 10 s earlier in the grey clip).
on_bar $((bar_w - 43)) 33
choose "$work/grey.mp4"
wait_for 10 eval '[ "$(grep -c "发送广播第七路视频的命令" "$(log_of alice)")" -ge 3 ]' || fail "alice's grey clip was not shared"
seeks="$(grep -c "media share: seek to" "$(log_of alice)")"
seek_to 80
wait_for 10 eval '[ "$(grep -c "media share: seek to" "$(log_of alice)")" -gt "$seeks" ]' ||
  fail "the seek of the paused grey clip did not reach alice's player"
target="$(grep "media share: seek to" "$(log_of alice)" | tail -n 1 | sed 's/.*seek to \([0-9.]*\) s.*/\1/')"
# The RGB grey of the picture at the target: (3.5 t) x 255 / 219.
expected="$(awk -v t="$target" 'BEGIN { printf "%d", 3.5 * t * 255 / 219 }')"
# Within a second and a half of the place (a key frame 10 s before is 40 off).
near_target() {
  shown="$(grey "$1")" || return 1
  [ "$shown" -ge $((expected - 6)) ] && [ "$shown" -le $((expected + 6)) ]
}
for name in alice bob; do
  wait_for 20 near_target "$name" ||
    fail "$name shows grey $shown after a paused seek to $target s (the picture there is grey $expected)"
done
shot bob "$out/e2e_media_paused_seek_bob.png"
echo "e2e: a paused seek to $target s shows grey $expected at both clients"
echo "e2e: alice's clips paused at $first s and $second s (after a seek); both pictures held"
exit 0
