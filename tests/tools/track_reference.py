#!/usr/bin/env python3
"""Reference values of the key tracks' curve arithmetic and of the transform
track's conversions in numpy, written from the curve and track rules alone,
independent of the engine's code, on the matrix and rotation-order
functions of geometry_reference.py and the curve fitter of fitcurve_ref.py.
tests/frame/auBeKey_test.cpp and the transform track's tests read the table
this script writes.

A curve point is (t, v, dvdt, dv2dt): its time, value, incoming and
outgoing slope. The rules:
- a segment from p1 to p2 at a time: u = (time - p1.t) / (p2.t - p1.t),
  c = 1 - u, d = (p2.t - p1.t) / 3; the value is the cubic Bernstein sum
  c^3 p1.v + 3 u c^2 (p1.v + d p1.dv2dt) + 3 u^2 c (p2.v - d p2.dvdt)
  + u^3 p2.v;
- the value of a run [first, last] from the key nearest the time (the
  earlier of two equally near): the key's own value when the time lies
  outside the run, else the segment holding the time;
- a point's handles: its in handle d = (t - previous t) / 3 before it at
  (t - d, v - d dvdt), its out handle d = (next t - t) / 3 after it at
  (t + d, v + d dv2dt); the first point's in handle and the last point's
  out handle lie on the point (there is no neighbour in the run);
- a new point (time, value) put at position index of the run, between the
  keys index - 1 and index: both slopes s, with both neighbours in the run
  the mean of the slopes to the one before and from it to the one after,
  with one of them the slope to or from that one, in an empty run 0.

The transform track (matrices as in geometry_reference.py, row vectors):
- a row is the time, then the values of the track type: Matrix (0) the 12
  matrix values; Axis-Amount (1) the unit axis, the amount in radians, the
  position and the scale; the Euler orders (70, 73, 82, 88, 97, 100: 64 +
  16 a + 4 b + c) and Axis XYZ (134) three rotation values in degrees, the
  position and the scale (the length of the first row);
- a row's matrix: Matrix and Axis-Amount made square (rows orthogonal,
  lengths kept), the Euler and Axis XYZ rotations with their rows times
  the scale and the position as translation;
- Mat4ToAxisAmount divides the first row by its length (the scale) when it
  is not 1 and normalises the other two, takes the arc cosine of (trace -
  1) / 2 clamped to -1 ... 1, and for an angle above 0.000001 with a sine
  not 0 the axis from the rows' antisymmetric part over 2 sin, normalised;
- GetTracks of matrix keys into Axis XYZ keeps each vector within 180
  degrees of the previous row's; of a curve track it samples every row at
  every distinct point time; SetTracks gives every point CurveSlope's
  slope; ConvertToCurve makes a constant row two points with zero slopes,
  every sample a point (error below 0.1 or every key), or fits the samples
  and gives each point the fitted cubic's tangent as its slope.
The tables compare in 32-bit floats: inputs are rounded to them first.

Run with Debian's python3 (python3-numpy):
  /usr/bin/python3 tests/tools/track_reference.py --write tests/data/frame/TrackReference.inc
(--check FILE fails when FILE differs; with no option the table goes to
standard output).
"""
import math
import sys

import numpy as np

import geometry_reference as geo
from fitcurve_ref import fit
from reference_main import reference_main

# The run: (t, v, dvdt, dv2dt).
POINTS = np.array([
    [0.0, 1.0, 0.5, 2.0],
    [1.0, 3.0, -1.0, 0.0],
    [2.5, 2.0, 1.0, -2.0],
    [4.0, 0.0, 0.0, 0.0],
])
IN_HANDLE = 0x10000
OUT_HANDLE = 0x20000


def bezier(p1, p2, time):
    span = p2[0] - p1[0]
    u = (time - p1[0]) / span
    c = 1.0 - u
    d = span / 3.0
    basis = np.array([c ** 3, 3 * u * c ** 2, 3 * u ** 2 * c, u ** 3])
    control = np.array([p1[1], p1[1] + d * p1[3], p2[1] - d * p2[2], p2[1]])
    return float(basis @ control)


def nearest(time):
    return int(np.argmin(np.abs(time - POINTS[:, 0])))  # the first of equal distances


def segment(time):
    return max(0, min(len(POINTS) - 2, int(np.searchsorted(POINTS[:, 0], time, side='right')) - 1))


def curve_value(time):
    if time <= POINTS[0, 0]:
        return float(POINTS[0, 1])
    if time >= POINTS[-1, 0]:
        return float(POINTS[-1, 1])
    s = segment(time)
    return bezier(POINTS[s], POINTS[s + 1], time)


def handle(k, which):
    t, v, dvdt, dv2dt = POINTS[k]
    if which == IN_HANDLE and k > 0:
        d = (t - POINTS[k - 1, 0]) / 3.0
        return t - d, v - d * dvdt
    if which == OUT_HANDLE and k < len(POINTS) - 1:
        d = (POINTS[k + 1, 0] - t) / 3.0
        return t + d, v + d * dv2dt
    return t, v


