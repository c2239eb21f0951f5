#!/usr/bin/env bash
# Applications for the presenter role in a room where nobody can grant them
# (no chairman). Alice, bob and carol are guests on displays of their own;
# alice presents, bob asks to present, then carol. Alice steps down: bob
# presents at once at every client (his status-bar button is the presenter's
# "step down" as alice's was, the others are told in their system messages)
# while carol's button still reads "applying". Then bob leaves the meeting
# (his client quits): carol presents at the two clients left.
# Usage: presenter_queue_without_a_chairman.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import compare
keep_logs_at_exit e2e_presenter_queue_logs
export MAGICK_THREAD_LIMIT=1

write_room_config "Queue room"
declare -A screen win
start_three

# The presenter button of the status bar: pressed, and its look.
lead_click() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${screen[$1]}"
  geometry "${win[$1]}"
  xdotool mousemove --sync $((X + 715)) $((Y + HEIGHT - 22)) click 1
  # Off the button: its look without the pointer over it.
  xdotool mousemove --sync $((X + 450)) $((Y + HEIGHT - 22))
}
lead_look() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${screen[$1]}"
  geometry "${win[$1]}"
  import -window root -crop "90x36+$((X + 670))+$((Y + HEIGHT - 40))" +repage "$2"
}
# same A B: the two pictures differ in at most a few pixels.
same() {
  local d
  d="$(compare -fuzz 10% -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)"
  [ "${d%.*}" -le 20 ]
}
looks_like() {
  lead_look "$1" "$work/$1-now.png" && same "$work/$1-now.png" "$2"
}
looks_changed() {
  lead_look "$1" "$work/$1-now.png" && ! same "$work/$1-now.png" "$2"
}
# presents_at NAME WHO: NAME's client took WHO for the presenter (his own
# role, or the system message that names him).
presents_at() {
  if [ "$1" = "$2" ]; then
    log_has "$1" "已经获取主讲身份"
  else
    log_has "$1" "system message: .*$2([0-9]*) 成为主讲人"
  fi
}

sleep 2 # the status bar settles
lead_look bob "$work/idle.png" || fail "no screenshot"
lead_click alice
wait_for 10 log_has alice "获取主讲" || fail "alice did not become presenter"
wait_for 10 looks_changed alice "$work/idle.png" || fail "alice's button does not show her presenting"
sleep 1
lead_look alice "$work/presenting.png"
for name in bob carol; do
  wait_for 20 presents_at "$name" alice || fail "$name was not told that alice presents"
done

# Bob applies first, then carol: nobody can grant it, they wait.
lead_click bob
wait_for 10 looks_changed bob "$work/idle.png" || fail "bob's button does not show his application"
sleep 1
lead_look bob "$work/applying.png"
same "$work/applying.png" "$work/presenting.png" && fail "bob presents although alice does"
lead_click carol
wait_for 10 looks_like carol "$work/applying.png" || fail "carol's button does not show her application"

# Alice steps down: bob presents at every client, carol still applies.
lead_click alice
wait_for 10 looks_like alice "$work/idle.png" || fail "alice's button does not show her stepping down"
for name in alice bob carol; do
  wait_for 10 presents_at "$name" bob || fail "bob does not present at $name's client"
done
wait_for 10 looks_like bob "$work/presenting.png" || fail "bob's button does not show him presenting"
sleep 2 # a second promotion would follow at once
looks_like carol "$work/applying.png" || fail "carol's button no longer shows her application"
presents_at carol carol && fail "carol presents too"
for name in alice bob carol; do
  DISPLAY="${screen[$name]}" import -window root "$out/e2e_presenter_queue_stepped_down_$name.png"
done
echo "e2e: alice stepped down; bob presents at every client, carol still applies"

# Bob leaves the meeting (an ordered quit): carol presents at the others.
kill -TERM "${pid[bob]}"
for name in alice carol; do
  wait_for 10 presents_at "$name" carol || fail "carol does not present at $name's client after bob left"
done
wait_for 10 looks_like carol "$work/presenting.png" || fail "carol's button does not show her presenting"
for name in alice carol; do
  DISPLAY="${screen[$name]}" import -window root "$out/e2e_presenter_queue_left_$name.png"
done
echo "e2e: bob left; carol, who applied after him, presents"
exit 0
