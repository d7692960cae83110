#!/usr/bin/env python3
"""Reference values for the transform track tests, written independently of
the engine: curve channels evaluated as cubic Bezier segments and turned into
matrices (three Euler orders, an order with a skipped axis, the axis-angle
form), and the bytes of compressed key records.

Curves are computed in double precision (the test compares within a
tolerance). The record encoder rounds every step to 32-bit floats, as the
engine computes, so its bytes compare exactly.

Run from this folder: python3 bexform_reference.py > BeXformReference.inc
and python3 bexform_reference.py --warp > BeWarpReference.inc (the time
warp: one curve evaluated like a channel, held within 0 and 0.99 below
relative time 1.0).
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def cfloat(x):
    x = f32(x)
    if x == 0:
        return '0.0f'
    return repr(x) + 'f' if 'e' in repr(x) or '.' in repr(x) else repr(x) + '.0f'


# ---------------------------------------------------------------- curves

# Seven channels of (t, v, dvdt, dv2dt) points: rotation angles in degrees
# (or an axis-angle vector), position, uniform scale.
CHANNELS = [
    [(0.0, 10.0, 0.0, 30.0), (0.5, 40.0, 20.0, -10.0), (1.0, 15.0, 5.0, 5.0)],
    [(0.2, -20.0, 0.0, 50.0), (0.9, 35.0, -40.0, 0.0)],
    [(0.0, 5.0, 0.0, 0.0)],
    [(0.1, 1.0, 0.0, 4.0), (0.4, 3.0, 2.0, -1.0), (0.6, 2.5, 0.0, 0.0), (1.0, -1.0, -3.0, 0.0)],
    # Flat two-point channel: values within 0.00001, facing slopes below it.
    [(0.3, 2.0, 7.0, 0.000004), (0.7, 2.000006, -0.000008, 9.0)],
    [(0.0, -4.0, 0.0, 1.0), (1.0, 6.0, 2.0, 0.0)],
]
SCALES = {
    'unscaled': [(0.5, 1.000005, 0.0, 0.0)],
    'scaled': [(0.5, 1.00002, 0.0, 0.0)],
    'curve': [(0.0, 1.0, 0.0, 0.0), (1.0, 2.0, 0.0, 0.0)],
}
TIMES = [-0.25, 0.0, 0.15, 0.3, 0.45, 0.5, 0.77, 1.0, 1.4]
CURVE_TYPES = [
    ('XYZ', 0 << 4 | 1 << 2 | 2),
    ('ZYX', 2 << 4 | 1 << 2 | 0),
    ('YZX', 1 << 4 | 2 << 2 | 0),
    ('X_Z', 0 << 4 | 3 << 2 | 2),  # the middle axis 3: that step is skipped
    ('AxisAngle', 134),
]


def channel_value(points, time, empty):
    """The channel's value and the index of the point ending the segment used (0: none)."""
    n = len(points)
    if n == 0:
        return empty, 0
    if n == 1:
        return points[0][1], 0
    if n == 2:
        (t0, v0, _, s0), (t1, v1, s1, _) = points
        if abs(v1 - v0) < 1e-5 and abs(s0) < 1e-5 and abs(s1) < 1e-5:
            return v0, 0
    i = 0
    while i < n and not points[i][0] > time:
        i += 1
    if i == 0:
        return points[0][1], 0
    if i == n:
        return points[-1][1], 0
    pt, pv, _, pout = points[i - 1]
    qt, qv, qin, _ = points[i]
    u = (time - pt) / (qt - pt)
    w = 1 - u
    d = (qt - pt) / 3
    b1 = pv + d * pout
    b2 = qv - d * qin
    return w ** 3 * pv + 3 * w * w * u * b1 + 3 * w * u * u * b2 + u ** 3 * qv, i


def identity():
    return [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0], [0.0, 0.0, 0.0]]


def mul3(a, b):
    """Row-vector product of the 3x3 parts: a applies first."""
    return [[sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)] for r in range(3)]


