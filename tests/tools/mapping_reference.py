#!/usr/bin/env python3
"""Reference texture coordinates of the mesh units' mappings in numpy,
written from the mapping rules alone, independent of the engine's code.
tests/frame/auPolyMapping_test.cpp reads the table this script writes.

The rules:
- a triangle's plane normal: Newell's method over its corners in order
  (the closing edge included), for consecutive corners a, b
  x += (a.y - b.y)(a.z + b.z), y += (a.z - b.z)(a.x + b.x),
  z += (a.x - b.x)(a.y + b.y), normalised and then negated;
- the box: the vertices' bounds widened on every side by 0.01 of the size;
  per axis inv = 1 / (max - min) (0 when |max - min| < 0.00001) and the
  centre c = (min + max) / 2;
- tiles (styles 2 to 14): a triangle takes the tile whose normal has the
  largest dot product with its normal (start -2, a strictly larger one
  wins); each corner with p = (position - c) x inv:
  s = (p[stMap s] + 0.5) x scale.s + offset.s,
  t = 1 - ((p[stMap t] + 0.5) x scale.t + offset.t); styles 2 to 5 take
  the absolute stored scales, 6 to 14 their own (0.3333 and 0.6666 as
  written);
- cylinders (16 to 18, axes (0, 2, 1), (1, 2, 0), (2, 1, 0)): with the
  corners' centred positions q and their sum Q,
  a0 = atan2(Q[a1], Q[a2]) x 57.29578 + 180, each corner's
  a = atan2(q[a1], q[a2]) x 57.29578 + 180 brought within 180 of a0,
  s = scale.s x a x 0.0027777778, t = (1 - (q[axis] x inv[axis] + 0.5)) x
  scale.t (stored scales, signs kept);
- explicit (1): each triangle's corners turned so that its longest side
  runs from corner 0 to corner 1 (d20 longest: twice, else d12 > d01:
  once); unit = mean longest side x 0.2; class = the smallest k in 0 ... 4
  with 2^k x unit > L, else 5; c = sum of 2^class, depth n = its binary
  digits; the regions ((0, 0), (1, 1), (0, 1)) and ((1, 1), (0, 0), (1, 0))
  are handed out from depth n and 1: a region goes to the first unused
  triangle of class a - b (a - b <= 5), else, unless a = b, its halves
  (p0, p2, m) and (p2, p1, m) (m the midpoint of p0 and p1) follow at b + 1;
- growing triangles in the texture (message 48, offset o): sign +1 when
  (b - a) x (c - a) of the normalised edges has z >= 0, else -1; every edge
  p -> q moves by sign x o x -0.00390625 along its unit perpendicular
  (p.t - q.t, q.s - p.s); a corner is where its two edges cross (it stays
  when they are parallel within 0.00001).
Every case keeps its comparisons (tile choice, the seam, size classes,
longest sides) well away from ties, so the 32-bit engine and this 64-bit
reference take the same branches.

Run with Debian's python3 (python3-numpy):
  /usr/bin/python3 tests/tools/mapping_reference.py --write tests/data/frame/MappingReference.inc
(--check FILE fails when FILE differs; with no option the table goes to
standard output).
"""
import math
import sys

import numpy as np

from reference_main import reference_main

DEGREES = 57.29578
TURNS_PER_DEGREE = 0.0027777778
TINY_EXTENT = 0.00001
OFFSET_STEP = -0.00390625
PARALLEL = 0.00001
TIE_MARGIN = 0.001

