#!/usr/bin/env bash
# Every column and row of a shared program window that the capture takes
# reaches the viewer. Alice shares a window showing a picture (ImageMagick's
# display): blue, its right-most two captured columns red, its bottom two
# captured rows lime, and yellow in the column or row that an odd width or
# height leaves out of the capture (the capture takes even sides). Bob's
# full view of it is read along its middle row and its middle column: blue,
# then red (lime) as wide as two columns of the picture there, and no yellow.
# The window then takes other sizes, each a new picture in the same window:
# 100x45, 150x61, 161x50 and 162x77 pixels (100, 150 and 162 are no multiple
# of 16 pixels; 161 is captured as 160, one). Screenshots of bob's screen are
# written.
# Usage: shared_window_edges.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/picture_edges_lib.sh"
need_tools Xvfb xdotool xprop import convert identify display
export MAGICK_THREAD_LIMIT=1

write_room_config "Edges room" "share_flags = 0x86"
start_pair "$work/service.ini" apart
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"
export DISPLAY="${display_of[alice]}"
main_window main alice

sizes=(100x45 150x61 161x50 162x77)
for size in "${sizes[@]}"; do edge_picture "${size%x*}" "${size#*x}" "$work/edges_$size.png"; done
display -borderwidth 0 -title edges -geometry +40+40 "$work/edges_${sizes[0]}.png" >/dev/null 2>&1 &
pids+=($!)
edges_window() { edges="$(xdotool search --onlyvisible --name '^edges$' | head -n 1)" && [ -n "$edges" ]; }
wait_for 20 edges_window || fail "the picture's window did not come up"
# The set-up lists only windows that name their process, which display's
# does not do by itself.
xprop -id "$edges" -f _NET_WM_PID 32c -set _NET_WM_PID "${pids[-1]}" || fail "the picture's window took no process id"

# The share list's fourth entry opens the set-up; "共享程序窗口" lists the
# windows: the meeting window and the picture's (the set-up, owned by the
# meeting window, is not offered).
share_second_listed_window alice "$main"
wait_for 30 log_has alice "screen board target window 0x$(printf '%x' "$edges")" ||
  fail "alice's share did not take the picture's window"

for size in "${sizes[@]}"; do
  w="${size%x*}" h="${size#*x}"
  if [ "$size" != "${sizes[0]}" ]; then
    # Its exit status says nothing: the window's size tells.
    display -remote "$work/edges_$size.png" >/dev/null 2>&1
  fi
  window_is() {
    window_geometry "$edges" && [ "$WIDTH" -eq "$w" ] && [ "$HEIGHT" -eq "$h" ]
  }
  wait_for 20 window_is || fail "the picture's window is not $size"
  if ! wait_for 40 sees_edges bob "$w" "$h"; then
    cp "$work/bob.png" "$out/e2e_shared_window_edges_${size}_bob.png" 2>/dev/null
    fail "bob does not see every column and row of alice's ${size} window as captured ($seen)"
  fi
  cp "$work/bob.png" "$out/e2e_shared_window_edges_${size}_bob.png"
  echo "e2e: bob sees alice's $size window as captured, $seen"
done
exit 0
