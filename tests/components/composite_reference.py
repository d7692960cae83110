#!/usr/bin/env python3
"""Writes CompositeReference.inc: the OpenGL device's compositing buffer
(256 x 256 RGBA) and its 16-bit depth mask after one composite of each of
three small fixture batches, worked out here from the compositing rules
alone, for OpenGLComposite_test.cpp. Standard library only.

Fixtures: a bump map through a colour map with an alpha plane (every w at
least 1 somewhere, so the factor 8), shade tiles in mask mode through a
column of four tiles, and a bump batch whose every w is below 1 (factor 64)
through a grey-scale map. Each fixture writes its inputs (view, maps, bump
pairs, vertices) and the buffer and mask as runs of non-empty entries.

The rules, as this script carries them out:

Map 1's copy: R, G, B from the texel (bytes B, G, R, X in memory), A from
the plane, 255 without one; a grey-scale map with a plane puts the plane
byte into all four bytes.

Per triangle (vertex: x, y, z, w, 0, s0, t0, s1, t1), in doubles:
- x = x * 256 / view width, y = y * 256 / view height; f = 8 when the
  largest w is at least 1, else 64; w = w * f, s0 and t0 multiplied by the
  new w; z = z * 255. Values are held between -2^30 and 2^30 (positions
  between -256 and 512) before they become 16.16 fixed point (times 65536,
  truncated toward zero).
- Sorted by y (stable) into top, mid, bottom. Ratio r = (y_mid - y_top) /
  (y_bot - y_top), 0 when |y_mid - y_top| < 0.001. The long edge at the
  middle height: a_top + (a_bot - a_top) * r. W = x_long - x_mid; nothing
  when |W| < 0.00001. F = 65536 / W, limited to 2^20 when larger; gradient
  per pixel = trunc((a_long - a_mid) * F), the depth's limited to 2^20.
  Direction +1 (left to right) when W < 0, else -1, the gradients negated.
- Edge slopes: 65536 / dy, limited to 2^20, 0 when |dy| < 0.00001; the
  per-row step of a value along an edge is trunc((a_end - a_start) * slope).
- Rows from round(y_top) to round(y_bot), exclusive, round(v) = (V +
  0x8000) >> 16 of the fixed value V. The long edge starts at the top
  vertex, the short edge at the top vertex and again at the middle vertex
  when the middle vertex's row is reached; each start is advanced by
  (step * (64 - f6)) >> 6, f6 = ((V + 0x8000) >> 10) & 63 of its vertex's y.
- A row walked right starts at round(x_long) and ends before round(x_short),
  its first pixel advanced by (gradient * (64 - p6)) >> 6; a row walked left
  starts at round(x_long) - 1 and covers down to round(x_short), advanced by
  (-gradient * p6) >> 6; p6 = ((X + 0x8000) >> 10) & 63 of the long edge's x.
  Rows outside 0..255 and pixels outside columns 0..255 are not drawn (the
  walk and its steps are as if they were).
- Perspective: s0 = (s0w * 256) / (w >> 8) (division truncating toward zero)
  when w >= 256, else s0w; at the first pixel and at each chunk end. Chunks
  of 16 pixels: end values 16 steps ahead, steps (end - start) >> 4; a tail
  of 1 to 15 pixels: 8 steps ahead, steps (end - start) >> 3. The next chunk
  starts at the previous chunk's end values. s1, t1, depth linear.
- Per pixel: d = depth >> 8, held to 0..65535; drawn only when d < mask.
  Map 0's index: (((t0 >> (16 - V0)) & (2^V0 - 1)) << H0) |
  ((s0 >> (16 - H0)) & (2^H0 - 1)) (the masked bits of ((t0 << (H0 + V0 -
  6)) >> 10) and ((s0 << H0) >> 16)). In mask mode a texel of 0 leaves the
  pixel alone. S0 = map 0's plane byte at the index.
  Bump: (so, to) = bump pair S0; column ((so + s1) >> (16 - H1)) & (2^H1 -
  1), row (((to + t1) >> (16 - V1)) & (2^V1 - 1)) << H1; outside mask mode
  the texel also goes into the next pixel of the buffer (not past its end).
  Shade tiles: number S0 >> (H1 - V1 + 8) (S0 itself when that shift is not
  positive), base number << 2 H1, column (s1 >> (16 - H1)) & (2^H1 - 1), row
  ((t1 >> (16 - H1)) & (2^H1 - 1)) << H1. An index outside map 1's copy
  draws nothing. The written pixel's mask entry takes d.

Gap filling: forward, rows 0..254, columns 0..254, a zero pixel takes the
first non-zero of below, right, below-right; backward, rows 255..1, columns
255..2, a zero pixel takes the first non-zero of above, left, above-left.

Run: python3 tests/components/composite_reference.py > tests/components/CompositeReference.inc
Check (CTest): python3 tests/components/composite_reference.py --check tests/components/CompositeReference.inc
Pictures: python3 tests/components/composite_reference.py --png DIR
"""