def rotation(axis, degrees):
    r = math.radians(degrees)
    c, s = math.cos(r), math.sin(r)
    if axis == 0:
        return [[1, 0, 0], [0, c, s], [0, -s, c]]
    if axis == 1:
        return [[c, 0, -s], [0, 1, 0], [s, 0, c]]
    return [[c, s, 0], [-s, c, 0], [0, 0, 1]]


def axis_angle(v):
    length = math.sqrt(sum(x * x for x in v))
    if length < 1e-5:
        return [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    x, y, z = (a / length for a in v)
    angle = math.fmod(length, 360.0)
    if angle > 180:
        angle -= 360
    a = math.radians(angle)
    c, s, t = math.cos(a), math.sin(a), 1 - math.cos(a)
    return [[c + t * x * x, s * z + t * x * y, t * x * z - s * y],
            [t * x * y - s * z, c + t * y * y, s * x + t * y * z],
            [t * x * z + s * y, t * y * z - s * x, c + t * z * z]]


def curve_matrix(curve_type, scale_points, time):
    values = []
    segment = 0
    for c in range(7):
        points = CHANNELS[c] if c < 6 else scale_points
        v, i = channel_value(points, time, 1.0 if c == 6 else 0.0)
        values.append(v)
        segment = max(segment, i)
    if curve_type == 134:
        m = axis_angle(values[0:3])
    else:
        m = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
        for axis in ((curve_type >> 4) & 3, (curve_type >> 2) & 3, curve_type & 3):
            if axis < 3:
                m = mul3(rotation(axis, values[axis]), m)  # premultiplied: earlier axes turn first
    if abs(values[6] - 1) >= 1e-5:
        m = [[x * values[6] for x in row] for row in m]
    return [x for row in m for x in row] + values[3:6], segment - 1


# ---------------------------------------------------------------- records

def magnitude32(v):
    return f32(math.sqrt(f32(f32(f32(v[0] * v[0]) + f32(v[1] * v[1])) + f32(v[2] * v[2]))))


def normalize32(v):
    m = magnitude32(v)
    if m < f32(1e-5):
        return [0.0, 0.0, 1.0]
    return [f32(x / m) for x in v]


def unit16(x):
    x = f32(x)
    if x >= 1:
        return 0x7FFF
    if x <= -1:
        return 0xFFFF
    mag = int(abs(x) * 65536.0) >> 1
    return mag | (0x8000 if x < 0 else 0)


def half(x):
    bits = struct.unpack('<I', struct.pack('<f', x))[0]
    sign, e = bits >> 31, (bits >> 23) & 0xFF
    if x == 0 or e < 112:
        return 0
    if e > 143:
        return sign << 15 | 0x7FFF
    return sign << 15 | (e - 112) << 10 | (bits >> 13 & 0x3FF)


class Encoder:
    def __init__(self):
        self.prev = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0]
        self.change = [0.0] * 12

    def encode(self, t, mat, first):
        rows = [mat[0:3], mat[3:6], mat[6:9]]
        s = [magnitude32(r) for r in rows]
        unit = [x for r in rows for x in normalize32(r)] + [f32(x) for x in mat[9:12]]
        uniform = abs(f32(s[0] - s[1])) < f32(0.001) and abs(f32(s[0] - s[2])) < f32(0.001)
        flags = 0
        if first:
            self.change = [0.0] * 12
            flags = 0x01 | 0x40 | (0x10 if uniform else 0x20)
        else:
            for i in range(12):
                self.change[i] = f32(self.change[i] + f32(unit[i] - self.prev[i]))
            if any(abs(c) >= f32(0.001) for c in self.change[0:9]):
                flags |= 0x01
                self.change[0:9] = [0.0] * 9
            if any(abs(f32(x - 1)) >= f32(0.001) for x in s):
                flags |= 0x10 if uniform else 0x20
            still = all(abs(c) < f32(0.01) for c in self.change[9:12])
            if still:
                rel = [f32(c / p) if p != 0 else c for c, p in zip(self.change[9:12], unit[9:12])]
                still = all(abs(r) < f32(0.01) for r in rel)
            if not still:
                flags |= 0x40
                self.change[9:12] = [0.0] * 3
        if flags & 0x40 and any(abs(x) >= 1024 or abs(x) <= f32(0.1) for x in unit[9:12]):
            flags |= 0x80
        if flags & 0x01:
            for bit, z in ((0x2, unit[2]), (0x4, unit[5]), (0x8, unit[8])):
                if z < 0:
                    flags |= bit
        out = struct.pack('<BH', flags, unit16(t))
        if flags & 0x01:
            for r in range(3):
                out += struct.pack('<HH', unit16(unit[3 * r]), unit16(unit[3 * r + 1]))
        if flags & 0x10:
            out += struct.pack('<H', half(s[0]))
        elif flags & 0x20:
            out += struct.pack('<HHH', *(half(x) for x in s))
        if flags & 0x80:
            out += struct.pack('<fff', *unit[9:12])
        elif flags & 0x40:
            out += struct.pack('<HHH', *(half(x) for x in unit[9:12]))
        self.prev = unit
        return out


