#!/usr/bin/env bash
# Builds the suite with sanitizers and runs it:  scripts/sanitize.sh [MODE] [ctest arguments]
# MODE: address (AddressSanitizer and UndefinedBehaviorSanitizer, the default)
# or thread (ThreadSanitizer). Builds everything with clang in build-asan/ or
# build-tsan/ (KZ_SAN_BUILD to change), KZ_SAN_JOBS parallel jobs (default 4:
# the machine is shared), then runs ctest there once; a sanitizer report fails
# its test. The address mode runs the whole suite: the test programs, the
# fuzz corpus replays and the end-to-end roads. The thread mode runs the test
# programs of the threaded code (see below). Extra arguments go to ctest
# (-R REGEX to run a part, -L PROGRAM for one test program).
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
# Leaks inside libraries we only call (each named with its reason in the file).
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt"
# Every race of a program is reported before it fails (exit code 66). The
# suppressions leave out reports inside Qt only (see the file).
export TSAN_OPTIONS="second_deadlock_stack=1:history_size=4:suppressions=$root/scripts/tsan-suppressions.txt"
cd "$build"
selection=()
if [ "$mode" = thread ] && [ $# -eq 0 ]; then
  # The threaded code: the components (connections, queues), the service, the
  # conference core and the media engine (capture, transport, mixing). Left
  # out: the cases that start a program with QProcess. This Qt starts a child
  # with clone(CLONE_VM | CLONE_VFORK), and the sanitizer runtime (LLVM 14)
  # fails its own check in such a child and ends the test; the program they
  # start runs in other cases in-process.
  selection=(-L '^(kz_components_tests|kz_service_tests|test_conference|test_media)$'
             -E '^(ServiceProgramTest\..*|ServiceConnectionTest\.KilledServiceProducesClosedBehindTheEarlierEvents)$')
fi
# Instrumented programs are slower: a longer limit, never a repeat.
ctest --output-on-failure -j "$jobs" --timeout 1800 "${selection[@]}" "$@"
