#!/usr/bin/env bash
# Owned windows shown around an owner's return, as the meeting window comes
# back after one's own share: kz_owned_after_return (an owner 600x400, a strip
# 500x4 shown as the status bar shows its own, a dialog 300x200 that stays
# open) hides the owner and the strip and brings the owner back as the
# meeting window comes back (show, then the reclaim of its windows), three
# times. The strip is shown in each of the orders the program meets: before
# the owner (with its children), right after the reclaim, at the next turn of
# the event loop, and a second later. With a window manager (openbox) it is
# held (stopped) from the owner's hide until the program has shown the owner
# and the strip, so that it takes their requests up in one go whatever its
# own pace (the order that left the strip untied 1 time in 3 unheld is then
# met every time). After the third return the owner is raised (as a click on
# it raises it; with a window manager only), and the strip and the dialog
# stand above it in the X server's stacking order (the window manager's
# _NET_CLIENT_LIST_STACKING, or the root's children without one).
# Usage: owned_window_after_return.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool xprop xwininfo
hex() { printf '0x%x' "$1"; }

start_display screen
export DISPLAY="$screen"
# bottom_to_top: the top-level windows, bottom first.
bottom_to_top() {
  if [ -n "$wm_on" ]; then
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g' | tr ' ' '\n'
  else
    # xwininfo lists the root's children top first.
    xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | tac
  fi
}
place_of() { bottom_to_top | grep -n -i -x "$(hex "$1")" | cut -d: -f1; }
above_owner() {
  local po pw w
  po="$(place_of "$owner")"
  [ -n "$po" ] || return 1
  for w in "$@"; do
    pw="$(place_of "$w")"
    [ -n "$pw" ] && [ "$pw" -gt "$po" ] || return 1
  done
}

covered=""
for order in before after next later; do
  QT_QPA_PLATFORM=xcb "$bin/kz_owned_after_return" "$order" 3 >"$work/$order.out" 2>&1 &
  probe=$!
  pids+=($probe)
  count() { grep -c "^$1" "$work/$order.out"; }
  for cycle in 1 2 3; do
    wait_for 20 eval '[ "$(count shared)" -ge $cycle ]' || fail "the $order probe did not hide its owner: $(cat "$work/$order.out")"
    # The window manager held while the owner comes back: it takes up what
    # the program asked for in one go, whatever its own pace.
    [ -z "$wm_on" ] || signal_ours STOP "${wm_of[$screen]}"
    wait_for 20 eval '[ "$(count returned)" -ge $cycle ]' || fail "the $order probe's owner did not come back: $(cat "$work/$order.out")"
    [ -z "$wm_on" ] || signal_ours CONT "${wm_of[$screen]}"
  done
  read -r _ owner strip dialog <<<"$(grep '^returned' "$work/$order.out" | tail -n 1)"
  owner="${owner#owner=}" strip="${strip#strip=}" dialog="${dialog#dialog=}"
  # The owner raised, as a click on it raises it: the window manager raises
  # the windows tied to it with it, and leaves any other below it.
  [ -z "$wm_on" ] || xdotool windowraise "$owner"
  # What the activation changes has come by now.
  sleep 1
  if above_owner "$strip" "$dialog"; then
    echo "e2e: strip shown $order: it and the dialog stand above the owner ($(bottom_to_top | tr '\n' ' '))"
  else
    echo "e2e: strip shown $order: the owner $(hex "$owner") covers its strip $(hex "$strip") or dialog $(hex "$dialog") (bottom to top: $(bottom_to_top | tr '\n' ' '))"
    covered+=" $order"
  fi
  signal_ours TERM "$probe"
  wait_for 10 eval '! alive "$probe"'
done
[ -z "$covered" ] || fail "the owner covers a window of it shown:$covered"
exit 0