def rotated_rows(axis, degrees, scales):
    """A rotation (32-bit floats) with its rows scaled."""
    m = rotation(axis, degrees)
    return [f32(m[r][c] * scales[r]) for r in range(3) for c in range(3)]


def key(t, rows, pos):
    return (f32(t), rows + [f32(x) for x in pos])


# Records coded with `first` set (the first key of a stream slice).
FIRST_KEYS = [
    ('uniform', key(0.25, rotated_rows(2, 30.0, (1.0, 1.0, 1.0)), (1.5, 2.25, -3.0))),
    ('three scales', key(0.5, rotated_rows(0, 60.0, (1.0, 1.0005, 1.002)), (12.0, -0.75, 100.0))),
    ('one scale', key(0.5, rotated_rows(1, -45.0, (1.0, 1.0005, 1.0009)), (0.5, 0.5, 0.5))),
    ('zero position', key(1.0, rotated_rows(0, 120.0, (2.0, 2.0, 2.0)), (0.0, 5.0, 6.0))),
    ('far position', key(0.0, rotated_rows(1, 200.0, (1.0, 1.0, 1.0)), (2000.0, -1.0, 3.0))),
]
# A run as CompressKeys codes it (every key against the one before,
# the first against the identity): small turns and moves accumulate.
RUN_KEYS = [
    key(0.0, rotated_rows(2, 0.0, (1.0, 1.0, 1.0)), (1.0, 1.0, 1.0)),
    key(0.1, rotated_rows(2, 0.03, (1.0, 1.0, 1.0)), (1.005, 1.0, 1.0)),
    key(0.2, rotated_rows(2, 0.06, (1.0, 1.0, 1.0)), (1.008, 1.0, 1.0)),
    key(0.3, rotated_rows(2, 0.09, (1.0, 1.0, 1.0)), (1.012, 1.0, 1.0)),
    key(0.4, rotated_rows(2, 10.0, (1.5, 1.5, 1.5)), (1.012, 1.0, 1.0)),
    key(0.5, rotated_rows(2, 10.0, (1.0, 1.0, 1.0)), (1.012, 1.0, 1.0)),
    key(1.0, rotated_rows(0, 90.0, (1.0, 2.0, 3.0)), (50.0, -60.0, 0.05)),
]


def emit_matrix_key(t, mat):
    return '{%s, {%s}}' % (cfloat(t), ', '.join(cfloat(x) for x in mat))


def emit_bytes(b):
    return '{%s}' % ', '.join('0x%02X' % x for x in b)


