# A row of bench-idle, sourced by bench_idle.sh after its quiet meeting:
# the client alone in a room whose entry broadcasts the own camera (the
# synthetic one), its own picture shown in the video area, nothing else
# changing. The GUI thread's share of a core over the window, from the
# time the thread ran (/proc/<pid>/task/<tid>/schedstat). Goal: under 5 %.
# own_picture_row SECONDS (the quiet meeting's client is ended first).
own_picture_row() {
  local seconds="$1" client before after start_ns end_ns
  write_room_config "broadcast" "entry_flags = 0x09"
  start_service "$work/service.ini"
  mkdir -p "$work/own/OrlentaData"
  cp "$src/resources/log4cpp.properties" "$work/own/OrlentaData/log4cpp3.properties"
  env DISPLAY="$screen" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/own" KZ_DS_PORT="$port" KZ_MEDIA_SYNTHETIC=1 \
    KZ_MEDIA_SYNTHETIC_CAMERAS=1 "$bin/kzclient" 127.0.0.1 own "" "$room" 1 >"$work/own.out" 2>&1 &
  client=$!
  pids+=("$client")
  clients+=(own)
  wait_for 30 log_has own "meeting window shown" || fail "the client shows no meeting window"
  sleep 5 # the connections are made and the camera runs
  gui_ns() { cut -d' ' -f1 "/proc/$client/task/$client/schedstat"; }
  before="$(gui_ns)"
  start_ns="$(date +%s%N)"
  sleep "$seconds"
  after="$(gui_ns)"
  end_ns="$(date +%s%N)"
  kill -0 "$client" 2>/dev/null || fail "the client ended during the measurement"
  echo "own picture shown, broadcast room, one client (synthetic camera and microphone, Xvfb), $(awk -v a="$start_ns" -v b="$end_ns" 'BEGIN {printf "%.2f", (b - a) / 1e9}') s measured after 5 s in the room; load $(cut -d' ' -f1-3 /proc/loadavg)"
  awk -v r=$((after - before)) -v w=$((end_ns - start_ns)) \
    'BEGIN {printf "  GUI thread: %.2f %% of a core (%.1f ms run); goal under 5 %%: %s\n",
            100 * r / w, r / 1e6, (100 * r / w < 5 ? "met" : "NOT met")}'
}