import struct
import sys
import zlib

TX_HAS_BUMP = 4
TX_HAS_ALPHA_COMP = 8
TX_HAS_GREY = 32
TX_BUMP_CONVERTED = 64
TX_HAS_SHADE = 128

SIDE = 256

seed = 8311


def rand():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed >> 8


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def hold(v, lo, hi):
    if not v >= lo:
        return lo
    if not v <= hi:
        return hi
    return v


def fx(v):
    return int(hold(v, -2.0 ** 30, 2.0 ** 30) * 65536.0)


def fxd(v):
    """A gradient or step: already in 16.16 units."""
    return int(hold(v, -2.0 ** 40, 2.0 ** 40))


def log2_floor(n):
    k = 0
    while (2 << k) <= n:
        k += 1
    return k


# ---- maps -------------------------------------------------------------------

def make_map(w, h, flags, plane, texel_fn=None, plane_fn=None):
    texels = []
    for y in range(h):
        for x in range(w):
            texels.append(texel_fn(x, y) if texel_fn else (rand() & 0xFFFFFF) | 0x010101)
    pl = None
    if plane:
        pl = [plane_fn(x, y) if plane_fn else rand() & 0xFF for y in range(h) for x in range(w)]
    return {'w': w, 'h': h, 'flags': flags, 'texels': texels, 'plane': pl}


def rgba_copy(m):
    out = []
    grey = m['plane'] is not None and (m['flags'] & TX_HAS_GREY)
    for i, t in enumerate(m['texels']):
        if grey:
            p = m['plane'][i]
            out.append(p | p << 8 | p << 16 | p << 24)
        else:
            r, g, b = (t >> 16) & 0xFF, (t >> 8) & 0xFF, t & 0xFF
            a = m['plane'][i] if m['plane'] is not None else 255
            out.append(r | g << 8 | b << 16 | a << 24)  # bytes R, G, B, A as a little-endian word
    return out


# ---- the rasteriser -----------------------------------------------------------

