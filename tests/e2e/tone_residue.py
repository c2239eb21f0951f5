#!/usr/bin/env python3
"""What is left of a recording once its known tones are taken out.

Usage: tone_residue.py PCM SKIP_S LENGTH_S HZ [HZ...]
PCM is 16-bit mono 16 kHz (ffmpeg -f s16le). From SKIP_S on, for LENGTH_S,
in windows of 0.2 s, each tone's amplitude and phase and the offset are fitted
by least squares; what remains is the residue. Prints the RMS of the whole
stretch, each tone's median and highest window RMS, and the median and highest
window residue.
"""
import math
import struct
import sys

RATE = 16000
WINDOW = RATE // 5


def solve(a, b):
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        if abs(m[c][c]) < 1e-9:
            return [0.0] * n
        for r in range(n):
            if r != c:
                q = m[r][c] / m[c][c]
                for k in range(c, n + 1):
                    m[r][k] -= q * m[c][k]
    return [m[i][n] / m[i][i] for i in range(n)]


def fit(x, start, hz):
    basis = []
    for f in hz:
        w = 2 * math.pi * f / RATE
        basis.append([math.sin(w * (start + i)) for i in range(len(x))])
        basis.append([math.cos(w * (start + i)) for i in range(len(x))])
    basis.append([1.0] * len(x))
    n = len(basis)
    a = [[sum(p * q for p, q in zip(basis[r], basis[c])) for c in range(n)] for r in range(n)]
    b = [sum(p * q for p, q in zip(basis[r], x)) for r in range(n)]
    s = solve(a, b)
    rest = [v - sum(s[k] * basis[k][i] for k in range(n)) for i, v in enumerate(x)]
    tones = [math.hypot(s[2 * k], s[2 * k + 1]) / math.sqrt(2) for k in range(len(hz))]
    return math.sqrt(sum(v * v for v in rest) / len(rest)), tones


def main():
    path, skip, length = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    hz = [float(f) for f in sys.argv[4:]]
    data = open(path, "rb").read()
    samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
    first = int(skip * RATE)
    last = min(len(samples), first + int(length * RATE))
    if last - first < WINDOW:
        print("too short: %d samples" % len(samples))
        return 2
    residues, tones = [], [[] for _ in hz]
    for at in range(first, last - WINDOW + 1, WINDOW):
        r, t = fit(samples[at:at + WINDOW], at, hz)
        residues.append(r)
        for k, v in enumerate(t):
            tones[k].append(v)
    whole = samples[first:last]
    rms = math.sqrt(sum(v * v for v in whole) / len(whole))
    peak = max(abs(v) for v in whole)
    residues.sort()
    print("rms %.0f peak %d %s residue median %.0f highest %.0f (%d windows)" % (
        rms, peak, " ".join("tone %g Hz %.0f highest %.0f" % (f, sorted(t)[len(t) // 2], max(t)) for f, t in zip(hz, tones)),
        residues[len(residues) // 2], residues[-1], len(residues)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
