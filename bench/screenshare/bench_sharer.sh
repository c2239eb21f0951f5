#!/usr/bin/env bash
# The real sharer's cost: kzclient in a meeting shares, a second kzclient
# views, through a real meeting-service, each on a 1920x1080 Xvfb of its own
# (no window manager). Alice's screen shows grey rectangles moving 20 times a
# second (bench_share_screen) with a 96x96 square in its top-left corner that
# changes colour every 1.5 s.
#   CASE desktop: alice shares her whole 1920x1080 desktop, the rectangles
#   over all of it; CASE window: she shares a 400x300 program window of them.
# Three phases of SECONDS each (default 30), the first 5 s of each left out:
#   quiet, no more windows; quiet, 40 more top-level windows; the 40 windows
#   and 8 busy processes (shell loops).
# The clients have no camera nor microphone (KZ_MEDIA_SYNTHETIC=1 in the
# environment gives them the synthetic ones): what the sharer's process takes
# is the sharing's. Its time at rest in the meeting is measured before the
# share all the same and printed, and taken off in a column of its own.
# Per phase, from the sharer's own cumulative log line (every 5 s): blocking X
# requests of the capture per frame, the sharer's processor time per captured
# frame (the whole process, and of it the capture thread, the GUI thread and
# the others), and from the square's changes the time until bob's screen
# shows each (p50, max, how many over 1 s).
# Then ffmpeg's x11grab with libx264 at the same size, rate and bit rate
# (veryfast, zero latency, baseline, one thread, as the client's encoder),
# quiet and with 8 busy processes, the 40 windows up, its first 5 s left out
# (its start-up): processor time per frame. Last the ratios of the sharer's
# figures to ffmpeg's in the same conditions (the goal: at most 1.2).
# Usage: bench_sharer.sh BIN_DIR SOURCE_DIR OUTPUT_DIR desktop|window [SECONDS]
source "$2/tests/e2e/lib.sh" "$1" "$2" "$3"
source "$2"/bench/common/busy.sh
need_tools Xvfb xdotool ffmpeg
case_="${4:-desktop}"
seconds="${5:-30}"
settle=5
helper="$bin/bench_share_screen"
# No camera nor microphone unless told (KZ_MEDIA_SYNTHETIC=1 gives the
# synthetic ones, which capture and send): the sharer's time is the sharing's.
devices="${KZ_MEDIA_SYNTHETIC:-0}"
[ -x "$helper" ] || fail "no $helper (build the bench_share_screen target)"

write_room_config "Bench room" "share_flags = 0x86"
# The clients' logs (each stage's longest wait, every 5 s) are kept beside the figures.
keep_logs_at_exit "bench_sharer_${case_}_logs"
sized_display alice_display 1920x1080
sized_display bob_display 1920x1080
start_service "$work/service.ini"
start_client alice "$alice_display" KZ_MEDIA_SYNTHETIC="$devices"
start_client bob "$bob_display" KZ_MEDIA_SYNTHETIC="$devices"
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"
export DISPLAY="$alice_display"
main_window main alice

# share_as_presenter for a meeting window of any width: the status bar's
# buttons are placed from its right end.
share_as_presenter() {
  local name="$1" entry="$3" X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$name]}"
  geometry "$2"
  sleep 2
  xdotool mousemove --sync $((X + WIDTH - 565)) $((Y + HEIGHT - 22)) click 1
  wait_for 10 log_has "$name" "获取主讲" || fail "$name did not become presenter"
  sleep 1
  xdotool mousemove --sync $((X + WIDTH - 375)) $((Y + HEIGHT - 22)) click 1
  wait_for 10 bar_list "$name" || fail "$name's share list did not open"
  xdotool mousemove --sync $((X + WIDTH - 362)) $((Y + HEIGHT - entry)) click 1
}
changes="$work/changes.txt"
# The client at rest in the meeting, before the share: processor seconds a
# second, left out of the sharer's figures in a column of their own.
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
sleep "$settle"
i0="$(ticks_of "${pid[alice]}")" w0=$(now_ms)
sleep "$seconds"
i1="$(ticks_of "${pid[alice]}")" w1=$(now_ms)
idle="$(awk -v c=$((i1 - i0)) -v w=$((w1 - w0)) -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.4f", c / hz / (w / 1000) }')"
rest_row="kzclient in the meeting at rest ($([ "$devices" = 1 ] && echo "synthetic camera and microphone" || echo "no media devices")): $(awk -v i="$idle" 'BEGIN { printf "%.2f", 100 * i }') % of a core | load $(cut -d' ' -f1 /proc/loadavg)"
echo "$rest_row"
start_picture() {
  "$helper" picture "$1" "busy picture" "$bob_display" "$changes" 2>>"$work/helper.log" &
  picture_pid=$!
  pids+=($!)
}
if [ "$case_" = window ]; then
  size=400x300
  start_picture 400x300+1450+120
  wait_for 10 eval 'picture="$(xdotool search --onlyvisible --name "^busy picture$" | head -n 1)"; [ -n "$picture" ]' ||
    fail "the picture's window did not come up"
  share_second_listed_window alice "$main"
  wait_for 30 log_has alice "screen board target window 0x$(printf '%x' "$picture")" ||
    fail "alice's share did not take the picture's window"
  grab=":${alice_display#:}+1450,120"