def new_point_slope(index, first, last, time, value):
    before = first < index <= last + 1 and index - 1 <= last
    after = first <= index <= last
    slopes = []
    if before:
        t0, v0 = POINTS[index - 1, :2]
        slopes.append((value - v0) / (time - t0))
    if after:
        t1, v1 = POINTS[index, :2]
        slopes.append((v1 - value) / (t1 - time))
    return float(np.mean(slopes)) if slopes else 0.0


def real(x):
    text = '%.9g' % x
    if '.' not in text and 'e' not in text:
        text += '.0'
    return text + 'f'


def table():
    out = ['// Generated by tests/tools/track_reference.py from the curve and',
           '// transform track rules. Do not edit.',
           '// clang-format off',
           '// The run of curve points (t, v, dvdt, dv2dt).',
           'constexpr mdCurvePt kTrackRefPoints[] = {']
    for p in POINTS:
        out.append('    {%s},' % ', '.join(real(x) for x in p))
    out += ['};',
            '// A time: the segment it lies in (the cubic of that segment there), the',
            '// key nearest it and the run\'s value there.',
            'struct TrackRefBezier {',
            '  INT32 first;',
            '  INT32 nearest;',
            '  REAL time;',
            '  REAL bezier;',
            '  REAL value;',
            '};',
            'constexpr TrackRefBezier kTrackRefBezier[] = {']
    for time in [-0.5, 0.25, 0.5, 0.9, 1.0, 1.2, 2.0, 3.3, 4.0, 5.0]:
        s = segment(time)
        out.append('    {%d, %d, %s, %s, %s},' % (s, nearest(time), real(time),
                                                  real(bezier(POINTS[s], POINTS[s + 1], time)),
                                                  real(curve_value(time))))
    out += ['};',
            '// A control point index (key, handle bits) and where it lies.',
            'struct TrackRefHandle {',
            '  INT32 index;',
            '  REAL t;',
            '  REAL v;',
            '};',
            'constexpr TrackRefHandle kTrackRefHandles[] = {']
    for k in range(len(POINTS)):
        for which in (0, IN_HANDLE, OUT_HANDLE, IN_HANDLE | OUT_HANDLE):
            t, v = handle(k, which)
            out.append('    {0x%x, %s, %s},' % (k | which, real(t), real(v)))
    out += ['};',
            '// A new point at position index of the run [first, last] and its slope.',
            'struct TrackRefNewPoint {',
            '  const char* what;',
            '  INT32 index;',
            '  INT32 first;',
            '  INT32 last;',
            '  REAL time;',
            '  REAL value;',
            '  REAL slope;',
            '};',
            'constexpr TrackRefNewPoint kTrackRefNewPoints[] = {']
    for what, index, first, last, time, value in [
            ('between two points', 2, 0, 3, 1.8, 2.6),
            ('after the last point', 2, 0, 1, 1.5, 4.0),
            ('before the first point', 2, 2, 3, 2.0, 1.0),
            ('in an empty run', 2, 2, 1, 2.0, 1.0)]:
        out.append('    {"%s", %d, %d, %d, %s, %s, %s},' % (
            what, index, first, last, real(time), real(value),
            real(new_point_slope(index, first, last, time, value))))
    out.append('};')
    out += transform_tables()
    out.append('// clang-format on')
    return '\n'.join(out) + '\n'


# The transform track -------------------------------------------------------
#
# Track types (rotation modes) and their rows; row 0 is the time.

EULER_TYPES = (70, 73, 82, 88, 97, 100)
AXIS_XYZ = 134
SEVEN_VALUE_TYPES = EULER_TYPES + (AXIS_XYZ,)
ALL_TYPES = (0, 1) + SEVEN_VALUE_TYPES
SEVEN_ROWS = ['X-angle', 'Y-angle', 'Z-angle', 'X', 'Y', 'Z', 'Scale']
TYPE_TABLE = {
    0: ('Matrix', ['XX', 'XY', 'XZ', 'YX', 'YY', 'YZ', 'ZX', 'ZY', 'ZZ', 'X', 'Y', 'Z']),
    1: ('Axis-Amount', ['Axis-X', 'Axis-Y', 'Axis-Z', 'Amount', 'X', 'Y', 'Z', 'Scale']),
    70: ('Euler XYZ', SEVEN_ROWS),
    73: ('Euler XZY', SEVEN_ROWS),
    82: ('Euler YXZ', SEVEN_ROWS),
    88: ('Euler YZX', SEVEN_ROWS),
    97: ('Euler ZXY', SEVEN_ROWS),
    100: ('Euler ZYX', SEVEN_ROWS),
    134: ('Axis XYZ', SEVEN_ROWS),
}
CLOSE_TIME = 0.00001


def f32(values):
    """The values as the C++ tables hold them (32-bit floats), in doubles."""
    return np.asarray(values, dtype=np.float32).astype(np.float64)


def track_count(code):
    """GetTrackCount: the time and the values; 0 for a code outside the table."""
    return len(TYPE_TABLE[code][1]) + 1 if code in TYPE_TABLE else 0


