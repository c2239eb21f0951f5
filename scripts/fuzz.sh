#!/usr/bin/env bash
# Runs one fuzz target for real:  scripts/fuzz.sh TARGET SECONDS
# TARGET is a name of tests/fuzz/fuzz_<TARGET>.cpp (base64, service_frames, ...).
# Builds the libFuzzer programs with clang and the address and undefined-behaviour
# sanitizers in build-fuzz/ (KZ_FUZZ_BUILD to change), then fuzzes from the seed
# corpus tests/fuzz/corpus/TARGET. New inputs go to build-fuzz/corpus/TARGET, a
# crashing input to build-fuzz/artifacts/TARGET/; copy a reproducer into the seed
# corpus so that every ctest run replays it. scripts/setup.sh installs clang and its
# fuzzer runtime. KZ_FUZZ_JOBS sets the build's parallel jobs (default: all cores;
# fewer on a shared machine).
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET [SECONDS]" >&2
  exit 2
fi
target="$1"
seconds="${2:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KZ_FUZZ_BUILD:-$root/build-fuzz}"
seeds="$root/tests/fuzz/corpus/$target"
if [ ! -f "$root/tests/fuzz/fuzz_$target.cpp" ]; then
  echo "fuzz: no target $target; there are:" $(cd "$root/tests/fuzz" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//') >&2
  exit 2
fi
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKZ_FUZZ=ON \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" >/dev/null
cmake --build "$build" -j"${KZ_FUZZ_JOBS:-$(nproc)}" --target "fuzz_$target"
work="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$work" "$artifacts"
export QT_QPA_PLATFORM=offscreen
"$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
  -artifact_prefix="$artifacts/" "$work" "$seeds"
echo "fuzz: new inputs in $work, crashes (if any) in $artifacts"
