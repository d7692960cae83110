#!/usr/bin/env python3
"""Reference results for the texture map pixel operation tests, computed
from the byte rules alone, independently of the engine.

One source row and one destination row of 16 pixels (ROW_PIXELS) are
combined by each of the nine operations, under several scalers, with and
without an alpha plane on either map. Each case lists the destination
pixels after the call, the destination plane and the source plane. A 16-bit
set runs the same rules through 15-bit colours widened to 32 bits.

Run from this folder: python3 pixelop_reference.py > PixelOpReference.inc
"""

OPS = ['txCopy', 'txAdd', 'txMul', 'txComp', 'txAlpha', 'txClear', 'txBlend',
       'txRGBtoAlpha', 'txClearAlpha']

# Scalers as (red, green, blue, alpha).
SCALERS = [(1, 1, 1, 1), (255, 255, 255, 255), (128, 64, 200, 30), (0, 0, 0, 0)]


def row_pixels():
    """16 source and 16 destination pixels (0xAARRGGBB), edge bytes first,
    then a fixed pseudo-random run."""
    src = [0x00000000, 0xFFFFFFFF, 0x80FF0001, 0x01000000 | 0x7F80FE]
    dst = [0xFFFFFFFF, 0x00000000, 0x40808080, 0xFE01FF7F]
    x = 12345
    while len(src) < 16:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        src.append(x & 0xFFFFFFFF)
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        dst.append((x << 1) & 0xFFFFFFFF)
    return src, dst


def rule(op, s, d, v, a, plane):
    """One byte: answers (new d, new source plane byte a)."""
    if op == 0:
        return (s * v) % 256, a
    if op == 1:
        return min(255, d + ((s * v) >> 8)), a
    if op == 2:
        return (((s * v) >> 8) * d) >> 8, a
    if op == 3:
        if plane:
            return (((s * v) >> 8) * a + (255 - a) * d) >> 8, a
        return (s * v + (255 - v) * d) >> 8, a
    if op == 4:
        if plane:
            return ((255 - a) * d + v * a) >> 8, a
        return (d * v) >> 8, a
    if op == 5:
        return v, a
    if op == 6:
        return ((s * v) >> 8) + ((d * (255 - v)) >> 8), a
    if op == 7:
        return (d, (a + (((255 - s) * v) >> 8)) % 256) if plane else (d, a)
    if op == 8:
        return (d, 255) if plane else (d, a)
    raise ValueError(op)


def byte(p, i):
    return (p >> (8 * i)) & 0xFF


def pixel_op(op, scaler, s, d, sa, da, src_plane, dst_plane):
    """One pixel: source s, destination d (32 bits), plane bytes sa and da.
    Answers the destination pixel and both plane bytes."""
    out = [byte(d, i) for i in range(4)]
    a = sa
    for index, v in ((2, scaler[0]), (1, scaler[1]), (0, scaler[2])):
        out[index], a = rule(op, byte(s, index), out[index], v, a, src_plane)
    if dst_plane:
        if src_plane:
            da, a = rule(op, a, da, scaler[3], a, True)
        elif op in (4, 5):
            da, _ = rule(op, 0, da, scaler[3], 0, False)
    return out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24, da, a


def widen(c):
    return (c & 0x7C00) << 9 | (c & 0x3E0) << 6 | (c & 0x1F) << 3


def key(p):
    return ((p >> 19) & 0x1F) << 10 | ((p >> 11) & 0x1F) << 5 | ((p >> 3) & 0x1F)


def hexes(values, digits):
    return '{' + ', '.join('0x%0*X' % (digits, v) for v in values) + '}'


def main():
    src, dst = row_pixels()
    print('// Written by pixelop_reference.py; do not edit.')
    print('// The rows every case starts from (0xAARRGGBB; the planes hold the alpha bytes).')
    print('constexpr UINT32 kRefSource[16] = %s;' % hexes(src, 8))
    print('constexpr UINT32 kRefDest[16] = %s;' % hexes(dst, 8))
    print()
    print('// op, scaler, source plane, destination plane, destination pixels after,')
    print('// destination plane after, source plane after.')
    print('const TexPixOpCase kPixelOpCases[] = {')
    for op in range(9):
        for scaler in SCALERS:
            for src_plane in (False, True):
                for dst_plane in (False, True):
                    outs, dplane, splane = [], [], []
                    for s, d in zip(src, dst):
                        p, da, sa = pixel_op(op, scaler, s, d, byte(s, 3), byte(d, 3), src_plane, dst_plane)
                        outs.append(p)
                        dplane.append(da if dst_plane else 0)
                        splane.append(sa if src_plane else 0)
                    print('    {%s, {%d, %d, %d, %d}, %s, %s,' % (OPS[op], *scaler, str(src_plane).lower(),
                                                              str(dst_plane).lower()))
                    print('     %s,' % hexes(outs, 8))
                    print('     %s,' % hexes(dplane, 2))
                    print('     %s},' % hexes(splane, 2))
    print('};')
    print()
    src16 = [key(p) for p in src]
    dst16 = [key(p) for p in dst]
    print('// 16 bits: the same rows as colour keys, no planes; op, scaler, destination after.')
    print('constexpr UINT16 kRefSource16[16] = %s;' % hexes(src16, 4))
    print('constexpr UINT16 kRefDest16[16] = %s;' % hexes(dst16, 4))
    print('const TexPixOp16Case kPixelOp16Cases[] = {')
    for op in range(9):
        for scaler in SCALERS:
            outs = [key(pixel_op(op, scaler, widen(s), widen(d), 0, 0, False, False)[0])
                    for s, d in zip(src16, dst16)]
            print('    {%s, {%d, %d, %d, %d}, %s},' % (OPS[op], *scaler, hexes(outs, 4)))
    print('};')


if __name__ == '__main__':
    main()
