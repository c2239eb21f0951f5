#!/usr/bin/env bash
# Two kzclient processes join one room whose entry broadcasts each member's
# camera (the synthetic one: moving colour bars). On a virtual X display of its
# own, each client must show the other's video in a tile of its meeting window:
# two screenshots a moment apart are taken of each window, and the other's tile
# must hold a picture that is neither uniform nor still.
# Usage: two_clients_video.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
set -uo pipefail
bin="$1"
src="$2"
out="$3"
for tool in Xvfb import convert compare; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool missing, skipped"; exit 77; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  sleep 1
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e: FAILED: $*"
  for n in alice bob; do
    echo "--- $n log (tail)"
    tail -n 40 "$work/$n/OrlentaData/loglog/KZClient.log" 2>/dev/null
  done
  exit 1
}
# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
  local limit=$(($1 * 10))
  shift
  for ((i = 0; i < limit; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
log_of() { echo "$work/$1/OrlentaData/loglog/KZClient.log"; }
log_has() { grep -q -- "$2" "$(log_of "$1")" 2>/dev/null; }

# One open room whose entry flags ask every member to broadcast his camera.
cat >"$work/service.ini" <<'INI'
[service]
protocol_version =
[room 1001]
name = Video room
entry_flags = 0x09
INI

# Each client has a virtual display of its own (Xvfb picks free numbers), so
# that neither window covers the other in a screenshot.
declare -A display
for name in alice bob; do
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display.$name" 2>"$work/xvfb.$name.log" &
  pids+=($!)
  wait_for 20 test -s "$work/display.$name" || fail "Xvfb did not start"
  display[$name]=":$(head -n 1 "$work/display.$name")"
done

"$bin/meeting-service" --config "$work/service.ini" --port 0 >"$work/service.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q "listening on" "$work/service.log" || fail "meeting-service did not start"
port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/service.log" | head -n 1)"

for name in alice bob; do
  mkdir -p "$work/$name/OrlentaData"
  sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
    >"$work/$name/OrlentaData/log4cpp3.properties"
  env DISPLAY="${display[$name]}" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" \
    KZ_MEDIA_SYNTHETIC=1 KZ_MEDIA_SYNTHETIC_CAMERAS=1 \
    "$bin/kzclient" 127.0.0.1 "$name" "" 1001 1 >"$work/$name.out" 2>&1 &
  pids+=($!)
  wait_for 30 log_has "$name" "meeting window shown" || fail "$name shows no meeting window"
done

# The tiles that show a video, as the client placed them last: "media x y w h",
# in the window's coordinates (the window fills its display, there is no
# window manager, so they are the screen's too).
placed_tiles() {
  sed -n 's/.*CDlgVideo::MoveTo tag=\([0-9]*\) media=\([1-9][0-9]*\) window rect=\([0-9-]*\),\([0-9-]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5 \6/p' \
    "$(log_of "$1")" | awk '{ last[$1] = $2 " " $3 " " $4 " " $5 " " $6 } END { for (t in last) print last[t] }' |
    sort -n
}
two_tiles() { [ "$(placed_tiles "$1" | wc -l)" -eq 2 ]; }
for name in alice bob; do
  wait_for 30 two_tiles "$name" || fail "$name does not show two videos: $(placed_tiles "$name" | tr '\n' ';')"
done
ids_alice="$(placed_tiles alice | cut -d' ' -f1 | sort -n | tr '\n' ' ')"
ids_bob="$(placed_tiles bob | cut -d' ' -f1 | sort -n | tr '\n' ' ')"
# Each shows its own camera and the other's: the same two ids on both sides.
[ "$ids_alice" = "$ids_bob" ] || fail "alice shows videos $ids_alice, bob shows $ids_bob"

# Uncompressed pictures and one thread per tool keep the checks quick on a
# loaded machine.
export MAGICK_THREAD_LIMIT=1
# crop IMAGE "x y w h" OUT: the tile's picture without its 1-pixel frame.
crop() {
  local x y w h
  read -r x y w h <<<"$2"
  convert "$1" -crop "$((w - 4))x$((h - 4))+$((x + 2))+$((y + 2))" +repage "$3"
}
changed_pixels() { compare -fuzz 10% -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# One check of one client: two screenshots half a second apart; every video
# tile holds a picture that is not uniform and that changed; the two tiles
# (two cameras started at different times) do not show the same picture.
check_client() {
  local name="$1" d="$work/check.$1" media rect i=0 sd moved
  mkdir -p "$d"
  DISPLAY="${display[$name]}" import -window root "$d/a.ppm" || return 1
  sleep 0.5
  DISPLAY="${display[$name]}" import -window root "$d/b.ppm" || return 1
  while read -r media rect; do
    crop "$d/a.ppm" "$rect" "$d/a$i.ppm" && crop "$d/b.ppm" "$rect" "$d/b$i.ppm" || return 1
    sd="$(convert "$d/a$i.ppm" -colorspace gray -format '%[fx:int(standard_deviation*1000)]' info:)"
    moved="$(changed_pixels "$d/a$i.ppm" "$d/b$i.ppm")"
    echo "e2e: $name tile of $media at $rect: deviation $sd/1000, $moved pixels changed"
    [ "$sd" -ge 100 ] && [ "${moved%.*}" -ge 50 ] || return 1
    i=$((i + 1))
  done < <(placed_tiles "$name")
  local same
  same="$(convert "$d/a0.ppm" "$d/a1.ppm" -resize 64x48\! -compose difference -composite \
    -colorspace gray -format '%[fx:int(mean*1000)]' info: 2>/dev/null)"
  echo "e2e: $name: the two tiles differ by $same/1000"
  [ -n "$same" ] && [ "$same" -ge 5 ] || return 1
  convert "$d/a.ppm" "$out/e2e_two_clients_video_$name.png"
}
# Pictures start after the first key frame; a try takes a few seconds.
for name in alice bob; do
  deadline=$((SECONDS + 40))
  until check_client "$name"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$name's tiles do not both show a moving picture"
  done
done
echo "e2e: alice and bob each show the other's camera ($ids_alice) in a tile"
exit 0
