#!/usr/bin/env bash
# The presenter's data layout comes back after a service outage. Alice, bob
# and carol are in one room, each on a display of their own; alice becomes
# presenter and opens a whiteboard: bob and carol follow her into the data
# layout and show the whiteboard (a white page over most of the window). The
# meeting-service is killed and started again: the whiteboard is lost with it
# and everybody's data area closes. Bob comes back with alice, carol after
# her. Alice's layout comes back at both followers: the data layout, with a
# whiteboard (opened again, blank) shown in it. Screenshots of bob's and
# carol's windows before and after the outage are written. Then alice's own
# connections are cut while the service runs on (where the kernel allows it):
# the room keeps the whiteboard, and alice comes back to it in her data
# layout without opening a second one; bob and carol end in her layout.
# Usage: data_layout_after_outage.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert
log_lines=50
keep_logs_at_exit e2e_data_layout_logs
export MAGICK_THREAD_LIMIT=1

write_room_config "Data layout room"
declare -A screen
for name in alice bob carol; do start_display "screen[$name]"; done
start_service "$work/service.ini"
for name in alice bob carol; do start_client "$name" "${screen[$name]}" KZ_MEDIA_SYNTHETIC=1; done
wait_for 30 log_has carol "LoadUserList 当前有3个用户" || fail "carol does not list three participants"
for name in alice bob; do
  wait_for 30 log_has "$name" "用户名carol" || fail "$name did not see carol enter"
done

declare -A mark=([alice]=0 [bob]=0 [carol]=0)
set_marks() { local n; for n in alice bob carol; do mark[$n]="$(wc -l <"$(log_of "$n")")"; done; }
# The layout type NAME applied last since the mark (1: the data layout).
applied() { since_mark "$1" | sed -n 's/.*layout applied: productType \([0-9]*\).*/\1/p' | tail -n 1; }
in_data_layout() { [ "$(applied "$1")" = 1 ]; }
# The part (per mille) of NAME's window left of the participant panel, below
# the control bar and above the status bar, that is plain white: a whiteboard
# covers most of it; a camera's colour bars (one white bar in eight) little.
white=0
white_part() {
  local name="$1" X Y WIDTH HEIGHT SCREEN WINDOW window
  local -x DISPLAY="${screen[$name]}"
  main_window window "$name"
  geometry "$window"
  import -window root "$work/$name.png" || return 1
  white="$(convert "$work/$name.png" -crop "$((WIDTH - 330))x$((HEIGHT - 120))+$((X + 5))+$((Y + 75))" +repage \
    -fuzz 2% -fill black +opaque white -fill white -opaque white -colorspace gray -format '%[fx:int(mean*1000)]' info:)"
}
shows_whiteboard() { white_part "$1" && [ "$white" -ge 500 ]; }

# --- before the outage: both follow alice into the data layout ------------------
main_window alice_window alice
share_as_presenter alice "$alice_window" 73
for name in bob carol; do
  wait_for 20 log_has "$name" "<添加文档view>" || fail "$name's client does not show alice's whiteboard"
  wait_for 20 in_data_layout "$name" ||
    fail "$name's layout with alice's whiteboard is '$(applied "$name")', not the data layout"
  shown=0
  wait_for 30 shows_whiteboard "$name" && shown=1
  cp "$work/$name.png" "$out/e2e_data_layout_${name}_before.png"
  [ "$shown" = 1 ] || fail "$name's window shows no whiteboard ($white per mille white)"
  echo "e2e: $name shows alice's whiteboard ($white per mille white)"
done

# --- the outage: bob back with alice, carol after her ----------------------------
set_marks
kill -STOP "${pid[carol]}"
kill -KILL "$service_pid"
wait "$service_pid" 2>/dev/null
for name in alice bob; do
  wait_for 20 since_mark_has "$name" "Enter ConnectServerProgress" || fail "$name did not notice the outage"
done
start_service "$work/service.ini" "$port"
for name in alice bob; do
  wait_for 60 since_mark_has "$name" "重连线程重连成功" || fail "$name did not come back"
done
wait_for 20 since_mark_has alice "已经获取主讲身份" || fail "alice is not presenter again"
kill -CONT "${pid[carol]}"
wait_for 60 since_mark_has carol "重连线程重连成功" || fail "carol did not come back"

# --- what the followers show -----------------------------------------------------
problems=()
for name in bob carol; do
  wait_for 30 in_data_layout "$name" ||
    problems+=("$name's layout after the outage is '$(applied "$name")', not alice's data layout")
  if wait_for 30 shows_whiteboard "$name"; then
    echo "e2e: $name shows alice's whiteboard again ($white per mille white)"
  else
    problems+=("$name's window shows no whiteboard after the outage ($white per mille white)")
  fi
  cp "$work/$name.png" "$out/e2e_data_layout_${name}_after.png"
done
if [ "${#problems[@]}" -gt 0 ]; then
  printf 'e2e: %s\n' "${problems[@]}"
  fail "${problems[*]}"
fi
echo "e2e: after the outage bob and carol show alice's data layout with a whiteboard again"

# --- alice's own connections cut while the service runs on ---------------------
# The room keeps its whiteboard for bob and carol; alice comes back to it in
# her data layout, opens no second one, and the followers end in her layout.
if ! can_cut_connections; then
  echo "e2e: connections cannot be cut here (ss -K): the cut while the service runs is not tried"
  exit 0
fi
set_marks
cut_connections alice
wait_for 20 since_mark_has alice "Enter ConnectServerProgress" || fail "alice did not notice her cut connection"
wait_for 60 since_mark_has alice "重连线程重连成功" || fail "alice did not come back after the cut"
wait_for 30 since_mark_has alice "my data layout is back" || problems+=("alice's data layout did not come back after the cut")
for name in bob carol; do
  # Her layout as she sends it last: the data layout, once she is back in it.
  follows() { since_mark_has alice "my data layout is back" && in_data_layout "$1"; }
  wait_for 30 follows "$name" || problems+=("$name's layout after alice's cut is '$(applied "$name")', not the data layout")
  wait_for 30 shows_whiteboard "$name" || problems+=("$name's window shows no whiteboard after alice's cut ($white per mille white)")
  cp "$work/$name.png" "$out/e2e_data_layout_${name}_after_cut.png"
  if since_mark_has "$name" "<添加文档view>"; then problems+=("$name got a second whiteboard after alice's cut"); fi
done
if [ "${#problems[@]}" -gt 0 ]; then
  printf 'e2e: %s\n' "${problems[@]}"
  fail "${problems[*]}"
fi
echo "e2e: after alice's cut bob and carol show her data layout and the room's whiteboard, no second one"
exit 0
