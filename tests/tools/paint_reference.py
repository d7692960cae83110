#!/usr/bin/env python3
"""Expected pixels of the paint blenders and the texture transfer, worked out
with numpy from the painting rules (weight pairs summing to 256, the alpha
rule, the mark and fill passes with their seam drop, running mean and
midpoint splits) on the small fixtures that tests/frame/TexPaint_test.cpp
builds. Prints the C++ initialisers the test holds.

Pixels are 32-bit words with bytes blue, green, red, alpha (byte 0 to 3)."""
import numpy as np


def byte(p, n):
    return (int(p) >> (8 * n)) & 0xFF


def pair(w):
    o = 255 - w
    return (w + 1, o) if w > o else (w, o + 1)


def mix(v1, v2, w):
    return (v1 * w[0] + v2 * w[1]) >> 8


def alpha_rule(d, a):
    return max(0, d + a - 255)


def colour(p1, p2, w, alpha):
    return (mix(byte(p1, 0), byte(p2, 0), w) | mix(byte(p1, 1), byte(p2, 1), w) << 8
            | mix(byte(p1, 2), byte(p2, 2), w) << 16 | alpha << 24)


def image(b, s, d, o):
    a = byte(b, 3)
    if a == 255 and o == 255:
        return s
    if a == 0 and o == 0:
        return b
    return colour(b, s, pair(((255 - a) * o) >> 8), alpha_rule(byte(d, 3), a))


def alpha_blend(b, s, d, o):
    a = byte(b, 3)
    return colour(s, d, pair(((255 - a) * o) >> 8), alpha_rule(byte(d, 3), a))


def colour_blend(b, s, d, rgba):
    r, g, bl, o = rgba
    c = bl | g << 8 | r << 16
    a = byte(b, 3)
    mixed = colour(c, s, pair(o), 0)
    return colour(mixed, d, pair(255 - a), alpha_rule(byte(d, 3), a))


# (name, brush, source, destination, opacity or colour)
BLEND_CASES = [
    ("image", 0xFF102030, 0x80405060, 0xFF405060, 255),
    ("image", 0x00102030, 0x80405060, 0xFF405060, 0),
    ("image", 0xFF102030, 0x80405060, 0xFF405060, 128),
    ("image", 0x40102030, 0xFF405060, 0xFF405060, 200),
    ("image", 0x4DA0B0C0, 0xFF000000, 0xFF000000, 255),
    ("alpha", 0xFF102030, 0xFFC0D0E0, 0xFF405060, 255),
    ("alpha", 0x00102030, 0xFFC0D0E0, 0xFF405060, 255),
    ("alpha", 0x64102030, 0xFFC0D0E0, 0x1E405060, 77),
    ("colour", 0xFF102030, 0xFF405060, 0xFF405060, (200, 50, 10, 180)),
    ("colour", 0x64102030, 0xFF405060, 0xFF405060, (200, 50, 10, 180)),
    ("colour", 0x00000000, 0xFF405060, 0xFF405060, (255, 0, 0, 255)),
    ("colour", 0xC8000000, 0x1E405060, 0x1E405060, (0, 0, 255, 90)),
]


def blend_table():
    rows = []
    for name, b, s, d, arg in BLEND_CASES:
        if name == "image":
            out = image(b, s, d, arg)
        elif name == "alpha":
            out = alpha_blend(b, s, d, arg)
        else:
            out = colour_blend(b, s, d, arg)
        rows.append((name, b, s, d, arg, out))
    return rows


# --- The transfer fixture: an 8 x 8 view over a 16 x 16 map.
W, H = 8, 8
MAP_W, MAP_H, HSHIFT = 16, 16, 4
OBJECT = 5


def fixture():
    """Frame pixels and info entries, as the test fills them."""
    frame = np.zeros((H, W), dtype=np.uint64)
    info = np.zeros((H, W), dtype=np.uint64)
    for y in range(1, 7):
        for x in range(1, 7):
            s = x if x <= 3 else 2 * x - 3
            t = y if y <= 3 else 2 * y - 3
            info[y, x] = OBJECT << 20 | (t << HSHIFT | s)
            alpha = 255 if (x + y) % 5 == 0 else 100
            frame[y, x] = alpha << 24 | (17 * x + 3 * y) << 16 | (11 * y + 5) << 8 | (23 * x + 7 * y) & 0xFF
    # A pixel whose texel lies across the map: its triangles span a seam.
    info[6, 6] = OBJECT << 20 | (1 << HSHIFT | 15)
    # Another object's pixel, and one whose texel index lies past the map.
    info[7, 7] = 3 << 20 | 1
    frame[7, 7] = 0x10FFFFFF
    info[0, 3] = OBJECT << 20 | (MAP_W * MAP_H + 3)
    frame[0, 3] = 0x10FFFFFF
    return frame, info


def start_map():
    m = np.zeros(MAP_W * MAP_H, dtype=np.uint64)
    for i in range(MAP_W * MAP_H):
        m[i] = 0xFF000000 | (i * 7 & 0xFF) << 16 | (i * 3 & 0xFF) << 8 | (255 - i) & 0xFF
    return m


