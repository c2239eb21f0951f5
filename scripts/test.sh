#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KZ_BUILD_DIR:-$root/build}"
# A relative folder is taken from where the script was started.
build="$(realpath -m -- "$build")"
jobs="${KZ_JOBS:-$(nproc)}"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
# A compiler warning in our own sources fails the run before any test, also
# one printed when an object now up to date was compiled (scripts/run.sh
# builds with the same commands and does not stop at warnings).
bash "$root/scripts/warnings.sh" "$build"

export QT_QPA_PLATFORM=offscreen
cd "$build"
# A failed suite does not keep the sanitizer roads from running: the script
# ends with the worse of the two results.
suite=0
ctest --output-on-failure -j "$jobs" --timeout 600 "$@" || suite=$?

# The everyday road once more with a kzclient built with AddressSanitizer
# (only the programs the roads start are built): a heap fault fails the run.
# Never repeated. That build uses clang, as scripts/sanitize.sh does, and
# every other source is parsed with clang (no code made), so that code only
# gcc accepts fails here rather than first in the sanitizer builds.
sanitized=0
if [ "${KZ_ASAN_E2E:-1}" = 1 ]; then
  asan="${KZ_ASAN_BUILD_DIR:-$root/build-asan-e2e}"
  programs=(kzclient meeting-service kz_window_watch)
  # A folder made with another compiler starts afresh: on a compiler change
  # cmake drops its cache, and KZ_ASAN with it, in that run.
  if [ -f "$asan/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?clang++$' "$asan/CMakeCache.txt"; then
    rm -rf "$asan/CMakeCache.txt" "$asan/CMakeFiles"
  fi
  if cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZ_ASAN=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null &&
    cmake --build "$asan" -j "$jobs" --target "${programs[@]}" &&
    bash "$root/scripts/warnings.sh" "$asan" &&
    bash "$root/scripts/clang-check.sh" "$build" "$jobs" "$asan" "${programs[@]}"; then
    cd "$asan"
    ctest --output-on-failure --timeout 300 -R '^e2e\.(SettingsWindowThenLeaveAndQuit|RefusedLoginThenTheRightPasswordInOneProcess|SigtermInAMeetingAndALostDisplayEndWithoutACrash)$' ||
      sanitized=$?
  else
    sanitized=1
  fi
fi
if [ "$suite" -ne 0 ] || [ "$sanitized" -ne 0 ]; then
  echo "test.sh: the suite ended with $suite, the sanitizer roads with $sanitized"
  exit $((suite > sanitized ? suite : sanitized))
fi
