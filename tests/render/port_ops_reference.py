#!/usr/bin/env python3
"""Writes PortOpsReference.inc: pixel port copies, blends and halving worked
out pixel by pixel from their stated formulas, for rnPort_test.cpp.

Each case gives a source and a destination port (width, height, bytes per
pixel, pixels), the operation, the source point and destination rectangle,
and the destination's pixels afterwards. The destination rectangle is clipped
to the destination port; the source point is the source pixel read for the
clipped rectangle's top-left pixel, and a destination pixel whose source
pixels lie outside the source port is left alone.

Run: python3 tests/render/port_ops_reference.py > tests/render/PortOpsReference.inc
"""

seed = 12345


def rand():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed


def pixels(w, h, bpp, specials=()):
    out = []
    for _ in range(w * h):
        v = (rand() << 1 ^ rand()) & 0xFFFFFFFF
        out.append(v if bpp == 4 else v & 0xFFFF)
    for i, v in specials:
        out[i] = v
    return out


def blend32(kind, s, d):
    if kind == 1:
        return ((s >> 2) & 0x3F3F3F3F) + ((d >> 2) & 0x3F3F3F3F) + ((d >> 1) & 0x7F7F7F7F)
    if kind == 2:
        return ((s >> 1) & 0x7F7F7F7F) + ((d >> 1) & 0x7F7F7F7F)
    if kind == 3:
        return ((d >> 2) & 0x3F3F3F3F) + ((s >> 1) & 0x7F7F7F7F) + ((s >> 2) & 0x3F3F3F3F)
    return s


def blend16(kind, s, d):
    M, K = 0x7BDE, 0x8421
    if kind == 1:
        return (((d & M) + ((((d & M) + (s & M)) >> 1) & M)) >> 1) | (s & K)
    if kind == 2:
        return (((d & M) + (s & M)) >> 1) | (s & K)
    if kind == 3:
        return ((d >> 2) & 0x1CE7) + ((s >> 1) & 0x3DEF) + ((s >> 2) & 0x1CE7)
    return s


def halve(bpp, p):
    if bpp == 4:
        rb = sum(v & 0x00FF00FF for v in p)
        g = sum(v & 0x0000FF00 for v in p)
        return (((rb & 0x03FC03FC) | (g & 0x0003FC00)) >> 2) & 0xFFFFFFFF
    rb = sum(v & 0x7C1F for v in p)
    g = sum(v & 0x03E0 for v in p)
    return ((rb >> 2) & 0x7C1F) | ((g >> 2) & 0x03E0)


def run(case):
    sw, sh, sbpp, src = case["src"]
    dw, dh, dbpp, dst = case["dst"]
    out = list(dst)
    op, arg = case["op"], case["arg"]
    spx, spy = case["point"]
    l, t, r, b = case["rect"]
    cl, ct, cr, cb = max(l, 0), max(t, 0), min(r, dw), min(b, dh)
    if sbpp != dbpp:
        return out
    if op == "tiled":
        sx0, sy0 = spx % sw, spy % sh
        # The source repeats across the whole clipped rectangle.
        for y in range(ct, cb):
            for x in range(cl, cr):
                out[y * dw + x] = src[((sy0 + y - ct) % sh) * sw + (sx0 + x - cl) % sw]
        return out
    if op == "halve":
        if int(arg) != 2 or 2 * ((sbpp * sw + 3) & ~3) < ((dbpp * dw + 3) & ~3) or 2 * sh < dh:
            return out
        for y in range(ct, cb):
            for x in range(cl, cr):
                bx, by = 2 * (spx + x - cl), 2 * (spy + y - ct)
                if bx < 0 or by < 0 or bx + 1 >= sw or by + 1 >= sh:
                    continue
                block = [src[by * sw + bx], src[by * sw + bx + 1], src[(by + 1) * sw + bx], src[(by + 1) * sw + bx + 1]]
                out[y * dw + x] = halve(sbpp, block)
        return out
    if op == "blend" and not 1 <= arg <= 4:
        return out
    for y in range(ct, cb):
        for x in range(cl, cr):
            sx, sy = spx + x - cl, spy + y - ct
            if sx < 0 or sy < 0 or sx >= sw or sy >= sh:
                continue
            s, d = src[sy * sw + sx], out[y * dw + x]
            if op == "copy":
                out[y * dw + x] = s
            elif op == "transparent":
                if s != (0xFF000000 if sbpp == 4 else 0):
                    out[y * dw + x] = s
            elif op == "blend":
                out[y * dw + x] = (blend32 if sbpp == 4 else blend16)(arg, s, d) & (0xFFFFFFFF if sbpp == 4 else 0xFFFF)
    return out


