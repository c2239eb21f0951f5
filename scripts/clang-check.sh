#!/usr/bin/env bash
# Parses the sources of a configured build with clang, generating no code:
#   scripts/clang-check.sh BUILD_DIR [JOBS [CLANG_BUILD_DIR TARGET...]]
# The everyday build uses gcc, and the sanitizer builds (scripts/sanitize.sh)
# use clang; this keeps code that only gcc accepts from reaching them unseen.
# Run after the build, so that the generated sources (moc) it names exist.
# With CLANG_BUILD_DIR (built with clang) and its TARGETs, the sources that
# the targets compile there are left out: clang has just compiled them.
# Prints clang's errors and fails when there is one; warnings are left to gcc.
set -euo pipefail
build="${1:?build folder}"
jobs="${2:-$(nproc)}"
compiled=/dev/null
if [ $# -ge 3 ]; then
  compiled="$(mktemp)"
  trap 'rm -f "$compiled"' EXIT
  ninja -C "$3" -t commands "${@:4}" >"$compiled"
fi
python3 - "$build/compile_commands.json" "$compiled" "${3:-.}" <<'EOF' | xargs -0 -r -n 1 -P "$jobs" bash -c 'eval "$1"' _
import json, os, shlex, sys

done = set()
for line in open(sys.argv[2]):
    args = line.split()
    if "-c" in args[:-1]:
        done.add(os.path.normpath(os.path.join(os.path.abspath(sys.argv[3]), args[args.index("-c") + 1])))
for entry in json.load(open(sys.argv[1])):
    if entry["file"] in done:
        continue
    args = shlex.split(entry["command"])
    out = ["clang" if entry["file"].endswith(".c") else "clang++", "-fsyntax-only", "-w"]
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a != "-c":
            out.append(a)
    sys.stdout.write("cd " + shlex.quote(entry["directory"]) + " && " + shlex.join(out) + "\0")
EOF