class Comp:
    def __init__(self, fixture):
        self.fx = fixture
        self.buf = [0] * (SIDE * SIDE)
        self.mask = [0xFFFF] * (SIDE * SIDE)
        m0, m1 = fixture['map0'], fixture['map1']
        self.m0 = m0
        self.h0, self.v0 = log2_floor(m0['w']), log2_floor(m0['h'])
        self.copy = rgba_copy(m1)
        self.h1, self.v1 = min(10, log2_floor(m1['w'])), min(10, log2_floor(m1['h']))
        self.mask_mode = fixture['mask_mode']
        self.bump = fixture['bump']

    def texel_index0(self, s0, t0):
        h, v = self.h0, self.v0
        return (((t0 >> (16 - v)) & ((1 << v) - 1)) << h) | ((s0 >> (16 - h)) & ((1 << h) - 1))

    def plot(self, col, row, s0, t0, s1, t1, z):
        if not (0 <= col < SIDE):
            return
        d = hold(z >> 8, 0, 0xFFFF)
        at = row * SIDE + col
        if not d < self.mask[at]:
            return
        m0 = self.m0
        i0 = self.texel_index0(s0, t0)
        if i0 >= m0['w'] * m0['h']:
            return
        if self.mask_mode and m0['texels'][i0] == 0:
            return
        S0 = m0['plane'][i0] if m0['plane'] is not None else 0
        h1, v1 = self.h1, self.v1
        if m0['flags'] & TX_HAS_BUMP:
            so, to = self.bump[2 * S0], self.bump[2 * S0 + 1]
            c = ((so + s1) >> (16 - h1)) & ((1 << h1) - 1)
            r = (((to + t1) >> (16 - v1)) & ((1 << v1) - 1)) << h1
            i1 = r + c
            if i1 >= len(self.copy):
                return
            texel = self.copy[i1]
            self.buf[at] = texel
            if not self.mask_mode and at + 1 < SIDE * SIDE:
                self.buf[at + 1] = texel
        elif m0['flags'] & TX_HAS_SHADE:
            shift = h1 - v1 + 8
            number = S0 >> shift if shift > 0 else S0
            base = number << (2 * h1)
            c = (s1 >> (16 - h1)) & ((1 << h1) - 1)
            r = ((t1 >> (16 - h1)) & ((1 << h1) - 1)) << h1
            i1 = base + r + c
            if i1 >= len(self.copy):
                return
            self.buf[at] = self.copy[i1]
        else:
            return
        self.mask[at] = d

    def triangle(self, verts):
        vw, vh = self.fx['view']
        f = 8.0 if max(v[3] for v in verts) >= 1.0 else 64.0
        cs = []
        for v in verts:
            x = hold(v[0] * 256.0 / vw, -256.0, 512.0)
            y = hold(v[1] * 256.0 / vh, -256.0, 512.0)
            w = v[3] * f
            cs.append({'x': x, 'y': y, 'z': v[2] * 255.0, 'w': w, 's0': v[5] * w, 't0': v[6] * w,
                       's1': v[7], 't1': v[8]})
        top, mid, bot = sorted(cs, key=lambda c: c['y'])
        num = mid['y'] - top['y']
        r = 0.0 if abs(num) < 0.001 else num / (bot['y'] - top['y'])
        names = ('z', 'w', 's0', 't0', 's1', 't1')
        longm = {k: top[k] + (bot[k] - top[k]) * r for k in ('x',) + names}
        W = longm['x'] - mid['x']
        if abs(W) < 0.00001:
            return
        F = 65536.0 / W
        if F > 2.0 ** 20:
            F = 2.0 ** 20
        grad = {k: fxd((longm[k] - mid[k]) * F) for k in names}
        if grad['z'] > 1 << 20:
            grad['z'] = 1 << 20
        d = 1 if W < 0 else -1
        step = {k: d * grad[k] for k in names}

        def slope(a, b):
            dy = b['y'] - a['y']
            if abs(dy) < 0.00001:
                return 0.0
            return min(65536.0 / dy, 2.0 ** 20)

        def f6(v):
            return ((fx(v['y']) + 0x8000) >> 10) & 63

        def rnd(V):
            return (V + 0x8000) >> 16

        sl = slope(top, bot)
        lstep = {k: fxd((bot[k] - top[k]) * sl) for k in ('x',) + names}
        lval = {k: fx(top[k]) + ((lstep[k] * (64 - f6(top))) >> 6) for k in ('x',) + names}

        def short_edge(a, b):
            s = fxd((b['x'] - a['x']) * slope(a, b))
            return fx(a['x']) + ((s * (64 - f6(a))) >> 6), s

        row0, row_mid, row_end = rnd(fx(top['y'])), rnd(fx(mid['y'])), rnd(fx(bot['y']))
        xs, xs_step = short_edge(top, mid)
        for row in range(row0, row_end):
            if row == row_mid:
                xs, xs_step = short_edge(mid, bot)
            if 0 <= row < SIDE:
                self.span(row, d, lval, xs, step)
            for k in lval:
                lval[k] += lstep[k]
            xs += xs_step

    def span(self, row, d, lval, xs, step):
        xl = lval['x']
        bits = ((xl + 0x8000) >> 10) & 63
        if d > 0:
            col = (xl + 0x8000) >> 16
            n = ((xs + 0x8000) >> 16) - col
            p6 = 64 - bits
        else:
            col = ((xl + 0x8000) >> 16) - 1
            n = ((xl + 0x8000) >> 16) - ((xs + 0x8000) >> 16)
            p6 = bits
        if n <= 0:
            return
        v = {k: lval[k] + ((step[k] * p6) >> 6) for k in step}

        def persp(a, w):
            return tdiv(a * 256, w >> 8) if w >= 256 else a

        sw, tw, w = v['s0'], v['t0'], v['w']
        s, t = persp(sw, w), persp(tw, w)
        s1, t1, z = v['s1'], v['t1'], v['z']
        while n > 0:
            ahead, count, shift = (16, 16, 4) if n >= 16 else (8, n, 3)
            sw += ahead * step['s0']
            tw += ahead * step['t0']
            w += ahead * step['w']
            se, te = persp(sw, w), persp(tw, w)
            ds, dt = (se - s) >> shift, (te - t) >> shift
            for _ in range(count):
                self.plot(col, row, s, t, s1, t1, z)
                s += ds
                t += dt
                s1 += step['s1']
                t1 += step['t1']
                z += step['z']
                col += d
            s, t = se, te
            n -= count

    def fill_gaps(self):
        b = self.buf
        for row in range(0, SIDE - 1):
            for col in range(0, SIDE - 1):
                at = row * SIDE + col
                if b[at] == 0:
                    for n in (at + SIDE, at + 1, at + SIDE + 1):
                        if b[n]:
                            b[at] = b[n]
                            break
        for row in range(SIDE - 1, 0, -1):
            for col in range(SIDE - 1, 1, -1):
                at = row * SIDE + col
                if b[at] == 0:
                    for n in (at - SIDE, at - 1, at - SIDE - 1):
                        if b[n]:
                            b[at] = b[n]
                            break

    def run(self):
        v = self.fx['verts']
        for i in range(0, len(v) - 2, 3):
            self.triangle(v[i:i + 3])
        self.fill_gaps()


