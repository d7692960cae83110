#!/usr/bin/env python3
"""The sounding stretches of a WAV file, measured with Python's own wave
reader and nothing of Kemra's: the first channel's RMS over windows of 2 ms;
a stretch starts at the first window above the threshold after at least
50 ms of windows below it, and ends at the last window above it before such
a pause. For each stretch one line:

    onset SECONDS length SECONDS tone SHARE

where SHARE is the part of the stretch's energy that lies at the given
frequencies (Goertzel power at each, against the stretch's whole power).

usage: tone_onsets.py FILE.wav THRESHOLD HZ [HZ ...]
"""
import array
import math
import sys
import wave

WINDOW_S = 0.002
PAUSE_S = 0.050


def first_channel(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise SystemExit("not 16-bit: %s" % path)
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h")
        samples.frombytes(w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    return rate, samples[::channels]


def stretches(samples, rate, threshold):
    n = max(1, int(rate * WINDOW_S))
    loud = []
    for start in range(0, len(samples) - n + 1, n):
        part = samples[start : start + n]
        loud.append(math.sqrt(sum(v * v for v in part) / n) > threshold)
    pause = int(PAUSE_S / WINDOW_S)
    found, begin, quiet = [], None, pause
    for i, on in enumerate(loud):
        if on:
            if begin is None and quiet >= pause:
                begin = i
            quiet = 0
            last = i
        else:
            quiet += 1
            if begin is not None and quiet >= pause:
                found.append((begin * n, (last + 1) * n))
                begin = None
    if begin is not None:
        found.append((begin * n, (last + 1) * n))
    return found


def share_at(samples, rate, frequencies):
    total = sum(v * v for v in samples) * len(samples) / 2.0
    if total <= 0:
        return 0.0
    power = 0.0
    for f in frequencies:
        k = 2.0 * math.cos(2.0 * math.pi * f / rate)
        s1 = s2 = 0.0
        for v in samples:
            s1, s2 = v + k * s1 - s2, s1
        power += s1 * s1 + s2 * s2 - k * s1 * s2
    return power / total


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    rate, samples = first_channel(sys.argv[1])
    threshold = float(sys.argv[2])
    frequencies = [float(f) for f in sys.argv[3:]]
    for begin, end in stretches(samples, rate, threshold):
        share = share_at(samples[begin:end], rate, frequencies)
        print("onset %.4f length %.4f tone %.3f" % (begin / rate, (end - begin) / rate, share))


if __name__ == "__main__":
    main()
