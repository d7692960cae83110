#!/usr/bin/python3
"""Checks a view's scroll against a plain shift of the window image.

    scroll_shift.py BEFORE.ppm MOVED.ppm LEFT TOP RIGHT BOTTOM DX DY

BEFORE and MOVED are binary P6 pictures of the window's client area before
and right after the scroll. Inside the rectangle every pixel whose source
(its place less (DX, DY)) lies inside it too must hold the source's colour;
the uncovered strip and everything outside the rectangle must be
unchanged. Uses numpy when it is installed, plain Python otherwise. Exits
0 when the pictures agree, 1 with the first difference otherwise.
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6" and parts[3] == b"255", path
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4][: w * h * 3]


def expected_plain(w, h, before, left, top, right, bottom, dx, dy):
    out = bytearray(before)
    for y in range(top, bottom):
        sy = y - dy
        if not top <= sy < bottom:
            continue
        for x in range(left, right):
            sx = x - dx
            if left <= sx < right:
                out[(y * w + x) * 3:(y * w + x) * 3 + 3] = before[(sy * w + sx) * 3:(sy * w + sx) * 3 + 3]
    return bytes(out)


def expected_numpy(np, w, h, before, left, top, right, bottom, dx, dy):
    img = np.frombuffer(before, dtype=np.uint8).reshape(h, w, 3)
    out = img.copy()
    area = img[top:bottom, left:right]
    shifted = np.roll(area, (dy, dx), axis=(0, 1))
    keep = np.zeros(area.shape[:2], dtype=bool)
    ys = slice(max(dy, 0), area.shape[0] + min(dy, 0))
    xs = slice(max(dx, 0), area.shape[1] + min(dx, 0))
    keep[ys, xs] = True
    region = out[top:bottom, left:right]
    region[keep] = shifted[keep]
    return out.tobytes()


def main(argv):
    w, h, before = read_ppm(argv[1])
    w2, h2, moved = read_ppm(argv[2])
    if (w, h) != (w2, h2):
        print("sizes differ")
        return 1
    left, top, right, bottom, dx, dy = (int(v) for v in argv[3:9])
    try:
        import numpy as np
        want = expected_numpy(np, w, h, before, left, top, right, bottom, dx, dy)
    except ImportError:
        want = expected_plain(w, h, before, left, top, right, bottom, dx, dy)
    if want == moved:
        return 0
    for i in range(0, len(want), 3):
        if want[i:i + 3] != moved[i:i + 3]:
            print("first difference at", (i // 3) % w, (i // 3) // w, list(want[i:i + 3]), list(moved[i:i + 3]))
            break
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
