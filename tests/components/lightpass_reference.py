#!/usr/bin/env python3
"""Writes LightPassReference.inc: light-pass fixtures of the Direct3D device
and the light textures they must give, worked out from the light pass's
stated rules, for D3DLightPass_test.cpp.

The view is 24 x 12 pixels (right 24, bottom 12). The light texture's width
is the smallest power of two not below the view's bottom bound and its height
the smallest not below its right bound (each at most 256): 16 x 32 texels.
Before the pass the texture is cleared to 0 and the 16-bit light buffer
(one value per light texel) filled with 0xFFFF.

Rasterising a triangle (its vertices hold x, y, z, w, [diffuse], u, v, s, t;
u, v is the first map's coordinate pair, s, t the sphere coordinates):
- fixed(v) = v x 65536 truncated toward zero (16.16), computed in double;
  each vertex is copied with X = fixed(x W / right), Y = fixed(y H / bottom),
  Z = fixed(z x 255), U, V, S, T = fixed(u), fixed(v), fixed(s), fixed(t);
- the copies are ordered by Y (stable); rows are sampled at their centres:
  row r (ry = r x 65536 + 32768) is covered when Ytop <= ry < Ybottom, that
  is r from ceil((Ytop - 32768) / 65536) to ceil((Ybottom - 32768) / 65536)
  exclusive, kept inside 0 .. H - 1;
- along an edge from a to b every value q steps with the gradient
  (qb - qa) x 65536 / (Yb - Ya) (integer division truncating toward zero),
  capped to -2^20 .. 2^20; at a row, q = qa + (gradient x (ry - Ya)) >> 16
  (arithmetic shift); the long edge runs from the top copy to the bottom
  one, the short edge from the top to the middle copy for rows above the
  middle copy's Y and from the middle to the bottom one below;
- the span runs from the smaller X of the two edges to the larger; column c
  (cx = c x 65536 + 32768) is covered when Xleft <= cx < Xright, kept inside
  0 .. W - 1; across the span q steps with (qright - qleft) x 65536 /
  (Xright - Xleft) (truncated, capped likewise): q = qleft + (gradient x
  (cx - Xleft)) >> 16;
- per covered texel: depth = Z >> 8 (8.8, held in 0 .. 0xFFFF); nothing
  happens unless depth is below the light buffer's value. The first map's
  texel is at column ((U x 2^hshift) >> 16) & (2^hshift - 1) and row
  ((V x 2^vshift) >> 16) & (2^vshift - 1); in mask mode a texel of 0 (for a
  shade map with alpha: one whose red, green and blue are 0) leaves the
  light texel alone. p is the first map's plane byte there;
- bump map: (ox, oy) = entry p of the bump offset table's first light
  direction: for p = (j + 8) x 16 + (k + 8), (truncate(k / 8 x 4096 b),
  truncate(j / 8 x 4096 b)), b the bump scale. The second texture's texel at
  column (((S + ox) x W2) >> 16) & (W2 - 1), row (((T + oy) x H2) >> 16) &
  (H2 - 1) is written; outside mask mode it also goes to the texel to the
  right when that lies in the row;
- shade map: the second texture holds k = H2 / W2 square tiles of W2 x W2
  stacked from the top; tile p >> (8 - log2 k) (0 for k = 1), the texel at
  column ((S x W2) >> 16) & (W2 - 1) and row ((T x W2) >> 16) & (W2 - 1) in
  it, is written;
- the light buffer takes the depth of a written texel.
After every triangle of the pass, holes are filled: a texel of 0 takes the
first nonzero of the texels below, right and below-right, over rows 0 to
H - 2 and columns 0 to W - 2 (top to bottom, left to right); then the first
nonzero of the texels above, left and above-left, over rows H - 1 down to 1
and columns W - 1 down to 2.

The second texture is the second map's texels as the device converts them
at its creation outside mask mode with unchanged levels: red, green and blue
as they are, alpha 0; for a map with alpha and a plane the plane byte as
alpha.

Run: /usr/bin/python3 tests/components/lightpass_reference.py > tests/components/LightPassReference.inc
"""

import math

VIEW_RIGHT = 24
VIEW_BOTTOM = 12

TX_HAS_BUMP = 4
TX_HAS_ALPHA_COMP = 8
TX_BUMP_CONVERTED = 64
TX_HAS_SHADE_MAP = 128