# ---- fixtures -------------------------------------------------------------------

def bump_pairs():
    out = []
    for _ in range(256):
        out.append((rand() % 8193) - 4096)
        out.append((rand() % 8193) - 4096)
    return out


def vert(x, y, z, w, s0, t0, s1, t1):
    return [f32(x), f32(y), f32(z), f32(w), 0.0, f32(s0), f32(t0), f32(s1), f32(t1)]


def fixtures():
    out = []
    # Bump: a 32 x 32 height-difference map through a 64 x 32 colour map
    # with an alpha plane; three triangles, the second overlapping the first
    # (nearer in part), one with a long edge on the left; w up to 1.25.
    bump0 = make_map(32, 32, TX_HAS_BUMP | TX_BUMP_CONVERTED, True)
    col1 = make_map(64, 32, TX_HAS_ALPHA_COMP, True)
    out.append({
        'name': 'Bump', 'view': (320, 240), 'mask_mode': False, 'map0': bump0, 'map1': col1, 'bump': bump_pairs(),
        'verts': [
            vert(40.5, 30.25, 0.5, 1.25, 0.0, 0.0, 0.0, 0.0),
            vert(70.75, 36.5, 0.25, 1.0, 1.5, 0.25, 1.0, 0.5),
            vert(46.25, 66.75, 0.75, 0.75, 0.5, 1.75, 0.25, 1.25),
            vert(50.0, 40.0, 0.375, 1.0, 0.0, 0.0, 0.5, 0.5),
            vert(80.5, 45.25, 0.625, 1.0, 2.0, 0.5, 1.5, 0.75),
            vert(58.25, 72.5, 0.375, 1.0, 0.25, 2.5, 0.75, 1.5),
            vert(200.0, 150.0, 0.5, 1.0, 0.0, 0.0, 0.0, 0.0),
            vert(190.0, 180.0, 0.5, 1.0, 1.0, 1.0, 1.0, 1.0),
            vert(225.5, 185.5, 0.5, 1.0, 0.0, 1.0, 0.0, 1.0),
        ]})
    # Shade tiles in mask mode: a 16 x 16 shade map (some texels 0, keyed)
    # through a 16 x 64 column of four 16 x 16 tiles.
    shade0 = make_map(16, 16, TX_HAS_SHADE, True,
                      texel_fn=lambda x, y: 0 if (x + 2 * y) % 7 == 0 else ((rand() & 0xFFFFFF) | 0x010101))
    tiles1 = make_map(16, 64, TX_HAS_ALPHA_COMP, True)
    out.append({
        'name': 'ShadeTiles', 'view': (256, 256), 'mask_mode': True, 'map0': shade0, 'map1': tiles1, 'bump': None,
        'verts': [
            vert(10.5, 10.5, 0.5, 1.0, 0.0, 0.0, 0.0, 0.0),
            vert(40.25, 16.75, 0.5, 1.0, 2.0, 0.0, 1.0, 0.0),
            vert(20.0, 42.0, 0.5, 1.0, 0.0, 2.0, 0.0, 1.0),
            vert(120.0, 30.0, 0.25, 1.5, 0.0, 0.0, 0.0, 0.0),
            vert(150.5, 34.5, 0.75, 0.5, 1.0, 0.5, 2.0, 0.25),
            vert(130.25, 70.25, 0.5, 1.0, 0.5, 1.5, 0.5, 2.0),
        ]})
    # Every w below 1 (factor 64): a bump map through a grey-scale map.
    bump0b = make_map(16, 8, TX_HAS_BUMP | TX_BUMP_CONVERTED, True)
    grey1 = make_map(32, 32, TX_HAS_GREY, True)
    out.append({
        'name': 'SmallW', 'view': (640, 480), 'mask_mode': False, 'map0': bump0b, 'map1': grey1, 'bump': bump_pairs(),
        'verts': [
            vert(300.5, 200.25, 0.9, 0.5, 0.0, 0.0, 0.0, 0.0),
            vert(360.0, 215.5, 0.95, 0.25, 3.0, 0.5, 1.0, 0.25),
            vert(315.75, 265.5, 0.92, 0.375, 0.5, 2.0, 0.5, 1.0),
            vert(500.0, 300.0, 0.8, 0.75, 0.0, 0.0, 0.0, 0.0),
            vert(540.0, 310.0, 0.8, 0.5, 1.0, 0.0, 1.0, 0.0),
            vert(485.0, 350.0, 0.8, 0.9375, 0.0, 1.0, 0.0, 1.0),
        ]})
    return out


