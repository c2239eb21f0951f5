#!/usr/bin/env bash
# A full room tells the user it has no free places (not that the meeting has
# not started, which had him wait and be refused again while the room stayed
# full). Alice takes the one place of a room; bob, joining it from the command
# line, is shown the box "no free places". Beside it: a room of capacity 0
# says the same, and a room made to answer the waiting result still tells its
# waiting time.
# Usage: full_room_has_no_free_places.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import

closed_room=1002
waiting_room=1003
write_room_config "Small room" "capacity = 1" \
  "[room $closed_room]" "name = Closed room" "capacity = 0" \
  "[room $waiting_room]" "name = Waiting room" "login_error = 4096"
start_service "$work/service.ini"
start_display display
start_client alice "$display" KZ_MEDIA_SYNTHETIC=1
export DISPLAY="$display"

# The text of a language table line in the client's language (zh-CN).
text_of() { grep -P "^$1\t" "$src"/resources/lang/*.tsv | head -n 1 | cut -f2; }
no_places="$(text_of 1807)"
waiting="$(text_of 3130 | sed 's/%1/1/; s/%2/0/')"  # full_wait_s 60
[ -n "$no_places" ] && [ -n "$waiting" ] || fail "the texts were not found in the language table"

# refused NAME ROOM TEXT: NAME joins ROOM from the command line and is shown
# a message box whose text is TEXT.
refused() {
  local name="$1" number="$2" text="$3" shown
  mkdir -p "$work/$name/OrlentaData"
  sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
    >"$work/$name/OrlentaData/log4cpp3.properties"
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" \
    KZ_MEDIA_SYNTHETIC=1 "$bin/kzclient" 127.0.0.1 "$name" "" "$number" 1 >"$work/$name.out" 2>&1 &
  pid[$name]=$!
  display_of[$name]="$display"
  pids+=($!)
  clients+=("$name")
  wait_for 30 log_has "$name" "entry message: " || fail "$name was shown no message for room $number"
  shown="$(sed -n 's/.*entry message: \(.*\)>$/\1/p' "$(log_of "$name")" | head -n 1)"
  wait_for 10 find_box "$name" || fail "$name's message for room $number is not on the screen"
  import -window root "$out/e2e_full_room_$name.png" || fail "no screenshot"
  [ "$shown" = "$text" ] || fail "room $number: $name was shown \"$shown\", not \"$text\""
  log_has "$name" "meeting window shown" && fail "$name entered room $number"
  echo "room $number: \"$shown\""
}

refused bob "$room" "$no_places"
refused cy "$closed_room" "$no_places"
refused dee "$waiting_room" "$waiting"
log_has alice "meeting window shown" || fail "alice lost her place"
echo "e2e: a full room and a closed one have no free places; the waiting room still tells its time"
exit 0
