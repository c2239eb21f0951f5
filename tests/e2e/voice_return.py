#!/usr/bin/env python3
"""How loud one participant's tone is in a recording, second by second, around his return.

Usage: voice_return.py PCM HZ[,HZ...] [--level LEVEL]
PCM is 16-bit mono 16 kHz (ffmpeg -f s16le). The participant's tone is taken
at any of the pitches HZ (the one he had, the ones his later ids would give
him): his level is that of all of them together. In windows of 0.2 s (a whole
number of periods of every pitch the engine gives, so the projections on the
tones are the least-squares fit) the tones' RMS is measured.

The level before is the median of the windows with his tone from the second
second on, up to a second before it stops; with --level there is no before in
the recording (it began after the return) and LEVEL is the level to hold.
From the first window with his tone back, each whole second's RMS must be
within 3 dB of the level before.

Prints the level before, the gap and the seconds after; exit 0 when every
second holds, 1 when one does not, 2 when the recording does not show what is
needed (no tone before, no gap, no return, fewer than 3 seconds after it).
"""
import math
import struct
import sys

RATE = 16000
WINDOW = RATE // 5
PRESENT = 250  # RMS a tone has at the least when it is heard (about 1,100 with noise suppression)
LIMIT_DB = 3.0


def tone_rms(x, start, hz):
    w = 2 * math.pi * hz / RATE
    s = c = 0.0
    for i, v in enumerate(x):
        s += v * math.sin(w * (start + i))
        c += v * math.cos(w * (start + i))
    n = len(x)
    return math.hypot(2 * s / n, 2 * c / n) / math.sqrt(2)


def db(a, b):
    return 20 * math.log10(max(a, 1e-9) / b)


def main():
    args = sys.argv[1:]
    given = None
    if "--level" in args:
        k = args.index("--level")
        given = float(args[k + 1])
        del args[k:k + 2]
    path, pitches = args[0], sorted(set(float(f) for f in args[1].split(",")))
    data = open(path, "rb").read()
    samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
    starts = range(0, len(samples) - WINDOW + 1, WINDOW)
    tone = [math.sqrt(sum(tone_rms(samples[a:a + WINDOW], a, f) ** 2 for f in pitches)) for a in starts]
    per_second = 5

    if given is None:
        first = next((i for i, v in enumerate(tone) if v >= PRESENT and i >= per_second), None)
        if first is None:
            print("no tone at %s Hz before the return" % args[1])
            return 2
        gap = next((i for i in range(first, len(tone)) if tone[i] < PRESENT), None)
        if gap is None:
            print("his tone never stops (%d windows)" % len(tone))
            return 2
        kept = sorted(tone[first:max(first + 1, gap - per_second)])
        level = kept[len(kept) // 2]
        back = next((i for i in range(gap, len(tone)) if tone[i] >= PRESENT), None)
        if back is None:
            print("level before %.0f; his tone stops at %.1f s and does not come back" % (level, gap / 5))
            return 2
        text = "level before %.0f (%.1f-%.1f s); silent %.1f-%.1f s" % (level, first / 5, gap / 5, gap / 5, back / 5)
    else:
        level = given
        back = next((i for i, v in enumerate(tone) if v >= PRESENT), None)
        if back is None:
            print("no tone at %s Hz in the recording" % args[1])
            return 2
        text = "level to hold %.0f; his tone from %.1f s" % (level, back / 5)

    seconds = []
    for at in range(back, len(tone) - per_second + 1, per_second):
        part = tone[at:at + per_second]
        seconds.append(math.sqrt(sum(v * v for v in part) / per_second))
    if len(seconds) < 3:
        print("%s; only %d whole seconds after it" % (text, len(seconds)))
        return 2
    worst = max(seconds, key=lambda v: abs(db(v, level)))
    print("%s; seconds after: %s; worst %+.1f dB" % (text, " ".join("%.0f" % v for v in seconds), db(worst, level)))
    return 0 if abs(db(worst, level)) <= LIMIT_DB else 1


if __name__ == "__main__":
    sys.exit(main())
