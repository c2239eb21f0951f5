#!/usr/bin/env bash
# The reconnection tip stands clear of the document tool column. Bob
# (Simplified Chinese), presenter, opens a whiteboard; alice (English) and
# carol (Traditional Chinese) show it with its tool column at the left of
# their document area. Their connections to the service are cut (the
# service and bob's meeting go on); each comes back by itself and tells it
# with a tip at the lower left of the meeting window: the whole tip lies
# beside the column, none of it under it, from its first frame on.
# Screenshots of the tips are written.
# Usage: reconnect_tip_beside_tools.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert ss

client_language alice "English"
client_language carol "Traditional Chinese"
start_pair "$src/tests/app/entry-service.ini" apart
start_display carol_display
start_client carol "$carol_display"
followers=(alice carol)
declare -A win
for name in bob "${followers[@]}"; do main_window "win[$name]" "$name"; done
everybody() { log_has carol "LoadUserList 当前有3个用户"; }
wait_for 20 everybody || fail "carol does not see alice and bob"

share_as_presenter bob "${win[bob]}" 73
# A follower's document tool column (tool_column: 46 wide, scale 1, and tall).
for name in "${followers[@]}"; do
  wait_for 20 log_has "$name" "<添加文档view>" || fail "$name does not show bob's whiteboard"
  wait_for 20 tool_column "$name" || fail "$name shows no document tool column"
done

# Every connection of the client to the service, cut at its end.
cut_connections() {
  local lp
  for lp in $(ss -tnpH state established "( dport = :$port )" | grep "pid=${pid[$1]}," | awk '{ print $3 }' |
    sed 's/.*://'); do
    ss -K -tn state established "( sport = :$lp )" >/dev/null
  done
}
declare -A mark
for name in "${followers[@]}"; do
  mark[$name]="$(wc -l <"$(log_of "$name")")"
  # The tip is watched for from before the cut: it may come and go while the
  # road waits for the other client.
  watch_from "$name"
  cut_connections "$name"
done
for name in "${followers[@]}"; do
  wait_for 20 since_mark_has "$name" "Enter ConnectServerProgress" || fail "$name did not notice the cut"
done
for name in "${followers[@]}"; do
  wait_for 60 since_mark_has "$name" "重连线程重连成功" || fail "$name did not come back"
  wait_for 20 seen_window "$name" -eq 200 52 || fail "$name came back without a tip"
  tip="$found"
  export DISPLAY="${display_of[$name]}"
  # A picture for the eye while the tip may still be up; the check below
  # reads what the watcher saw.
  import -window root "$work/$name-tip.png"
  convert "$work/$name-tip.png" -crop 320x120+0+$((seen_y - 40)) +repage "$out/e2e_reconnect_tip_$name.png"
  tool_column "$name" || fail "$name's tool column went with the reconnection"
  geometry "$found"
  # Every place the tip was shown at, as the watcher saw it (the tip may
  # have closed since), from its first frame on: the column comes back with
  # the room's layout, which may arrive after the tip is up, and the tip
  # stands beside it all the same.
  places="$(sightings "$name" | awk -v tip="$tip" '$1 == tip { print $2, $3, $4, $5 }')"
  [ -n "$places" ] || fail "$name's reconnection tip was not seen in its place"
  while read -r tx ty tw th; do
    # Two rectangles overlap when each starts before the other ends.
    if [ "$tx" -lt $((X + WIDTH)) ] && [ "$X" -lt $((tx + tw)) ] && [ "$ty" -lt $((Y + HEIGHT)) ] &&
      [ "$Y" -lt $((ty + th)) ]; then
      fail "$name's reconnection tip was shown at $tx,$ty ${tw}x$th, under the tool column ($X,$Y ${WIDTH}x$HEIGHT); all its places: $(tr '\n' ';' <<<"$places") $out/e2e_reconnect_tip_$name.png"
    fi
  done <<<"$places"
  read -r tx ty tw th <<<"$places"
  echo "e2e: $name's reconnection tip from its first frame at $tx,$ty beside the tool column at $X,$Y ${WIDTH}x$HEIGHT"
done
exit 0
