#!/usr/bin/python3
"""Checks a push button's combined drawing: the window's pixels ANDed with
the button's bitmap.

    combined_and.py BEFORE.ppm AFTER.ppm BITMAP.dib LEFT TOP

BEFORE and AFTER are binary P6 pictures of the window's client area before
and after the button drew; BITMAP.dib is the button's 24-bit bitmap (a
BITMAPINFOHEADER and bottom-up rows), drawn at its own size with its
top-left corner at (LEFT, TOP). Inside that rectangle every pixel must be
BEFORE AND the bitmap's pixel; outside it nothing may change. Uses numpy
when it is installed, plain Python otherwise. Exits 0 when they agree, 1
with the first difference otherwise.
"""
import struct
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6" and parts[3] == b"255", path
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4][: w * h * 3]


def read_dib(path):
    with open(path, "rb") as f:
        data = f.read()
    size, w, h, planes, bits = struct.unpack_from("<IiiHH", data, 0)
    assert bits == 24 and planes == 1, path
    stride = (w * 3 + 3) // 4 * 4
    rows = []
    for y in range(abs(h)):
        src = abs(h) - 1 - y if h > 0 else y
        row = data[size + src * stride: size + src * stride + w * 3]
        # BGR -> RGB
        rows.append(b"".join(bytes((row[i + 2], row[i + 1], row[i])) for i in range(0, w * 3, 3)))
    return w, abs(h), b"".join(rows)


def expected(w, h, before, bw, bh, bitmap, left, top):
    try:
        import numpy as np
    except ImportError:
        np = None
    if np is not None:
        out = np.frombuffer(before, dtype=np.uint8).reshape(h, w, 3).copy()
        bmp = np.frombuffer(bitmap, dtype=np.uint8).reshape(bh, bw, 3)
        out[top:top + bh, left:left + bw] &= bmp
        return out.tobytes()
    out = bytearray(before)
    for y in range(bh):
        for x in range(bw):
            for c in range(3):
                i = ((top + y) * w + left + x) * 3 + c
                out[i] &= bitmap[(y * bw + x) * 3 + c]
    return bytes(out)


def main():
    before_path, after_path, dib_path, left, top = sys.argv[1:6]
    w, h, before = read_ppm(before_path)
    w2, h2, after = read_ppm(after_path)
    assert (w, h) == (w2, h2)
    bw, bh, bitmap = read_dib(dib_path)
    want = expected(w, h, before, bw, bh, bitmap, int(left), int(top))
    for i in range(0, len(want), 3):
        if want[i:i + 3] != after[i:i + 3]:
            p = i // 3
            print("pixel (%d, %d): want %s, got %s" % (p % w, p // w, want[i:i + 3].hex(), after[i:i + 3].hex()))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
