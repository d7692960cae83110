#!/usr/bin/env python3
"""Reference shading normals of the poly unit in numpy, written from the
shading rules alone, independent of the engine's code.
tests/frame/auPolyShade_test.cpp reads the table this script writes.

The rules:
- a triangle's plane (Newell's method over its corners in order, the
  closing edge back to corner 0 included): for consecutive corners a, b
  x += (a.y - b.y)(a.z + b.z), y += (a.z - b.z)(a.x + b.x),
  z += (a.x - b.x)(a.y + b.y); the sum normalised (a vector shorter than
  0.00001 becomes (0, 0, 1)) and then negated; the fourth value is
  -(normal . corner 0);
- a corner's angle: the arc cosine of the dot product of the two edge
  vectors leaving the corner, each normalised as above, the dot product
  held to -1 ... 1;
- per-vertex normals (curveThresh >= 90 or < 0): every vertex sums the
  plane normals of the triangles at it, each weighted by the corner's
  angle; a sum of length 0.001 or less becomes (0, 0, 0.9) (0, 0, 1.0 for
  the vertex normal array), any other is normalised; the fourth value 1.0;
- per-corner normals (0 <= curveThresh < 90): c = cos(curveThresh x
  0.017453292); a corner of triangle T sums, over every corner on the same
  vertex (T's own among them), that corner's triangle normal times that
  corner's angle, taken when |normal(T) . normal(that triangle)| > c;
  finished as the per-vertex sums (fallback (0, 0, 0.9)).
Every case keeps each such dot product at least 0.001 away from c, so the
32-bit engine and this 64-bit reference take the same corners.

Run with Debian's python3 (python3-numpy):
  /usr/bin/python3 tests/tools/shade_reference.py --write tests/data/frame/ShadeReference.inc
(--check FILE fails when FILE differs; with no option the table goes to
standard output).
"""
import math
import sys

import numpy as np

from reference_main import reference_main

SMALL = 0.00001
DEG_TO_RAD = 0.017453292
THRESHOLD_MARGIN = 0.001


def normalize3(v):
    v = np.asarray(v, float)
    n = np.linalg.norm(v)
    return np.array([0.0, 0.0, 1.0]) if n < SMALL else v / n


def plane_eq(points):
    """The plane (normal, offset) of a polygon by Newell's method."""
    s = np.zeros(3)
    for i, a in enumerate(points):
        b = points[(i + 1) % len(points)]
        s[0] += (a[1] - b[1]) * (a[2] + b[2])
        s[1] += (a[2] - b[2]) * (a[0] + b[0])
        s[2] += (a[0] - b[0]) * (a[1] + b[1])
    n = -normalize3(s)
    return np.append(n, -np.dot(n, points[0]))


def corner_angle(p, a, b):
    u = normalize3(np.asarray(a, float) - p)
    v = normalize3(np.asarray(b, float) - p)
    return math.acos(max(-1.0, min(1.0, float(np.dot(u, v)))))


def tri_points(verts, tri):
    return [np.asarray(verts[i], float) for i in tri]


def tri_angles(verts, tri):
    p = tri_points(verts, tri)
    return [corner_angle(p[k], p[(k + 1) % 3], p[(k + 2) % 3]) for k in range(3)]


def finish(s, fallback):
    n = np.linalg.norm(s)
    return list(fallback) + [1.0] if n <= 0.001 else list(s / n) + [1.0]


def vertex_normals(verts, tris, fallback_z=0.9):
    sums = [np.zeros(3) for _ in verts]
    for tri in tris:
        n = plane_eq(tri_points(verts, tri))[:3]
        for k, angle in enumerate(tri_angles(verts, tri)):
            sums[tri[k]] += n * angle
    return [finish(s, (0.0, 0.0, fallback_z)) for s in sums]