def cases():
    for bpp in (4, 2):
        transparent = [(0, 0xFF000000 if bpp == 4 else 0), (1, 0), (7, 0xFF000000 if bpp == 4 else 0)]
        def port(w, h, specials=()):
            return (w, h, bpp, pixels(w, h, bpp, specials))
        inside = (1, 1, 4, 3)
        partly = (-2, 2, 9, 9)
        for kind in range(0, 6):
            yield dict(name=f"blend kind {kind}", src=port(6, 5), dst=port(5, 4), op="blend", arg=kind,
                       point=(1, 0), rect=inside)
        yield dict(name="blend kind 2 partly outside", src=port(6, 5), dst=port(5, 4), op="blend", arg=2,
                   point=(0, 1), rect=partly)
        yield dict(name="copy", src=port(6, 5), dst=port(5, 4), op="copy", arg=0, point=(2, 1), rect=inside)
        yield dict(name="copy partly outside", src=port(6, 5), dst=port(5, 4), op="copy", arg=0, point=(0, 0),
                   rect=partly)
        yield dict(name="copy source past its edges", src=port(4, 3), dst=port(5, 4), op="copy", arg=0,
                   point=(2, -1), rect=(0, 0, 5, 4))
        yield dict(name="transparent", src=port(6, 5, transparent), dst=port(5, 4), op="transparent", arg=0,
                   point=(0, 0), rect=(0, 0, 5, 4))
        yield dict(name="halve", src=port(8, 6), dst=port(5, 4), op="halve", arg=2, point=(0, 0), rect=(0, 0, 5, 4))
        yield dict(name="halve factor 3", src=port(8, 6), dst=port(5, 4), op="halve", arg=3, point=(0, 0),
                   rect=(0, 0, 5, 4))
        yield dict(name="halve from an inner point", src=port(8, 6), dst=port(5, 4), op="halve", arg=2,
                   point=(1, 1), rect=(-1, 0, 4, 3))
        yield dict(name="tiled from past the width", src=port(6, 5), dst=port(5, 4), op="tiled", arg=0,
                   point=(6 + 3, 0), rect=(0, 0, 5, 4))
        yield dict(name="tiled wrapping both ways", src=port(3, 2), dst=port(5, 4), op="tiled", arg=0,
                   point=(-1, 5), rect=(1, 1, 5, 4))
    # Mixed depths change nothing.
    yield dict(name="copy of mixed depths", src=(4, 4, 4, pixels(4, 4, 4)), dst=(4, 4, 2, pixels(4, 4, 2)),
               op="copy", arg=0, point=(0, 0), rect=(0, 0, 4, 4))
    yield dict(name="blend of mixed depths", src=(4, 4, 2, pixels(4, 4, 2)), dst=(4, 4, 4, pixels(4, 4, 4)),
               op="blend", arg=2, point=(0, 0), rect=(0, 0, 4, 4))


def words(values):
    return ", ".join(f"0x{v:08X}" for v in values)


ops = {"copy": "kPortCopy", "transparent": "kPortTransparent", "blend": "kPortBlend", "halve": "kPortHalve",
       "tiled": "kPortTiled"}
print("// Written by tests/render/port_ops_reference.py; do not edit.")
print("static const PortOpCase kPortOpCases[] = {")
for c in cases():
    expected = run(c)
    sw, sh, sbpp, src = c["src"]
    dw, dh, dbpp, dst = c["dst"]
    print(f'    {{"{c["name"]} ({sbpp} bytes)", {ops[c["op"]]}, {c["arg"]}, {{{c["point"][0]}, {c["point"][1]}}}, '
          f'{{{", ".join(map(str, c["rect"]))}}},')
    print(f"     {sw}, {sh}, {sbpp}, {{{words(src)}}},")
    print(f"     {dw}, {dh}, {dbpp}, {{{words(dst)}}},")
    print(f"     {{{words(expected)}}}}},")
print("};")