FVF_TEX2 = 0x204           # x, y, z, w, u, v, s, t
FVF_DIFFUSE_TEX2 = 0x244   # x, y, z, w, diffuse, u, v, s, t


def light_side(view_side):
    side = 1
    while side < 256 and side < view_side:
        side *= 2
    return side


W = light_side(VIEW_BOTTOM)
H = light_side(VIEW_RIGHT)


def fixed(v):
    t = math.trunc(v * 65536.0)
    return max(-(2 ** 31), min(2 ** 31 - 1, t))


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def cap(g):
    return max(-(1 << 20), min(1 << 20, g))


def ceil16(a):
    return (a + 65535) >> 16


def bump_offsets(scale):
    table = []
    for j in range(-8, 8):
        for k in range(-8, 8):
            unit = 4096.0 * scale
            table.append((math.trunc(k / 8.0 * unit), math.trunc(j / 8.0 * unit)))
    return table


def second_texels(fx):
    texels, plane = fx['second_texels'], fx.get('second_plane')
    alpha = plane is not None and (fx['second_flags'] & TX_HAS_ALPHA_COMP)
    out = []
    for i, t in enumerate(texels):
        v = t & 0xFFFFFF
        if alpha:
            v |= plane[i] << 24
        out.append(v)
    return out


def rasterise(fx, light, depths, tri):
    stride = 8 if fx['format'] == FVF_TEX2 else 9
    first = 4 if stride == 8 else 5
    copies = []
    for vert in tri:
        x, y, z = vert[0], vert[1], vert[2]
        u, v, s, t = vert[first], vert[first + 1], vert[first + 2], vert[first + 3]
        copies.append({'X': fixed(x * W / VIEW_RIGHT), 'Y': fixed(y * H / VIEW_BOTTOM), 'Z': fixed(z * 255.0),
                       'U': fixed(u), 'V': fixed(v), 'S': fixed(s), 'T': fixed(t)})
    top, mid, bot = sorted(copies, key=lambda c: c['Y'])
    names = ('X', 'Z', 'U', 'V', 'S', 'T')

    def at_row(a, b, ry):
        out = {}
        for n in names:
            g = cap(tdiv((b[n] - a[n]) * 65536, b['Y'] - a['Y']))
            out[n] = a[n] + ((g * (ry - a['Y'])) >> 16)
        return out

    fw, fh = fx['first_width'], fx['first_height']
    hs, vs = fx['first_hshift'], fx['first_vshift']
    ftex, fplane, fflags = fx['first_texels'], fx['first_plane'], fx['first_flags']
    w2, h2 = fx['second_width'], fx['second_height']
    second = second_texels(fx)
    bump = bump_offsets(fx['bump_scale'])
    mask = fx['mask']
    r0 = max(0, ceil16(top['Y'] - 32768))
    r1 = min(H, ceil16(bot['Y'] - 32768))
    for r in range(r0, r1):
        ry = r * 65536 + 32768
        long_edge = at_row(top, bot, ry)
        short_edge = at_row(top, mid, ry) if ry < mid['Y'] else at_row(mid, bot, ry)
        left, right = (long_edge, short_edge) if long_edge['X'] <= short_edge['X'] else (short_edge, long_edge)
        c0 = max(0, ceil16(left['X'] - 32768))
        c1 = min(W, ceil16(right['X'] - 32768))
        if c0 >= c1:
            continue
        dx = right['X'] - left['X']
        grads = {n: cap(tdiv((right[n] - left[n]) * 65536, dx)) for n in names if n != 'X'}
        for c in range(c0, c1):
            cx = c * 65536 + 32768
            q = {n: left[n] + ((grads[n] * (cx - left['X'])) >> 16) for n in grads}
            depth = max(0, min(0xFFFF, q['Z'] >> 8))
            if depth >= depths[r * W + c]:
                continue
            col = ((q['U'] * (1 << hs)) >> 16) & ((1 << hs) - 1)
            row = ((q['V'] * (1 << vs)) >> 16) & ((1 << vs) - 1)
            if col >= fw or row >= fh:
                continue
            texel = ftex[row * fw + col]
            if mask:
                shade_alpha = (fflags & TX_HAS_SHADE_MAP) and (fflags & TX_HAS_ALPHA_COMP)
                if (texel & 0xFFFFFF if shade_alpha else texel) == 0:
                    continue
            p = fplane[row * fw + col]
            if fflags & TX_HAS_BUMP:
                ox, oy = bump[p]
                sc = (((q['S'] + ox) * w2) >> 16) & (w2 - 1)
                tr = (((q['T'] + oy) * h2) >> 16) & (h2 - 1)
                value = second[tr * w2 + sc]
                light[r * W + c] = value
                if not mask and c + 1 < W:
                    light[r * W + c + 1] = value
            elif fflags & TX_HAS_SHADE_MAP:
                k = max(1, h2 // w2)
                log2k = min(8, k.bit_length() - 1)
                tile = p >> (8 - log2k) if log2k else 0
                sc = ((q['S'] * w2) >> 16) & (w2 - 1)
                tr = ((q['T'] * w2) >> 16) & (w2 - 1)
                value = second[(tile * w2 + tr) * w2 + sc]
                light[r * W + c] = value
            else:
                continue
            depths[r * W + c] = depth


def fill_holes(light):
    for r in range(0, H - 1):
        for c in range(0, W - 1):
            if light[r * W + c] == 0:
                for n in (light[(r + 1) * W + c], light[r * W + c + 1], light[(r + 1) * W + c + 1]):
                    if n:
                        light[r * W + c] = n
                        break
    for r in range(H - 1, 0, -1):
        for c in range(W - 1, 1, -1):
            if light[r * W + c] == 0:
                for n in (light[(r - 1) * W + c], light[r * W + c - 1], light[(r - 1) * W + c - 1]):
                    if n:
                        light[r * W + c] = n
                        break


def light_pass(fx):
    light = [0] * (W * H)
    depths = [0xFFFF] * (W * H)
    stride = 8 if fx['format'] == FVF_TEX2 else 9
    verts = fx['vertices']
    for i in range(0, len(verts), 3 * stride):
        tri = [verts[i + j * stride:i + (j + 1) * stride] for j in range(3)]
        rasterise(fx, light, depths, tri)
    fill_holes(light)
    return light


# ---- Fixtures -----------------------------------------------------------------

def pattern(width, height, seed):
    """Texels 0x00RRGGBB of a small deterministic pattern, none zero."""
    out = []
    for y in range(height):
        for x in range(width):
            r = (x * 37 + y * 11 + seed * 53) & 0xFF
            g = (x * 7 + y * 29 + seed * 17) & 0xFF
            b = (x * 13 + y * 5 + seed * 91) & 0xFF | 1
            out.append(r << 16 | g << 8 | b)
    return out


def vertex(fmt, x, y, z, u, v, s, t):
    if fmt == FVF_TEX2:
        return [x, y, z, 1.0, u, v, s, t]
    return [x, y, z, 1.0, 0xFFFFFF, u, v, s, t]


def flat(vs):
    return [value for vert in vs for value in vert]


def fixtures():
    out = []
    f8 = pattern(8, 8, 1)
    s16 = pattern(16, 16, 2)
    # Depth: two bump triangles over each other, the second nearer over part
    # of the first; a flat plane code (offsets 0), diffuse vertices.
    plane_flat = [8 * 16 + 8] * 64
    fmt = FVF_DIFFUSE_TEX2
    out.append({
        'name': 'depth', 'first_flags': TX_HAS_BUMP | TX_BUMP_CONVERTED, 'first_width': 8, 'first_height': 8,
        'first_hshift': 3, 'first_vshift': 3, 'first_texels': f8, 'first_plane': plane_flat,
        'second_flags': 0, 'second_width': 16, 'second_height': 16, 'second_texels': s16, 'second_plane': None,
        'mask': 0, 'format': fmt, 'two_coords': 0, 'bump_scale': 1.0,
        'vertices': flat([
            vertex(fmt, 1.0, 0.5, 0.5, 0.0, 0.0, 0.1, 0.1),
            vertex(fmt, 22.5, 2.25, 0.5, 1.0, 0.0, 0.9, 0.2),
            vertex(fmt, 3.0, 11.5, 0.5, 0.0, 1.0, 0.2, 0.8),
            vertex(fmt, 20.0, 1.0, 0.25, 0.5, 0.0, 0.5, 0.0),
            vertex(fmt, 23.0, 11.0, 0.75, 1.0, 1.0, 1.0, 1.0),
            vertex(fmt, 6.5, 9.0, 0.25, 0.0, 1.0, 0.0, 0.75),
        ])})
    # Mask mode: zero texels of the first map leave their light texels alone
    # (the holes are then filled); varied bump codes.
    f8_holes = [0 if (i % 8 + i // 8) % 3 == 0 else t for i, t in enumerate(f8)]
    plane_codes = [(i * 37) & 0xFF for i in range(64)]
    fmt = FVF_TEX2
    out.append({
        'name': 'mask', 'first_flags': TX_HAS_BUMP | TX_BUMP_CONVERTED, 'first_width': 8, 'first_height': 8,
        'first_hshift': 3, 'first_vshift': 3, 'first_texels': f8_holes, 'first_plane': plane_codes,
        'second_flags': 0, 'second_width': 16, 'second_height': 16, 'second_texels': s16, 'second_plane': None,
        'mask': 1, 'format': fmt, 'two_coords': 0, 'bump_scale': 1.0,
        'vertices': flat([
            vertex(fmt, 0.5, 0.5, 0.3, 0.0, 0.0, 0.0, 0.0),
            vertex(fmt, 23.5, 0.5, 0.3, 2.0, 0.0, 1.0, 0.0),
            vertex(fmt, 0.5, 11.5, 0.3, 0.0, 2.0, 0.0, 1.0),
            vertex(fmt, 23.5, 0.5, 0.3, 2.0, 0.0, 1.0, 0.0),
            vertex(fmt, 23.5, 11.5, 0.3, 2.0, 2.0, 1.0, 1.0),
            vertex(fmt, 0.5, 11.5, 0.3, 0.0, 2.0, 0.0, 1.0),
        ])})
    # Bump offsets at another scale, a second map with alpha (light texture
    # 1), two-coordinate vertices moved by the pass.
    s16_alpha_plane = [(i * 29 + 3) & 0xFF for i in range(256)]
    fmt = FVF_DIFFUSE_TEX2
    out.append({
        'name': 'bump', 'first_flags': TX_HAS_BUMP | TX_BUMP_CONVERTED, 'first_width': 8, 'first_height': 8,
        'first_hshift': 3, 'first_vshift': 3, 'first_texels': f8, 'first_plane': plane_codes,
        'second_flags': TX_HAS_ALPHA_COMP, 'second_width': 16, 'second_height': 16, 'second_texels': s16,
        'second_plane': s16_alpha_plane, 'mask': 0, 'format': fmt, 'two_coords': 1, 'bump_scale': 1.5,
        'vertices': flat([
            vertex(fmt, 2.0, 1.0, 0.6, 0.0, 0.0, 0.25, 0.25),
            vertex(fmt, 21.75, 5.5, 0.2, 1.0, 0.5, 0.75, 0.5),
            vertex(fmt, 9.0, 11.0, 0.4, 0.25, 1.0, 0.375, 0.875),
        ])})
    # Shade tiles: a 8 x 32 second map holds four 8 x 8 tiles; the plane's
    # top two bits choose one.
    s8x32 = pattern(8, 32, 3)
    plane_tiles = [((i // 8) % 4) << 6 | (i & 0x3F) for i in range(64)]
    fmt = FVF_TEX2
    out.append({
        'name': 'shade', 'first_flags': TX_HAS_SHADE_MAP, 'first_width': 8, 'first_height': 8,
        'first_hshift': 3, 'first_vshift': 3, 'first_texels': f8, 'first_plane': plane_tiles,
        'second_flags': 0, 'second_width': 8, 'second_height': 32, 'second_texels': s8x32, 'second_plane': None,
        'mask': 0, 'format': fmt, 'two_coords': 0, 'bump_scale': 1.0,
        'vertices': flat([
            vertex(fmt, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0),
            vertex(fmt, 24.0, 0.0, 0.5, 1.0, 0.0, 1.0, 0.0),
            vertex(fmt, 12.0, 12.0, 0.5, 0.5, 1.0, 0.5, 1.0),
        ])})
    # Holes: thin slivers and small triangles leave gaps that the two sweeps
    # fill; one triangle lies partly outside the view (clipped to the light
    # texture).
    fmt = FVF_TEX2
    out.append({
        'name': 'holes', 'first_flags': TX_HAS_BUMP | TX_BUMP_CONVERTED, 'first_width': 8, 'first_height': 8,
        'first_hshift': 3, 'first_vshift': 3, 'first_texels': f8, 'first_plane': plane_flat,
        'second_flags': 0, 'second_width': 16, 'second_height': 16, 'second_texels': s16, 'second_plane': None,
        'mask': 1, 'format': fmt, 'two_coords': 0, 'bump_scale': 1.0,
        'vertices': flat([
            vertex(fmt, 3.0, 2.0, 0.5, 0.0, 0.0, 0.125, 0.125),
            vertex(fmt, 9.0, 2.5, 0.5, 0.5, 0.0, 0.5, 0.125),
            vertex(fmt, 4.0, 4.0, 0.5, 0.0, 0.5, 0.125, 0.5),
            vertex(fmt, 14.0, 7.0, 0.5, 0.5, 0.5, 0.625, 0.625),
            vertex(fmt, 14.5, 7.0, 0.5, 0.75, 0.5, 0.75, 0.625),
            vertex(fmt, 13.0, 11.0, 0.5, 0.5, 1.0, 0.625, 0.875),
            vertex(fmt, 20.0, 8.0, 0.5, 0.0, 0.0, 0.25, 0.25),
            vertex(fmt, 24.5625, 8.0, 0.5, 1.0, 0.0, 0.75, 0.25),
            vertex(fmt, 20.0, 12.5625, 0.5, 0.0, 1.0, 0.25, 0.75),
        ])})
    return out


def c_floats(values):
    def one(v):
        s = repr(float(v))
        return s + 'f'
    return '{' + ', '.join(one(v) for v in values) + '}'


def c_words(values):
    return '{' + ', '.join('0x%08X' % v for v in values) + '}'


def c_bytes(values):
    return '{' + ', '.join('0x%02X' % v for v in values) + '}'


def main():
    fxs = fixtures()
    print('// Written by lightpass_reference.py from the light pass\'s rules; do not edit.')
    print('constexpr INT32 kLightRefViewRight = %d;' % VIEW_RIGHT)
    print('constexpr INT32 kLightRefViewBottom = %d;' % VIEW_BOTTOM)
    print('constexpr INT32 kLightRefWidth = %d;' % W)
    print('constexpr INT32 kLightRefHeight = %d;' % H)
    for n, fx in enumerate(fxs):
        print('const UINT32 kLightRefFirst%d[] = %s;' % (n, c_words(fx['first_texels'])))
        print('const UINT8 kLightRefFirstPlane%d[] = %s;' % (n, c_bytes(fx['first_plane'])))
        print('const UINT32 kLightRefSecond%d[] = %s;' % (n, c_words(fx['second_texels'])))
        if fx['second_plane'] is not None:
            print('const UINT8 kLightRefSecondPlane%d[] = %s;' % (n, c_bytes(fx['second_plane'])))
        print('const float kLightRefVertices%d[] = %s;' % (n, c_floats(fx['vertices'])))
        print('const UINT32 kLightRefExpected%d[] = %s;' % (n, c_words(light_pass(fx))))
    print('struct LightPassReference {')
    print('  const char* name;')
    print('  UINT8 firstFlags;')
    print('  INT32 firstWidth, firstHeight;')
    print('  const UINT32* firstTexels;')
    print('  const UINT8* firstPlane;')
    print('  UINT8 secondFlags;')
    print('  INT32 secondWidth, secondHeight;')
    print('  const UINT32* secondTexels;')
    print('  const UINT8* secondPlane;')
    print('  BOOL mask;')
    print('  UINT32 format;')
    print('  BOOL twoCoords;')
    print('  REAL bumpScale;')
    print('  const float* vertices;')
    print('  INT32 vertexCount;')
    print('  const UINT32* expected;')
    print('};')
    print('const LightPassReference kLightPassReference[] = {')
    for n, fx in enumerate(fxs):
        stride = 8 if fx['format'] == FVF_TEX2 else 9
        print('    {"%s", 0x%02X, %d, %d, kLightRefFirst%d, kLightRefFirstPlane%d, 0x%02X, %d, %d, kLightRefSecond%d, %s, '
              '%d, 0x%X, %d, %sf, kLightRefVertices%d, %d, kLightRefExpected%d},' % (
                  fx['name'], fx['first_flags'], fx['first_width'], fx['first_height'], n, n, fx['second_flags'],
                  fx['second_width'], fx['second_height'], n,
                  ('kLightRefSecondPlane%d' % n) if fx['second_plane'] is not None else 'nullptr', fx['mask'],
                  fx['format'], fx['two_coords'], repr(float(fx['bump_scale'])), n, len(fx['vertices']) // stride, n))
    print('};')


if __name__ == '__main__':
    main()
