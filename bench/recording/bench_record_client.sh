#!/usr/bin/env bash
# The screen recorder in the real client against ffmpeg's x11grab. The real
# kzclient joins a room of the real meeting-service on a virtual display of
# its own, 1920x1080 (the recorder records the monitor that holds the
# meeting window: the whole screen), under a window of rectangles that move
# and change colour 30 times a second (bench_record_painter, as
# bench_recording paints), so that every frame differs and the encoder has
# as much to do as there. Its local recording is
# started and stopped through the meeting window's management menu, as a
# user does, at 15 frames/s (FPS) and 768 kbit/s ([VideoRecord]
# newRecordParam);
# ffprobe counts the frames in the MP4 it makes. Its anchor, in turns with
# it: ffmpeg -f x11grab (no pointer, as the recorder) + libx264 with the
# recorder's encoder settings (veryfast, zerolatency, baseline, 768k, peaks
# to 1536k, key frame every 2 s, one thread), every grabbed frame kept, on
# the same screen for as long as the recorder ran (its log, from the start
# to the stop; where ffmpeg goes first, as long as the client's last
# recording), at the nice value the recorder's capture and encoding threads
# got (read from them while they record: -10 where the user may lower nice
# values, else as they were; the lower of the two where they differ), so
# that neither side has a scheduler share the other lacks. The client stays in the meeting through both turns. Each
# recording's frames due: the recorder's frame times (its log), ffmpeg's one
# per 1/FPS s of its span; lost = due - kept.
#
# Memory: what the recording adds to the client, its resident memory's peak
# from the start to the stop of the recording (VmHWM, reset just before the
# start through /proc/PID/clear_refs) less its resident memory just before
# the start; beside it the peak resident memory of ffmpeg's whole process
# (GNU time's maximum resident set size).
#
# Rows: quiet (the machine as it is), then with as many busy processes as
# processors, then twice as many (spinning at normal priority, started here:
# in this script's session with the client and ffmpeg, so one scheduling
# group, as bench_recording). In each row ROUNDS pairs of turns, the client
# first in odd rounds, ffmpeg first in even ones. uptime before and after
# every turn. Figures only.
# Usage: bench_record_client.sh BIN_DIR SOURCE_DIR [SECONDS [ROUNDS [LOADS [FPS]]]]
#   SECONDS of each recording (5), ROUNDS (1), LOADS: busy processes per row
#   ("0 N 2N", N the processors), FPS: the frame rate of both sides (15).
bin="$1"
src="$2"
seconds="${3:-5}"
rounds="${4:-1}"
loads="${5:-0 $(nproc) $(($(nproc) * 2))}"
fps="${6:-15}"
kbits=768
out="$(mktemp -d)"
source "$src/tests/e2e/lib.sh" "$bin" "$src" "$out"
source "$src"/bench/common/busy.sh
trap 'stop_busy; e2e_cleanup; rm -rf "$out"' EXIT
need_tools Xvfb xdotool ffmpeg ffprobe /usr/bin/time
[ -x "$bin/bench_record_painter" ] || fail "no $bin/bench_record_painter (build the bench_record_painter target)"

load() { uptime | sed 's/.*load average: //'; }
# Frames of the first video stream, as ffprobe decodes them.
frames_of() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1" 2>/dev/null |
    head -n 1
}

sized_display display 1920x1080
export DISPLAY="$display"
start_window_watch "$display"
start_service "$src/tests/app/entry-service.ini"
# The recorder's rate and bit rate as the anchor's.
mkdir -p "$work/alice/OrlentaData"
sed "s/^\[VideoRecord\]$/[VideoRecord]\nnewRecordParam=1\nnewRecordFrameRate=$fps\nnewRecordBitRate=$((kbits * 1000))/" \
  "$src/resources/Client.ini" >"$work/alice/OrlentaData/Client.ini"
start_client alice "$display"
log="$(log_of alice)"
main_window main alice
geometry "$main"
wait_for 30 log_has alice "control bar pop-ups created" || fail "alice's control bar made no pop-ups"
# The moving rectangles right of the meeting window, or, where it fills the
# screen, over most of its video area (as a meeting's video tiles would
# be), away from its bars and menus.
if [ $((1920 - X - WIDTH)) -ge 64 ]; then
  area="$((1920 - X - WIDTH))x1080+$((X + WIDTH))+0"
else
  area="$((WIDTH * 5 / 6 - 40))x$((HEIGHT - 200))+$((X + 20))+$((Y + 90))"
