#!/usr/bin/env bash
# Locking and unlocking the room leaves everybody's control bar in place:
# three kzclient processes on displays of their own, alice in Simplified
# Chinese, bob in English, carol in Traditional Chinese. Alice becomes chairman
# (the management menu's first entry and the room's administrator password),
# opens the meeting settings from the same menu, ticks "锁定会议" and applies:
# every client shows the lock label as soon as the state arrives. She unlocks
# the same way: the label goes, and on every client the control bar (title
# band with its buttons, the row of menus) looks as it did before the lock.
# The title bands and status bars while locked (one a language) and bob's
# title band after the unlock are written as screenshots.
# Usage: unlock_keeps_the_bar.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert compare
log_lines=40

chair_password="lock-chair"
write_room_config "Lock room" "admin_password_md5 = $(md5_of "$chair_password")"
client_language bob "English"
client_language carol "Traditional Chinese"
start_pair "$work/service.ini" apart
start_display carol_display
start_client carol "$carol_display"
everybody=(alice bob carol)
wait_for 20 log_has carol "LoadUserList 当前有3个用户" || fail "carol does not see the others"

export MAGICK_THREAD_LIMIT=1
export DISPLAY="${display_of[alice]}"
main_window main alice
become_chairman alice "$main" "$chair_password"
geometry "$main"

# bar NAME FILE: the client's control bar (title band and menu row, without
# the title and clock, which change with the time) into FILE.
bar() {
  DISPLAY="${display_of[$1]}" import -window root -crop 380x70+900+0 +repage "$2"
}
# same A B: the two pictures differ in at most a few pixels.
same() {
  local d
  d="$(compare -fuzz 10% -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)"
  [ "${d%.*}" -le 20 ]
}
for name in "${everybody[@]}"; do bar "$name" "$work/$name-before.png" || fail "no screenshot"; done

lock_switch() { switch_lock alice "$main"; }

lock_switch
wait_for 20 log_has alice "system message: 会议室已锁定" || fail "alice was not told of the lock"
for name in "${everybody[@]}"; do
  wait_for 20 log_has "$name" "lock label shown" || fail "$name shows no lock label"
  DISPLAY="${display_of[$name]}" import -window root -crop 640x30+0+0 +repage "$work/$name-locked.png"
  # The status bar with the strip along its top.
  DISPLAY="${display_of[$name]}" import -window root -crop 1280x56+0+744 +repage "$work/$name-status.png"
done
convert "$work/alice-locked.png" "$work/bob-locked.png" "$work/carol-locked.png" -append \
  "$out/e2e_locked_title_three_languages.png"
convert "$work/alice-status.png" "$work/bob-status.png" "$work/carol-status.png" -append \
  "$out/e2e_status_strip_three_languages.png"
echo "e2e: the room is locked; every client shows the lock label"

lock_switch
wait_for 20 log_has alice "system message: 会议室已解除锁定" || fail "alice was not told of the unlock"
for name in "${everybody[@]}"; do
  wait_for 20 log_has "$name" "lock label hidden" || fail "$name still shows the lock label"
done
# A bar hidden by the state would be gone with the notice; a second lets its
# window repaint before the look is compared.
sleep 1
for name in "${everybody[@]}"; do
  bar "$name" "$work/$name-after.png" || fail "no screenshot"
  same "$work/$name-before.png" "$work/$name-after.png" || fail "$name's control bar changed after the unlock"
done
DISPLAY="${display_of[bob]}" import -window root -crop 1280x70+0+0 +repage "$out/e2e_unlocked_bar_bob.png"
echo "e2e: the room is unlocked; every client keeps its control bar"
exit 0