# Tiles: offset (s, t), scale (s, t) or None for the stored |scale|,
# normal, stMap.
STORED = None
X, Y, Z = (1, 0, 0), (0, 1, 0), (0, 0, 1)
NX, NY, NZ = (-1, 0, 0), (0, -1, 0), (0, 0, -1)
H1, Q = (0.5, 1.0), (0.5, 0.5)
THIRD = (0.5, 0.3333)
TILES = {
    2: [((0, 0), STORED, Y, (0, 2))],
    3: [((0, 0), STORED, Z, (0, 1))],
    4: [((0, 0), STORED, X, (2, 1))],
    5: [((0, 0), STORED, X, (2, 1)), ((0, 0), STORED, NX, (2, 1)),
        ((0, 0), STORED, Y, (0, 2)), ((0, 0), STORED, NY, (0, 2)),
        ((0, 0), STORED, Z, (0, 1)), ((0, 0), STORED, NZ, (0, 1))],
    6: [((0, 0), H1, Y, (2, 0)), ((0.5, 0), H1, Z, (0, 1)),
        ((0, 0), H1, NY, (2, 0)), ((0.5, 0), H1, NZ, (0, 1))],
    7: [((0, 0), H1, Y, (2, 0)), ((0.5, 0), H1, X, (2, 1)),
        ((0, 0), H1, NY, (2, 0)), ((0.5, 0), H1, NX, (2, 1))],
    8: [((0.5, 0), H1, X, (2, 1)), ((0.5, 0), H1, NX, (2, 1)),
        ((0, 0), H1, Z, (0, 1)), ((0, 0), H1, NZ, (0, 1))],
    9: [((0, 0), H1, Z, (0, 1)), ((0.5, 0), H1, NZ, (0, 1))],
    10: [((0, 0), H1, Y, (2, 0)), ((0.5, 0), H1, NY, (2, 0))],
    11: [((0, 0), Q, Y, (2, 0)), ((0.5, 0), Q, Z, (0, 1)),
         ((0, 0.5), Q, NY, (2, 0)), ((0.5, 0.5), Q, NZ, (0, 1))],
    12: [((0, 0), Q, Y, (2, 0)), ((0.5, 0), Q, X, (2, 1)),
         ((0, 0.5), Q, NY, (2, 0)), ((0.5, 0.5), Q, NX, (2, 1))],
    13: [((0, 0), Q, Z, (0, 1)), ((0.5, 0), Q, X, (2, 1)),
         ((0, 0.5), Q, NZ, (0, 1)), ((0.5, 0.5), Q, NX, (2, 1))],
    14: [((0, 0), THIRD, X, (2, 1)), ((0.5, 0), THIRD, NX, (2, 1)),
         ((0, 0.3333), THIRD, Y, (0, 2)), ((0.5, 0.3333), THIRD, NY, (0, 2)),
         ((0, 0.6666), THIRD, Z, (0, 1)), ((0.5, 0.6666), THIRD, NZ, (0, 1))],
}
CYLINDERS = {16: (0, 2, 1), 17: (1, 2, 0), 18: (2, 1, 0)}


def f32(values):
    """Values as the engine stores them (32-bit), then in 64 bits."""
    return np.asarray(np.asarray(values, np.float32), float)


def plane_normal(points):
    s = np.zeros(3)
    for i, a in enumerate(points):
        b = points[(i + 1) % len(points)]
        s[0] += (a[1] - b[1]) * (a[2] + b[2])
        s[1] += (a[2] - b[2]) * (a[0] + b[0])
        s[2] += (a[0] - b[0]) * (a[1] + b[1])
    n = np.linalg.norm(s)
    return -(s / n) if n > 0 else -s


def widened_box(verts):
    lo, hi = verts.min(axis=0), verts.max(axis=0)
    margin = (hi - lo) * 0.01
    lo, hi = lo - margin, hi + margin
    inv = np.array([0.0 if abs(h - l) < TINY_EXTENT else 1.0 / (h - l) for l, h in zip(lo, hi)])
    return (lo + hi) / 2, inv


def map_tiles(verts, tris, style, scale):
    centre, inv = widened_box(verts)
    out = []
    for tri in tris:
        n = plane_normal([verts[i] for i in tri])
        dots = [float(np.dot(tile[2], n)) for tile in TILES[style]]
        best, choice = -2.0, None
        for k, d in enumerate(dots):
            if d > best:
                best, choice = d, k
        # The winner leads every other tile clearly, or ties it exactly (the
        # first of equal ones is kept): the box's faces, whose normals the
        # engine computes exactly too.
        for k, d in enumerate(dots):
            assert k == choice or d == best or best - d > TIE_MARGIN, (style, tri, dots)
        offset, tscale, _, st_map = TILES[style][choice]
        tscale = (abs(scale[0]), abs(scale[1])) if tscale is STORED else tscale
        for i in tri:
            p = (verts[i] - centre) * inv
            out.append(((p[st_map[0]] + 0.5) * tscale[0] + offset[0],
                        1.0 - ((p[st_map[1]] + 0.5) * tscale[1] + offset[1])))
    return out


