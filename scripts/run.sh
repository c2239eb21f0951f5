#!/usr/bin/env bash
# Installs what is missing, builds the client and the service, starts the loopback meeting service when
# none answers on 127.0.0.1, then starts the client against it. Without
# arguments the client starts at its login window; arguments are
# handed to the client as they are (see docs/entry.md).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KZ_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs and their run-time files; scripts/test.sh builds the rest.
cmake --build "$build" -j "$(nproc)" --target kz_run

port="${KZ_SERVICE_PORT:-8875}"
service_pid=""
if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  "$build/bin/meeting-service" --config "$root/resources/meeting-service.ini" --port "$port" &
  service_pid=$!
  trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null' EXIT
  for _ in $(seq 1 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
fi

export KZ_DS_PORT="$port"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display; starting the client under xvfb-run" >&2
  xvfb-run -a "$build/bin/kzclient" "$@"
else
  "$build/bin/kzclient" "$@"
fi
