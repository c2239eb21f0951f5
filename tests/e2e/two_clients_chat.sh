#!/usr/bin/env bash
# Two kzclient processes in one room of a meeting-service, on a virtual X
# display of their own: the participant panel of each meeting window really
# paints both participants (its log says what the tree painted, which a
# hidden or zero-sized panel never does); a screenshot is written.
# Usage: two_clients_chat.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
set -uo pipefail
bin="$1"
src="$2"
out="$3"
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool missing, skipped"; exit 77; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  sleep 1
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e: FAILED: $*"
  for n in alice bob; do
    echo "--- $n log (tail)"
    tail -n 30 "$work/$n/OrlentaData/loglog/KZClient.log" 2>/dev/null
  done
  exit 1
}
# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
  local limit=$(($1 * 10))
  shift
  for ((i = 0; i < limit; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
log_of() { echo "$work/$1/OrlentaData/loglog/KZClient.log"; }
log_has() { grep -q -- "$2" "$(log_of "$1")" 2>/dev/null; }

Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
display=":$(head -n 1 "$work/display")"

"$bin/meeting-service" --config "$src/tests/app/entry-service.ini" --port 0 >"$work/service.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q "listening on" "$work/service.log" || fail "meeting-service did not start"
port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/service.log" | head -n 1)"

declare -A pid
for name in alice bob; do
  mkdir -p "$work/$name/OrlentaData"
  sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
    >"$work/$name/OrlentaData/log4cpp3.properties"
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" \
    "$bin/kzclient" 127.0.0.1 "$name" "" 1001 1 >"$work/$name.out" 2>&1 &
  pid[$name]=$!
  pids+=($!)
  wait_for 30 log_has "$name" "meeting window shown" || fail "$name shows no meeting window"
done

# The department tree (control 1055) of each panel painted both participants.
for name in alice bob; do
  wait_for 20 log_has "$name" "participant tree 1055 shows 2 participants" ||
    fail "$name's participant panel does not show both participants"
done
DISPLAY="$display" import -window root "$out/e2e_chat_panel.png" || fail "no screenshot"

echo "e2e: both participant panels show alice and bob"
exit 0