def angle(q, a1, a2):
    return math.atan2(q[a1], q[a2]) * DEGREES + 180.0


def map_cylinder(verts, tris, style, scale):
    axis, a1, a2 = CYLINDERS[style]
    centre, inv = widened_box(verts)
    out = []
    for tri in tris:
        q = [verts[i] - centre for i in tri]
        total = q[0] + q[1] + q[2]
        assert math.hypot(total[a1], total[a2]) > 0.01, (style, tri)
        a0 = angle(total, a1, a2)
        for qc in q:
            assert math.hypot(qc[a1], qc[a2]) > 0.01, (style, tri)
            a = angle(qc, a1, a2)
            assert abs(abs(a - a0) - 180.0) > 0.01, (style, tri)
            if a - a0 > 180.0:
                a -= 360.0
            elif a - a0 < -180.0:
                a += 360.0
            out.append((scale[0] * a * TURNS_PER_DEGREE, (1.0 - (qc[axis] * inv[axis] + 0.5)) * scale[1]))
    return out


def side(verts, a, b):
    return float(np.linalg.norm(verts[a] - verts[b]))


def sort_corners(verts, tris):
    """Each triangle turned so that its longest side runs from corner 0 to 1."""
    out = []
    for v0, v1, v2 in tris:
        d01, d12, d20 = side(verts, v0, v1), side(verts, v1, v2), side(verts, v2, v0)
        longest = max(d01, d12, d20)
        assert sum(abs(d - longest) < 1e-4 * longest for d in (d01, d12, d20)) == 1, (v0, v1, v2)
        if d20 > max(d01, d12):
            out.append((v2, v0, v1))
        elif d12 > d01:
            out.append((v1, v2, v0))
        else:
            out.append((v0, v1, v2))
    return out


