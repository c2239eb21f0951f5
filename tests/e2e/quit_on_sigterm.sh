#!/usr/bin/env bash
# SIGTERM ends a kzclient cleanly in every state of a meeting: two clients in a
# room, alice shares her desktop and bob views it; then bob and alice get
# SIGTERM. Each ends with exit code 0, without a crash report and without a
# fault report of the address sanitizer (when the client is built with it).
# Last, a third client loses its X display: it ends at once with exit code 1,
# again without any crash.
# Usage: quit_on_sigterm.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool

write_room_config "Share room" "share_flags = 0x86"
start_pair "$work/service.ini" apart KZ_MEDIA_SYNTHETIC=1
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"

export DISPLAY="${display_of[alice]}"
main_window main alice
share_desktop alice "$main"
wait_for 30 log_has bob "SUBCOMMAND_SCREEN (bStartRecv:1" || fail "bob was not told of alice's share"

# ended_cleanly NAME EXPECTED: the client's exit code and no crash of any kind.
ended_cleanly() {
  local name="$1" expected="$2" code
  wait "${pid[$name]}"
  code=$?
  [ "$code" -eq "$expected" ] || fail "$name ended with $code, not $expected"
  [ -e "$work/$name/OrlentaData/Client.dmp" ] && fail "$name wrote a crash report"
  grep -a -q -E "Segmentation|AddressSanitizer|runtime error" "$work/$name.out" &&
    fail "$name reported a fault: $(grep -a -m 3 -E "Segmentation|AddressSanitizer|runtime error" "$work/$name.out")"
  echo "e2e: $name ended with $code"
}
# The viewer first, while the share still arrives, then the sharer while it sends.
kill -TERM "${pid[bob]}"
ended_cleanly bob 0
kill -TERM "${pid[alice]}"
ended_cleanly alice 0

# A display that goes away under a client in a meeting.
start_display lost
xvfb_of_carol="${xvfb_of[$lost]}"
start_client carol "$lost" KZ_MEDIA_SYNTHETIC=1
kill -TERM "$xvfb_of_carol"
ended_cleanly carol 1
log_has carol "display connection lost" || fail "carol did not say why she ended"
exit 0
