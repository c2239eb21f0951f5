#!/usr/bin/env bash
# Fails when the compiler warned in our own sources (src/, tests/, tools/,
# bench/) while compiling any object of a built folder:
#   scripts/warnings.sh BUILD_DIR
# scripts/test.sh calls it after its build. It reads what
# scripts/keep-warnings.sh kept beside each object, so a warning printed when
# the object was compiled (by an earlier scripts/run.sh, say) still counts
# after the object is up to date. Warnings located in other headers (Qt,
# FFmpeg, GoogleTest) do not count.
set -euo pipefail
build="${1:?build folder}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
python3 - "$(realpath -- "$build")" "$root" <<'PY'
import json, os, re, shlex, sys

build, root = sys.argv[1:3]
ours = tuple(os.path.join(root, d) + os.sep for d in ("src", "tests", "tools", "bench"))
warning = re.compile(r"^(.+?):\d+:(?:\d+:)? warning: ")
seen, logs = set(), []
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    args = shlex.split(entry["command"])
    if "-o" not in args:
        continue
    log = os.path.join(entry["directory"], args[args.index("-o") + 1] + ".warnings")
    try:
        text = open(log, errors="replace").read()
    except FileNotFoundError:
        continue
    hits = []
    for line in text.splitlines():
        m = warning.match(line)
        # The compiler names a file as it reached it: through ccache's base
        # folder that is relative to the compile's own folder.
        if m and os.path.normpath(os.path.join(entry["directory"], m.group(1))).startswith(ours):
            hits.append(line)
    if hits:
        logs.append((entry["file"], log, text))
        seen.update(hits)
if seen:
    for f, log, text in logs[:10]:
        print(f"--- {os.path.relpath(f, root)} ({log})\n{text}", end="")
    print(f"warnings.sh: {len(seen)} compiler warning(s) in our sources:")
    for line in sorted(seen):
        print("  " + line)
    sys.exit(1)
PY
