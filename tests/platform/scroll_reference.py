#!/usr/bin/python3
"""Reference pictures of ScrollWindowEx, for ScrollingTest.PixelsMoveAsShifted.

A 48 x 40 client area holds the pattern
    red = (37 x) mod 256, green = (23 y) mod 256, blue = (5 (x xor y)) mod 256.
Each case moves it by (dx, dy): the moved part is the scroll rectangle (the
client area for none) within the clip rectangle (the client area for none);
every pixel of it goes to its place shifted by (dx, dy) when that lies in the
clip rectangle; every other pixel keeps its value.

Writes tests/data/platform/scroll-case-N.ppm (binary P6), one per case, in
the order of CASES. Needs numpy.
"""
import os
import numpy as np

W, H = 48, 40
# dx, dy, scroll (left, top, right, bottom) or None, clip or None
CASES = [
    (0, -7, None, None),
    (5, 0, (4, 4, 40, 36), (4, 4, 40, 36)),
    (-3, 4, None, (2, 2, 46, 38)),
    (0, 10, (0, 0, 48, 30), None),
    (6, -5, (8, 6, 40, 34), None),
]


def pattern():
    y, x = np.mgrid[0:H, 0:W]
    return np.stack([(37 * x) % 256, (23 * y) % 256, (5 * (x ^ y)) % 256], axis=-1).astype(np.uint8)


def clamp(r):
    left, top, right, bottom = r
    left, top = max(left, 0), max(top, 0)
    right, bottom = min(right, W), min(bottom, H)
    return (left, top, right, bottom) if left < right and top < bottom else None


def shifted(before, dx, dy, scroll, clip):
    after = before.copy()
    bounds = clamp(clip or (0, 0, W, H))
    mask = np.zeros((H, W), bool)
    sl, st, sr, sb = scroll or (0, 0, W, H)
    mask[max(st, 0):max(sb, 0), max(sl, 0):max(sr, 0)] = True
    clip_mask = np.zeros((H, W), bool)
    cl, ct, cr, cb = bounds
    clip_mask[ct:cb, cl:cr] = True
    moved = mask & clip_mask
    for y, x in zip(*np.nonzero(moved)):
        tx, ty = x + dx, y + dy
        if 0 <= tx < W and 0 <= ty < H and clip_mask[ty, tx]:
            after[ty, tx] = before[y, x]
    return after


def main():
    out = os.path.join(os.path.dirname(__file__), "..", "data", "platform")
    before = pattern()
    for n, (dx, dy, scroll, clip) in enumerate(CASES, 1):
        after = shifted(before, dx, dy, scroll, clip)
        with open(os.path.join(out, f"scroll-case-{n}.ppm"), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (W, H))
            f.write(after.tobytes())


if __name__ == "__main__":
    main()
