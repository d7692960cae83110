#!/usr/bin/python3
"""Checks a separator drawn beside a control against the plain rule.

    separator_pixels.py BEFORE.ppm AFTER.ppm LEFT TOP RIGHT BOTTOM OFFSET

BEFORE and AFTER are binary P6 pictures of the window's client area before
and after the separator was drawn for a control at the rectangle (right and
bottom exclusive). Expected: the column RIGHT + OFFSET is white and the
column one to its right black, each from TOP to BOTTOM - 1; every other
pixel is as before. Uses numpy when it is installed, plain Python
otherwise. Exits 0 when the pictures agree, 1 with the first difference.
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6" and parts[3] == b"255", path
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4][: w * h * 3]


def main(argv):
    w, h, before = read_ppm(argv[1])
    w2, h2, after = read_ppm(argv[2])
    if (w, h) != (w2, h2):
        print("sizes differ")
        return 1
    left, top, right, bottom, offset = (int(a) for a in argv[3:8])
    x = right + offset
    try:
        import numpy as np

        exp = np.frombuffer(before, dtype=np.uint8).reshape(h, w, 3).copy()
        exp[top:bottom, x] = 255
        exp[top:bottom, x + 1] = 0
        got = np.frombuffer(after, dtype=np.uint8).reshape(h, w, 3)
        diff = np.argwhere(np.any(exp != got, axis=2))
        if len(diff):
            y, xx = diff[0]
            print("first difference at", xx, y, "expected", exp[y, xx], "got", got[y, xx])
            return 1
        return 0
    except ImportError:
        exp = bytearray(before)
        for y in range(top, bottom):
            exp[(y * w + x) * 3:(y * w + x) * 3 + 3] = b"\xff\xff\xff"
            exp[(y * w + x + 1) * 3:(y * w + x + 1) * 3 + 3] = b"\x00\x00\x00"
        for i in range(0, len(exp), 3):
            if exp[i:i + 3] != after[i:i + 3]:
                print("first difference at", (i // 3) % w, (i // 3) // w)
                return 1
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
