#!/usr/bin/env bash
# Compiler launcher (CMakeLists.txt): runs the compile given as arguments and
# keeps what the compiler printed beside the object, in OBJECT.warnings, so
# that scripts/warnings.sh still sees a warning in a later build in which the
# object is up to date. No file when the compiler printed nothing or failed
# (a failed object is compiled again anyway).
out=""
prev=""
for a in "$@"; do
  [ "$prev" = -o ] && out="$a"
  prev="$a"
done
[ -n "$out" ] || exec "$@"
log="$out.warnings"
tmp="$log.$$"
"$@" 2>"$tmp"
rc=$?
cat "$tmp" >&2
if [ "$rc" -eq 0 ] && [ -s "$tmp" ]; then
  mv -f "$tmp" "$log"
else
  rm -f "$tmp" "$log"
fi
exit "$rc"
