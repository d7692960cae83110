#!/usr/bin/env python3
"""Writes SpanFillReference.inc: every span, line and edge filler of the
software device run pixel by pixel from its stated formulas, for
SpanFillers_test.cpp.

Each case gives the filler, the run (length, step, neighbour offset), a small
frame of pixels and cells around it (rows x width, the run starting at
`origin`), the run's start values and gradients, the pass mask, the maps by
index into the map list, and the frame's pixels, cell infos and depths after
the filler ran.

Tables: the light table and the blend tables are built here from their
formulas (the test builds them with the device's builders); the bump offset
pairs and the line coverage table's middle row are arbitrary bytes written
into the include, since the fillers only index them.

Texel index of a map with shifts h, v: u = s_fixed << h, v = t_fixed << (h +
v - 6), index = ((v >> 10) & row mask) | ((u >> 16) & column mask). Python's
integers do not wrap; t is carried here multiplied by 64 (t_fixed << (h + v))
so that a map with h + v < 6 needs no negative shift, which gives the same
row bits.

Single-precision steps (depths, the intensity product) are rounded through
struct, so that the script needs nothing beyond Python itself.

Run: python3 tests/render/span_fill_reference.py > tests/render/SpanFillReference.inc
Check (CTest): python3 tests/render/span_fill_reference.py --check tests/render/SpanFillReference.inc
"""

import math
import struct
import sys

seed = 4242


def rand():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed >> 8