else
  size=1920x1080
  share_desktop alice "$main"
  wait_for 30 log_has bob "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "bob was not told of alice's share"
  # Over everything but the full-screen bar and its tab, which stay on top.
  start_picture 1920x1080+0+0
  # The full-screen bar and its tab stay above it, as they stay above any
  # window the sharer raises (no window manager here keeps them on top).
  sleep 2
  for w in $(xdotool search --all --onlyvisible --pid "${pid[alice]}" --name '' 2>/dev/null); do
    window_geometry "$w" || continue
    if [ "$WIDTH$HEIGHT" = 8141 ] || [ "$WIDTH$HEIGHT" = 44860 ]; then xdotool windowraise "$w"; fi
  done
  grab=":${alice_display#:}+0,0"
fi
wait_for 30 log_has alice "screen capture:" || fail "alice's capture reports nothing"
xdotool mousemove --sync 960 700
DISPLAY="$bob_display" xdotool mousemove --sync 960 700

# The last cumulative figures of the capture: "FRAMES REQUESTS THREAD PROCESS
# SECONDS_OF_DAY".
capture_figures() {
  sed -n 's/.* \([0-9]*\):\([0-9]*\):\([0-9]*\),\([0-9]*\) .*screen capture: \([0-9]*\) frames, \([0-9]*\) blocking X requests, capture thread \([0-9.]*\) s, process \([0-9.]*\) s.*/\5 \6 \7 \8 \1 \2 \3 \4/p' \
    "$(log_of alice)" | tail -n 1 | awk '{ printf "%s %s %s %s %.3f\n", $1, $2, $3, $4, $5 * 3600 + $6 * 60 + $7 + $8 / 1000 }'
}
load() { cut -d' ' -f1 /proc/loadavg; }
# changes_between FROM_MS TO_MS: "p50 max over-1s count" of the square's changes then.
changes_between() {
  local values
  values="$(awk -v from="$1" -v to="$2" '$1 >= from && $1 < to { print ($2 == "timeout" ? 1e9 : $2) }' "$changes" | sort -g)"
  [ -n "$values" ] || { echo "- - - 0"; return; }
  awk '{ v[NR] = $1; if ($1 > 1000) t++ } END { m = v[NR] >= 1e9 ? ">10000" : sprintf("%.0f", v[NR]);
    printf "%.0f %s %d %d\n", v[int((NR + 1) / 2)], m, t, NR }' <<<"$values"
}
# The GUI thread's processor nanoseconds so far (the scheduler's own count).
gui_ns() { cut -d' ' -f1 "/proc/${pid[alice]}/task/${pid[alice]}/schedstat"; }
rows=("$rest_row")
declare -A sharer_process sharer_rest sharer_thread ffmpeg_frame
sharer_phase() {
  local name="$1" f0 r0 t0 p0 s0 f1 r1 t1 p1 s1 start end l g0 g1 gui
  sleep "$settle"
  start=$(now_ms)
  read -r f0 r0 t0 p0 s0 <<<"$(capture_figures)"
  g0="$(gui_ns)"
  sleep "$seconds"
  l="$(load)"
  read -r f1 r1 t1 p1 s1 <<<"$(capture_figures)"
  g1="$(gui_ns)"
  end=$(now_ms)
  read -r p50 max over n <<<"$(changes_between "$start" "$end")"
  local frames=$((f1 - f0))
  ((frames > 0)) || fail "no frame captured in phase $name"
  if [ -z "${first_frames:-}" ]; then first_frames=$frames first_seconds="$(echo "$s1 - $s0" | bc)"; fi
  sharer_process[$name]="$(awk -v p="$p1" -v p0="$p0" -v f="$frames" 'BEGIN { printf "%.3f", 1000 * (p - p0) / f }')"
  sharer_rest[$name]="$(awk -v p="$p1" -v p0="$p0" -v s="$s1" -v s0="$s0" -v idle="$idle" -v f="$frames" \
    'BEGIN { printf "%.3f", 1000 * (p - p0 - idle * (s - s0)) / f }')"
  sharer_thread[$name]="$(awk -v t="$t1" -v t0="$t0" -v f="$frames" 'BEGIN { printf "%.3f", 1000 * (t - t0) / f }')"
  # The GUI thread's time over this shell's own span, at the capture's frame rate.
  gui="$(awk -v g=$((g1 - g0)) -v w=$((end - start)) -v f="$frames" -v s="$s1" -v s0="$s0" \
    'BEGIN { printf "%.3f", g / 1e6 / (w / 1000) * (s - s0) / f }')"
  rows+=("$(awk -v n="$name" -v f="$frames" -v r=$((r1 - r0)) -v t="${sharer_thread[$name]}" -v p="${sharer_process[$name]}" \
    -v q="${sharer_rest[$name]}" -v g="$gui" -v l="$l" -v a="$p50" -v m="$max" -v o="$over" -v c="$n" \
    'BEGIN { printf "kzclient %-22s | %4d frames | %5.2f blocking X requests a frame | process %6.2f ms a frame (less the client at rest %6.2f): capture thread %6.2f, GUI thread %5.2f, others %5.2f | change to view p50 %s ms, max %s ms, %s of %s over 1 s | load %s",
             n, f, r / f, p, q, t, g, p - t - g, a, m, o, c, l }')")
  echo "${rows[-1]}"
}
fps=""
ffmpeg_phase() {
  local name="$1" progress="$work/ffmpeg_$1.txt" ff c0 c1 f0 f1 l w="${size%x*}" h="${size#*x}"
  local kbps=$((w * h * fps / 12500))
  ((kbps < 300)) && kbps=300
  ((kbps > 3000)) && kbps=3000
  ffmpeg -nostdin -loglevel fatal -f x11grab -draw_mouse 0 -framerate "$fps" -video_size "$size" -i "$grab" \
    -c:v libx264 -preset veryfast -tune zerolatency -profile:v baseline -pix_fmt yuv420p -threads 1 \
    -b:v "${kbps}k" -maxrate "${kbps}k" -bufsize "${kbps}k" -g $((fps * 4)) -bf 0 \
    -progress "$progress" -stats_period 0.5 -f null - &
  ff=$!
  pids+=($!)
  sleep "$settle"
  frame_now() { sed -n 's/^frame=//p' "$progress" | tail -n 1; }
  c0="$(ticks_of "$ff")" f0="$(frame_now)"
  sleep "$seconds"
  c1="$(ticks_of "$ff")" f1="$(frame_now)" l="$(load)"
  signal_ours TERM "$ff"
  wait "$ff" 2>/dev/null
  ffmpeg_frame[$name]="$(awk -v f=$((f1 - f0)) -v c=$((c1 - c0)) -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f", 1000 * c / hz / f }')"
  rows+=("$(awk -v n="$name" -v f=$((f1 - f0)) -v c=$((c1 - c0)) -v hz="$(getconf CLK_TCK)" -v l="$l" -v k="$kbps" \
    'BEGIN { printf "ffmpeg   %-22s | %4d frames | %d kbit/s | process %6.2f ms a frame | load %s", n, f, k, 1000 * c / hz / f, l }')")
  echo "${rows[-1]}"
}

