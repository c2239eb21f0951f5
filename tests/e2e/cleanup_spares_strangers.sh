#!/usr/bin/env bash
# A road's clean-up ends what the road started and nothing else. A program a
# road stopped early leaves its process number free, and on a busy machine
# the kernel soon gives it to another program, perhaps another road's client;
# the clean-up at the road's end must not stop that one. Here a road keeps
# the number of a process that is not its own (as a reused number would
# stand in its list) beside a helper of its own that still runs: after the
# road, the stranger runs on and the helper is gone.
# Usage: cleanup_spares_strangers.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
set -uo pipefail
bin="$1" src="$2" out="$3"
# The stranger's parent ends at once: it is nobody's child in the road.
stranger="$(setsid bash -c 'sleep 300 </dev/null >/dev/null 2>&1 & echo $!')"
trap 'kill "$stranger" 2>/dev/null' EXIT
kill -0 "$stranger" || { echo "e2e: FAILED: no stranger to spare"; exit 1; }

helper_file="$(mktemp)"
bash -c '
  source "$1/tests/e2e/lib.sh" "$2" "$1" "$3"
  sleep 300 &
  pids+=($! "$4")
  echo $! >"$5"
  exit 0' _ "$src" "$bin" "$out" "$stranger" "$helper_file"
helper="$(cat "$helper_file")"
rm -f "$helper_file"

kill -0 "$stranger" 2>/dev/null || { echo "e2e: FAILED: the road's clean-up stopped a process it had not started"; exit 1; }
if kill -0 "$helper" 2>/dev/null; then
  kill "$helper"
  echo "e2e: FAILED: the road's clean-up left its own helper running"
  exit 1
fi
echo "e2e: the clean-up ended the road's helper and spared the stranger"
