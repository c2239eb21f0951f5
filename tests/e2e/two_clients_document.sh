#!/usr/bin/env bash
# Two kzclient processes in one room on a virtual X display of their own:
# alice becomes presenter (the status bar's presenter button) and opens a new
# whiteboard from the share menu; both get its tab and document window, and
# bob's window (a screenshot is written) shows the whiteboard.
# Usage: two_clients_document.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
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

# A display nobody else uses: Xvfb picks it and writes its number.
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
display=":$(head -n 1 "$work/display")"

"$bin/meeting-service" --config "$src/tests/app/entry-service.ini" --port 0 >"$work/service.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q "listening on" "$work/service.log" || fail "meeting-service did not start"
port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/service.log" | head -n 1)"

declare -A pid win
export DISPLAY="$display"
for name in alice bob; do
  mkdir -p "$work/$name/OrlentaData"
  sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
    >"$work/$name/OrlentaData/log4cpp3.properties"
  before="$(xdotool search --onlyvisible --name 'KZ' 2>/dev/null | sort)"
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" \
    "$bin/kzclient" 127.0.0.1 "$name" "" 1001 1 >"$work/$name.out" 2>&1 &
  pid[$name]=$!
  pids+=($!)
  wait_for 30 log_has "$name" "meeting window shown" || fail "$name shows no meeting window"
  # The meeting window that was not there before this client started.
  new_window() {
    win[$name]="$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name 'KZ' 2>/dev/null | sort) | head -n 1)"
    [ -n "${win[$name]}" ]
  }
  wait_for 10 new_window || fail "$name's meeting window not found"
done
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

# Alice's window in front, bob's aside; both fill the 1280x800 screen.
xdotool windowmove --sync "${win[bob]}" 1300 0
xdotool windowraise "${win[alice]}"
eval "$(xdotool getwindowgeometry --shell "${win[alice]}")"
# The status bar's presenter button, then the share button and its last entry
# (new whiteboard).
# The button answers once the window has settled; pressed again if not.
presenter=""
for attempt in 1 2 3; do
  sleep 2
  xdotool mousemove --sync $((X + 715)) $((Y + HEIGHT - 22)) click 1
  if wait_for 5 log_has alice "获取主讲"; then presenter=1; break; fi
done
[ -n "$presenter" ] || fail "alice did not become presenter"
sleep 1
xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
sleep 1
xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 73)) click 1

wait_for 20 log_has alice "<添加文档view>" || fail "alice's whiteboard got no tab"
wait_for 20 log_has bob "<添加文档view>" || fail "bob's client does not show alice's whiteboard"
wait_for 20 log_has bob "CDlgDocPageTab::AddItem m_dwActiveID:" || fail "bob's tab strip holds no whiteboard"

xdotool windowmove --sync "${win[alice]}" 1300 0
xdotool windowmove --sync "${win[bob]}" 0 0
xdotool windowraise "${win[bob]}"
sleep 2
import -window root "$out/e2e_document_whiteboard.png" || fail "no screenshot"
echo "e2e: alice opened a whiteboard as presenter; bob's client shows it"
exit 0