echo "sharer benchmark, $case_ $size, $seconds s a phase (first $settle s left out), $(nproc) processors"
sharer_phase "quiet, 0 windows"
"$helper" windows 40 2>>"$work/helper.log" &
pids+=($!)
sleep 2
sharer_phase "quiet, 40 windows"
start_busy
sharer_phase "8 busy, 40 windows"
stop_busy
# The capture's frame rate, from its own figures over the first phase.
fps="$(awk -v f="$first_frames" -v s="$first_seconds" 'BEGIN { printf "%d", f / s + 0.5 }')"
[ "$fps" -gt 0 ] || fps=5
# The clients end before ffmpeg runs: the same screen, no other meeting work.
signal_ours TERM "${pid[alice]}" "${pid[bob]}"
wait_for 10 eval '! alive "${pid[alice]}" "${pid[bob]}"'
ffmpeg_phase "quiet"
start_busy
ffmpeg_phase "8 busy"
stop_busy
# The sharer against ffmpeg in the same conditions (quiet or 8 busy): the
# whole process, the process less the client at rest, the capture thread.
ratio_row() {
  local name="$1" against="$2"
  rows+=("$(awk -v n="$name" -v a="$against" -v p="${sharer_process[$name]}" -v r="${sharer_rest[$name]}" \
    -v t="${sharer_thread[$name]}" -v f="${ffmpeg_frame[$against]}" \
    'BEGIN { printf "ratio    %-22s | to ffmpeg %s: process %.2f, less the client at rest %.2f, capture thread %.2f (goal at most 1.2)", n, a, p / f, r / f, t / f }')")
  echo "${rows[-1]}"
}
ratio_row "quiet, 0 windows" quiet
ratio_row "quiet, 40 windows" quiet
ratio_row "8 busy, 40 windows" "8 busy"
if [ -n "${out:-}" ] && [ -d "$out" ]; then
  printf '%s\n' "${rows[@]}" >"$out/bench_sharer_$case_.txt"
  cp "$changes" "$out/bench_sharer_${case_}_changes.txt" 2>/dev/null
fi
exit 0
