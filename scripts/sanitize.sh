#!/usr/bin/env bash
# Builds the suite with sanitizers and runs it:  scripts/sanitize.sh [MODE] [ctest arguments]
# MODE: address (AddressSanitizer and UndefinedBehaviorSanitizer, the default)
# or thread (ThreadSanitizer). Builds with clang in build-asan/ or build-tsan/
# (KZ_SAN_BUILD to change), KZ_SAN_JOBS parallel jobs (default 4: the machine
# is shared), then runs ctest there once; a sanitizer report fails its test.
# Extra arguments go to ctest (-R REGEX to run a part).
set -euo pipefail
mode=address
case "${1:-}" in
  address|thread) mode="$1"; shift ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${KZ_SAN_JOBS:-4}"
if [ "$mode" = address ]; then
  san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  build="${KZ_SAN_BUILD:-$root/build-asan}"
else
  san="-fsanitize=thread -fno-omit-frame-pointer"
  build="${KZ_SAN_BUILD:-$root/build-tsan}"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" >/dev/null
cmake --build "$build" -j"$jobs"

export QT_QPA_PLATFORM=offscreen
# Leaks are reported too; a report ends the program with a failure. A refused
# allocation fails as it does without the sanitizer (null from nothrow new,
# std::bad_alloc otherwise), so the tests of what the program does then run.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
cd "$build"
# Instrumented programs are slower: a longer limit, never a repeat.
ctest --output-on-failure -j "$jobs" --timeout 1800 "$@"