def normalize_or_z(v):
    """fxVect3Normalize: the unit vector, (0, 0, 1) for a vector shorter than
    0.00001."""
    return geo.normalize3(v)


def mat4_to_axis_amount(m):
    """Mat4ToAxisAmount: (axis, amount in radians, position, scale). The arc
    cosine's argument is clamped to -1 ... 1."""
    work = np.array(m, dtype=np.float64)
    scale = float(np.linalg.norm(work[0, :3]))
    if scale != 1.0:
        work[0, :3] /= scale
        work[1, :3] = normalize_or_z(work[1, :3])
        work[2, :3] = normalize_or_z(work[2, :3])
    axis = np.array([0.0, 0.0, 1.0])
    amount = 0.0
    angle = math.acos(max(-1.0, min(1.0, (work[0, 0] + work[1, 1] + work[2, 2] - 1.0) / 2.0)))
    if abs(angle) > 0.000001 and math.sin(angle) != 0.0:
        amount = angle
        axis = normalize_or_z(np.array([work[1, 2] - work[2, 1], work[2, 0] - work[0, 2],
                                        work[0, 1] - work[1, 0]]) / (2.0 * math.sin(angle)))
    return axis, amount, np.array(m[3, :3], dtype=np.float64), scale


def axis_amount_to_mat4(axis, amount, pos, scale):
    """AxisAmountToMat4: the rotation (identity for amount 0), the position,
    the rotation rows times the scale."""
    m = geo.identity()
    if amount != 0.0:
        x, y, z = axis
        c, s = math.cos(amount), math.sin(amount)
        h = 1.0 - c
        m[0, :3] = (c + h * x * x, h * x * y + s * z, h * x * z - s * y)
        m[1, :3] = (h * x * y - s * z, c + h * y * y, h * y * z + s * x)
        m[2, :3] = (h * x * z + s * y, h * y * z - s * x, c + h * z * z)
    m[3, :3] = pos
    m[:3, :3] *= scale
    return m


def axis_angle_parts(m):
    """fxMat4ToAxisAngle split into its unit axis and angle in degrees."""
    work = geo.mat4_square(m)
    for i in range(3):
        length = np.linalg.norm(work[i, :3])
        work[i, :3] = work[i, :3] / length if length >= geo.SMALL else 0.0
    axis, angle = geo.rotation_to_axis_amount(work)
    return np.asarray(axis, dtype=np.float64), angle * geo.RAD_TO_DEG


def axis_angle_near(reference, m):
    """fxMat4ToAxisAngleNear: the axis-angle vector kept within 180 degrees
    of the reference vector (none: fxMat4ToAxisAngle)."""
    axis, angle = axis_angle_parts(m)
    if reference is not None:
        reference = np.asarray(reference, dtype=np.float64)
        if float(np.dot(axis, reference)) < 0.0:
            axis, angle = -axis, -angle
        length = float(np.linalg.norm(reference))
        while angle > length + 180.0:
            angle -= 360.0
        while angle < length - 180.0:
            angle += 360.0
    return list(axis * angle)


def track_to_matrix(code, values):
    """TrackToMatrix: the matrix of a row's values (the time left out)."""
    values = [float(v) for v in values]
    if code == 0:
        return geo.mat4_square(geo.mat4_from_values(values[0:12]))
    if code == 1:
        m = axis_amount_to_mat4(normalize_or_z(values[0:3]), values[3], values[4:7], values[7])
        return geo.mat4_square(m)
    if code in EULER_TYPES:
        m = geo.euler_to_matrix(values[0:3], geo.dof_euler_axes(code))
    elif code == AXIS_XYZ:
        m = geo.axis_angle_to_matrix(values[0:3])
    else:
        raise ValueError(code)
    m[3, :3] = values[3:6]
    m[:3, :3] *= values[6]
    return m


def matrix_to_track(code, m, previous=None, animate=False):
    """MatrixToTrack (AnimMatrixToTrack with animate set, previous the
    previous row's values or None): the row's values without the time."""
    m = np.array(m, dtype=np.float64)
    if code == 0:
        return geo.mat4_values(m)
    if code == 1:
        axis, amount, pos, scale = mat4_to_axis_amount(m)
        return list(axis) + [amount] + list(pos) + [scale]
    if code in EULER_TYPES:
        rotation = geo.matrix_to_euler(m, geo.dof_euler_axes(code))
    elif code == AXIS_XYZ:
        reference = previous[0:3] if (animate and previous is not None) else None
        rotation = axis_angle_near(reference, m) if animate else geo.matrix_to_axis_angle(m)
    else:
        raise ValueError(code)
    return [float(v) for v in rotation] + [float(v) for v in m[3, :3]] + [float(np.linalg.norm(m[0, :3]))]


# Small turns (1e-5 radians about fixed axes) that show whether a
# conversion's values are well conditioned: where they move the values by
# more than 0.01 the values are not compared (32-bit floats may pick another
# of the equivalent answers), only the matrix they give back.
PERTURB_AXES = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 1), (-1, 2, 0.5), (0.3, -1, -2), (2, -0.5, 1), (-1, -1, 1)]