def corner_normals(verts, tris, thresh, margin):
    c = math.cos(thresh * DEG_TO_RAD)
    normals = [plane_eq(tri_points(verts, t))[:3] for t in tris]
    angles = [tri_angles(verts, t) for t in tris]
    out = []
    for t, tri in enumerate(tris):
        for k in range(3):
            s = np.zeros(3)
            for u, other in enumerate(tris):
                for j in range(3):
                    if other[j] != tri[k]:
                        continue
                    d = abs(float(np.dot(normals[t], normals[u])))
                    assert abs(d - c) > margin, ('too near the threshold', t, u, d, c)
                    if d > c:
                        s += normals[u] * angles[u][j]
            out.append(finish(s, (0.0, 0.0, 0.9)))
    return out


def shade(verts, tris, thresh, margin=THRESHOLD_MARGIN):
    """normsOnPoly and the shade entries; every dot product taken or left
    must lie more than `margin` from the threshold."""
    if thresh >= 90 or thresh < 0:
        return 0, vertex_normals(verts, tris)
    return 1, corner_normals(verts, tris, thresh, margin)


# The meshes ----------------------------------------------------------------

def cylinder(segments=16, radius=2.0, height=3.0):
    """A closed cylinder about Z: a ring at z = 0 and one at z = height,
    each side quad split into two triangles, each cap a fan around its
    centre (the last two vertices). Neighbouring sides meet at 360 /
    segments degrees, the caps meet the sides at 90."""
    verts = []
    for z in (0.0, height):
        for i in range(segments):
            a = 2.0 * math.pi * i / segments
            verts.append((radius * math.cos(a), radius * math.sin(a), z))
    bottom, top = 2 * segments, 2 * segments + 1
    verts += [(0.0, 0.0, 0.0), (0.0, 0.0, height)]
    tris = []
    for i in range(segments):
        j = (i + 1) % segments
        tris.append((i, j, segments + j))
        tris.append((i, segments + j, segments + i))
    for i in range(segments):
        j = (i + 1) % segments
        tris.append((bottom, j, i))
        tris.append((top, segments + i, segments + j))
    return verts, tris


def terrain():
    """A 4 x 4 height field with uneven heights, split along alternating
    diagonals."""
    heights = [0.0, 0.4, -0.3, 0.1,
               0.6, 1.3, 0.2, -0.5,
               -0.2, 0.9, 1.7, 0.3,
               0.1, -0.4, 0.5, 0.0]
    verts = [(float(x), float(y), heights[4 * y + x]) for y in range(4) for x in range(4)]
    tris = []
    for y in range(3):
        for x in range(3):
            a, b, c, d = 4 * y + x, 4 * y + x + 1, 4 * y + x + 5, 4 * y + x + 4
            if (x + y) % 2 == 0:
                tris += [(a, b, c), (a, c, d)]
            else:
                tris += [(a, b, d), (b, c, d)]
    return verts, tris


def sheet():
    """One triangle drawn from both sides, and a vertex no triangle uses:
    every sum is zero."""
    verts = [(0.0, 0.0, 0.0), (2.0, 0.0, 0.0), (0.0, 1.0, 0.5), (5.0, 5.0, 5.0)]
    return verts, [(0, 1, 2), (0, 2, 1)]


def sliver_fan():
    """A fan around vertex 0 with one triangle whose corners lie on a line
    (its plane normal is (0, 0, -1), its corner angles 0, pi and 0)."""
    verts = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (2.0, 0.0, 0.0), (0.0, 1.0, 0.2), (-1.0, 0.0, 0.4)]
    return verts, [(0, 1, 3), (0, 3, 4), (0, 1, 2)]


# (name, mesh, curveThresh, builder): 'shade' runs the shading,
# 'vertex' the vertex normal array (fallback (0, 0, 1.0)).
CASES = [
    ('Cylinder', cylinder(), 30, 'shade'),
    ('Cylinder', cylinder(), 90, 'shade'),
    ('Terrain', terrain(), 40, 'shade'),
    ('Terrain', terrain(), -5, 'shade'),
    ('Sheet', sheet(), 30, 'shade'),
    ('Sheet', sheet(), 90, 'shade'),
    ('Sheet', sheet(), 90, 'vertex'),
    ('Sliver', sliver_fan(), 90, 'shade'),
]