def map_explicit(verts, tris):
    """The turned triangles and their coordinates."""
    tris = sort_corners(verts, tris)
    lengths = [max(side(verts, t[0], t[1]), side(verts, t[1], t[2]), side(verts, t[2], t[0])) for t in tris]
    unit = sum(lengths) / len(lengths) * 0.2
    classes = []
    for length in lengths:
        k = next((k for k in range(5) if 2 ** k * unit > length), 5)
        for j in range(5):
            assert abs(2 ** j * unit - length) > 1e-4 * length, (length, unit)
        classes.append(k)
    c = sum(2 ** k for k in classes)
    depth = c.bit_length()
    used = [False] * len(tris)
    sts = [None] * len(tris)

    def alloc(region, a, b):
        if a - b <= 5:
            for i, k in enumerate(classes):
                if not used[i] and k == a - b:
                    used[i] = True
                    sts[i] = region
                    return
        if a <= b:
            return
        p0, p1, p2 = region
        m = ((p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2)
        alloc((p0, p2, m), a, b + 1)
        alloc((p2, p1, m), a, b + 1)

    alloc(((0, 0), (1, 1), (0, 1)), depth, 1)
    alloc(((1, 1), (0, 0), (1, 0)), depth, 1)
    out = []
    for region in sts:
        out += list(region) if region else [(0.0, 0.0)] * 3
    return tris, out


def unit2(v):
    n = math.hypot(v[0], v[1])
    return (v[0] / n, v[1] / n) if n > 0 else (0.0, 0.0)


def offset_sts(sts, offset):
    """Every triangle's coordinates grown (offset > 0) or shrunk."""
    out = []
    for t in range(0, len(sts), 3):
        a, b, c = (np.asarray(p, float) for p in sts[t:t + 3])
        u, v = unit2(b - a), unit2(c - a)
        sign = 1.0 if u[0] * v[1] - u[1] * v[0] >= 0 else -1.0
        by = sign * offset * OFFSET_STEP
        corners = [a, b, c]
        lines = []
        for k in range(3):
            p, q = corners[k], corners[(k + 1) % 3]
            d = np.asarray(unit2(q - p))
            lines.append((p + by * np.array([-d[1], d[0]]), d))
        for k in range(3):
            (p1, d1), (p2, d2) = lines[(k + 2) % 3], lines[k]
            det = d1[0] * d2[1] - d1[1] * d2[0]
            if abs(det) < PARALLEL:
                out.append(tuple(corners[k]))
                continue
            w = p2 - p1
            s = (w[0] * d2[1] - w[1] * d2[0]) / det
            out.append(tuple(p1 + d1 * s))
    return out


# The meshes ----------------------------------------------------------------

def box():
    """A box off the origin, x -1 ... 3, y 0 ... 2, z -0.5 ... 1.5, each face
    two triangles wound so that its plane normal points outward."""
    xs, ys, zs = (-1.0, 3.0), (0.0, 2.0), (-0.5, 1.5)
    verts = [(xs[i & 1], ys[(i >> 1) & 1], zs[(i >> 2) & 1]) for i in range(8)]
    quads = [(0, 2, 6, 4), (1, 5, 7, 3),  # x-, x+
             (0, 4, 5, 1), (2, 3, 7, 6),  # y-, y+
             (0, 1, 3, 2), (4, 6, 7, 5)]  # z-, z+
    tris = []
    for a, b, c, d in quads:
        tris += [(a, b, c), (a, c, d)]
    return f32(verts), tris


def cylinder(segments=10, radius=1.5, height=3.0, base=-1.0):
    """A closed cylinder about Y, its rings at y = base and base + height,
    the vertices at 10 + 36 i degrees (so that one side quad straddles the
    seam of the Y mapping at 180 degrees and no side faces a diagonal),
    each cap a fan from the ring's first vertex; then tilted by 7 degrees
    about x and 5 about z."""
    verts = []
    for y in (base, base + height):
        for i in range(segments):
            a = math.radians(10.0 + 360.0 * i / segments)
            verts.append((radius * math.cos(a), y, radius * math.sin(a)))
    tris = []
    for i in range(segments):
        j = (i + 1) % segments
        tris.append((i, j, segments + j))
        tris.append((i, segments + j, segments + i))
    for i in range(1, segments - 1):
        tris.append((0, i + 1, i))
        tris.append((segments, segments + i, segments + i + 1))
    # Tilted a little about x and z: no face lies square to a tile's axis,
    # where the engine's rounding would pick between tiles of equal dot
    # products.
    ax, az = math.radians(7.0), math.radians(5.0)
    rx = np.array([[1, 0, 0], [0, math.cos(ax), -math.sin(ax)], [0, math.sin(ax), math.cos(ax)]])
    rz = np.array([[math.cos(az), -math.sin(az), 0], [math.sin(az), math.cos(az), 0], [0, 0, 1]])
    return f32([rz @ rx @ np.asarray(v) for v in verts]), tris


MESHES = [('Box', box()), ('Cylinder', cylinder())]
SCALE = (-2.0, 0.5)
STYLES = [1] + list(range(2, 15)) + [16, 17, 18]

# Message 48 on two triangles, one of each winding in the texture.
OFFSET_STS = [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75),
              (0.5, 0.5), (0.5, 0.9), (0.9, 0.5)]
OFFSETS = [4.0, -8.0]


def num(x):
    text = '%.9g' % float(x)
    return text if ('.' in text or 'e' in text) else text + '.0'


def pair(p):
    return '{%sf, %sf}' % (num(p[0]), num(p[1]))