def values_stable(code, m):
    base = np.array(matrix_to_track(code, m))
    for sign in (1.0, -1.0):
        for axis in PERTURB_AXES:
            turn = geo.axis_amount_to_rotation(geo.normalize3(axis), sign * 1e-5)
            moved = np.array(m, dtype=np.float64)
            moved[:3, :3] = turn[:3, :3] @ moved[:3, :3]
            if np.max(np.abs(np.array(matrix_to_track(code, moved)) - base)) > 0.01:
                return False
    return True


def same_matrix(a, b, tolerance=1e-5):
    return float(np.max(np.abs(np.asarray(a) - np.asarray(b)))) <= tolerance * max(1.0, float(np.max(np.abs(a))))


def placed(rotation, scale=1.0, pos=(0.0, 0.0, 0.0)):
    m = np.array(rotation, dtype=np.float64)
    m[:3, :3] *= scale
    m[3, :3] = pos
    return m


# Matrices converted into every track type and back.
CONVERSION_MATRICES = [
    ('identity', geo.identity()),
    ('90 about X', geo.rotation_about(0, 90.0)),
    ('90 about Y', geo.rotation_about(1, 90.0)),
    ('90 about Z', geo.rotation_about(2, 90.0)),
    ('180 about X', geo.rotation_about(0, 180.0)),
    ('180 about Y', geo.rotation_about(1, 180.0)),
    ('180 about Z', geo.rotation_about(2, 180.0)),
    ('180 about (1, 1, 0)', geo.axis_amount_to_rotation(geo.normalize3((1, 1, 0)), math.pi)),
    ('-90 about Z, moved', placed(geo.rotation_about(2, -90.0), 1.0, (1.0, -2.0, 3.0))),
    ('170 about Y, scale 3', placed(geo.rotation_about(1, 170.0), 3.0, (0.0, 10.0, 0.0))),
    ('Euler XYZ (30, -20, 45), scale 2, moved',
     placed(geo.euler_to_matrix([30.0, -20.0, 45.0], (0, 1, 2)), 2.0, (5.0, -3.0, 8.0))),
    ('120 about (1, 2, 3), scale 0.5, moved',
     placed(geo.axis_amount_to_rotation(geo.normalize3((1, 2, 3)), math.radians(120.0)), 0.5, (-4.0, 0.5, 2.0))),
    ('gimbal of XYZ: Euler XYZ (30, 90, 10)', geo.euler_to_matrix([30.0, 90.0, 10.0], (0, 1, 2))),
    ('gimbal of ZYX: Euler ZYX (25, -90, 40)', geo.euler_to_matrix([25.0, -90.0, 40.0], (2, 1, 0))),
    ('gimbal of YXZ: Euler YXZ (90, 15, -35)', geo.euler_to_matrix([90.0, 15.0, -35.0], (1, 0, 2))),
]

# A matrix whose rotation rows are all negated (a mirror): the arc cosine of
# Mat4ToAxisAmount gets -2, clamped to -1; the axis is then the zero vector
# normalised, (0, 0, 1), and the amount pi, in floats as in doubles.
MIRROR = placed(-geo.identity(), 1.0, (1.0, 2.0, 3.0))


def conversion_cases():
    cases = []
    for what, m in CONVERSION_MATRICES:
        m = geo.mat4_from_values(f32(geo.mat4_values(m)))
        for code in ALL_TYPES:
            vals = matrix_to_track(code, m)
            back = track_to_matrix(code, f32(vals))
            assert same_matrix(back, m, 1e-4), (what, code, back, m)
            # The identity gives exact values in every type.
            stable = what == 'identity' or values_stable(code, m)
            cases.append((what, code, m, vals, stable, True, back))
    m = geo.mat4_from_values(f32(geo.mat4_values(MIRROR)))
    vals = matrix_to_track(1, m)
    assert vals[0:4] == [0.0, 0.0, 1.0, math.pi], vals
    cases.append(('mirror (rotation rows negated)', 1, m, vals, True, False, track_to_matrix(1, f32(vals))))
    return cases


# Rows given by hand, turned into a matrix and read back.
ROW_CASES = [
    ('Axis XYZ 540 about X is 180', AXIS_XYZ, [540.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0]),
    ('Axis XYZ 270 about Y is -90', AXIS_XYZ, [0.0, 270.0, 0.0, 1.0, 2.0, 3.0, 1.0]),
    ('Axis XYZ below 0.00001 is no turn', AXIS_XYZ, [0.0, 0.0, 0.000001, 0.0, 0.0, 0.0, 2.0]),
    ('Axis XYZ (100, 100, 100), scale 3', AXIS_XYZ, [100.0, 100.0, 100.0, -1.0, 0.5, 7.0, 3.0]),
    ('Euler XYZ 200 about X reads back as -160', 70, [200.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0]),
    ('Euler ZYX (10, 20, 30), scale 1.5', 100, [10.0, 20.0, 30.0, 4.0, 5.0, 6.0, 1.5]),
    ('Euler YXZ (-400, 0, 0) is -40 about X', 82, [-400.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0]),
    ('Euler ZXY (0, 0, 0), scale 2, moved', 97, [0.0, 0.0, 0.0, 9.0, -9.0, 1.0, 2.0]),
    ('Axis-Amount axis (2, 0, 0) normalised, pi/2', 1, [2.0, 0.0, 0.0, math.pi / 2, 1.0, 1.0, 1.0, 1.0]),
    ('Axis-Amount amount 0 is no turn, scale 4', 1, [0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 4.0]),
    ('Matrix: 90 about Z, scale 3, moved', 0,
     geo.mat4_values(placed(geo.rotation_about(2, 90.0), 3.0, (1.0, 2.0, 3.0)))),
]


