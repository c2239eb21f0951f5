#!/usr/bin/env bash
# A presentation outlives a moment in which everybody's connection drops, the
# service running on. Alice, bob and carol are in one room, each on a display
# of their own; alice presents a three-page PDF (pages 1 and 2 blue, page 3
# magenta), turns to page 3 with her page box and draws a stroke on it.
# Every client is held, all their connections are cut, and they come back:
# first alice (the presenter) and then bob and carol; a second time bob and
# carol first and alice last. Each time every client shows page 3 again (the
# magenta page in its window) and gets the stroke again; alice presents again
# in her data layout. Screenshots of each window after each return are written.
# Usage: presentation_after_everybody_is_cut.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert python3 ss
log_lines=50
keep_logs_at_exit e2e_presentation_after_cut_logs
export MAGICK_THREAD_LIMIT=1
can_cut_connections || { echo "e2e: connections cannot be cut here (ss -K)"; exit 77; }

# Two blue pages, the third magenta.
write_pdf "$work/plan.pdf" "0 0.2 0.9" "0 0.2 0.9" "1 0 1" || fail "no PDF written"

write_room_config "Cut presentation room"
declare -A screen win
start_three
set_marks() { local n; for n in alice bob carol; do mark[$n]="$(wc -l <"$(log_of "$n")")"; done; }
# Page 3 is on NAME's screen: a good part of it magenta (pages 1 and 2 and
# the rest of the client have none; a camera's colour bars, enlarged, hold
# less than half as much).
magenta=0
shows_page_3() {
  DISPLAY="${screen[$1]}" import -window root "$work/$1.png" || return 1
  magenta="$(share_of "$work/$1.png" magenta)"
  [ "$magenta" -ge 200 ]
}
# The stroke on page 3, in NAME's document state since the mark.
has_stroke() { since_mark "$1" | holds "annotation .* (tool 1) by user .* page 3,"; }

# --- alice presents page 3 of the PDF with a stroke on it ----------------------
export DISPLAY="${screen[alice]}"
share_as_presenter alice "${win[alice]}" 187
sleep 2
xdotool type --delay 10 "$work/plan.pdf"
xdotool key Return
wait_for 120 log_has alice "提示是否分享文档" || fail "alice's PDF was not converted and uploaded"
sleep 1
xdotool key Return
for name in alice bob carol; do
  wait_for 30 log_has "$name" "<添加文档view>" || fail "$name shows no tab of alice's PDF"
done
# The page bar runs above the document between the tool column (a window of
# its own) and the participant panel (320 wide); its next-page button stands
# 52 pixels right of its middle. Two clicks: page 3.
wait_for 20 tool_column alice || fail "alice has no tool column"
geometry "$found"
bar_left=$((X + WIDTH)) bar_y=$((Y - 3))
geometry "${win[alice]}"
bar_right=$((X + WIDTH - 320))
next_x=$(((bar_left + bar_right) / 2 + 52))
for click in 1 2; do
  xdotool mousemove --sync "$next_x" "$bar_y" click 1
  sleep 1
done
for name in alice bob carol; do
  wait_for 40 shows_page_3 "$name" || {
    cp "$work/$name.png" "$out/e2e_presentation_page3_$name.png"
    fail "$name does not show page 3 ($magenta per mille magenta)"
  }
done
# The pencil (the tool column's second button) and a stroke across the page.
wait_for 10 tool_column alice || fail "alice has no tool column"
geometry "$found"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 67)) click 1
sleep 1
geometry "${win[alice]}"
cx=$((X + WIDTH / 2 - 150))
cy=$((Y + HEIGHT / 2))
xdotool mousemove --sync $((cx - 100)) "$cy" mousedown 1
for step in 1 2 3 4; do xdotool mousemove --sync $((cx - 100 + step * 50)) $((cy + step * 10)); done
xdotool mouseup 1
for name in alice bob carol; do
  wait_for 20 has_stroke "$name" || fail "$name did not get alice's stroke on page 3"
done
echo "e2e: alice presents page 3 with a stroke at every client"

# --- everybody cut at once, back in the given order ------------------------------
# round LABEL NAME...: every client held and cut; the service sees the room
# empty; then each comes back in that order.
round() {
  local label="$1" name n problems=()
  shift
  set_marks
  local service_mark
  service_mark="$(wc -l <"$work/service.log")"
  kill -STOP "${pid[alice]}" "${pid[bob]}" "${pid[carol]}"
  for name in alice bob carol; do cut_connections "$name"; done
  empty() { tail -n +"$((service_mark + 1))" "$work/service.log" | holds "left room $room (0 present)"; }
  wait_for 20 empty || fail "$label: the service did not see the room empty"
  for name in "$@"; do
    kill -CONT "${pid[$name]}"
    wait_for 60 since_mark_has "$name" "重连线程重连成功" || fail "$label: $name did not come back"
    if [ "$name" = alice ]; then
      wait_for 30 since_mark_has alice "已经获取主讲身份" || fail "$label: alice does not present again"
    fi
  done
  # The logs grow fast: these waits go by the clock, not by tries.
  wait_for 30 since_mark_has alice "my data layout is back" ||
    problems+=("$label: alice's data layout did not come back")
  for n in alice bob carol; do
    wait_for 40 shows_page_3 "$n" || problems+=("$label: $n does not show page 3 again ($magenta per mille magenta)")
    cp "$work/$n.png" "$out/e2e_presentation_after_cut_${label}_$n.png"
    wait_for 20 has_stroke "$n" || problems+=("$label: $n did not get the stroke on page 3 again")
  done
  if [ "${#problems[@]}" -gt 0 ]; then
    printf 'e2e: %s\n' "${problems[@]}"
    fail "${problems[*]}"
  fi
  echo "e2e: $label: page 3 and its stroke are back at every client"
}
round presenter_first alice bob carol
round presenter_last bob carol alice
exit 0
