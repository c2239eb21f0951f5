#!/usr/bin/env bash
# Two kzclient processes in one room on a virtual X display of their own:
# alice becomes presenter (the status bar's presenter button) and opens a new
# whiteboard from the share menu; both get its tab and document window, and
# bob's window (a screenshot is written) shows the whiteboard.
# Usage: two_clients_document.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_display display
start_service "$src/tests/app/entry-service.ini"

declare -A win
export DISPLAY="$display"
for name in alice bob; do
  before="$(xdotool search --onlyvisible --name 'KZ' 2>/dev/null | sort)"
  start_client "$name" "$display"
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
