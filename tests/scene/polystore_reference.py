#!/usr/bin/env python3
"""Reference bytes for the mesh storage tests, written independently of the
engine: a seeded mesh of 200 vertices and the stored forms of its arrays for
each set of writer options, packed by the rules of the mesh storage format
(half floats, 10- and 12-bit mantissas and 16-bit unit values as the math
library defines them).

Every arithmetic step is rounded to a 32-bit float, as the engine computes,
so the bytes compare exactly.

Run from this folder: python3 polystore_reference.py > PolyStoreReference.inc
"""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits32(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def cfloat(x):
    x = f32(x)
    r = repr(x)
    return r + 'f' if ('e' in r or '.' in r) else r + '.0f'


# ------------------------------------------------------------ number codes

def half(x):
    """Sign, 5-bit exponent E (value 2^(E-15)), 10 mantissa bits truncated;
    below 2^-15 is 0; beyond the largest code it saturates."""
    x = f32(x)
    if x == 0 or math.isnan(x):
        return 0
    b = bits32(x)
    sign = b >> 31
    e = (b >> 23) & 0xFF
    if e < 112:
        return 0
    if e > 143:
        return sign << 15 | 0x7FFF
    return sign << 15 | (e - 112) << 10 | ((b >> 13) & 0x3FF)


def unit16(x):
    """Sign and 15-bit magnitude floor(|x| x 32768); 0x7FFF is 1."""
    if x >= 1:
        return 0x7FFF
    if x <= -1:
        return 0xFFFF
    mag = int(f32(abs(x) * 65536.0)) >> 1
    return mag | (0x8000 if x < 0 else 0)


def mantissa_value(q):
    """q + 1 kept inside [1, 2)."""
    v = f32(q + 1.0)
    if not v >= 1.0:
        return 1.0
    if v >= 2.0:
        return struct.unpack('<f', struct.pack('<I', 0x3FFFFFFF))[0]
    return v


def mant10(x, low, scale):
    q = f32(f32(x - low) / scale) if scale != 0 else float('nan')
    return (bits32(mantissa_value(q)) >> 13) & 0x3FF


def mant12(x, low, scale):
    q = f32(f32(x - low) / scale) if scale != 0 else float('nan')
    return (bits32(mantissa_value(q)) >> 11) & 0xFFF


# ------------------------------------------------------------ the mesh

class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x7FFFFFFF

    def between(self, lo, hi):
        """A value in [lo, hi] on a grid of 1/64, short to write down."""
        return f32(round((lo + (hi - lo) * self.next()) * 64) / 64)


ROWS, COLS = 10, 20
rng = Lcg(39)
VERTS = []
for r in range(ROWS):
    for c in range(COLS):
        VERTS.append((f32(c * 0.75 - 7.0 + rng.between(-0.2, 0.2)),
                      f32(r * 1.25 - 5.0 + rng.between(-0.2, 0.2)),
                      rng.between(-3.0, 4.5)))
TRIS = []
for r in range(ROWS - 1):
    for c in range(COLS - 1):
        a = r * COLS + c
        TRIS.append((a * 3, (a + 1) * 3, (a + COLS) * 3))
        TRIS.append(((a + 1) * 3, (a + COLS + 1) * 3, (a + COLS) * 3))
N = len(TRIS)
# One texture pair per corner.
INTERPS = [(rng.between(-20.0, 30.0), rng.between(-6.0, 9.0)) for _ in range(3 * N)]
# Normals of any length, and a few that test the choice of the largest
# component: straight down, a tie of x and y, and no direction at all.
SHADES = [(rng.between(-1, 1), rng.between(-1, 1), rng.between(-1, 1), 1.0) for _ in VERTS]
SHADES[0] = (0.0, 0.0, -1.0, 1.0)
SHADES[1] = (0.5, -0.5, 0.25, 1.0)
SHADES[2] = (0.0, 0.0, 0.0, 1.0)
SHADES[3] = (-0.3, 0.3, 0.3, 1.0)


# ------------------------------------------------------------ the forms

def le16(v):
    return struct.pack('<H', v)


def le32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def significant_bits(v):
    return 32 if v <= 0 else v.bit_length()


def tris_narrow(size):
    out = b''
    for t in TRIS:
        for o in t:
            out += bytes([o & 0xFF]) if size == 3 else le16(o & 0xFFFF)
    return out, N


def tris_bitpacked(width):
    stream = 0
    k = 0
    for t in TRIS:
        for o in t:
            stream |= (o // 3) << (k * width)
            k += 1
    words = ((3 * N * width + 31) >> 5) + 1
    body = stream.to_bytes((words - 1) * 4, 'little')
    return le32(N) + body, words


def verts_halves():
    return b''.join(le16(half(c)) for v in VERTS for c in v), len(VERTS)


def verts_packed():
    low = [min(v[k] for v in VERTS) for k in range(3)]
    high = [max(v[k] for v in VERTS) for k in range(3)]
    scale = [f32(f32(high[k] - low[k]) * f32(1.0001)) for k in range(3)]
    out = b''.join(le16(half(s)) for s in scale) + b''.join(le16(half(m)) for m in low)
    for v in VERTS:
        w = mant10(v[0], low[0], scale[0]) | mant10(v[1], low[1], scale[1]) << 10 | \
            mant12(v[2], low[2], scale[2]) << 20
        out += le32(w)
    return out, len(VERTS) + 3


def interps_units(pairs):
    ranges = []
    for k in range(2):
        r = max([abs(p[k]) for p in pairs] + [0.0])
        if r == 0:
            r = 1.0
        ranges.append(max(r, 16.0))
    out = le16(half(ranges[0])) + le16(half(ranges[1]))
    for p in pairs:
        out += le16(unit16(f32(p[0] / ranges[0]))) + le16(unit16(f32(p[1] / ranges[1])))
    return out, len(pairs) + 1


def interps_packed(pairs):
    low = [min(p[k] for p in pairs) for k in range(2)]
    high = [max(p[k] for p in pairs) for k in range(2)]
    scale = [f32(f32(high[k] - low[k]) * f32(1.0001)) for k in range(2)]
    out = bytes([1]) + le16(half(scale[0])) + le16(half(scale[1])) + le16(half(low[0])) + le16(half(low[1]))
    for p in pairs:
        i = mant10(p[0], low[0], scale[0])
        n = mant10(p[1], low[1], scale[1])
        out += bytes([i & 0xFF, ((i >> 8) & 3) | ((n << 2) & 0xFF), (n >> 6) & 0xF])
    return out, len(pairs) + 3


def normal9(c):
    v = f32(abs(c) * f32(722.6700608117665))
    if not v > 0:
        return 0
    return 511 if v >= 511 else int(v)


def shades_packed():
    out = b''
    for s in SHADES:
        x, y, z = s[0], s[1], s[2]
        length = f32(math.sqrt(f32(f32(f32(x * x) + f32(y * y)) + f32(z * z))))
        if length > 0:
            x, y, z = f32(x / length), f32(y / length), f32(z / length)
        ax, ay, az = abs(x), abs(y), abs(z)
        if az > max(ax, ay):
            a, o, m = 2, x, y
        elif ay > ax:
            a, o, m = 1, x, z
        else:
            a, o, m = 0, y, z
        O, M = normal9(o), normal9(m)
        b0 = (O >> 8) & 1 | ((M >> 8) & 1) << 1 | a << 2
        b0 |= (0x20 if x < 0 else 0) | (0x40 if y < 0 else 0) | (0x80 if z < 0 else 0)
        out += bytes([b0, O & 0xFF, M & 0xFF])
    return out, len(SHADES)


def memory_form(kind):
    """An array the writer leaves as it is: no bytes listed (the test
    compares it with the mesh above)."""
    if kind == 'verts':
        return b'', 12, len(VERTS)
    if kind == 'interps':
        return b'', 8, len(INTERPS)
    return b'', 16, len(SHADES)


# The writer's option sets: (name, extraCompress, compressVerts,
# compressInterps, compressShades, has an authoring unit).
CASES = [
    ('no unit', False, False, False, False, False),
    ('all options', False, True, True, True, True),
    ('extended', True, True, True, True, True),
    ('extended, vertices unpacked', True, False, True, False, True),
]


def stored(extra, cverts, cinterps, cshades):
    V = len(VERTS)
    arrays = {}
    if extra:
        body, count = tris_bitpacked(significant_bits(V))
        arrays['tris'] = (body, 4, count)
    elif 3 * V <= 256:
        body, count = tris_narrow(3)
        arrays['tris'] = (body, 3, count)
    else:
        body, count = tris_narrow(6)
        arrays['tris'] = (body, 6, count)
    if cverts:
        body, count = verts_packed() if extra else verts_halves()
        arrays['verts'] = (body, 4 if extra else 6, count)
    else:
        arrays['verts'] = memory_form('verts')
    pairs = INTERPS[:min(len(INTERPS), 3 * N)]
    if cinterps:
        body, count = interps_packed(pairs) if extra else interps_units(pairs)
        arrays['interps'] = (body, 3 if extra else 4, count)
    else:
        arrays['interps'] = memory_form('interps')
    if extra:
        arrays['shades'] = (b'', 0, 0)
    elif cshades:
        body, count = shades_packed()
        arrays['shades'] = (body, 3, count)
    else:
        arrays['shades'] = memory_form('shades')
    return arrays


def hexstr(b):
    lines = []
    for i in range(0, len(b), 48):
        lines.append('      "' + b[i:i + 48].hex() + '"')
    return '\n'.join(lines) if lines else '      ""'


def main():
    print('// Generated by polystore_reference.py; do not edit.')
    print('// clang-format off')
    print('// The mesh: %d vertices in a bumpy grid, %d triangles (offsets), one' % (len(VERTS), N))
    print('// texture pair per corner, a normal of any length per vertex.')
    print('static const REAL kPolyRefVerts[] = {')
    for v in VERTS:
        print('    %s, %s, %s,' % tuple(cfloat(c) for c in v))
    print('};')
    print('static const INT32 kPolyRefTris[] = {')
    for t in TRIS:
        print('    %d, %d, %d,' % t)
    print('};')
    print('static const REAL kPolyRefInterps[] = {')
    for p in INTERPS:
        print('    %s, %s,' % tuple(cfloat(c) for c in p))
    print('};')
    print('static const REAL kPolyRefShades[] = {')
    for s in SHADES:
        print('    %s, %s, %s, %s,' % tuple(cfloat(c) for c in s))
    print('};')
    print('// A stored array: its element size (0: the array is gone), its element')
    print('// count and its bytes in hexadecimal (none for an array left in memory')
    print('// form).')
    print('struct PolyStoreRefArray {')
    print('  INT16 elemSize;')
    print('  INT32 count;')
    print('  const char* hex;')
    print('};')
    print('struct PolyStoreRefCase {')
    print('  const char* name;')
    print('  BOOL unit, extraCompress, compressVerts, compressInterps, compressShades;')
    print('  PolyStoreRefArray tris, verts, interps, shades;')
    print('};')
    print('static const PolyStoreRefCase kPolyRefCases[] = {')
    for name, extra, cv, ci, cs, unit in CASES:
        arrays = stored(extra, cv, ci, cs)
        print('  {"%s", %s, %s, %s, %s, %s,' % (name, *['TRUE' if f else 'FALSE' for f in (unit, extra, cv, ci, cs)]))
        for key in ('tris', 'verts', 'interps', 'shades'):
            body, size, count = arrays[key]
            print('    {%d, %d,\n%s},' % (size, count, hexstr(body)))
        print('  },')
    print('};')


if __name__ == '__main__':
    main()