# ---- output ---------------------------------------------------------------------

def runs(values, empty):
    """Runs of entries that are not `empty`: start, count, values..."""
    out = []
    i = 0
    n = len(values)
    while i < n:
        if values[i] == empty:
            i += 1
            continue
        j = i
        while j < n and values[j] != empty:
            j += 1
        out += [i, j - i] + values[i:j]
        i = j
    return out


def fmt_floats(vals):
    return ', '.join(repr(v) + 'f' if v != int(v) else '%d.0f' % v for v in vals)


def wrap(items, per=12):
    items = list(items)
    return ',\n    '.join(', '.join(items[i:i + per]) for i in range(0, len(items), per))


def emit(fixs):
    out = ['// Generated by composite_reference.py: do not edit.', '// clang-format off']
    for f in fixs:
        c = Comp(f)
        c.run()
        n = f['name']
        for key in ('map0', 'map1'):
            m = f[key]
            out.append('const UINT32 k%s_%sTexels[] = {\n    %s};' % (n, key.capitalize(), wrap('0x%08X' % t for t in m['texels'])))
            out.append('const UINT8 k%s_%sPlane[] = {\n    %s};' % (n, key.capitalize(), wrap((str(p) for p in m['plane']), 24)))
        if f['bump']:
            out.append('const INT16 k%s_Bump[512] = {\n    %s};' % (n, wrap((str(p) for p in f['bump']), 16)))
        verts = [x for v in f['verts'] for x in v]
        out.append('const REAL k%s_Verts[] = {\n    %s};' % (n, wrap((fmt_floats([x]) for x in verts), 9)))
        out.append('const UINT32 k%s_Buffer[] = {\n    %s};' % (n, wrap(('%d' % x if x < 65536 else '0x%08X' % x) for x in runs(c.buf, 0))))
        out.append('const UINT32 k%s_Mask[] = {\n    %s};' % (n, wrap(str(x) for x in runs(c.mask, 0xFFFF))))
    out.append('const CompositeFixture kCompositeFixtures[] = {')
    for f in fixs:
        n = f['name']
        m0, m1 = f['map0'], f['map1']
        out.append('  {"%s", %d, %d, %s, {%d, %d, %d, k%s_Map0Texels, k%s_Map0Plane}, {%d, %d, %d, k%s_Map1Texels, '
                   'k%s_Map1Plane}, %s, k%s_Verts, sizeof k%s_Verts / sizeof(REAL) / 9, k%s_Buffer, '
                   'sizeof k%s_Buffer / 4, k%s_Mask, sizeof k%s_Mask / 4},' %
                   (n, f['view'][0], f['view'][1], 'TRUE' if f['mask_mode'] else 'FALSE',
                    m0['w'], m0['h'], m0['flags'], n, n, m1['w'], m1['h'], m1['flags'], n, n,
                    ('k%s_Bump' % n) if f['bump'] else 'nullptr', n, n, n, n, n, n))
    out.append('};')
    out.append('// clang-format on')
    return '\n'.join(out) + '\n'


def write_png(path, width, height, rgba):
    raw = b''.join(b'\x00' + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def main():
    fixs = fixtures()
    if len(sys.argv) == 3 and sys.argv[1] == '--png':
        for f in fixs:
            c = Comp(f)
            c.run()
            px = bytearray()
            for v in c.buf:
                px += bytes((v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, 255 if v else 0))
            write_png('%s/composite_%s.png' % (sys.argv[2], f['name']), SIDE, SIDE, px)
            mk = bytearray()
            for m in c.mask:
                g = 0 if m == 0xFFFF else 255 - (m >> 8)
                mk += bytes((g, g, g, 255))
            write_png('%s/composite_%s_mask.png' % (sys.argv[2], f['name']), SIDE, SIDE, mk)
        return
    text = emit(fixs)
    if len(sys.argv) == 3 and sys.argv[1] == '--check':
        with open(sys.argv[2]) as f:
            if f.read() != text:
                sys.stderr.write('%s differs from the reference composite\n' % sys.argv[2])
                sys.exit(1)
        return
    sys.stdout.write(text)


main()