def row_cases():
    cases = []
    for what, code, vals in ROW_CASES:
        vals = list(f32(vals))
        m = track_to_matrix(code, vals)
        m32 = geo.mat4_from_values(f32(geo.mat4_values(m)))
        back = matrix_to_track(code, m32)
        cases.append((what, code, vals, m, back, values_stable(code, m32)))
    return cases


# Two tracks of matrix keys, one turning about Z, one about a tilted axis:
# GetTracks of matrix keys into Axis XYZ keeps each rotation within 180
# degrees of the one before (the turn goes on past 180 and 360), into Euler
# XYZ the angles wrap.
def spin_keys():
    keys = []
    for k in range(8):
        m = placed(geo.rotation_about(2, 70.0 * k), 1.0, (2.0, 0.5 * k, -1.0))
        keys.append((0.5 * k, m))
    return [(float(f32(t)), geo.mat4_from_values(f32(geo.mat4_values(m)))) for t, m in keys]


def tilt_keys():
    keys = []
    for k in range(6):
        m = placed(geo.axis_amount_to_rotation(geo.normalize3((1, 2, 2)), math.radians(75.0 * k)), 2.0,
                   (2.0, 0.25 * k, -1.0))
        keys.append((0.5 * k, m))
    return [(float(f32(t)), geo.mat4_from_values(f32(geo.mat4_values(m)))) for t, m in keys]


def get_tracks_matrix_keys(keys, code):
    """GetTracks on matrix keys: AnimKeyToTrack of each key in order."""
    rows = []
    previous = None
    for t, m in keys:
        vals = matrix_to_track(code, m, previous, animate=True)
        rows.append([t] + vals)
        previous = vals
    return rows


def curve_slope(previous, point, nxt):
    """CurveSlope of (t, v) pairs; None for a missing neighbour."""
    if previous is not None and nxt is not None:
        dt, dv = nxt[0] - previous[0], nxt[1] - previous[1]
    elif previous is not None:
        dt, dv = point[0] - previous[0], point[1] - previous[1]
    elif nxt is not None:
        dt, dv = nxt[0] - point[0], nxt[1] - point[1]
    else:
        return 0.0
    if abs(dt) <= CLOSE_TIME:
        return 0.0
    return dv / dt


SLOPE_CASES = [
    ('both neighbours', (1.0, 2.0), (2.0, 5.0), (4.0, 3.0)),
    ('only the one before', (1.0, 2.0), (2.0, 5.0), None),
    ('only the one after', None, (2.0, 5.0), (4.0, 3.0)),
    ('no neighbour', None, (2.0, 5.0), None),
    ('neighbours 0.000005 apart', (1.0, 2.0), (1.000002, 5.0), (1.000005, 3.0)),
    ('the one before at the same time', (2.0, 1.0), (2.0, 5.0), None),
]


def set_tracks(rows, rows_type, curve_type):
    """SetTracks on a curve track: the rows (time first) turned into the
    curve type, then seven rows of points with CurveSlope slopes."""
    converted = []
    for row in rows:
        vals = list(row[1:])
        if rows_type != curve_type:
            vals = matrix_to_track(curve_type, track_to_matrix(rows_type, vals))
        converted.append([row[0]] + vals)
    points = []
    n = len(converted)
    for j in range(7):
        pairs = [(r[0], r[1 + j]) for r in converted]
        for i in range(n):
            s = curve_slope(pairs[i - 1] if i > 0 else None, pairs[i], pairs[i + 1] if i + 1 < n else None)
            points.append((pairs[i][0], pairs[i][1], s, s))
    return [n] * 7, points


