#!/usr/bin/python3
"""The bandwidth table's lines, worked out apart from the tool.

Usage: bandwidth_model.py INTERVAL MSEC,BEHAVE,SOUND ...
Prints the lines the bandwidth list shows for the samples at the interval
(2 or 10 seconds): the two header lines, then per interval its start in
whole seconds and the kilobits per second of behaviour plus sound,
behaviour and sound (bits per millisecond); an interval of no duration
shows its raw sums. No samples print nothing.
"""
import sys


def lines(interval, samples):
    if not samples:
        return []
    out = ["\t(kbps)", "Time\tBvr+Snd\tBvr\tSnd"]
    per_line = interval // 2
    start = 0
    for i in range(0, len(samples), per_line):
        chunk = samples[i:i + per_line]
        end = start + sum(max(msec, 0) for msec, _, _ in chunk)
        behave = sum(b for _, b, _ in chunk)
        sound = sum(s for _, _, s in chunk)
        both = float(behave + sound)
        behave, sound = float(behave), float(sound)
        if end > start:
            span = end - start
            both, behave, sound = both / span, behave / span, sound / span
        out.append("%4d\t%4.1f\t%4.1f\t%4.1f" % (start // 1000, both, behave, sound))
        start = end
    return out


def main():
    interval = int(sys.argv[1])
    samples = [tuple(int(v) for v in arg.split(",")) for arg in sys.argv[2:]]
    for line in lines(interval, samples):
        print(line)


if __name__ == "__main__":
    main()
