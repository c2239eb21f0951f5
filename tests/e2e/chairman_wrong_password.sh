#!/usr/bin/env bash
# A wrong chairman password tells nobody anything false: bob, an ordinary
# participant, asks for the chairman role with a wrong password. The service
# refuses it and answers with his unchanged role; bob's client then shows no
# tip ("you are no longer a chairperson") and neither client writes the notice
# that bob is no longer chairman. With the right password bob becomes
# chairman and both clients tell of it as before.
# Usage: chairman_wrong_password.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import md5sum
log_lines=40

chair_password="right-chair"
write_room_config "Password room" \
  "admin_password_md5 = $(md5_of "$chair_password")"
start_pair "$work/service.ini" apart
wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"
main_window main bob

# Any tip counts from before the question.
watch_from bob
ask_chairman bob "$main" "wrong-chair"
wait_for 20 grep -q "administrator password of user [0-9]* refused" "$work/service.log" ||
  fail "the service did not refuse the wrong password"
# The answer reaches bob's client (both the old and the new handling log it).
wait_for 20 log_has bob "my role is now 1\|my role stays 1" || fail "bob's client got no answer"
# A tip slides in within a moment of the answer; none may come.
if wait_for 4 tip_seen bob; then
  DISPLAY="${display_of[bob]}" import -window root "$out/e2e_wrong_chairman_password_tip.png"
  fail "a wrong password showed bob a tip"
fi
no_longer="system message: .*bob([0-9]*) \(不再是主持人\|is no longer a chairperson\|不再是主持人\)"
for name in alice bob; do
  log_has "$name" "$no_longer" && fail "$name was told bob is no longer chairman"
done
DISPLAY="${display_of[bob]}" import -window root "$out/e2e_wrong_chairman_password.png" || fail "no screenshot"

# The right password: the role changes and is told (tip and notice).
become_chairman bob "$main" "$chair_password"
wait_for 20 log_has alice "system message: .*bob([0-9]*) 成为主持人" || fail "alice was not told bob became chairman"
echo "e2e: a wrong chairman password told nothing false; the right one made bob chairman with its notices"
exit 0
