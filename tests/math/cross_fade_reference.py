#!/usr/bin/env python3
"""Writes CrossFadeReference.inc: the six pixel cross-fades worked out with
numpy from their stated formulas, for CrossFade_test.cpp.

Each case blends `rows` rows of `width` pixels of a source into a
destination whose rows lie `dpitch` bytes apart (the source's `spitch`),
both pitches above the row's bytes; the expected destination holds every
byte of the buffer afterwards: only the whole steps of each row change, the
last (width mod step) pixels and the bytes between rows keep their values.

  32-bit and unpacked 5-6-5 kinds: per channel (d * ((0 - a) & 255) + s * a) >> 8
  masked 5-6-5 kind: blue and red d + (((s - d) * a) >> 8), green in place
      (bits 5-10) d + ((((s - d) >> 5) * a) >> 3), each kept to its field,
      shifts arithmetic

Run with Debian's python3 (python3-numpy):
  python3 tests/math/cross_fade_reference.py > tests/math/CrossFadeReference.inc
"""
import numpy as np

# name, bytes per pixel, pixels per step, kind
ROUTINES = [
    ("CrossFade32Mmx", 4, 2, "unpacked"),
    ("CrossFade32Sse2", 4, 4, "unpacked"),
    ("CrossFade565UnpackedMmx", 2, 2, "unpacked565"),
    ("CrossFade565UnpackedSse2", 2, 2, "unpacked565"),
    ("CrossFade565Mmx", 2, 4, "masked565"),
    ("CrossFade565Sse2", 2, 8, "masked565"),
]
WEIGHTS = [0, 1, 128, 255]
ROWS = 3

rng = np.random.default_rng(20261215)


def lanes_blend(d, s, a):
    d = d.astype(np.int64)
    s = s.astype(np.int64)
    return (d * ((0 - a) & 255) + s * a) >> 8


def blend32(d, s, a):
    return lanes_blend(d, s, a).astype(np.uint8)


def fields(p):
    p = p.astype(np.int64)
    return p & 0x1F, (p >> 5) & 0x3F, p >> 11


def blend565_unpacked(d, s, a):
    db, dg, dr = fields(d)
    sb, sg, sr = fields(s)
    b, g, r = lanes_blend(db, sb, a), lanes_blend(dg, sg, a), lanes_blend(dr, sr, a)
    return (b | g << 5 | r << 11).astype(np.uint16)


def blend565_masked(d, s, a):
    d = d.astype(np.int64)
    s = s.astype(np.int64)
    db, sb = d & 0x1F, s & 0x1F
    dr, sr = d >> 11, s >> 11
    dg, sg = d & 0x7E0, s & 0x7E0
    b = (db + (((sb - db) * a) >> 8)) & 0x1F
    r = (dr + (((sr - dr) * a) >> 8)) & 0x1F
    g = (dg + ((((sg - dg) >> 5) * a) >> 3)) & 0x7E0
    return (b | g | r << 11).astype(np.uint16)


def case(name, bpp, step, kind, weight):
    width = 2 * step + step - 1  # two whole steps and the longest tail
    dpitch = width * bpp + 6
    spitch = width * bpp + 10
    dbuf = rng.integers(0, 256, ROWS * dpitch, dtype=np.uint8)
    sbuf = rng.integers(0, 256, ROWS * spitch, dtype=np.uint8)
    # The worked examples in the first pixels of the first row.
    if kind == "masked565":
        dbuf[0:2] = [0x00, 0x00]  # black
        sbuf[0:2] = [0xFF, 0xFF]  # white
    elif kind == "unpacked":
        dbuf[0:4] = [0, 0, 0, 0]
        sbuf[0:4] = [200, 200, 200, 200]
    expected = dbuf.copy()
    steps = width // step
    for y in range(ROWS):
        n = steps * step * bpp
        drow = dbuf[y * dpitch:y * dpitch + n]
        srow = sbuf[y * spitch:y * spitch + n]
        if kind == "unpacked":
            out = blend32(drow, srow, weight)
        else:
            d16 = drow.view("<u2")
            s16 = srow.view("<u2")
            f = blend565_unpacked if kind == "unpacked565" else blend565_masked
            out = f(d16, s16, weight).astype("<u2").view(np.uint8)
        expected[y * dpitch:y * dpitch + n] = out
    return width, dpitch, spitch, dbuf, sbuf, expected


def bytes_text(a):
    return ", ".join(str(int(v)) for v in a)


print("// Written by cross_fade_reference.py; do not edit.")
print("// routine, weight, rows, width, destination pitch, source pitch,")
print("// destination, source, destination afterwards.")
for name, bpp, step, kind in ROUTINES:
    for weight in WEIGHTS:
        width, dpitch, spitch, d, s, e = case(name, bpp, step, kind, weight)
        print("{%s, %d, %d, %d, %d, %d," % (name, weight, ROWS, width, dpitch, spitch))
        print(" {%s}," % bytes_text(d))
        print(" {%s}," % bytes_text(s))
        print(" {%s}}," % bytes_text(e))
