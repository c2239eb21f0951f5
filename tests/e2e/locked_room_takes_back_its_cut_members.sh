#!/usr/bin/env bash
# A locked room takes back its own members whose connection was cut, the
# meeting-service running on. Alice (chairman by the room's administrator
# password, Simplified Chinese), bob (English) and carol (Traditional Chinese)
# are in one room on displays of their own; alice locks it. Bob's client is
# held and his connections cut: let go, he is back within seconds and the
# others list him again. Then everybody's connections are cut at once (the
# room is empty): all three are back, alice is chairman again, and the room
# is still locked: dave, who starts now, is told so in a box and enters
# nothing. Screenshots of the windows after each return.
# Usage: locked_room_takes_back_its_cut_members.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import ss
keep_logs_at_exit e2e_locked_room_cut_logs
can_cut_connections || { echo "e2e: connections cannot be cut here (ss -K)"; exit 77; }

chair_password="locked-chair"
write_room_config "Locked room" "admin_password_md5 = $(md5_of "$chair_password")"
client_language bob "English"
client_language carol "Traditional Chinese"
declare -A screen win
start_three
names=(alice bob carol)
become_chairman alice "${win[alice]}" "$chair_password"
switch_lock alice "${win[alice]}"
for name in "${names[@]}"; do
  wait_for 20 log_has "$name" "lock label shown" || fail "$name shows no lock label"
done

set_marks() { local n; for n in "${names[@]}"; do mark[$n]="$(wc -l <"$(log_of "$n")")"; done; }
back() { since_mark_has "$1" "重连线程重连成功"; }
refused() { since_mark "$1" | grep -o 'ReLoginCS ret=0x[0-9a-f]*' | sort | uniq -c | tr '\n' ' '; }
# lists_three NAME: since the mark, what NAME's return loaded into his list
# and the joins after it make the three again; had he stayed, the joins alone.
lists_three() {
  since_mark "$1" | awk '
    /LoadUserList 当前有[0-9]+个用户/ { sub(/.*当前有/, ""); n = $0 + 0 }
    /加入会议室[0-9]+ 用户名/ { n++ }
    /退出会议室[0-9]+ 用户名/ { n-- }
    END { exit !(n + stayed >= 3) }' stayed="$2"
}
left_count() { grep -c "left room $room" "$work/service.log"; }
# cut_and_back LABEL NAME...: their clients held, their connections cut, and
# once the service has seen them all go, let go at once: each is back (the
# time from being let go is written) and everybody lists the three again.
cut_and_back() {
  local label="$1" name start gone
  shift
  set_marks
  gone=$(($(left_count) + $#))
  for name in "$@"; do kill -STOP "${pid[$name]}"; done
  for name in "$@"; do cut_connections "$name"; done
  wait_for 20 eval '[ "$(left_count)" -ge "$gone" ]' || fail "$label: the service did not see them go"
  start="$(now_ms)"
  for name in "$@"; do kill -CONT "${pid[$name]}"; done
  for name in "$@"; do
    wait_for 5 back "$name" || fail "$label: $name is not back (refused logins: $(refused "$name"))"
    echo "e2e: $label: $name back $(($(now_ms) - start)) ms after being let go"
  done
  for name in "${names[@]}"; do
    local stayed=3
    [[ " $* " == *" $name "* ]] && stayed=0
    wait_for 20 lists_three "$name" "$stayed" || fail "$label: $name does not list the three again"
  done
  for name in "${names[@]}"; do
    DISPLAY="${screen[$name]}" import -window root "$out/e2e_locked_room_${label// /_}_$name.png"
  done
}

cut_and_back "bob cut" bob
cut_and_back "everybody cut" alice bob carol
grep -q "room $room: its last member was lost" "$work/service.log" || fail "the room was never empty"
wait_for 30 since_mark_has alice "my role is now 0" || fail "alice is not chairman again"

# A newcomer is still kept out: the room came back locked.
start_display on_dave
mkdir -p "$work/dave/OrlentaData"
env DISPLAY="$on_dave" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/dave" KZ_DS_PORT="$port" \
  "$bin/kzclient" 127.0.0.1 dave "" "$room" 1 >"$work/dave.out" 2>&1 &
pid[dave]=$!
display_of[dave]="$on_dave"
pids+=($!)
clients+=(dave)
locked="$(grep -P '^1795\t' "$src/resources/lang/conference.tsv" | cut -f2)"
wait_for 30 log_has dave "entry message: $locked" || fail "dave was not told that the room is locked"
wait_for 10 find_box dave || fail "dave's refusal showed no box"
DISPLAY="$on_dave" import -window root "$out/e2e_locked_room_newcomer.png"
log_has dave "meeting window shown" && fail "dave entered the locked room"
echo "e2e: the locked room took back bob, then all three, and still keeps a newcomer out"
exit 0
