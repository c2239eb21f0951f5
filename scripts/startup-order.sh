#!/usr/bin/env bash
# Remakes src/app/program/startup-order.ld: builds kzclient once more with
# every function entry recorded (build-startup-order/), starts it three times
# on a private Xvfb up to its login window (and 1.5 s beyond, its first paint
# and timers), and lists the functions that ran in the order they first ran.
# Run it after changes to what the start does; a stale list still builds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KZ_BUILD_DIR:-$root/build}"
traced="$root/build-startup-order"
jobs="${KZ_JOBS:-$(nproc)}"
work="$(mktemp -d)"
trap 'kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$traced"
gcc -O2 -fPIC -c "$root/tools/startup-order/trace_hooks.c" -o "$traced/trace_hooks.o"
cmake -S "$root" -B "$traced" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-finstrument-functions -DCMAKE_CXX_FLAGS=-finstrument-functions \
  -DCMAKE_EXE_LINKER_FLAGS="$traced/trace_hooks.o" -DCMAKE_SHARED_LINKER_FLAGS="$traced/trace_hooks.o" >/dev/null
cmake --build "$traced" -j "$jobs" --target kzclient kz_resources
cmake --build "$build" -j "$jobs" --target kzclient

exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
display=""
for _ in $(seq 100); do
  display="$(head -n1 "$work/displayfd" 2>/dev/null || true)"
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || { echo "startup-order: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/data"

traces=()
for i in 1 2 3; do
  KZ_FUNC_TRACE="$work/trace$i.bin" "$traced/bin/kzclient" >/dev/null 2>&1 &
  pid=$!
  timeout 60 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
  sleep 1.5
  kill "$pid"
  wait "$pid" || true
  traces+=("$work/trace$i.bin")
done
python3 "$root/tools/startup-order/make-order.py" "$traced/bin/kzclient" "$build/bin/kzclient" \
  "$root/src/app/program/startup-order.ld" "${traces[@]}"
head -n 3 "$root/src/app/program/startup-order.ld"