def convert_to_curve(rows, convert_all, error):
    """ConvertToCurve of sampled rows (time first, seven values): the row
    counts and the points, row 0 first."""
    counts, points = [], []
    for i in range(1, 8):
        samples = [(float(r[0]), float(r[i])) for r in rows]
        values = [v for _, v in samples]
        low, high = min(values), max(values)
        row_points = []
        if abs(high - low) <= CLOSE_TIME:
            row_points = [(samples[0][0], samples[0][1], 0.0, 0.0), (samples[-1][0], samples[0][1], 0.0, 0.0)]
        elif error >= 0.1 and not convert_all:
            tolerance = error * 0.01 * (high - low)
            for k, seg in enumerate(fit(samples, tolerance * tolerance)):
                (t0, v0), (t1, v1), (t2, v2), (t3, v3) = seg
                if k == 0:
                    s = (v1 - v0) / max(t1 - t0, 1e-8)
                    row_points.append((t0, v0, s, s))
                s = (v3 - v2) / max(t3 - t2, 1e-8)
                row_points.append((t3, v3, s, s))
            deviation = max(abs(run_value(row_points, t) - v) for t, v in samples)
            assert deviation <= tolerance, (i, deviation, tolerance)
        else:
            n = len(samples)
            for k in range(n):
                if k + 1 < n and abs(samples[k + 1][0] - samples[k][0]) <= CLOSE_TIME:
                    continue
                if k == 0:
                    s = (samples[1][1] - samples[0][1]) / (samples[1][0] - samples[0][0])
                elif k == n - 1:
                    s = (samples[k][1] - samples[k - 1][1]) / (samples[k][0] - samples[k - 1][0])
                else:
                    s = (samples[k + 1][1] - samples[k - 1][1]) / (samples[k + 1][0] - samples[k - 1][0])
                row_points.append((samples[k][0], samples[k][1], s, s))
        counts.append(len(row_points))
        points += row_points
    return counts, points


def run_value(run, time):
    """GetCurveValueBounded over a run from its key nearest the time."""
    times = [p[0] for p in run]
    n = int(np.argmin(np.abs(np.array(times) - time)))
    first, last = 0, len(run) - 1
    if run[n][0] >= time or n >= last:
        if run[n][0] > time and n > first:
            return bezier(np.array(run[n - 1]), np.array(run[n]), time)
        return float(run[n][1])
    return bezier(np.array(run[n]), np.array(run[n + 1]), time)


def get_tracks_curve(counts, points, curve_type, code):
    """GetTracks on a curve track: the rows at every distinct point time,
    in the type asked for (any seven-value type gives the curve's own)."""
    runs, start = [], 0
    for c in counts:
        runs.append(points[start:start + c])
        start += c
    rows, previous = [], -1.0
    while True:
        later = [p[0] for p in points if p[0] > previous + CLOSE_TIME]
        if not later:
            return rows
        previous = min(later)
        vals = [run_value(run, previous) for run in runs]
        if code == 0:
            vals = geo.mat4_values(track_to_matrix(curve_type, vals))
        elif code == 1:
            vals = matrix_to_track(1, track_to_matrix(curve_type, vals))
        rows.append([previous] + vals)


# A curve track of Euler XYZ whose rows have points at different times.
CURVE_TRACK_TYPE = 70
CURVE_TRACK_ROWS = [
    [(0.0, 10.0, 0.0, 0.0), (1.0, 40.0, 20.0, 20.0), (2.0, 30.0, -5.0, 5.0)],
    [(0.0, -20.0, 0.0, 0.0), (1.5, 15.0, 0.0, 0.0)],
    [(0.5, 60.0, 10.0, -10.0), (2.0, 75.0, 0.0, 0.0)],
    [(0.0, 1.0, 2.0, 2.0), (2.0, 5.0, 2.0, 2.0)],
    [(0.0, 0.0, 0.0, 0.0), (0.25, 3.0, 0.0, 0.0), (1.0, -2.0, 1.0, 1.0)],
    [(0.0, 7.0, 0.0, 0.0), (2.0, 7.0, 0.0, 0.0)],
    [(0.0, 1.0, 0.0, 0.0), (2.0, 1.5, 0.0, 0.0)],
]

# Matrix keys for ConvertToCurve with a fitted row: no turn, X a sine, Y a
# straight line, Z still, scale 1; 61 keys at 30 a second.
def fitted_keys():
    keys = []
    for k in range(61):
        t = k / 30.0
        m = placed(geo.identity(), 1.0, (50.0 * math.sin(2.5 * t), 10.0 * t, 5.0))
        keys.append((float(f32(t)), geo.mat4_from_values(f32(geo.mat4_values(m)))))
    return keys


def mat_rows_of(keys):
    return [[t] + geo.mat4_values(m) for t, m in keys]


def curve_points_text(points):
    return ['    {%s},' % ', '.join(real(x) for x in p) for p in points]


def reals(vs, width):
    vs = list(vs) + [0.0] * (width - len(vs))
    return '{' + ', '.join(real(v) for v in vs) + '}'


def bool_text(b):
    return 'true' if b else 'false'


