#!/usr/bin/env python3
"""Writes InfoTablesReference.inc: the software device's lookup tables worked
out from their stated formulas with numpy in 32-bit floats, for
rnInfoBuffer_test.cpp.

For each table: its CRC-32 and a handful of sampled entries. The light and
blend tables are integer arithmetic; the line coverage table clips its
quadrilaterals against the three unit squares in float32 as the rasteriser's
clipper does (Sutherland-Hodgman, the crossing parameter t = 0 when the two
coordinates differ by less than 0.00001); the bump offset table rotates its
points about Z in float32. A bump entry whose exact value (worked out in
double precision) lies within 1e-4 of an integer may truncate either way: those
entries are listed with this script's value, and the test accepts its own
within 1 of it there before comparing the CRC.

Run: /usr/bin/python3 tests/render/info_tables_reference.py > tests/render/InfoTablesReference.inc
"""
import math
import zlib

import numpy as np

f32 = np.float32


def light_table():
    i = np.arange(256, dtype=np.int64)[:, None]
    j = np.arange(256, dtype=np.int64)[None, :]
    v = np.where(i <= 128, (i * j) >> 7, np.minimum(j + i - 128, 255))
    return (v >> 2).astype(np.uint8)


def blend_table(A, tint):
    c = np.arange(64, dtype=np.int64)[:, None, None]
    d = np.arange(64, dtype=np.int64)[None, :, None]
    s = np.arange(64, dtype=np.int64)[None, None, :]
    a = (4 * c * A) >> 8
    dest = 4 * d + 3
    if not tint:
        v = np.where(c == 0, dest, ((255 - a) * dest + 4 * s * a) >> 8)
    else:
        t = ((A * 4 * s) >> 8) - A + 255
        general = (4 * s * a + (((t | 3) * dest) >> 8) * (255 - a)) >> 8
        v = np.where((c == 0) & (s == 63), dest, general)
    return np.broadcast_to(v, (64, 64, 64)).astype(np.uint8)


def clip_axis(poly, k, c, keep_above):
    """One Sutherland-Hodgman pass in float32; poly is a list of [x, y]."""
    if not poly:
        return poly
    inside = (lambda v: v[k] >= c) if keep_above else (lambda v: v[k] <= c)
    out = []
    prev = poly[0]
    prev_in = inside(prev)
    if prev_in:
        out.append(prev)
    n = len(poly)
    for i in range(1, n + 1):
        cur = poly[i % n]
        cur_in = inside(cur)
        if cur_in != prev_in:
            delta = f32(cur[k] - prev[k])
            t = f32(0) if abs(delta) < f32(0.00001) else f32(f32(c - prev[k]) / delta)
            made = [f32(prev[m] + f32(f32(cur[m] - prev[m]) * t)) for m in range(2)]
            made[k] = f32(c)
            out.append(made)
        if cur_in and i < n:
            out.append(cur)
        prev, prev_in = cur, cur_in
    return out


def clipped_area(quad, rect):
    left, top, right, bottom = (f32(v) for v in rect)
    poly = [list(v) for v in quad]
    poly = clip_axis(poly, 0, left, True)
    poly = clip_axis(poly, 0, right, False)
    poly = clip_axis(poly, 1, top, True)
    poly = clip_axis(poly, 1, bottom, False)
    if len(poly) < 3:
        return f32(0)
    total = f32(0)
    for i in range(len(poly)):
        p, q = poly[i], poly[(i + 1) % len(poly)]
        total = f32(total + f32(f32(p[1] + q[1]) * f32(p[0] - q[0])))
    return f32(f32(-0.5) * total)


def line_table():
    out = np.zeros((64, 32, 4), dtype=np.uint8)
    below, centre, above = (0, 1, 1, 2), (0, 0, 1, 1), (0, -1, 1, 0)
    for i in range(64):
        slope = f32(f32(i - 32) / f32(32))
        for j in range(32):
            p = f32(f32(j) / f32(32))
            quad = [(f32(0), f32(p - f32(0.48))), (f32(0), f32(p + f32(0.48))),
                    (f32(1), f32(f32(p + slope) + f32(0.48))), (f32(1), f32(f32(p + slope) - f32(0.48)))]
            F, D, G = (min(f32(clipped_area(quad, r) * f32(255)), f32(255)) for r in (below, centre, above))
            out[i, j, 0] = int(f32(f32(0.92) * F + f32(0.08) * D))
            out[i, j, 1] = int(f32(f32(f32(0.08) * F + f32(0.07) * G) + f32(0.85) * D))
            out[i, j, 2] = int(f32(f32(0.93) * G + f32(0.07) * D))
    return out