def f32(x):
    """x rounded to single precision (each single-precision sum and product
    below is the exact double result rounded once more)."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


# ---- tables ---------------------------------------------------------------

def light_table():
    t = bytearray(65536)
    for i in range(256):
        for j in range(256):
            v = (i * j) >> 7 if i <= 128 else min(j + i - 128, 255)
            t[i * 256 + j] = v >> 2
    return t


def blend_table(A, tint):
    t = bytearray(262144)
    for c in range(64):
        a = (4 * c * A) >> 8
        for d in range(64):
            for s in range(64):
                if not tint:
                    v = 4 * d + 3 if c == 0 else ((255 - a) * (4 * d + 3) + 4 * s * a) >> 8
                elif c == 0 and s == 63:
                    v = 4 * d + 3
                else:
                    tt = ((A * 4 * s) >> 8) - A + 255
                    v = (4 * s * a + (((tt | 3) * (4 * d + 3)) >> 8) * (255 - a)) >> 8
                t[c * 4096 + d * 64 + s] = v & 0xFF
    return t


LIGHT = light_table()
TINT_ALPHA, TINT = 200, 1
BLEND = blend_table(TINT_ALPHA, TINT)
PLAIN = blend_table(255, 0)
# Bump pairs (s, t) in 16.16 texture units for codes 0..255.
BUMP = [((rand() % 7) - 3) * 8192 for _ in range(512)]
# The coverage table's middle row: 32 positions x 4 weight bytes.
COVER = [rand() & 0xFF for _ in range(128)]


# ---- maps -----------------------------------------------------------------

def make_map(h, v, specials=(), side=True):
    n = 1 << (h + v)
    tex = [(rand() << 8 ^ rand()) & 0xFFFFFFFF for _ in range(n)]
    for i, x in specials:
        tex[i] = x
    sp = [rand() & 0xFF for _ in range(n)] if side else None
    if sp is not None:
        # Side byte 5 first (shade tile 0), then 0, 255 and 128.
        for i, x in enumerate([5, 0, 255, 128]):
            sp[i % n] = x
    w0 = h + v - 6
    offs = [int(k * 0.3 * 65536) << h for k in (-0.51, -0.33, 0.24, 0.61)]
    offt_raw = [int(k * 0.3 * 65536) for k in (-0.61, 0.11, 0.21, -0.581)]
    offt = [x << w0 if w0 >= 0 else x >> -w0 for x in offt_raw]
    return dict(h=h, v=v, tex=tex, side=sp, offs=offs, offt=offt)


MAPS = [
    make_map(3, 2, specials=[(3, 0x00000000), (4, 0xFF000000), (10, 0x12000000)]),  # 0: 8 x 4
    make_map(2, 2),  # 1: 4 x 4 environment
    make_map(2, 4),  # 2: 4 x 16, a column of four 4 x 4 shade tiles
    make_map(1, 1),  # 3: 2 x 2
    make_map(3, 1),  # 4: 8 x 2, wider than tall
    make_map(2, 3, side=False),  # 5: 4 x 8 without side plane
]


def fixed(x):
    return math.floor(f32(x) * 65536.0 + 0.5)


def chan(p, k):
    return (p >> (8 * k)) & 0xFF


def index(m, u, v64):
    """u = s_fixed << h; v64 = t_fixed << (h + v)."""
    h, vv = m['h'], m['v']
    row_mask = ((1 << vv) - 1) << h
    col_mask = (1 << h) - 1
    return ((v64 >> 16) & row_mask) | ((u >> 16) & col_mask)


class Coord:
    def __init__(self, m, s, ds, t, dt, tshift=None, tstep=1):
        self.h = m['h']
        ts = m['h'] + m['v'] if tshift is None else tshift
        self.u = fixed(s) << self.h
        self.du = fixed(ds) << self.h
        self.v = fixed(t) << ts
        self.dv = (fixed(dt) * tstep) << ts

    def next(self):
        self.u += self.du
        self.v += self.dv


def fetch(m, c):
    return m['tex'][index(m, c.u, c.v)]


def avg4(m, c):
    taps = [m['tex'][index(m, c.u + m['offs'][k], c.v + (m['offt'][k] << 6))] for k in range(4)]
    t0, t1, t2, t3 = taps
    hi = ((((t3 >> 1) & 0x7F7F7F7F) + ((t2 >> 1) & 0x7F7F7F7F)) >> 1) & 0x7F7F7F7F
    lo = ((((t1 >> 1) & 0x7F7F7F7F) + ((t0 >> 1) & 0x7F7F7F7F)) >> 1) & 0x7F7F7F7F
    return hi + lo


def mod(level, value):
    return (LIGHT[chan(level, 2) * 256 + chan(value, 2)] << 18 | LIGHT[chan(level, 1) * 256 + chan(value, 1)] << 10
            | LIGHT[chan(level, 0) * 256 + chan(value, 0)] << 2)


def mod_grey(g, value):
    return LIGHT[g * 256 + chan(value, 2)] << 18 | LIGHT[g * 256 + chan(value, 1)] << 10 | LIGHT[g * 256 + chan(value, 0)] << 2


def blend(table, a, d, s):
    base = (a >> 2) * 4096
    return (table[base + (chan(d, 2) >> 2) * 64 + (chan(s, 2) >> 2)] << 16
            | table[base + (chan(d, 1) >> 2) * 64 + (chan(s, 1) >> 2)] << 8
            | table[base + (chan(d, 0) >> 2) * 64 + (chan(s, 0) >> 2)])


def tile_index(m1, c1, sel):
    h = m1['h']
    shift = min(max(h - m1['v'] + 8, 0), 31)
    base = (sel >> shift) << (2 * h)
    row = (c1.v >> 16) & (((1 << h) - 1) << h)
    return (base + ((c1.u >> 16) & ((1 << h) - 1)) + row) & ((1 << (h + m1['v'])) - 1)


def bump_index(m1, c1, code):
    ds, dt = BUMP[code * 2], BUMP[code * 2 + 1]
    return index(m1, c1.u + (ds << m1['h']), c1.v + (dt << (m1['h'] + m1['v'])))


def flat_pixel(values, n, color):
    inten = values[n - 2] if 2 <= n <= 15 else 1.0
    x = f32(f32(inten) * 255.0)
    level = int(x) if -2147483904.0 < x < 2147483648.0 else -2 ** 31
    lv = level & 0xFFFFFFFF
    sc = lambda c: ((c * lv) & 0xFFFFFFFF) >> 8 & 0xFF
    return (color & 0xFF000000) | sc(chan(color, 2)) << 16 | sc(chan(color, 1)) << 8 | sc(chan(color, 0))


def attr(values, grads, n, k):
    if k < 0 or k >= n or k >= 14:
        return 0.0, 0.0
    return values[k], grads[k]


def asr1(p):
    return ((p >> 1) | (p & 0x80000000)) & 0xFFFFFFFF


# ---- span shades: (pixel(dst) -> value or None, next) ------------------------

SPHERE = {
    # name: (smooth, lit, alpha)
    'SphereMap': (False, 'T1', None), 'SphereMapSmooth': (True, 'T1', None),
    'SphereGrey': (False, 'S1', None), 'SphereGreySmooth': (True, 'S1', None),
    'SphereBump': (False, 'BT1', None), 'SphereBumpGrey': (False, 'BS1', None),
    'SphereAlpha': (False, 'T1', 'S0'), 'SphereAlphaGrey': (False, 'S1', 'S0'),
    'SphereEnvAlpha': (False, 'T1', 'S1'), 'SphereShade': (False, 'TILE', None),
    'SphereShadeAlpha': (False, 'TILE', 'TS'),
}


def make_shade(name, case):
    vals, grads, n = case['values'], case['grads'], case['count']
    m0 = MAPS[case['map0']] if case['map0'] is not None else None
    m1 = MAPS[case['map1']] if case['map1'] is not None else None
    mask = name.startswith('Mask')
    base_name = name[4:] if mask else name

    def coord(m, k, **kw):
        s, ds = attr(vals, grads, n, k)
        t, dt = attr(vals, grads, n, k + 1)
        return Coord(m, s, ds, t, dt, **kw)

    if base_name == 'TransShade':
        half = asr1(flat_pixel(vals, n, case['color'])) & 0xFF7F7F7F
        return (lambda d: (asr1(d) & 0xFF7F7F7F) + half & 0xFFFFFFFF), (lambda: None), mask
    if base_name in ('Map', 'MapSmooth', 'MapAlpha'):
        c0 = coord(m0, 1)

        def px(d):
            i = index(m0, c0.u, c0.v)
            t = avg4(m0, c0) if base_name == 'MapSmooth' else m0['tex'][i]
            if mask and (t & 0xFFFFFF) == 0:
                return None
            return blend(BLEND, m0['side'][i], d, t) if base_name == 'MapAlpha' else t
        return px, c0.next, mask
    if base_name.startswith('EnvFlat'):
        first = n - (3 if case['player'] else 4)
        c1 = coord(m1, first) if first >= 0 else Coord(m1, 0, 0, 0, 0)
        C = case['color']

        def px(d):
            if base_name == 'EnvFlatSmooth':
                return mod(avg4(m1, c1), C)
            i1 = index(m1, c1.u, c1.v)
            if base_name == 'EnvFlat':
                return mod(m1['tex'][i1], C)
            if base_name == 'EnvFlatGrey':
                return mod_grey(m1['side'][i1], C)
            a = m1['side'][i1]
            return None if a == 0 else blend(BLEND, a, d, mod(m1['tex'][i1], C))
        return px, c1.next, mask
    smooth, lit, alpha = SPHERE[base_name]
    c0 = coord(m0, 1)
    c1 = coord(m1, 3, tshift=2 * m1['h'] if lit == 'TILE' else None)

    def px(d):
        i0 = index(m0, c0.u, c0.v)
        base = avg4(m0, c0) if smooth else m0['tex'][i0]
        if mask and (base & 0xFFFFFF) == 0:
            return None
        if lit in ('T1', 'S1'):
            i1 = index(m1, c1.u, c1.v)
        elif lit == 'TILE':
            i1 = tile_index(m1, c1, m0['side'][i0])
        else:
            i1 = bump_index(m1, c1, m0['side'][i0])
        v = mod_grey(m1['side'][i1], base) if lit in ('S1', 'BS1') else mod(m1['tex'][i1], base)
        if alpha == 'S0':
            return blend(BLEND, m0['side'][i0], d, v)
        if alpha == 'S1':
            return blend(BLEND, m1['side'][i1], d, v)
        if alpha == 'TS':
            a = m1['side'][i1]
            return None if a == 0 else (v if a == 255 else blend(BLEND, a, d, v))
        return v

    def nxt():
        c0.next()
        c1.next()
    return px, nxt, mask


def run_span(name, case, frame, info, depth):
    pos, step, n = case['origin'], case['step'], case['count']
    vals, grads = case['values'], case['grads']
    if name in ('TexelInfo', 'TexelChannel'):
        m0 = MAPS[case['map0']]
        ch = name == 'TexelChannel'
        s, ds = attr(vals, grads, n, 1)
        t, dt = attr(vals, grads, n, 2)
        c0 = Coord(m0, s, ds, t, dt, tstep=2 if ch else 1)
        z = f32(vals[0])
        for i in range(case['len']):
            if case['pass'][i]:
                ix = index(m0, c0.u, c0.v)
                t = m0['tex'][ix]
                if ch:
                    b = (t >> (8 * (case['channel'] & 3))) & 0xFF
                    frame[pos] = (frame[pos] & 0xFF000000) | b * 0x010101
                else:
                    frame[pos] = t
                if not case['player']:
                    info[pos] = ix | case['info']
                depth[pos] = z
            c0.next()
            z = f32(z + grads[0])
            pos += step
        return
    if name == 'Flat':
        p = flat_pixel(vals, n, case['color'])
        for i in range(case['len']):
            if case['pass'][i]:
                frame[pos] = p
            pos += step
        return
    px, nxt, mask = make_shade(name, case)
    z = f32(vals[0])
    for i in range(case['len']):
        if mask:
            if z < depth[pos]:
                out = px(frame[pos])
                if out is not None:
                    frame[pos] = out
                    depth[pos] = z
                    if not case['player']:
                        info[pos] = case['info']
        elif case['pass'][i]:
            out = px(frame[pos])
            if out is not None:
                frame[pos] = out
        nxt()
        z = f32(z + grads[0])
        pos += step


def run_line(name, case, frame, info, depth):
    pos, step, off = case['origin'], case['step'], case['across']
    vals, grads = case['values'], case['grads']
    m = fixed(f32(vals[0] + 0.5))
    dm = fixed(grads[0])
    biased = name in ('Line', 'LineSmooth')
    z = f32(vals[2] - 4.0) if biased else f32(vals[2])
    C = case['color']
    for i in range(case['len']):
        f = (m >> 8) & 0xFF
        if off < 0:
            f = 255 - f
        w = COVER[(f >> 3) * 4:(f >> 3) * 4 + 4]

        def pull():
            frame[pos + off] = blend(PLAIN, f, frame[pos + off], frame[pos])

        def cover():
            frame[pos + off] = blend(PLAIN, w[0], frame[pos + off], C)
            frame[pos] = blend(PLAIN, w[1], frame[pos], C)
            frame[pos - off] = blend(PLAIN, w[2], frame[pos - off], C)

        if biased:
            if z < depth[pos]:
                if name == 'Line':
                    frame[pos] = C
                else:
                    pull()
                    cover()
                depth[pos] = z
                if not case['player']:
                    info[pos] = case['info']
        elif case['pass'][i]:
            if name == 'Outline':
                frame[pos] = C
            elif name == 'OutlineSmooth':
                cover()
            else:
                pull()
        m += dm
        z = f32(z + grads[2])
        pos += step


LINES = ('Line', 'LineSmooth', 'Outline', 'OutlineSmooth', 'EdgeSmooth')


# ---- cases ----------------------------------------------------------------

def rnd_f(lo, hi):
    return f32(lo + (hi - lo) * (rand() % 10000) / 10000.0)


def make_case(name, map0=0, map1=None, player=False, length=12, step=1, count=None, values=None, grads=None,
              channel=0, color=None, alpha_dst=None, line_major='x', across=1, pass_all=False, depth_test=True):
    line = name in LINES
    rows = 3 if line else 1
    width = length + 2 if line else length
    if line and line_major == 'y':
        rows, width = length + 2, 3
    n = count if count is not None else (14 if not line else 16)
    vals = [0.0] * 16
    grs = [0.0] * 16
    for k in range(16):
        vals[k] = rnd_f(-1.5, 2.5)
        grs[k] = rnd_f(-0.12, 0.12)
    vals[0] = rnd_f(10, 20)
    grs[0] = rnd_f(-0.5, 0.5)
    if line:
        vals[0] = rnd_f(0, 1)
        grs[0] = rnd_f(-0.2, 0.2)
        vals[2] = rnd_f(10, 20)
        grs[2] = rnd_f(-0.5, 0.5)
    if values:
        for k, x in values.items():
            vals[k] = f32(x)
    if grads:
        for k, x in grads.items():
            grs[k] = f32(x)
    for k in range(n, 16):
        vals[k] = 0.0
    total = rows * width
    frame = [(rand() << 8 ^ rand()) & 0xFFFFFFFF for _ in range(total)]
    depth = [rnd_f(12, 18) for _ in range(total)]
    info = [0] * total
    if line:
        if line_major == 'x':
            origin = width + 1 if step > 0 else width + length
            st = step
            acr = across * width
        else:
            origin = 1 + width if step > 0 else 1 + width * length
            st = step * width
            acr = across
    else:
        origin = 0 if step > 0 else length - 1
        st = step
        acr = 0
    case = dict(name=name, line=line, len=length, step=st, across=acr, rows=rows, width=width, origin=origin,
                info=0x00500000 | (rand() & 0xFF), count=n, values=vals, grads=grs, channel=channel,
                color=color if color is not None else (rand() << 8 ^ rand()) & 0xFFFFFFFF,
                map0=map0, map1=map1, player=player,
                pass_=[1 if pass_all or rand() % 4 else 0 for _ in range(length)])
    case['pass'] = case['pass_']
    f, inf, dep = list(frame), list(info), list(depth)
    (run_line if line else run_span)(name, case, f, inf, dep)
    case.update(frame_in=frame, depth_in=depth, frame_out=f, info_out=inf, depth_out=dep)
    return case


def cases():
    out = []
    plain = ['TransShade', 'Map', 'MapSmooth', 'MapAlpha', 'MaskMap', 'MaskMapAlpha', 'TexelInfo', 'TexelChannel']
    for name in ['Flat'] + plain:
        for player in (False, True):
            out.append(make_case(name, map0=0, player=player))
        out.append(make_case(name, map0=3, step=-1))
    # FillFlat at intensity 1.0 on white: 255 becomes 254.
    out.append(make_case('Flat', count=5, values={3: 1.0}, color=0x80FFFFFF, pass_all=True))
    # Too few attributes for an intensity: the colour unscaled.
    out.append(make_case('Flat', count=1, color=0x80FFFFFF, pass_all=True))
    # The channel view with a style outside the channel views.
    out.append(make_case('TexelChannel', map0=0, channel=5))
    # Coordinates below 0 and above 1 repeat.
    out.append(make_case('Map', map0=0, values={1: -3.3, 2: 7.6}, grads={1: -0.31, 2: 0.27}, pass_all=True))
    # Mask fills over texels 0x00000000 and 0xFF000000 (map 0 texels 3, 4):
    # s stepping one texel a pixel along row 0 from texel 0.
    for name in ('MaskMap', 'MaskMapAlpha', 'MaskSphereMap'):
        out.append(make_case(name, map0=0, map1=1, length=8, values={0: 1.0, 1: 1 / 16, 2: 1 / 8},
                             grads={0: 0.0, 1: 1 / 8, 2: 0.0}))
    env = ['EnvFlat', 'EnvFlatSmooth', 'EnvFlatGrey', 'EnvFlatAlpha']
    for name in env:
        for player in (False, True):
            out.append(make_case(name, map0=None, map1=1, player=player))
        out.append(make_case(name, map0=None, map1=3, count=3))
    # FillEnvFlatAlpha over side bytes 0, 255 and 128 (map 1 side 1, 6, 11).
    out.append(make_case('EnvFlatAlpha', map0=None, map1=1, count=8, length=16,
                         values={4: 1 / 8, 5: 1 / 8}, grads={4: 1 / 4, 5: 0.0}, pass_all=True))
    sphere = list(SPHERE)
    for name in sphere:
        m1 = 2 if 'Shade' in name else 1
        for player in (False, True):
            out.append(make_case(name, map0=0, map1=m1, player=player))
        out.append(make_case(name, map0=3, map1=4 if 'Shade' in name else 3, step=-1))
        if not name.endswith('Smooth'):
            out.append(make_case('Mask' + name, map0=0, map1=m1))
            out.append(make_case('Mask' + name, map0=3, map1=m1, player=True, step=-1))
    # FillSphereShadeAlpha over tile side bytes 0, 255 and 128.
    out.append(make_case('SphereShadeAlpha', map0=0, map1=2, length=16, values={1: 0.01, 2: 0.01, 3: 1 / 8, 4: 1 / 8},
                         grads={1: 0.0, 2: 0.0, 3: 1 / 4, 4: 0.0}, pass_all=True))
    for name in LINES:
        for major in ('x', 'y'):
            for step, across in ((1, 1), (-1, -1)):
                out.append(make_case(name, map0=None, line_major=major, step=step, across=across, length=10))
        out.append(make_case(name, map0=None, player=True, length=10))
    return out


def fmt_u32(xs):
    return '{' + ', '.join('0x%08X' % x for x in xs) + '}'


def lit_f(x):
    s = '%.9g' % f32(x)
    return (s if any(ch in s for ch in '.e') else s + '.0') + 'f'


def fmt_f(xs):
    return '{' + ', '.join(lit_f(x) for x in xs) + '}'


def main():
    out = []
    print = out.append
    print('// Generated by span_fill_reference.py: do not edit.')
    print('// clang-format off')
    print('constexpr INT16 kReferenceBump[512] = {%s};' % ', '.join(str(x) for x in BUMP))
    print('constexpr UINT8 kReferenceCoverage[128] = {%s};' % ', '.join(str(x) for x in COVER))
    print('constexpr INT32 kReferenceTintAlpha = %d, kReferenceTint = %d;' % (TINT_ALPHA, TINT))
    print('const ReferenceMap kReferenceMaps[] = {')
    for m in MAPS:
        side = '{' + ', '.join(str(x) for x in m['side']) + '}' if m['side'] else '{}'
        print('  {%d, %d, %s, %s, %d, %s, %s},' % (m['h'], m['v'], fmt_u32(m['tex']), side, 1 if m['side'] else 0,
                                                  '{' + ', '.join(str(x) for x in m['offs']) + '}',
                                                  '{' + ', '.join(str(x) for x in m['offt']) + '}'))
    print('};')
    print('const ReferenceCase kReferenceCases[] = {')
    for c in cases():
        print('  {"Fill%s", %d, %d, %d, %d, %d, %d, %d, 0x%08X, %d, %s, %s, %d, 0x%08X, %d, %d, %d, %s,' % (
            c['name'], 1 if c['line'] else 0, c['len'], c['step'], c['across'], c['rows'], c['width'], c['origin'],
            c['info'], c['count'], fmt_f(c['values']), fmt_f(c['grads']), c['channel'], c['color'],
            -1 if c['map0'] is None else c['map0'], -1 if c['map1'] is None else c['map1'], 1 if c['player'] else 0,
            '{' + ', '.join(str(x) for x in c['pass']) + '}'))
        print('   %s,' % fmt_u32(c['frame_in']))
        print('   %s,' % fmt_f(c['depth_in']))
        print('   %s,' % fmt_u32(c['frame_out']))
        print('   %s,' % fmt_u32(c['info_out']))
        print('   %s},' % fmt_f(c['depth_out']))
    print('};')
    print('// clang-format on')
    text = '\n'.join(out) + '\n'
    if len(sys.argv) == 3 and sys.argv[1] == '--check':
        with open(sys.argv[2]) as f:
            if f.read() != text:
                sys.stderr.write('%s differs from the reference rows\n' % sys.argv[2])
                sys.exit(1)
        return
    sys.stdout.write(text)


main()