def transform_tables():
    out = ['',
           '// --- The transform track ---',
           '// The track types: code, type name, GetTrackCount (the time and the',
           '// values) and the row names from row 0 on; codes outside the table give',
           '// "Error!" and no rows (a row name of them raises error 4).',
           'struct TrackRefType {',
           '  INT32 code;',
           '  const char* name;',
           '  INT32 count;',
           '  const char* rows[13];',
           '};',
           'constexpr TrackRefType kTrackRefTypes[] = {']
    for code in list(ALL_TYPES) + [2, 71, 133, 135, -1]:
        name, rows = TYPE_TABLE.get(code, ('Error!', []))
        names = ', '.join('"%s"' % r for r in (['Time'] + rows if rows else []))
        out.append('    {%d, "%s", %d, {%s}},' % (code, name, track_count(code), names))
    out += ['};',
            '// MatrixToTrack of a matrix (12 values: rows X, Y, Z, then the translation)',
            '// into a track type: the row\'s values without the time (Matrix 12,',
            '// Axis-Amount 8: unit axis, amount in radians, position, scale; the',
            '// seven-value types 7: rotation in degrees, position, scale; the rest 0),',
            '// whether those values are well conditioned (false: 32-bit floats may give',
            '// another equivalent answer, as at 180 degrees or in gimbal lock, so compare',
            '// only the matrix), whether TrackToMatrix of the values gives the matrix',
            '// back, and TrackToMatrix of the values. Euler angles are rounded to 0.001',
            '// degree: compare values within 0.002, matrices within 1e-4 of their scale.',
            'struct TrackRefConversion {',
            '  const char* what;',
            '  INT32 type;',
            '  REAL matrix[12];',
            '  REAL values[12];',
            '  bool valuesStable;',
            '  bool roundTrip;',
            '  REAL back[12];',
            '};',
            'constexpr TrackRefConversion kTrackRefConversions[] = {']
    for what, code, m, vals, stable, trip, back in conversion_cases():
        out.append('    {"%s", %d,\n     %s,\n     %s,\n     %s, %s,\n     %s},' %
                   (what, code, reals(geo.mat4_values(m), 12), reals(vals, 12), bool_text(stable),
                    bool_text(trip), reals(geo.mat4_values(back), 12)))
    out += ['};',
            '// TrackToMatrix of a row\'s values (without the time), then MatrixToTrack of',
            '// that matrix in the same type: values, matrix, values read back, and',
            '// whether the values read back are well conditioned.',
            'struct TrackRefRowCase {',
            '  const char* what;',
            '  INT32 type;',
            '  REAL values[12];',
            '  REAL matrix[12];',
            '  REAL back[12];',
            '  bool backStable;',
            '};',
            'constexpr TrackRefRowCase kTrackRefRowCases[] = {']
    for what, code, vals, m, back, stable in row_cases():
        out.append('    {"%s", %d,\n     %s,\n     %s,\n     %s,\n     %s},' %
                   (what, code, reals(vals, 12), reals(geo.mat4_values(m), 12), reals(back, 12), bool_text(stable)))
    out += ['};',
            '// Two tracks of matrix keys (time, matrix): eight turning about Z by 70',
            '// degrees a key, six about the axis (1, 2, 2) by 75 degrees a key with',
            '// scale 2, both moving along Y.',
            'struct TrackRefMatrixKey {',
            '  REAL t;',
            '  REAL mat[12];',
            '};']
    spin, tilt = spin_keys(), tilt_keys()
    assert all(values_stable(AXIS_XYZ, m) and values_stable(70, m) for t, m in spin[1:] + tilt[1:])
    rows134 = get_tracks_matrix_keys(spin, AXIS_XYZ)
    for name, keys in (('Spin', spin), ('Tilt', tilt)):
        out.append('constexpr TrackRefMatrixKey kTrackRef%sKeys[] = {' % name)
        for t, m in keys:
            out.append('    {%s, %s},' % (real(t), reals(geo.mat4_values(m), 12)))
        out.append('};')
    out += ['// GetTracks of each track into Axis XYZ (AnimMatrixToTrack: each rotation',
            '// vector within 180 degrees of the one before, so the turn goes on past',
            '// 180 and 360) and into Euler XYZ (the angles wrap): the time and seven',
            '// values per key.']
    for name, keys in (('Spin', spin), ('Tilt', tilt)):
        for type_name, code in (('AxisXYZ', AXIS_XYZ), ('EulerXYZ', 70)):
            out.append('constexpr REAL kTrackRef%sRows%s[][8] = {' % (name, type_name))
            out += ['    %s,' % reals(r, 8) for r in get_tracks_matrix_keys(keys, code)]
            out.append('};')
    out += [
            '// CurveSlope (previous, point, next) of points (t, v); a missing neighbour',
            '// has its flag false and zeros.',
            'struct TrackRefSlope {',
            '  const char* what;',
            '  bool hasPrevious;',
            '  REAL previous[2];',
            '  REAL point[2];',
            '  bool hasNext;',
            '  REAL next[2];',
            '  REAL slope;',
            '};',
            'constexpr TrackRefSlope kTrackRefSlopes[] = {']
    for what, p, q, n in SLOPE_CASES:
        p32 = None if p is None else tuple(f32(p))
        q32 = tuple(f32(q))
        n32 = None if n is None else tuple(f32(n))
        out.append('    {"%s", %s, %s, %s, %s, %s, %s},' % (
            what, bool_text(p is not None), reals(p32 or (), 2), reals(q32, 2), bool_text(n is not None),
            reals(n32 or (), 2), real(curve_slope(p32, q32, n32))))
    # SetTracks.
    rows_in = [r for r in rows134[:5]]
    counts, pts = set_tracks(rows_in, AXIS_XYZ, AXIS_XYZ)
    out += ['};',
            '// SetTracks on a curve track of Axis XYZ from the first five rows of',
            '// kTrackRefSpinRowsAxisXYZ (the same type): every row count 5 and the',
            '// points (t, v, dvdt, dv2dt), row 0 first, their slopes by CurveSlope.',
            'constexpr mdCurvePt kTrackRefSetTracksAxisXYZ[] = {']
    out += curve_points_text(pts)
    matrix_rows = mat_rows_of(tilt)
    counts, pts = set_tracks(matrix_rows, 0, 70)
    out += ['};',
            '// SetTracks on a curve track of Euler XYZ from Matrix rows (time and the 12',
            '// values of kTrackRefTiltKeys): each row turned into Euler XYZ',
            '// through its matrix; every row count 6; the points, row 0 first.',
            'constexpr mdCurvePt kTrackRefSetTracksEulerFromMatrix[] = {']
    out += curve_points_text(pts)
    # ConvertToCurve, every key.
    counts, pts = convert_to_curve(rows134, True, 0.0)
    out += ['};',
            '// ConvertToCurve (Axis XYZ, convertAllKeys, any error, or an error below',
            '// 0.1) of the matrix keys kTrackRefSpinKeys: the row counts and',
            '// the points, row 0 first; the constant rows (X and Y rotation, X and Z',
            '// position, scale) have two points with zero slopes at the first and',
            '// last key times, the others one point per key.',
            'constexpr INT32 kTrackRefConvertAllCounts[7] = {%s};' % ', '.join(str(c) for c in counts),
            'constexpr mdCurvePt kTrackRefConvertAllPoints[] = {']
    out += curve_points_text(pts)
    fkeys = fitted_keys()
    frows = get_tracks_matrix_keys(fkeys, 70)
    counts, pts = convert_to_curve(frows, False, 0.5)
    out += ['};',
            '// ConvertToCurve (Euler XYZ, error 0.5) of kTrackRefFitKeys: the rotation,',
            '// Z and scale rows are constant (two points), X (50 sin 2.5t) and Y (10t)',
            '// are fitted with the squared tolerance (0.5 x 0.01 x (max - min))^2 and',
            '// give one point at the first segment\'s start, then one at every',
            '// segment\'s end, each with the fitted cubic\'s tangent there as its',
            '// slope: (P1.v - P0.v) / (P1.t - P0.t) and (P3.v - P2.v) / (P3.t - P2.t)',
            '// (times apart at least 1e-8), so the curve keeps within the tolerance of',
            '// the samples (slopes over the segment\'s whole span would not: they stray',
            '// seven times beyond it on X). Points and slopes from the double fit:',
            '// compare within 1e-3 of the row\'s range.',
            'constexpr TrackRefMatrixKey kTrackRefFitKeys[] = {']
    for t, m in fkeys:
        out.append('    {%s, %s},' % (real(t), reals(geo.mat4_values(m), 12)))
    out += ['};',
            'constexpr INT32 kTrackRefConvertFitCounts[7] = {%s};' % ', '.join(str(c) for c in counts),
            'constexpr mdCurvePt kTrackRefConvertFitPoints[] = {']
    out += curve_points_text(pts)
    # GetTracks on a curve track.
    ccounts = [len(r) for r in CURVE_TRACK_ROWS]
    cpoints = [tuple(f32(p)) for r in CURVE_TRACK_ROWS for p in r]
    out += ['};',
            '// A curve track of Euler XYZ: row counts and points, row 0 first.',
            'constexpr INT32 kTrackRefCurveCounts[7] = {%s};' % ', '.join(str(c) for c in ccounts),
            'constexpr mdCurvePt kTrackRefCurvePoints[] = {']
    out += curve_points_text(cpoints)
    rows_c = get_tracks_curve(ccounts, cpoints, CURVE_TRACK_TYPE, CURVE_TRACK_TYPE)
    rows_m = get_tracks_curve(ccounts, cpoints, CURVE_TRACK_TYPE, 0)
    rows_a = get_tracks_curve(ccounts, cpoints, CURVE_TRACK_TYPE, 1)
    for r in rows_c:
        assert values_stable(1, track_to_matrix(70, r[1:]))
    out += ['};',
            '// GetTracks of that curve track: one row at every distinct point time,',
            '// each row\'s curve value there; asked for any seven-value type the',
            '// Euler XYZ values themselves (the result type 70), for Matrix the',
            '// matrix (13 values with the time), for Axis-Amount (9 with the time).',
            'constexpr REAL kTrackRefCurveRowsEuler[][8] = {']
    out += ['    %s,' % reals(r, 8) for r in rows_c]
    out += ['};', 'constexpr REAL kTrackRefCurveRowsMatrix[][13] = {']
    out += ['    %s,' % reals(r, 13) for r in rows_m]
    out += ['};', 'constexpr REAL kTrackRefCurveRowsAxisAmount[][9] = {']
    out += ['    %s,' % reals(r, 9) for r in rows_a]
    out.append('};')
    return out


if __name__ == '__main__':
    sys.exit(reference_main(sys.argv, table, 'track_reference.py'))
