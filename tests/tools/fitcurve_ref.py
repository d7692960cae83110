#!/usr/bin/env python3
"""Reference curve fitter in plain Python, written from the fitting rules
alone, independent of the engine's code: cubic Bezier segments through a
run of 2-D points (time, value), double precision throughout. The engine's
FitKeyCurve must hand out the same segments.

Rules (the caller passes the squared tolerance as `error`):
- fewer than two points give nothing;
- left tangent: unit vector from point 0 to point 1; right tangent: unit
  vector from the last point to the one before it; normalising a zero
  vector leaves it zero, scaling a vector to a length keeps a zero vector;
- two points: one segment with inner control points a third of the chord
  along the end tangents;
- otherwise the points are parameterised by cumulative chord length over
  [0, 1] (points that all coincide take the two-point segment), the inner
  control points are fitted by least squares on the Bernstein basis; a 2x2
  determinant of 0 becomes C00 * C11 * 1e-11; when that is still 0, when a
  solved distance is not finite or is below 0, both inner points lie a
  third of the chord along the tangents;
- the error is the largest squared distance from an inner point to the
  curve at its parameter; on equal distances the later point is the worst;
  with every distance NaN the split point stays at the middle,
  first + (last - first + 1) // 2, always strictly inside the range;
- error below `error`: the segment is emitted; below error squared: up to
  four passes of one Newton-Raphson step per parameter (a step whose
  denominator is 0 keeps the parameter), refitting after each pass and
  emitting as soon as the error is below `error`;
- otherwise split at the worst point with the centre tangent, the
  normalised mean of (point before - split point) and (split point -
  point after): first..split with (left, centre), then split..last with
  (-centre, right).

The cases are written as a C++ include: the points of each case, the
squared tolerance passed, and the expected segments in order.

Run: fitcurve_ref.py [--check FILE | --write FILE]; with no option the
table goes to standard output. --check fails when FILE differs.
"""
import math
import os
import sys

from reference_main import reference_main

HERE = os.path.dirname(os.path.abspath(__file__))
WOBBLY = os.path.join(HERE, '..', 'data', 'scene', 'FitWobblyPath.txt')


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def mul(a, s):
    return (a[0] * s, a[1] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1]


def length(a):
    return math.sqrt(a[0] * a[0] + a[1] * a[1])


def distance(a, b):
    return length(sub(a, b))


def normalise(a):
    n = length(a)
    if n == 0.0:
        return a
    return (a[0] / n, a[1] / n)


def scaled_to(a, new_length):
    n = length(a)
    if n == 0.0:
        return a
    return (a[0] * (new_length / n), a[1] * (new_length / n))


def bezier(ctrl, t):
    """De Casteljau evaluation of a curve of any degree."""
    v = list(ctrl)
    for i in range(1, len(ctrl)):
        for j in range(len(ctrl) - i):
            v[j] = ((1.0 - t) * v[j][0] + t * v[j + 1][0], (1.0 - t) * v[j][1] + t * v[j + 1][1])
    return v[0]


def b0(u):
    s = 1.0 - u
    return s * s * s


def b1(u):
    s = 1.0 - u
    return 3.0 * u * (s * s)


def b2(u):
    s = 1.0 - u
    return 3.0 * u * u * s


def b3(u):
    return u * u * u


def chord_parameters(d, first, last):
    u = [0.0]
    for i in range(first + 1, last + 1):
        u.append(u[-1] + distance(d[i], d[i - 1]))
    total = u[-1]
    if total == 0.0:
        return None
    return [u[0]] + [x / total for x in u[1:]]


def third_of_chord(d, first, last, tl, tr):
    dist = distance(d[last], d[first]) / 3.0
    return [d[first], add(d[first], scaled_to(tl, dist)), add(d[last], scaled_to(tr, dist)), d[last]]


def least_squares(d, first, last, u, tl, tr):
    c00 = c01 = c11 = 0.0
    x0 = x1 = 0.0
    for i in range(last - first + 1):
        a0 = scaled_to(tl, b1(u[i]))
        a1 = scaled_to(tr, b2(u[i]))
        c00 += dot(a0, a0)
        c01 += dot(a0, a1)
        c11 += dot(a1, a1)
        on_chord = add(mul(d[first], b0(u[i])),
                       add(mul(d[first], b1(u[i])), add(mul(d[last], b2(u[i])), mul(d[last], b3(u[i])))))
        rest = sub(d[first + i], on_chord)
        x0 += dot(a0, rest)
        x1 += dot(a1, rest)
    det = c00 * c11 - c01 * c01
    if det == 0.0:
        det = c00 * c11 * 1e-11
    if det == 0.0:
        return third_of_chord(d, first, last, tl, tr)
    alpha_l = (x0 * c11 - x1 * c01) / det
    alpha_r = (c00 * x1 - c01 * x0) / det
    if not (math.isfinite(alpha_l) and math.isfinite(alpha_r)) or alpha_l < 0.0 or alpha_r < 0.0:
        return third_of_chord(d, first, last, tl, tr)
    return [d[first], add(d[first], scaled_to(tl, alpha_l)), add(d[last], scaled_to(tr, alpha_r)), d[last]]


def max_error(d, first, last, seg, u):
    split = first + (last - first + 1) // 2
    worst = 0.0
    for i in range(first + 1, last):
        v = sub(bezier(seg, u[i - first]), d[i])
        dist = v[0] * v[0] + v[1] * v[1]
        if dist >= worst:
            worst = dist
            split = i
    return worst, split


