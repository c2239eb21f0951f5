#!/usr/bin/env bash
# The roads' window watcher on a busy machine: a tip that comes while the
# watcher is not scheduled is still written down, at the place it was shown.
# Under a window manager the tip is put into a frame that is made, and shown,
# while the watcher sleeps. Alice becomes chairman with her display's watcher
# stopped from before her answer until half a second after the role arrives,
# when her tip (52 high, sliding open to 200 wide, two seconds) stands; every
# sighting of the tip is then at one place, near the meeting window's lower
# left corner, and none at a place its frame had only in an event from before
# the watcher read it.
# Usage: watcher_held_sees_the_tip.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

chair_password="held-watch"
write_room_config "Watch room" "admin_password_md5 = $(md5_of "$chair_password")"
start_pair "$work/service.ini" apart
export DISPLAY="${display_of[alice]}"
main_window main alice
watcher="${watcher_of[$DISPLAY]}"

hold_watcher() {
  kill -STOP "$watcher"
  (
    wait_for 20 log_has alice "my role is now 0"
    sleep 0.5
    kill -CONT "$watcher"
  ) &
  pids+=($!)
}
become_chairman alice "$main" "$chair_password" hold_watcher

places="$(sightings alice | awk '$5 == 52 { print $2, $3 }' | sort -u)"
geometry "$main"
read -r tip_x tip_y <<<"$places"
[ "$(wc -l <<<"$places")" -eq 1 ] && [ "$tip_x" -lt $((X + WIDTH / 4)) ] && [ "$tip_y" -gt $((Y + HEIGHT / 2)) ] ||
  fail "the tip was seen at '$(echo $places)', not at one place near the meeting window's lower left corner ($X,$Y ${WIDTH}x$HEIGHT)"
echo "e2e: a tip shown while the watcher slept was seen at its one place"
