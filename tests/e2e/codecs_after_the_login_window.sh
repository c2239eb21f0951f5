#!/usr/bin/env bash
# The login window needs no codec: a kzclient started without arguments shows
# its login window (680 x 500) without FFmpeg's libraries (libavcodec,
# libavformat, libavutil, libswresample) or their chain mapped. Next door: a
# client in a room whose entry broadcasts its synthetic camera maps them once
# its camera runs, and shows its own picture.
# Usage: codecs_after_the_login_window.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool

# The FFmpeg libraries a running process of this road has mapped, one a
# line. Fails for one that ended: a gone process has no map to read, and one
# not yet reaped reads an empty one, which would pass for "none mapped".
codecs_of() {
  local maps
  ours "$1" && maps="$(<"/proc/$1/maps")" && [ -n "$maps" ] && ours "$1" || return 1
  # None found is an answer (grep's 1), not a failure.
  { grep -oE 'lib(avcodec|avformat|avutil|swresample)\.so\.[0-9]+' <<<"$maps" || true; } | sort -u
}

start_display display
write_room_config camera "entry_flags = 0x09"
start_service "$work/service.ini"
start_login_client alice "$display"
export DISPLAY="$display"
wait_for 10 find_window alice -eq 680 500 || fail "no login window of 680 x 500"
# The window is up and painted: whatever the start loads is loaded by now.
wait_for 10 log_has alice "login window shown" || fail "alice logged no login window"
mapped="$(codecs_of "${pid[alice]}")" || fail "alice ended at her login window"
[ -z "$mapped" ] || fail "the login window's client maps $(echo $mapped)"

start_client bob "$display" KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1
has_thread() { grep -qx "$2" /proc/"$1"/task/*/comm 2>/dev/null; }
wait_for 30 has_thread "${pid[bob]}" kz-camera || fail "bob's camera did not start"
wait_for 10 has_thread "${pid[bob]}" kz-preview || fail "bob's own picture is not shown"
has_codecs() { [ "$(codecs_of "${pid[bob]}" | wc -l)" -ge 3 ]; }
wait_for 30 has_codecs || fail "bob's camera runs without the codec libraries: $(codecs_of "${pid[bob]}" | tr '\n' ' ')"
# Still none at alice's login window, which still runs.
mapped="$(codecs_of "${pid[alice]}")" || fail "alice ended at her login window while bob's camera started"
[ -z "$mapped" ] || fail "alice's login window came to map $(echo $mapped)"
exit 0
