#!/usr/bin/env bash
# The end of a share cut off by a lost connection does not end a share begun
# since. Alice, bob and carol (carol's client speaks English) are in a room
# that allows sharing the desktop, each on a display of their own. Alice
# shares her desktop (red and lime fields) to bob and carol; her connections
# are cut while the service runs on and she is held away. Meanwhile bob shares
# his desktop (blue and yellow fields) and carol shows it. Alice comes back:
# bob's share goes on at bob (his meeting window stays away, nothing says it
# ended) and at carol: bob's screen changes (magenta and cyan fields) and
# carol shows the new picture. Bob ends his share from his full-screen bar:
# carol is told that the share ended ("Screen sharing has ended.") and his
# picture leaves her screen. Screenshots of carol's screen are written.
# Usage: new_share_outlives_an_old_shares_end.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert display ss
log_lines=50
keep_logs_at_exit e2e_new_share_logs
can_cut_connections || { echo "e2e: connections cannot be cut here (ss -K)"; exit 77; }

write_room_config "Share cut room" "share_flags = 0x86"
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
shows_none() {
  DISPLAY="${screen[$1]}" import -window root "$work/$1.png" || return 1
  a="$(share_of "$work/$1.png" "$2")"
  b="$(share_of "$work/$1.png" "$3")"
  [ "$a" -lt 150 ] && [ "$b" -lt 150 ]
}

# --- alice shares to bob and carol ---------------------------------------------
export DISPLAY="${screen[alice]}"
share_desktop alice "${win[alice]}"
show_colours alice red lime
for name in bob carol; do
  wait_for 40 shows "$name" red lime || fail "$name's screen does not show alice's desktop"
done
echo "e2e: bob and carol show alice's shared desktop"

# --- alice is cut and held away; bob shares meanwhile -----------------------------
set_marks
kill -STOP "${pid[alice]}"
cut_connections alice
for name in bob carol; do
  wait_for 30 since_mark_has "$name" "退出会议室" || fail "$name did not see alice's connection lost"
done
export DISPLAY="${screen[bob]}"
share_desktop bob "${win[bob]}"
show_colours bob blue yellow
wait_for 40 shows carol blue yellow || fail "carol's screen does not show bob's desktop ($a, $b per mille)"
echo "e2e: carol shows bob's shared desktop while alice is away"

# --- alice back: bob's share goes on ---------------------------------------------
set_marks
kill -CONT "${pid[alice]}"
wait_for 60 since_mark_has alice "重连线程重连成功" || fail "alice did not come back"
# What alice owed for her cut share is settled: told to bob, or passed over.
settled() {
  since_mark_has bob "SUBCOMMAND_SCREEN (bStartRecv:0" || since_mark_has alice "not told to .* he shares now"
}
wait_for 30 settled || fail "alice settled nothing of her cut share"
show_colours bob magenta cyan
problems=()
if wait_for 40 shows carol magenta cyan; then
  echo "e2e: carol shows bob's desktop as it is now"
else
  problems+=("carol does not show bob's desktop as it is now ($a, $b per mille magenta, cyan)")
fi
cp "$work/carol.png" "$out/e2e_new_share_carol_after_return.png"
if since_mark_has bob "system message: 桌面共享已结束" || find_meeting_window bob; then
  problems+=("bob's share ended at bob when alice came back")
fi
if [ "${#problems[@]}" -gt 0 ]; then
  printf 'e2e: %s\n' "${problems[@]}"
  fail "${problems[*]}"
fi

# --- bob ends his share from his full-screen bar -----------------------------------
set_marks
end_share_from_bar bob
wait_for 30 since_mark_has carol "system message: Screen sharing has ended." ||
  problems+=("carol was not told that bob's share ended")
wait_for 20 shows_none carol magenta cyan ||
  problems+=("carol's screen still shows bob's desktop ($a, $b per mille magenta, cyan)")
cp "$work/carol.png" "$out/e2e_new_share_carol_after_end.png"
if [ "${#problems[@]}" -gt 0 ]; then
  printf 'e2e: %s\n' "${problems[@]}"
  fail "${problems[*]}"
fi
echo "e2e: bob's share went on after alice's return; its end was told to carol"
exit 0
