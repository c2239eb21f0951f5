#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KZ_BUILD_DIR:-$root/build}"
jobs="${KZ_JOBS:-$(nproc)}"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600 "$@"

# The everyday road once more with a kzclient built with AddressSanitizer
# (only the two programs are built): a heap fault fails the run. Never repeated.
if [ "${KZ_ASAN_E2E:-1}" = 1 ]; then
  asan="${KZ_ASAN_BUILD_DIR:-$root/build-asan-e2e}"
  cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZ_ASAN=ON >/dev/null
  cmake --build "$asan" -j "$jobs" --target kzclient meeting-service
  cd "$asan"
  ctest --output-on-failure --timeout 300 -R '^e2e\.(SettingsWindowThenLeaveAndQuit|RefusedLoginThenTheRightPasswordInOneProcess|SigtermInAMeetingAndALostDisplayEndWithoutACrash)$'
fi

