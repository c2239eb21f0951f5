#!/usr/bin/env bash
# Alone in a room whose entry broadcasts the own camera: the own picture
# shows in the video area, and nothing else changes. The GUI thread rests:
# over 10 s it sleeps most of the time (the thread's schedstat: the time it
# ran or was ready to run). A hidden window that keeps working on its shape
# (a resize posting a shape update whose picture taking resizes it again)
# keeps it running or ready all the time, however loaded the machine.
# Usage: own_picture_gui_thread_rests.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb
log_lines=40

write_room_config "Video room" "entry_flags = 0x09"
start_display display
start_service "$work/service.ini"
start_client alice "$display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
wait_for 30 eval '[ "$(placed_tiles alice | wc -l)" -ge 1 ]' || fail "alice's own picture is not shown"
wait_for 30 log_has alice "start capture over" || fail "alice's camera did not start"
sleep 5 # the media, document and screen-share connections are made

# The GUI thread's nanoseconds run and waited to run ("run wait"): a thread
# that never sleeps is always one or the other, however loaded the machine.
gui_ns() { cut -d' ' -f1-2 "/proc/${pid[alice]}/task/${pid[alice]}/schedstat"; }
read -r run0 wait0 <<<"$(gui_ns)"
start="$(date +%s%N)"
sleep 10
read -r run1 wait1 <<<"$(gui_ns)"
end="$(date +%s%N)"
wall=$((end - start))
ran=$((100 * (run1 - run0) / wall))
busy=$((100 * (run1 - run0 + wait1 - wait0) / wall))
echo "e2e: alice's GUI thread over 10 s: ran $ran %, ran or waited to run $busy % (load $(cut -d' ' -f1 /proc/loadavg))"
# It sleeps most of the time: a spinning thread is always running or ready.
[ "$busy" -lt 50 ] || fail "alice's GUI thread does not rest: it ran or waited to run $busy % of 10 s"
exit 0
