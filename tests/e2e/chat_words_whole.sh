#!/usr/bin/env bash
# Chat lines break between words. Alice (English) sends a line of equal
# words of underscores, each drawn as one unbroken stroke, longer than a
# bubble's line; her bubble shows it on several lines, every stroke whole
# (a word broken at the end of a line would leave a shorter stroke there and
# another at the start of the next line). She sends an English sentence and
# a Chinese one too; a screenshot of her chat is written.
# Usage: chat_words_whole.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import convert python3
export MAGICK_THREAD_LIMIT=1

client_language alice "English"
write_room_config "Chat room"
start_display display
start_service "$work/service.ini"
start_client alice "$display"
export DISPLAY="$display"
main_window main alice
geometry "$main"
# The chat tab on the participant panel's tab row (the window's right 320
# pixels), the chat input at the panel's bottom.
xdotool mousemove --sync $((X + WIDTH - 237)) $((Y + 87)) click 1
sleep 0.5
xdotool mousemove --sync $((X + WIDTH - 160)) $((Y + HEIGHT - 40)) click 1
sleep 0.3
say() {
  local sent
  sent="$(grep -c "chat sent to 0" "$(log_of alice)")"
  xdotool type --delay 20 "$1"
  xdotool key Return
  more_sent() { [ "$(grep -c "chat sent to 0" "$(log_of alice)")" -gt "$sent" ]; }
  wait_for 20 more_sent || fail "alice's chat did not send \"$1\""
}
say "$(printf '________ %.0s' 1 2 3 4 5 6 7 8 9 10)"

# The strokes of the underscores in alice's chat (the panel's columns): on
# each row that holds one at least three words long, the length of every
# stroke; the words are whole when all have the same length.
strokes() {
  import -window root "$work/chat.png" || return 1
  convert "$work/chat.png" -crop 300x600+$((X + WIDTH - 310))+$((Y + 110)) +repage -colorspace gray \
    -compress none pgm:- | python3 -c '
import sys
data = sys.stdin.read().split()
w, h = int(data[1]), int(data[2])
px = list(map(int, data[4:]))
for y in range(h):
    row = px[y * w:(y + 1) * w]
    runs, n = [], 0
    for v in row + [255]:
        if v < 128:
            n += 1
        elif n:
            runs.append(n)
            n = 0
    runs = [r for r in runs if r >= 3]
    if runs and max(runs) >= 30:
        print(" ".join(map(str, runs)))
'
}
lines_of_whole_words() {
  found_strokes="$(strokes)" || return 1
  [ "$(wc -l <<<"$found_strokes")" -ge 3 ] || return 1
  local longest
  longest="$(tr ' ' '\n' <<<"$found_strokes" | sort -n | tail -n 1)"
  ! tr ' ' '\n' <<<"$found_strokes" | awk -v m="$longest" '$1 < m - 2 { bad = 1 } END { exit !bad }'
}
if ! wait_for 10 lines_of_whole_words; then
  cp "$work/chat.png" "$out/e2e_chat_words_broken.png"
  fail "alice's bubble breaks a word (strokes per row: $(tr '\n' '/' <<<"${found_strokes:-none}")): $out/e2e_chat_words_broken.png"
fi
echo "e2e: every word whole on $(wc -l <<<"$found_strokes") lines of alice's bubble (strokes per row: $(tr '\n' '/' <<<"$found_strokes"))"

say "See you tomorrow at the end of the day: we meet the others in the big room."
say "明天下午三点在大会议室开会，请大家准时参加，会后一起讨论下一步的计划。"
sleep 1
import -window root -crop 330x700+$((X + WIDTH - 320))+$((Y + 100)) +repage "$out/e2e_chat_words_whole.png"
exit 0
