#!/usr/bin/env python3
"""Writes the linker script that places the functions kzclient runs from its
start to the login window side by side at the front of its code.

  make-order.py TRACED_KZCLIENT PLAIN_KZCLIENT OUT.ld TRACE...

TRACED_KZCLIENT is a build with -finstrument-functions linked with
trace_hooks.c; each TRACE is what one start of it recorded (KZ_FUNC_TRACE).
PLAIN_KZCLIENT is the normal build: only functions it has out of line are
listed. scripts/startup-order.sh runs the whole thing."""
import struct
import subprocess
import sys


def symbols(binary, with_size):
    args = ['nm', '--defined-only'] + (['-S'] if with_size else []) + [binary]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split()
        if with_size and len(parts) == 4 and parts[2] in 'tTwW':
            table[parts[3]] = int(parts[1], 16)
        elif not with_size and len(parts) == 3 and parts[1] in 'tTwW':
            # Every name at the address: a constructor's C1 and C2 are one
            # function, and its section carries only one of them.
            table.setdefault(int(parts[0], 16), []).append(parts[2])
    return table


def main():
    traced, plain, out, traces = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    by_address = symbols(traced, False)
    present = symbols(plain, True)
    clones = {n.split('.')[0] for n in present if '.' in n}
    order, seen = [], set()
    for path in traces:
        data = open(path, 'rb').read()
        for (offset,) in struct.iter_unpack('<Q', data[: len(data) // 8 * 8]):
            for name in by_address.get(offset, []):
                # Clones the compiler made of it (.part.0, .isra.0, ...) as well.
                base = name.split('.')[0]
                if base not in seen and (base in present or base in clones):
                    seen.add(base)
                    order.append(base)
    with open(out, 'w') as f:
        f.write('/* Made by tools/startup-order/make-order.py (scripts/startup-order.sh):\n')
        size = sum(v for n, v in present.items() if n.split('.')[0] in seen and not n.endswith('.cold'))
        f.write('   the %d functions (%d bytes) kzclient runs from its start to its login\n'
                % (len(order), size))
        f.write('   window, in the order they first run, side by side ahead of the rest of\n')
        f.write('   its code, so that the pages the start touches are few and together.\n')
        f.write('   A name the code no longer has matches nothing. */\n')
        f.write('SECTIONS\n{\n  .text.startpath :\n  {\n')
        for name in order:
            f.write('    *(.text.%s .text.%s.*)\n' % (name, name))
        f.write('  }\n}\nINSERT BEFORE .text;\n')


if __name__ == '__main__':
    main()
