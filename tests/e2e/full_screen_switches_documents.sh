#!/usr/bin/env bash
# The open documents in the full-screen bar's share menu: alice becomes
# presenter and opens two whiteboards, goes full screen, opens the bar's share
# menu and points at "切换文档": the list of the open documents shows both
# (one row each); choosing the first shows it again (her tab strip's
# selection in her log) and the list and the menu close. Screenshots of the
# list and of the result are written.
# Usage: full_screen_switches_documents.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

start_pair_side_by_side
# The last entry of the share list: new whiteboard.
share_as_presenter alice "${win[alice]}" 73
wait_for 20 log_has alice "<添加文档view>" || fail "alice's first whiteboard got no tab"
# The second one from the status bar's share list again.
geometry "${win[alice]}"
sleep 1
xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
wait_for 10 bar_list alice || fail "alice's share list did not open"
xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - 73)) click 1
tabs() { grep -c "CDlgDocPageTab::AddItem m_dwActiveID:" "$(log_of alice)"; }
two_tabs() { [ "$(tabs)" -ge 2 ]; }
wait_for 20 two_tabs || fail "alice's second whiteboard got no tab"
# The view each new tab made active: the first and the second whiteboard.
read -r first second <<<"$(sed -n 's/.*CDlgDocPageTab::AddItem m_dwActiveID:\([0-9]*\).*/\1/p' "$(log_of alice)" |
  head -n 2 | tr '\n' ' ')"
[ -n "$first" ] && [ -n "$second" ] && [ "$first" != "$second" ] ||
  fail "the two whiteboards are not two views ($first, $second)"

# Full screen from the control bar's button.
xdotool mousemove --sync $((X + WIDTH - 347)) $((Y + 50)) click 1
wait_for 10 log_has alice "full screen over" || fail "alice's full screen did not come"
sleep 1
# The bar comes down with the pointer at the top edge.
# Beside the pull tab, in the strip that brings the bar down: the bar comes
# whether it is still down or has folded up already (a loaded machine may
# take longer than its two seconds to get the pointer there).
xdotool mousemove --sync 450 5
wait_for 20 bar_down alice || fail "alice's full-screen bar does not come down"
geometry "$found"
xdotool mousemove --sync $((X + 165)) $((Y + 30)) click 1
wait_for 10 find_window alice -eq 109 237 || fail "the bar's share menu did not open"
menu="$found"
geometry "$menu"
MX=$X
MY=$Y
# "切换文档", the menu's last item: its list of the open documents beside the
# menu, one row (38 pixels) per document.
xdotool mousemove --sync $((MX + 54)) $((MY + 212))
doc_list() {
  local X Y WIDTH HEIGHT
  find_role alice document-list || return 1
  # A read fails only when the list has just gone.
  window_geometry "$found" || { find_role alice document-list && fail "the share menu's document list could not be read"; return 1; }
  [ "$HEIGHT" -eq $((2 * 38 + 7)) ] && [ "$X" -ge $((MX + 109)) ]
}
if ! wait_for 10 doc_list; then
  import -window root "$out/e2e_switch_documents_no_list.png"
  fail "the share menu lists no open documents"
fi
list="$found"
sleep 0.5
import -window root "$out/e2e_switch_documents_list.png" || fail "no screenshot"
geometry "$list"
# Along the list into its first row, which holds the first whiteboard.
xdotool mousemove --sync $((X + 4)) $((MY + 212))
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 22)) click 1
wait_for 10 log_has alice "OnHandlePageBtnInfo m_dwActiveID:$second dwViewID:$first>" ||
  fail "choosing the first whiteboard in the list did not select it"
closed() { ! find_window alice -eq 109 237 && ! doc_list; }
wait_for 10 closed || fail "the share menu or its list stayed open after the choice"
sleep 1
import -window root "$out/e2e_switch_documents_done.png" || fail "no screenshot"
echo "e2e: alice switched from whiteboard $second to $first from the full-screen share menu"
exit 0