def table():
    out = ['// Generated by tests/tools/mapping_reference.py from the mapping rules.',
           '// Do not edit.',
           '// clang-format off',
           '// Each mesh: its vertices and its triangles (vertex indices).']
    for name, (verts, tris) in MESHES:
        out.append('constexpr REAL kMapRef%sVerts[][3] = {' % name)
        out += ['    {%sf, %sf, %sf},' % tuple(num(x) for x in v) for v in verts]
        out.append('};')
        out.append('constexpr INT32 kMapRef%sTris[][3] = {' % name)
        out += ['    {%d, %d, %d},' % t for t in tris]
        out.append('};')
    out.append('// Each case: the triangles after the mapping and every corner\'s (s, t).')
    rows = []
    for name, (verts, tris) in MESHES:
        for style in STYLES:
            if style == 1:
                mapped, sts = map_explicit(verts, tris)
            elif style in CYLINDERS:
                mapped, sts = tris, map_cylinder(verts, tris, style, SCALE)
            else:
                mapped, sts = tris, map_tiles(verts, tris, style, SCALE)
            array = 'kMapRef%sStyle%d' % (name, style)
            out.append('constexpr INT32 %sTris[][3] = {' % array)
            out += ['    {%d, %d, %d},' % t for t in mapped]
            out.append('};')
            out.append('constexpr REAL %sSts[][2] = {' % array)
            out += ['    %s,' % pair(p) for p in sts]
            out.append('};')
            rows.append('    {"%s", %d, kMapRef%sVerts, %d, kMapRef%sTris, %d, %sTris, %sSts},' %
                        (name, style, name, len(verts), name, len(tris), array, array))
    out.append('// mesh, style (at the stored scale (%s, %s)), the mesh, the triangles after' % (num(SCALE[0]), num(SCALE[1])))
    out.append('// the mapping and the expected coordinates.')
    out.append('constexpr REAL kMapRefScale[2] = {%sf, %sf};' % (num(SCALE[0]), num(SCALE[1])))
    out.append('constexpr MapRefCase kMapRefCases[] = {')
    out += rows
    out.append('};')
    out.append('// Message 48: the coordinates of two triangles, then those each offset gives.')
    out.append('constexpr REAL kMapRefOffsetSts[][2] = {')
    out += ['    %s,' % pair(p) for p in OFFSET_STS]
    out.append('};')
    out.append('constexpr REAL kMapRefOffsets[] = {%s};' % ', '.join(num(o) + 'f' for o in OFFSETS))
    out.append('constexpr REAL kMapRefOffsetResults[][%d][2] = {' % len(OFFSET_STS))
    for o in OFFSETS:
        out.append('    {' + ', '.join(pair(p) for p in offset_sts(OFFSET_STS, o)) + '},')
    out.append('};')
    out.append('// clang-format on')
    return '\n'.join(out) + '\n'


def self_check():
    """The rules' own edge cases: the box's faces face outward, a cubic box
    face spans 0.5 -+ 0.5 / 1.02, two equal triangles take the two quarters
    of the first half, the seam triangle stays within half a turn."""
    verts, tris = box()
    centre = verts.mean(axis=0)
    for tri in tris:
        pts = [verts[i] for i in tri]
        assert np.dot(plane_normal(pts), np.mean(pts, axis=0) - centre) > 0, tri
    sts = np.array(map_tiles(verts, tris, 5, (1.0, 1.0)))
    assert np.allclose(sts.min(axis=0), 0.5 - 0.5 / 1.02) and np.allclose(sts.max(axis=0), 0.5 + 0.5 / 1.02)
    square = f32([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    _, sts = map_explicit(square, [(0, 1, 2), (0, 2, 3)])
    assert sts == [(0, 0), (0, 1), (0.5, 0.5), (0, 1), (1, 1), (0.5, 0.5)], sts
    verts, tris = cylinder()
    centre = (verts.min(axis=0) + verts.max(axis=0)) / 2
    for tri in tris:
        pts = [verts[i] for i in tri]
        assert np.dot(plane_normal(pts), np.mean(pts, axis=0) - centre) > 0, tri
    sides = tris[:20]
    sts = map_cylinder(verts, sides, 17, (1.0, 1.0))
    spans = [max(s for s, _ in sts[k:k + 3]) - min(s for s, _ in sts[k:k + 3]) for k in range(0, len(sts), 3)]
    assert max(spans) < 0.5 and (min(s for s, _ in sts) < 0 or max(s for s, _ in sts) > 1), spans


if __name__ == '__main__':
    self_check()
    sys.exit(reference_main(sys.argv, table, 'mapping_reference.py'))