def bump_table(scale):
    """float32 entries and the exact (double) values they approximate."""
    out = np.zeros((64, 16, 16, 2), dtype=np.int16)
    exact = np.zeros((64, 16, 16, 2), dtype=np.float64)
    unit = f32(f32(4096) * f32(scale))
    for i in range(64):
        degrees = f32(f32(f32(i) * f32(360)) / f32(64))
        rad = f32(degrees * f32(0.017453292))
        c, s = np.cos(rad), np.sin(rad)
        cd, sd = math.cos(i * 2 * math.pi / 64), math.sin(i * 2 * math.pi / 64)
        for j in range(-8, 8):
            for k in range(-8, 8):
                x, y = f32(f32(k) / f32(8)), f32(f32(j) / f32(8))
                # The point as a row vector times the rotated identity.
                qx = f32(x * c + y * f32(-s))
                qy = f32(x * s + y * c)
                out[i, j + 8, k + 8] = (int(f32(qx * unit)), int(f32(qy * unit)))
                exact[i, j + 8, k + 8] = ((k / 8 * cd - j / 8 * sd) * 4096 * scale,
                                          (k / 8 * sd + j / 8 * cd) * 4096 * scale)
    return out, exact


def map_offsets(width, height, g1s, g2s, g1t, g2t):
    """The four sub-texel offsets along s and t of a map level (no reduction)."""
    hs, vs = width.bit_length() - 1, height.bit_length() - 1
    w0 = hs + vs - 6

    def footprint(size, row, pixel):
        f = f32(f32(size) * f32(row))
        if not abs(f) > 1:
            f = f32(1)
        p = f32(f32(size) * f32(pixel))
        return p if abs(p) > abs(f) else f

    ks = f32(f32(footprint(width, g1s, g2s) / f32(width)) * f32(39321.6))
    kt = f32(f32(footprint(height, g1t, g2t) / f32(height)) * f32(39321.6))

    def shifted(v, n):
        # A map under 64 texels has a negative t shift: shift right.
        if n < 0:
            return int(v) >> min(-n, 31)
        return ((int(v) << (n & 31)) + 2**31) % 2**32 - 2**31

    s_offsets = [shifted(f32(ks * f32(c)), hs) for c in (-0.51, -0.33, 0.24, 0.61)]
    t_offsets = [shifted(f32(kt * f32(c)), w0) for c in (-0.61, 0.11, 0.21, -0.581)]
    return s_offsets, t_offsets


MAP_CASES = [  # width, height, G1(s), G2(s), G1(t), G2(t)
    (256, 64, 0.0, 0.0, 0.0, 0.0),
    (256, 64, 0.01, 0.002, -0.03, 0.004),
    (64, 64, 0.001, -0.05, 0.02, 0.0),
    (128, 32, -0.25, 0.1, 0.5, -0.75),
    (8, 4, 0.3, 0.01, -0.2, 0.9),
]


def crc(a):
    return zlib.crc32(np.ascontiguousarray(a).tobytes()) & 0xFFFFFFFF


def samples(flat, count, seed):
    rng = np.random.default_rng(seed)
    idx = sorted(set(int(v) for v in rng.integers(0, flat.size, count)))
    return ", ".join("{%d, %d}" % (i, int(flat[i])) for i in idx)


def main():
    light = light_table()
    plain = blend_table(255, False)
    tinted = blend_table(255, True)
    plain128 = blend_table(128, False)
    line = line_table()
    bump, exact = bump_table(1.0)
    print("// Written by tests/render/info_tables_reference.py; do not edit.")
    tables = [("light", light), ("plain", plain), ("tinted", tinted), ("plain128", plain128), ("line", line),
              ("bump", bump)]
    for name, t in tables:
        print("static const TableReference kRef_%s = {0x%08X, {%s}};" %
              (name, crc(t), samples(t.reshape(-1), 12, len(name))))
    # Bump entries (as INT16 index) whose exact value lies near an integer.
    flat_exact = exact.reshape(-1)
    flat_bump = bump.reshape(-1)
    near = [i for i in range(flat_exact.size)
            if abs(flat_exact[i] - round(flat_exact[i])) < 1e-4]
    print("static const TableEntry kBumpNearInteger[] = {")
    for start in range(0, len(near), 8):
        print("    " + " ".join("{%d, %d}," % (i, int(flat_bump[i])) for i in near[start:start + 8]))
    print("};")
    print("static const MapLevelCase kMapLevelCases[] = {")
    for w, h, g1s, g2s, g1t, g2t in MAP_CASES:
        so, to = map_offsets(w, h, g1s, g2s, g1t, g2t)
        print("    {%d, %d, %rf, %rf, %rf, %rf, {%s}, {%s}}," % (w, h, g1s, g2s, g1t, g2t, ", ".join(map(str, so)),
                                                             ", ".join(map(str, to))))
    print("};")


if __name__ == "__main__":
    main()