fi
"$bin/bench_record_painter" "$area" >/dev/null 2>&1 &
pids+=($!)
folder="$work/alice/OrlentaData/RecrodFile"
screen_size="$(xdotool getdisplaygeometry 2>/dev/null | tr " " x)"
echo "screen ${screen_size:-1920x1080}, meeting window ${WIDTH}x$HEIGHT at $X,$Y, moving rectangles at $area;" \
  "$fps frames/s, $kbits kbit/s, $seconds s a recording, $rounds round(s) a row, $(nproc) processors;" \
  "ffmpeg at the nice value the recorder's threads got (each line)"

record_command() { recording_entry alice "$main"; }
# The nice value of the client's thread named $1 (the 19th field of its
# stat), nothing when no thread has that name.
thread_nice() {
  local f name stat
  for f in /proc/"${pid[alice]}"/task/*; do
    read -r name <"$f/comm" 2>/dev/null || continue
    [ "$name" = "$1" ] || continue
    read -r stat <"$f/stat" 2>/dev/null || continue
    # "TID (NAME) STATE ...": the state is the 3rd field, the nice value the 19th.
    read -r -a stat <<<"${stat##*) }"
    echo "${stat[16]}"
    return
  done
}
anchor_nice=""
# Nanoseconds on a processor so far of the client's thread named $1 (the
# scheduler's account).
# Builtins only: a program started per thread would stretch the recording
# on a busy machine.
thread_ns() {
  local f name ns sum=0
  for f in /proc/"${pid[alice]}"/task/*; do
    read -r name <"$f/comm" 2>/dev/null || continue
    [ "$name" = "$1" ] || continue
    read -r ns _ <"$f/schedstat" 2>/dev/null && sum=$((sum + ns))
  done
  echo "$sum"
}
turn=0
# One recording through the window: its frames into ours_frames, how long
# it ran (ms, by the client's log) into ours_ms, its skipped pictures into
# ours_skipped ("SKIPPED of FRAME-TIMES").
record_ours() {
  turn=$((turn + 1))
  mark[alice]="$(wc -l <"$log")"
  local before rss0
  before="$(ls "$folder"/Rec_*.mp4 2>/dev/null | wc -l)"
  # The peak from here on, and where it starts.
  echo 5 >"/proc/${pid[alice]}/clear_refs"
  rss0="$(kb_of VmRSS)"
  record_command
  wait_for 20 since_mark_has alice "local recording started" || fail "recording $turn did not start"
  local t0 e0 c0
  t0="$(date +%s%N)" e0="$(thread_ns rec-encode)" c0="$(thread_ns rec-capture)"
  sleep "$seconds"
  # Their nice values, long after their start (where they ask for theirs).
  local nc ne
  nc="$(thread_nice rec-capture)" ne="$(thread_nice rec-encode)"
  [ -n "$nc" ] && [ -n "$ne" ] || fail "recording $turn: no rec-capture or rec-encode thread in the client"
  ours_nice="capture thread at nice $nc, encoder at $ne"
  anchor_nice=$((nc < ne ? nc : ne))
  # The threads' shares of a core while they recorded (their start left out).
  ours_cpu="$(awk -v t="$(($(date +%s%N) - t0))" -v e="$(($(thread_ns rec-encode) - e0))" \
    -v c="$(($(thread_ns rec-capture) - c0))" 'BEGIN {printf "encoder %.0f%%, capture %.0f%%", e / t * 100, c / t * 100}')"
  record_command
  wait_for 20 since_mark_has alice "StopRecodrd" || fail "recording $turn did not stop"
  ours_mem="$(awk -v a="$rss0" -v p="$(kb_of VmHWM)" 'BEGIN {printf "resident %.1f MB before, peak %.1f MB: +%.1f MB", a / 1024, p / 1024, (p - a) / 1024}')"
  ours_added_kb=$(($(kb_of VmHWM) - rss0))
  have_mp4() {
    [ "$(ls "$folder"/Rec_*.mp4 2>/dev/null | wc -l)" -gt "$before" ] && ! ls "$folder"/Rec_*.h264 >/dev/null 2>&1
  }
  wait_for 60 have_mp4 || fail "recording $turn left no MP4 ($(ls "$folder" | tr '\n' ' '))"
  ours_ms="$(log_span alice "local recording started" "StopRecodrd")"
  ours_frames="$(frames_of "$(ls -t "$folder"/Rec_*.mp4 | head -n 1)")"
  ours_skipped="$(since_mark alice | sed -n 's/.*recording: \([0-9]* of [0-9]*\) pictures skipped.*/\1/p' | head -n 1)"
  ours_made="$(since_mark alice | sed -n 's/.*recording: \([0-9]*\) pictures of [0-9x]* made in \([0-9.]*\) ms.*/\2/p' |
    head -n 1)"
}
# ffmpeg for SECONDS (decimal) at the recorder's nice value: its frames into
# ff_frames, the nice value it ran at into ff_nice.
record_ffmpeg() {
  rm -f "$work/x11grab.h264"
  [ -n "$anchor_nice" ] || fail "ffmpeg's turn before any of the recorder's"
  nice -n $((anchor_nice - $(nice))) /usr/bin/time -f %M -o "$work/ffmpeg.rss" ffmpeg -nostdin -loglevel error -y -f x11grab -draw_mouse 0 -framerate "$fps" -video_size 1920x1080 \
    -i "$display" -t "$1" -fps_mode passthrough -enc_time_base -1 -pix_fmt yuv420p \
    -c:v libx264 -preset veryfast -tune zerolatency -profile:v baseline -b:v "${kbits}k" \
    -maxrate "$((kbits * 2))k" -bufsize "$((kbits * 2))k" -g $((fps * 2)) -bf 0 -threads 1 \
    -x264-params repeat-headers=1:annexb=1:sliced-threads=0 -f h264 "$work/x11grab.h264" &
  local ff=$!
  # What it got (ffmpeg inherits it from time), read while it runs.
  sleep 0.5
  ff_nice="$(read -r stat <"/proc/$ff/stat" && read -r -a stat <<<"${stat##*) }" && echo "${stat[16]}")"
  wait "$ff" || fail "ffmpeg failed"
  ff_frames="$(frames_of "$work/x11grab.h264")"
  ff_peak_kb="$(tail -n 1 "$work/ffmpeg.rss")"
}
# The client's figure NAME of /proc/PID/status, in kB.
kb_of() { awk -v k="$1:" '$1 == k {print $2}' "/proc/${pid[alice]}/status"; }

[ -n "${KZ_BENCH_SHOT:-}" ] && { sleep 1; import -window root "$KZ_BENCH_SHOT"; }
echo "uptime at the start: $(uptime)"
for processes in $loads; do
  start_busy "$processes"
  echo "row: $processes busy processes (load $(load))"
  ours_sum=0 ff_sum=0 due_sum=0 ff_due_sum=0 lost_sum=0 ff_lost_sum=0 ours_added_most=0 ff_peak_most=0
  for round in $(seq "$rounds"); do
    # ffmpeg records as long as the client's recording ran; in a round where
    # it goes first, as long as SECONDS plus the client's last overhead.
    span="${last_span:-$seconds}"
    for side in 0 1; do
      if [ $(((side + round) % 2)) -eq 1 ]; then
        l0="$(load)"
        record_ours
        last_span="$(awk -v ms="$ours_ms" 'BEGIN {printf "%.3f", ms / 1000}')"
        # Due: the frame times the recorder saw pass (its log).
        due="${ours_skipped##* }"
        lost=$((due > ours_frames ? due - ours_frames : 0))
        echo "  round $round ours:   $ours_frames kept of $due due ($lost lost; skipped ${ours_skipped%% *}) in $last_span s;" \
          "pictures made in ${ours_made:-?} ms; $ours_cpu of a core; $ours_nice; $ours_mem  load $l0 -> $(load)"
        [ "$ours_added_kb" -gt "$ours_added_most" ] && ours_added_most="$ours_added_kb"
        ours_sum=$((ours_sum + ours_frames))
        due_sum=$((due_sum + due))
        lost_sum=$((lost_sum + lost))
        span="$last_span"
      else
        l0="$(load)"
        record_ffmpeg "$span"
        # Due: one frame at 0, then one each 1/fps within the span.
        due="$(awk -v s="$span" -v f="$fps" 'BEGIN {n = s * f; d = int(n); if (d < n) d++; print d}')"
        lost=$((due > ff_frames ? due - ff_frames : 0))
        echo "  round $round ffmpeg: $ff_frames kept of $due due ($lost lost) in $span s; at nice ${ff_nice:-?};" \
          "peak resident $(awk -v k="$ff_peak_kb" 'BEGIN {printf "%.1f", k / 1024}') MB  load $l0 -> $(load)"
        [ "$ff_peak_kb" -gt "$ff_peak_most" ] && ff_peak_most="$ff_peak_kb"
        ff_sum=$((ff_sum + ff_frames))
        ff_due_sum=$((ff_due_sum + due))
        ff_lost_sum=$((ff_lost_sum + lost))
      fi
    done
  done
  stop_busy
  echo "row $processes busy: ours $ours_sum kept of $due_sum due ($lost_sum lost), ffmpeg x11grab $ff_sum of $ff_due_sum" \
    "($ff_lost_sum lost); memory: the recording added at most" \
    "$(awk -v a="$ours_added_most" -v f="$ff_peak_most" 'BEGIN {printf "%.1f MB, ffmpeg'"'"'s whole process peaked at %.1f MB (%.2f of it)", a / 1024, f / 1024, a / f}')"
done
echo "uptime at the end: $(uptime)"
exit 0
