# Start-up shared by the end-to-end scripts, sourced with the script's own
# arguments:  source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
# (BIN_DIR SOURCE_DIR OUTPUT_DIR). It sets bin, src, out and work (a fresh
# folder removed at exit), and gives:
#   need_tools TOOL...              exit 77 (skipped) when one is missing
#   wait_for SECONDS COMMAND...     true once the command succeeds
#   fail MESSAGE                    print it and the clients' log tails, exit 1
#   start_display VAR               a free virtual display; ":N" into VAR
#   start_service CONFIG            meeting-service on a free port; sets port
#   start_client NAME DISPLAY [VAR=VALUE...]
#                                   kzclient joins room $room as NAME; waits
#                                   for its meeting window; pid[NAME]
#   log_of NAME, log_has NAME PATTERN   the client's debug log
# Every process started here is ended at exit.
set -uo pipefail
bin="$1"
src="$2"
out="$3"
work="$(mktemp -d)"
room=1001
port=""
pids=()
clients=()
declare -A pid
# Lines of each client's log shown by fail.
log_lines=30

e2e_cleanup() {
  local p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  sleep 1
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap e2e_cleanup EXIT

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool missing, skipped"; exit 77; }
  done
}

log_of() { echo "$work/$1/OrlentaData/loglog/KZClient.log"; }
log_has() { grep -q -- "$2" "$(log_of "$1")" 2>/dev/null; }

fail() {
  echo "e2e: FAILED: $*"
  local name
  for name in "${clients[@]}"; do
    echo "--- $name log (tail)"
    tail -n "$log_lines" "$(log_of "$name")" 2>/dev/null
  done
  exit 1
}

wait_for() {
  local limit=$(($1 * 10)) k
  shift
  for ((k = 0; k < limit; k++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

displays=0
start_display() {
  displays=$((displays + 1))
  local file="$work/display.$displays"
  # Xvfb picks a display number nobody uses and writes it.
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$file" 2>"$file.log" &
  pids+=($!)
  wait_for 20 test -s "$file" || fail "Xvfb did not start"
  printf -v "$1" ':%s' "$(head -n 1 "$file")"
}

start_service() {
  "$bin/meeting-service" --config "$1" --port 0 >"$work/service.log" 2>&1 &
  pids+=($!)
  wait_for 20 grep -q "listening on" "$work/service.log" || fail "meeting-service did not start"
  port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/service.log" | head -n 1)"
}

start_client() {
  local name="$1" display="$2"
  shift 2
  # The client's log at debug level: the log template it copies at its first
  # start is put in place first.
  mkdir -p "$work/$name/OrlentaData"
  sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
    >"$work/$name/OrlentaData/log4cpp3.properties"
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" "$@" \
    "$bin/kzclient" 127.0.0.1 "$name" "" "$room" 1 >"$work/$name.out" 2>&1 &
  pid[$name]=$!
  pids+=($!)
  clients+=("$name")
  wait_for 30 log_has "$name" "meeting window shown" || fail "$name shows no meeting window"
}
