#!/usr/bin/env bash
# A desktop share cut by a service outage ends at its viewers with one notice,
# and nobody is told of a deleted file. Alice, bob and carol (carol's client
# speaks English) are in a room that allows sharing the desktop, each on a
# display of their own; alice shares her desktop and both others show it.
# The meeting-service is killed and started again with an empty network disk.
# Bob comes back first, then alice (the sharer), then carol. Alice's share
# ended with the outage: bob, already back when she returns, and carol, who
# returns after her, each show "屏幕共享已结束。" / "Screen sharing has ended."
# exactly once. The network disk is read again at every client after its
# re-login and comes back empty: no client says "文件已删除。" / "The file has
# been deleted." for it.
# Usage: share_end_after_outage.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert display
log_lines=50
keep_logs_at_exit e2e_share_end_logs

write_room_config "Share outage room" "share_flags = 0x86"
client_language carol English
declare -A screen
for name in alice bob carol; do start_display "screen[$name]"; done
start_service "$work/service.ini"
# One after the other: the service numbers them in this order.
for name in alice bob carol; do start_client "$name" "${screen[$name]}"; done
wait_for 30 log_has carol "LoadUserList 当前有3个用户" || fail "carol does not list three participants"
for name in alice bob; do
  wait_for 30 log_has "$name" "用户名carol" || fail "$name did not see carol enter"
done

declare -A mark
set_marks() { local n; for n in alice bob carol; do mark[$n]="$(wc -l <"$(log_of "$n")")"; done; }
count_since_mark() { since_mark "$1" | grep -c -- "$2"; }
declare -A share_ended=([alice]="屏幕共享已结束。" [bob]="屏幕共享已结束。"
  [carol]="Screen sharing has ended.")
declare -A file_deleted=([alice]="文件已删除。" [bob]="文件已删除。" [carol]="The file has been deleted.")

# --- the share ----------------------------------------------------------------
export DISPLAY="${screen[alice]}"
main_window alice_window alice
share_desktop alice "$alice_window"
show_fields alice
shows_fields() { screen_fields "$1" && [ "$red" -ge 250 ] && [ "$green" -ge 250 ]; }
# wait_for counts tries; a check that takes screenshots waits by the clock.
wait_secs() {
  local end=$((SECONDS + $1))
  shift
  while ((SECONDS < end)); do
    "$@" && return 0
    sleep 0.2
  done
  "$@"
}
for name in bob carol; do
  wait_for 30 log_has "$name" "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "$name was not told of alice's share"
  wait_secs 40 shows_fields "$name" || fail "$name's screen does not show alice's desktop"
done
echo "e2e: bob and carol show alice's shared desktop"

# --- the outage: bob back first, then alice, then carol -------------------------
set_marks
kill -STOP "${pid[alice]}" "${pid[carol]}"
kill -KILL "$service_pid"
wait "$service_pid" 2>/dev/null
wait_for 20 since_mark_has bob "Enter ConnectServerProgress" || fail "bob did not notice the outage"
start_service "$work/service.ini" "$port"
wait_for 60 since_mark_has bob "重连线程重连成功" || fail "bob did not come back"
for name in alice carol; do
  kill -CONT "${pid[$name]}"
  wait_for 60 since_mark_has "$name" "重连线程重连成功" || fail "$name did not come back"
done
# Each check after the outage is made and told; the road fails after all of them.
problems=()
for name in bob carol; do
  if ! wait_for 30 since_mark_has "$name" "system message: ${share_ended[$name]}"; then
    DISPLAY="${screen[$name]}" import -window root "$out/e2e_share_end_$name.png"
    problems+=("$name was not told that alice's share ended")
  fi
done
# The picture of the share left both screens (a camera's colour bars hold far
# less of either colour than the fields).
no_fields() { screen_fields "$1" && [ "$red" -lt 150 ] && [ "$green" -lt 150 ]; }
for name in bob carol; do
  wait_secs 20 no_fields "$name" ||
    problems+=("$name's screen still shows alice's desktop (red $red, green $green per mille)")
  cp "$work/$name.png" "$out/e2e_share_end_$name.png"
done

# --- every client read its disk again: nobody was told of a deleted file --------
reread() { since_mark "$1" | grep -E -- "network disk list read.*: (empty|[0-9]+ rows)" >/dev/null; }
for name in alice bob carol; do
  wait_for 30 reread "$name" || fail "$name did not read the network disk again after the outage"
done
# Whatever a second notice would come from has had the time of a reconnection.
sleep 3
for name in alice bob carol; do
  if since_mark_has "$name" "system message: ${file_deleted[$name]}"; then
    problems+=("$name says a file was deleted after the outage")
  fi
done
for name in bob carol; do
  n="$(count_since_mark "$name" "system message: ${share_ended[$name]}")"
  [ "$n" -le 1 ] || problems+=("$name was told $n times that alice's share ended")
done
if since_mark_has alice "system message: ${share_ended[alice]}"; then
  problems+=("alice, the sharer, was told a share ended")
fi
if [ "${#problems[@]}" -gt 0 ]; then
  printf 'e2e: %s\n' "${problems[@]}"
  fail "${problems[*]}"
fi
echo "e2e: after the outage bob and carol were told once that alice's share ended, nobody of a deleted file"
exit 0
