#!/usr/bin/env bash
# Two kzclient processes in one room on a virtual X display of their own:
# alice becomes presenter (the status bar's presenter button) and opens a new
# whiteboard from the share menu; both get its tab and document window, and
# bob's window (a screenshot is written) shows the whiteboard.
# Usage: two_clients_document.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_pair_side_by_side
# The last entry of the share list: new whiteboard.
share_as_presenter alice "${win[alice]}" 73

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
