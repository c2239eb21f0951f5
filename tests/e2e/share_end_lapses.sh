#!/usr/bin/env bash
# The end of a share cut off by a lost connection is told only while the
# service would still keep a lost place (60 seconds). Alice, bob and carol
# (carol's client speaks English) are in a room that allows sharing the
# desktop, each on a display of their own. Alice shares her desktop (red and
# lime fields) to bob and carol; then alice's and carol's connections are cut
# while the service runs on, and both are held. Alice comes back at once and
# tells bob her share ended; carol comes back only after a minute: the end of
# a share she last saw a minute ago is no news to her, and she is not told it.
# Usage: share_end_lapses.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert display ss
log_lines=50
keep_logs_at_exit e2e_share_end_lapses_logs
can_cut_connections || { echo "e2e: connections cannot be cut here (ss -K)"; exit 77; }

write_room_config "Share lapse room" "share_flags = 0x86"
client_language carol English
declare -A screen win
start_three
set_marks() { local n; for n in alice bob carol; do mark[$n]="$(wc -l <"$(log_of "$n")")"; done; }
# show_colours NAME LEFT RIGHT: a picture of two fields over NAME's whole
# screen; its viewer's pid into fields_pid[NAME] (ended by the next one).
declare -A fields_pid
show_colours() {
  [ -z "${fields_pid[$1]:-}" ] || kill "${fields_pid[$1]}" 2>/dev/null
  convert -size 1280x800 "xc:$2" -fill "$3" -draw "rectangle 640,0 1279,799" "$work/fields-$1.png"
  DISPLAY="${screen[$1]}" display -geometry +0+0 "$work/fields-$1.png" &
  fields_pid[$1]=$!
  pids+=($!)
}
a=0
b=0
# shows NAME LEFT RIGHT: NAME's screen holds a good part of both colours.
shows() {
  DISPLAY="${screen[$1]}" import -window root "$work/$1.png" || return 1
  a="$(share_of "$work/$1.png" "$2")"
  b="$(share_of "$work/$1.png" "$3")"
  [ "$a" -ge 250 ] && [ "$b" -ge 250 ]
}

# --- alice shares to bob and carol ---------------------------------------------
export DISPLAY="${screen[alice]}"
share_desktop alice "${win[alice]}"
show_colours alice red lime
for name in bob carol; do
  wait_for 40 shows "$name" red lime || fail "$name's screen does not show alice's desktop"
done
echo "e2e: bob and carol show alice's shared desktop"

# --- alice and carol cut; alice back at once, carol a minute later ---------------
set_marks
kill -STOP "${pid[alice]}" "${pid[carol]}"
cut_connections alice
cut_connections carol
kill -CONT "${pid[alice]}"
wait_for 20 since_mark_has alice "Enter ConnectServerProgress" || fail "alice did not notice her cut connections"
wait_for 60 since_mark_has alice "重连线程重连成功" || fail "alice did not come back"
# Nothing to wait for but the time itself: the notice lapses unseen.
sleep 62
kill -CONT "${pid[carol]}"
wait_for 60 since_mark_has carol "重连线程重连成功" || fail "carol did not come back"
# Alice meets carol again (bob was told at her return): the stop is sent
# or passed over.
met() { [ "$(since_mark alice | grep -c "told to\|no longer told")" -ge 2 ]; }
wait_for 30 met || fail "alice did not meet carol again"
since_mark_has bob "system message: 屏幕共享已结束。" || fail "bob, there when alice came back, was not told her share ended"
# Whatever a notice would come from has had the time of a reconnection.
sleep 3
if since_mark_has carol "system message: Screen sharing has ended."; then
  fail "carol, back after a minute, was told of the end of a share cut off a minute ago"
fi
echo "e2e: carol, back after a minute, was not told of the end of alice's share cut off then"
exit 0