def main():
    print('// Generated by bexform_reference.py; do not edit.')
    print('// clang-format off')
    print('// Curve channels 0 to 5: (t, v, dvdt, dv2dt).')
    print('static const mdCurvePt kRefChannels[] = {')
    for c, points in enumerate(CHANNELS):
        for p in points:
            print('    {%s},  // channel %d' % (', '.join(cfloat(x) for x in p), c))
    print('};')
    print('static const INT16 kRefChannelCounts[6] = {%s};' % ', '.join(str(len(p)) for p in CHANNELS))
    print('// Scale channels by name.')
    for name, points in SCALES.items():
        print('static const mdCurvePt kRefScale_%s[] = {%s};' % (
            name, ', '.join('{%s}' % ', '.join(cfloat(x) for x in p) for p in points)))
    print('struct RefCurveRow {')
    print('  const char* name;')
    print('  INT16 curveType;')
    print('  const mdCurvePt* scale;')
    print('  INT16 scaleCount;')
    print('  REAL time;')
    print('  REAL mat[12];')
    print('  INT32 result;')
    print('};')
    print('static const RefCurveRow kRefCurveRows[] = {')
    for name, ct in CURVE_TYPES:
        for sname, spoints in SCALES.items():
            for t in TIMES:
                mat, result = curve_matrix(ct, spoints, t)
                print('    {"%s %s", %d, kRefScale_%s, %d, %s, {%s}, %d},' % (
                    name, sname, ct, sname, len(spoints), cfloat(t), ', '.join(cfloat(x) for x in mat), result))
    print('};')
    print()
    print('// Records coded with first set: the key and its bytes.')
    print('struct RefRecordRow {')
    print('  const char* name;')
    print('  mdXformKey key;')
    print('  std::vector<UINT8> bytes;')
    print('};')
    print('static const RefRecordRow kRefFirstRecords[] = {')
    for name, (t, mat) in FIRST_KEYS:
        b = Encoder().encode(t, mat, True)
        print('    {"%s", %s, %s},' % (name, emit_matrix_key(t, mat), emit_bytes(b)))
    print('};')
    print('// A run coded as a compressed key block, key by key.')
    print('static const mdXformKey kRefRunKeys[] = {')
    for t, mat in RUN_KEYS:
        print('    %s,' % emit_matrix_key(t, mat))
    print('};')
    print('static const std::vector<UINT8> kRefRunRecords[] = {')
    enc = Encoder()
    for t, mat in RUN_KEYS:
        print('    %s,' % emit_bytes(enc.encode(t, mat, False)))
    print('};')
    print('// clang-format on')


# ---------------------------------------------------------------- warp

# A warp curve whose first segment dips below 0 and whose last one rises
# above 0.99.
# The points are taken as the 32-bit floats the track holds.
WARP = [tuple(f32(x) for x in p) for p in
        [(0.1, 0.05, 0.0, -3.0), (0.5, 0.6, 1.0, 1.0), (0.9, 1.0, -3.0, 0.0)]]
WARP_TIMES = [-0.5, 0.0, 0.1, 0.15, 0.3, 0.45, 0.5, 0.6, 0.7, 0.85, 0.9, 0.95, 0.999, 1.0, 1.5]


def warp_value(time):
    """The warped time and the answer (index of the segment's first point)."""
    if time >= 1.0:
        return time, len(WARP) - 1
    i = 0
    while i < len(WARP) and not WARP[i][0] > time:
        i += 1
    value, _ = channel_value(WARP, time, 0.0)
    return min(max(value, 0.0), 0.99), i - 1


def main_warp():
    print('// Generated by bexform_reference.py --warp; do not edit.')
    print('// clang-format off')
    print('static const mdCurvePt kRefWarp[] = {%s};' % ', '.join(
        '{%s}' % ', '.join(cfloat(x) for x in p) for p in WARP))
    print('struct RefWarpRow {')
    print('  REAL time;')
    print('  REAL warp;')
    print('  REAL unclamped;  // the curve\'s own value (the time itself from 1.0 on)')
    print('  INT32 result;')
    print('};')
    print('static const RefWarpRow kRefWarpRows[] = {')
    for t in WARP_TIMES:
        t = f32(t)
        w, r = warp_value(t)
        raw = t if t >= 1.0 else channel_value(WARP, t, 0.0)[0]
        print('    {%s, %s, %s, %d},' % (cfloat(t), cfloat(w), cfloat(raw), r))
    print('};')
    print('// clang-format on')


if __name__ == '__main__':
    if sys.argv[1:] == ['--warp']:
        main_warp()
    else:
        main()