def newton_step(seg, p, u):
    q_u = bezier(seg, u)
    q1 = [mul(sub(seg[i + 1], seg[i]), 3.0) for i in range(3)]
    q2 = [mul(sub(q1[i + 1], q1[i]), 2.0) for i in range(2)]
    q1_u = bezier(q1, u)
    q2_u = bezier(q2, u)
    off = sub(q_u, p)
    numerator = off[0] * q1_u[0] + off[1] * q1_u[1]
    denominator = q1_u[0] * q1_u[0] + q1_u[1] * q1_u[1] + off[0] * q2_u[0] + off[1] * q2_u[1]
    if denominator == 0.0:
        return u
    return u - numerator / denominator


def fit_range(d, first, last, tl, tr, error, out):
    if last - first + 1 == 2:
        out.append(third_of_chord(d, first, last, tl, tr))
        return
    u = chord_parameters(d, first, last)
    if u is None:
        out.append(third_of_chord(d, first, last, tl, tr))
        return
    seg = least_squares(d, first, last, u, tl, tr)
    worst, split = max_error(d, first, last, seg, u)
    if worst < error:
        out.append(seg)
        return
    if worst < error * error:
        for _ in range(4):
            u = [newton_step(seg, d[first + i], u[i]) for i in range(last - first + 1)]
            seg = least_squares(d, first, last, u, tl, tr)
            worst, split = max_error(d, first, last, seg, u)
            if worst < error:
                out.append(seg)
                return
    centre = normalise(mul(add(sub(d[split - 1], d[split]), sub(d[split], d[split + 1])), 0.5))
    fit_range(d, first, split, tl, centre, error, out)
    fit_range(d, split, last, (-centre[0], -centre[1]), tr, error, out)


def fit(points, error):
    out = []
    if len(points) < 2:
        return out
    tl = normalise(sub(points[1], points[0]))
    tr = normalise(sub(points[-2], points[-1]))
    fit_range(points, 0, len(points) - 1, tl, tr, error, out)
    return out


def sine_points():
    return [(i * 0.02, 50.0 * math.sin(i * 0.02 * 2.5)) for i in range(200)]


# FitWobblyPath.txt: a wobbly path of 90 samples as a drag records them
# (time x 10 and value, three decimals), two slow swings and jitter.
def wobbly_points():
    with open(WOBBLY, encoding='ascii') as f:
        return [tuple(float(w) for w in line.split()) for line in f if line.strip()]


# Point sets by name.
POINTS = {
    'two_points': [(1.0, 2.0), (4.0, 6.0)],
    'collinear': [(0.0, 1.0), (0.5, 2.0), (2.0, 5.0), (2.25, 5.5), (4.0, 9.0)],
    'sine': sine_points(),
    'wobbly': wobbly_points(),
    # Zero end tangents, two inner points exactly as far from the straight
    # third-of-chord segment: the later one is the split point, and either
    # split alone leaves two ranges within the tolerance.
    'equal_distances': [(0.0, 0.0), (0.0, 0.0), (0.0, 0.5), (1.0, 0.5), (1.0, 0.0), (1.0, 0.0)],
    # A zero left tangent and a zero determinant: the third-of-chord segment.
    'zero_left_tangent': [(0.0, 0.0), (0.0, 0.0), (1.0, 1.0), (3.0, 1.5), (4.0, 0.0)],
    # A zero left tangent where Newton steps run: the first point's step has
    # a denominator of 0.
    'newton_zero_start': [(0.0, 0.0), (0.0, 0.0), (1.0, 2.0), (3.0, 3.0), (5.0, 2.5), (6.0, 1.0)],
}

# case, point set, tolerance (the fitter is given its square)
CASES = [
    ('two_points', 'two_points', 0.5),
    ('collinear', 'collinear', 0.01),
    ('sine_fine', 'sine', 0.25),
    ('sine_coarse', 'sine', 3.0),
    ('wobbly_fine', 'wobbly', 0.5),
    ('wobbly_coarse', 'wobbly', 2.0),
    ('equal_distances', 'equal_distances', 0.45),
    ('zero_left_tangent', 'zero_left_tangent', 10.0),
    ('newton_zero_start', 'newton_zero_start', 1.5),
]


def ident(name):
    return ''.join(part.capitalize() for part in name.split('_'))


def num(x):
    return repr(float(x))


def table():
    out = ['// Generated by tests/tools/fitcurve_ref.py: fitted segments of each case,',
           '// in order from the first point to the last. Do not edit.']
    for name, pts in POINTS.items():
        out.append('constexpr FitKeyPoint kFitRef%sPoints[] = {' % ident(name))
        out.extend('    {%s, %s},' % (num(p[0]), num(p[1])) for p in pts)
        out.append('};')
    segs = []
    rows = []
    for name, points, tol in CASES:
        pts = POINTS[points]
        result = fit(pts, tol * tol)
        rows.append('    {"%s", kFitRef%sPoints, %d, %s, %d, %d},' %
                    (name, ident(points), len(pts), num(tol), len(segs), len(result)))
        for seg in result:
            segs.append('    {%s},' % ', '.join('{%s, %s}' % (num(p[0]), num(p[1])) for p in seg))
    out.append('// control points of every segment, case after case')
    out.append('constexpr FitKeyPoint kFitRefSegments[][4] = {')
    out.extend(segs)
    out.append('};')
    out.append('// case, points, count, tolerance, first segment, segments')
    out.append('constexpr FitRefCase kFitRefCases[] = {')
    out.extend(rows)
    out.append('};')
    return '\n'.join(out) + '\n'


def main(argv):
    return reference_main(argv, table, 'fitcurve_ref.py')


if __name__ == '__main__':
    sys.exit(main(sys.argv))