def transfer(style, bounds=(0, 0, W, H)):
    frame, info = fixture()
    texels = start_map()
    if style == 6:
        channel = -1
    elif 7 <= style <= 10:
        channel = style - 7
    else:
        return texels
    scratch = np.zeros(MAP_W * MAP_H, dtype=np.int64)
    l, t0, r, b = max(bounds[0], 0), max(bounds[1], 0), min(bounds[2], W), min(bounds[3], H)

    def ours(e):
        return (int(e) >> 20) == OBJECT

    def valid(i):
        return i < MAP_W * MAP_H

    def st(i):
        return (i & (MAP_W - 1), i >> HSHIFT)

    for y in range(t0, b):
        for x in range(l, r):
            e = int(info[y, x])
            i = e & 0xFFFFF
            if not ours(e) or byte(frame[y, x], 3) == 255 or not valid(i):
                continue
            scratch[i] = 128
            if channel < 0:
                texels[i] = int(texels[i]) & 0xFF000000
            else:
                texels[i] = int(texels[i]) & ~(0xFF << (8 * channel)) & 0xFFFFFFFF

    def add(c, col):
        s, t = c
        i = t * MAP_W + s
        n = int(scratch[i]) & 0x7F
        old = int(texels[i])
        mean = lambda o, v: (o * n * 256 + v * 256) // (n * 256 + 256)
        if channel < 0:
            for k in range(3):
                v = mean(byte(old, k), byte(col, k))
                old = old & ~(0xFF << (8 * k)) | v << (8 * k)
        else:
            v = mean(byte(old, channel), byte(col, 2 if channel == 3 else channel))
            old = old & ~(0xFF << (8 * channel)) | v << (8 * channel)
        texels[i] = old & 0xFFFFFFFF
        if n < 127:
            scratch[i] = (int(scratch[i]) & 128) | (n + 1)

    def fill(p0, p1, p2):
        cs = [p0, p1, p2]
        widest = 0
        for k in range(3):
            a, bb = cs[k][1], cs[(k + 1) % 3][1]
            widest = max(widest, abs(a[0] - bb[0]), abs(a[1] - bb[1]))
        if widest > 10:
            return
        if widest < 2:
            add(p0[1], p0[0])
            if p1[1] != p0[1]:
                add(p1[1], p0[0])
            if p2[1] != p0[1] and p2[1] != p1[1]:
                add(p2[1], p0[0])
            return

        def mid(a, bb):
            col = ((a[0] >> 1) & 0x7F7F7F7F) + ((bb[0] >> 1) & 0x7F7F7F7F)
            return (col, ((a[1][0] + bb[1][0]) >> 1, (a[1][1] + bb[1][1]) >> 1))

        m01, m12, m02 = mid(p0, p1), mid(p1, p2), mid(p0, p2)
        fill(m01, m12, m02)
        fill(p0, m01, m02)
        fill(m01, p1, m12)
        fill(m12, p2, m02)

    for y in range(t0, b - 1):
        for x in range(l, r - 1):
            es = [int(info[y, x]), int(info[y, x + 1]), int(info[y + 1, x]), int(info[y + 1, x + 1])]
            if not all(ours(e) for e in es):
                continue
            idx = [e & 0xFFFFF for e in es]
            if not all(valid(i) for i in idx):
                continue
            if not int(scratch[idx[0]]) & 128:
                continue
            corner = lambda k, px, py: (int(frame[py, px]), st(idx[k]))
            p00, p10, p01, p11 = corner(0, x, y), corner(1, x + 1, y), corner(2, x, y + 1), corner(3, x + 1, y + 1)
            fill(p00, p10, p01)
            fill(p00, p10, p11)
    return texels


def saturated():
    """A 16 x 16 view whose every pixel shows texel 0 of a 16 x 16 map, blue 0
    in rows 0 to 4 and 200 below: 450 samples reach the texel, more than its
    7-bit count holds. The count stops at 127; the texel's blue byte."""
    n, value = 0, 0
    for y in range(15):
        for x in range(15):
            blue = 0 if y <= 4 else 200  # P0 of both triangles is pixel (x, y)
            for _ in range(2):
                value = (value * n * 256 + blue * 256) // (n * 256 + 256)
                n = min(n + 1, 127)
    return value


def main():
    print("// Blender cases: blender, brush, source, destination, opacity or colour, expected.")
    for name, b, s, d, arg, out in blend_table():
        arg_text = "{%d, %d, %d, %d}" % arg if isinstance(arg, tuple) else str(arg)
        print("    {%s, 0x%08X, 0x%08X, 0x%08X, %s, 0x%08X}," % (name, b, s, d, arg_text, out))
    base = start_map()
    for style in (6, 8, 10):
        out = transfer(style)
        changed = [(i, int(out[i])) for i in range(len(out)) if int(out[i]) != int(base[i])]
        print("// style %d: %d texels changed" % (style, len(changed)))
        print("    " + ", ".join("{%d, 0x%08X}" % c for c in changed))
    print("// saturated texel: blue %d" % saturated())


if __name__ == "__main__":
    main()