# Triangles whose plane and corner angles are listed.
PLANE_TRIANGLES = [
    [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)],
    [(1.0, 2.0, 3.0), (-2.0, 0.5, 4.0), (0.0, -1.0, 1.0)],
    [(5.0, 0.0, -1.0), (5.0, 3.0, -1.0), (5.0, 0.0, 2.0)],
    [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (2.0, 0.0, 0.0)],
    [(1.0, 1.0, 1.0), (1.0, 1.0, 1.0), (3.0, 1.0, 1.0)],
]


def num(x):
    text = '%.9g' % float(x)
    return text if ('.' in text or 'e' in text) else text + '.0'


def values(vs):
    return '{' + ', '.join(num(v) + 'f' for v in vs) + '}'


def mesh_name(name):
    return 'kShadeRef' + name


def table():
    out = ['// Generated by tests/tools/shade_reference.py from the shading rules.',
           '// Do not edit.',
           '// Each mesh: its vertices and its triangles (vertex indices).']
    meshes = []
    for name, (verts, tris), _, _ in CASES:
        if name in meshes:
            continue
        meshes.append(name)
        out.append('constexpr REAL %sVerts[][3] = {' % mesh_name(name))
        out += ['    %s,' % values(v) for v in verts]
        out.append('};')
        out.append('constexpr INT32 %sTris[][3] = {' % mesh_name(name))
        out += ['    {%d, %d, %d},' % t for t in tris]
        out.append('};')
    out.append('// The expected entries of each case, one array a case.')
    rows = []
    for index, (name, (verts, tris), thresh, builder) in enumerate(CASES):
        if builder == 'vertex':
            on_poly, entries = 0, vertex_normals(verts, tris, fallback_z=1.0)
        else:
            on_poly, entries = shade(verts, tris, thresh)
        array = 'kShadeRefCase%d' % index
        out.append('constexpr REAL %s[][4] = {' % array)
        out += ['    %s,' % values(e) for e in entries]
        out.append('};')
        m = mesh_name(name)
        rows.append('    {"%s %d%s", %d, %s, %sVerts, %d, %sTris, %d, %s, %d, %d},' %
                    (name, thresh, ' vertex array' if builder == 'vertex' else '', thresh,
                     'TRUE' if builder == 'vertex' else 'FALSE', m, len(verts), m, len(tris), array,
                     len(entries), on_poly))
    out += ['// name, curveThresh, the vertex normal array instead of the shading, the',
            '// mesh, the expected entries and normsOnPoly.',
            'constexpr ShadeRefCase kShadeRefCases[] = {']
    out += rows
    out += ['};',
            '// A triangle\'s three corners, its plane (normal, offset) and its corner',
            '// angles in radians.',
            'constexpr REAL kShadeRefPlanes[][16] = {']
    for points in PLANE_TRIANGLES:
        p = [np.asarray(q, float) for q in points]
        angles = [corner_angle(p[k], p[(k + 1) % 3], p[(k + 2) % 3]) for k in range(3)]
        out.append('    %s,' % values([x for q in points for x in q] + list(plane_eq(p)) + angles))
    out.append('};')
    return '\n'.join(out) + '\n'


def self_check():
    """The rules' own edge cases: a flat quad's shared corners agree at any
    crease angle, the sheet's sums fall back, a line's plane is (0, 0, -1)."""
    quad = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0)]
    for thresh in (1, 45, 89):
        _, n = shade(quad, [(0, 1, 2), (0, 2, 3)], thresh, margin=0.0)
        assert np.allclose(n[0], n[3]) and np.allclose(n[2], n[4]), thresh
    _, n = shade(*sheet(), 90)
    assert all(e == [0.0, 0.0, 0.9, 1.0] for e in n)
    assert list(plane_eq([np.array(q) for q in PLANE_TRIANGLES[3]])[:3]) == [0.0, 0.0, -1.0]


if __name__ == '__main__':
    self_check()
    sys.exit(reference_main(sys.argv, table, 'shade_reference.py'))
