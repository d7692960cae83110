#!/usr/bin/env python3
"""Reference smoothing of the winged-edge mesh, written in plain Python from
the subdivision rules alone, independent of the engine's data structures:
a mesh is a list of faces (corner lists) over positions, its edges are
unordered vertex pairs with a crease weight, its vertices carry a weight.

Each level L+1 is made from level L by splitting every face of n corners
into n four-sided faces (centre, edge mid, corner, edge mid), and smoothed:
- vertex point: with n neighbours, k = (n - 1.666) / n x surfaceWeight,
  smooth value k P + (1 - k) / n x sum of neighbours; where the vertex's
  weight w gives t = clamp(w - L, 0, 1) > 0 it is blended towards the
  crease value (P + boundryWeight / m x sum of the m sharp neighbours) /
  (1 + boundryWeight); the vertex's copy takes the weight of its sharp
  edges (or, with none sharp, the largest edge weight);
- face point A: the corner average where a corner with h = w - L > 0
  counts 1 + min(h, 1) times;
- edge point: M = mid point; smooth value M/4 + 3/8 (A0 + A1), or M for an
  edge with fewer than two faces; with d = edge weight, sharp (d >= L + 1)
  gives M, partly sharp (L < d < L + 1) t M + (1 - t) smooth with t = d - L;
- an edge's halves keep its weight, the edges inside a face get 0; an edge
  mid vertex takes the edge's weight, a face centre 0.
Weights are reals (thousandths x 0.001); sharp at level L means > L. Where
sharp edges of different weights meet at a vertex the engine keeps the one
last in its ring order: the fixtures here never do that.

Vertices are named by what they split, so that the engine's results can be
matched whatever its order: level-0 vertex i is "v<i>", a vertex copy keeps
its name, an edge mid is "e(a,b)" and a face centre "f(a,b,...)" over the
sorted names of the ends or corners.

Positions are exact in 32-bit floats; the arithmetic is double precision.

Run: wing_subdiv_ref.py [--check FILE | --write FILE]; with no option the
table goes to standard output. --check fails when FILE differs.
"""
import sys

from reference_main import reference_main

BOUNDRY_WEIGHT = 0.33333
SURFACE_WEIGHT = 1.0
EDGE_SHARPNESS = 1.0
BOUNDARY = 10000


def weight_to_real(w):
    return w * 0.001 * EDGE_SHARPNESS


def edge_key(a, b):
    return (a, b) if a < b else (b, a)


class Level:
    """One level: names, positions, vertex weights, faces, edge weights."""

    def __init__(self, names, weights, faces, edge_weights):
        self.names = names
        self.weights = weights
        self.faces = faces
        self.edge_weights = edge_weights
        self.edge_faces = {e: [] for e in edge_weights}
        for fi, face in enumerate(faces):
            for j, a in enumerate(face):
                self.edge_faces[edge_key(a, face[(j + 1) % len(face)])].append(fi)
        self.neighbours = [[] for _ in names]
        for (a, b) in edge_weights:
            self.neighbours[a].append((b, edge_weights[(a, b)]))
            self.neighbours[b].append((a, edge_weights[(a, b)]))


def base_level(faces, count, creases, boundary_creased):
    edge_weights = {}
    for face in faces:
        for j, a in enumerate(face):
            edge_weights[edge_key(a, face[(j + 1) % len(face)])] = 0
    weights = [0] * count
    level = Level(['v%d' % i for i in range(count)], weights, faces, edge_weights)
    if boundary_creased:
        for e, fs in level.edge_faces.items():
            if len(fs) < 2:
                edge_weights[e] = BOUNDARY
                weights[e[0]] = weights[e[1]] = BOUNDARY
    for (a, b), w in creases:
        edge_weights[edge_key(a, b)] = w
    return Level(level.names, weights, faces, edge_weights)


def add(p, q, s=1.0):
    return [p[0] + s * q[0], p[1] + s * q[1], p[2] + s * q[2]]


def scale(p, s):
    return [p[0] * s, p[1] * s, p[2] * s]


def subdivide(level, lod, pos):
    """Smooth level lod into lod+1: the next level and its positions."""
    n_verts = len(level.names)
    out_pos, out_weights = [], []
    for i in range(n_verts):
        p = pos[i]
        nsum, csum, n, m = [0.0, 0.0, 0.0], [0.0, 0.0, 0.0], 0, 0
        q_weight, sharp_weight = 0, None
        for f, w in level.neighbours[i]:
            q_weight = max(q_weight, w)
            if weight_to_real(w) > lod:
                csum = add(csum, pos[f])
                m += 1
                sharp_weight = w if sharp_weight is None else max(sharp_weight, w)
            nsum = add(nsum, pos[f])
            n += 1
        if sharp_weight is not None:
            q_weight = sharp_weight
        out = list(p)
        if n:
            t = min(max(weight_to_real(q_weight) - lod, 0.0), 1.0)
            if t < 1:
                k = (n - 1.666) / n * SURFACE_WEIGHT
                out = add(scale(p, k), nsum, (1 - k) / n)
            if t > 0:
                s = scale(add(p, csum, BOUNDRY_WEIGHT / m), 1 / (1 + BOUNDRY_WEIGHT))
                out = add(scale(out, 1 - t), s, t)
        out_pos.append(out)
        out_weights.append(q_weight)

    face_points = []
    for face in level.faces:
        total, count = [0.0, 0.0, 0.0], 0.0
        for g in face:
            h = min(weight_to_real(level.weights[g]) - lod, 1.0)
            c = 1.0 if h <= 0 else 1.0 + h
            total = add(total, pos[g], c)
            count += c
        face_points.append(scale(total, 1 / count))

    names = list(level.names)
    edge_mid = {}
    for e in sorted(level.edge_weights):
        a, b = e
        w = level.edge_weights[e]
        mid = scale(add(pos[a], pos[b]), 0.5)
        fs = level.edge_faces[e]
        smooth = scale(mid, 0.25)
        for fi in fs:
            smooth = add(smooth, face_points[fi], 0.375)
        if len(fs) < 2:
            smooth = mid
        d = weight_to_real(w)
        if d >= lod + 1:
            value = mid
        elif d > lod:
            t = d - lod
            value = add(scale(mid, t), smooth, 1 - t)
        else:
            value = smooth
        edge_mid[e] = len(names)
        names.append('e(%s)' % ','.join(sorted([level.names[a], level.names[b]])))
        out_pos.append(value)
        out_weights.append(w)

    centres = []
    for fi, face in enumerate(level.faces):
        centres.append(len(names))
        names.append('f(%s)' % ','.join(sorted(level.names[g] for g in face)))
        out_pos.append(face_points[fi])
        out_weights.append(0)

    faces, edge_weights = [], {}
    for fi, face in enumerate(level.faces):
        c = centres[fi]
        n = len(face)
        for j in range(n):
            v = face[(j + 1) % n]
            mj = edge_mid[edge_key(face[j], v)]
            mk = edge_mid[edge_key(v, face[(j + 2) % n])]
            faces.append([c, mj, v, mk])
            edge_weights[edge_key(c, mj)] = 0
            edge_weights[edge_key(mk, c)] = 0
            edge_weights[edge_key(mj, v)] = level.edge_weights[edge_key(face[j], v)]
            edge_weights[edge_key(v, mk)] = level.edge_weights[edge_key(v, face[(j + 2) % n])]
    return Level(names, out_weights, faces, edge_weights), out_pos


# A box with uneven sides and moved corners (every value exact in a float);
# its faces turn counter-clockwise seen from outside.
BOX_VERTS = [(-1.25, -1.0, -0.75), (1.0, -1.125, -0.875), (1.125, 1.0, -0.75), (-1.0, 0.875, -1.0),
             (-1.0, -1.0, 0.875), (1.25, -0.875, 0.75), (1.0, 1.125, 1.0), (-1.125, 1.0, 0.75)]
BOX_FACES = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]

# An open grid of 3 x 3 quads over 4 x 4 vertices with heights.
GRID_HEIGHTS = [0.0, 0.25, -0.125, 0.5, 0.125, 0.75, 0.5, -0.25,
                -0.375, 0.625, 1.0, 0.0, 0.25, -0.5, 0.125, 0.375]
GRID_VERTS = [(float(i % 4), float(i // 4) * 1.125, GRID_HEIGHTS[i]) for i in range(16)]
GRID_FACES = [(r * 4 + c, r * 4 + c + 1, r * 4 + c + 5, r * 4 + c + 4) for r in range(3) for c in range(3)]

# name, positions, faces, (edge, weight) creases, boundary creased, levels smoothed
FIXTURES = [
    ('box', BOX_VERTS, BOX_FACES, [], False, 2),
    ('grid', GRID_VERTS, GRID_FACES, [], True, 2),
    ('crease1500', BOX_VERTS, BOX_FACES, [((0, 1), 1500)], False, 3),
]


def fmt(x):
    s = '%.9g' % x
    if 'e' not in s and '.' not in s:
        s += '.0'
    return s + 'f'


def table():
    out = ['// Generated by tests/tools/wing_subdiv_ref.py: level-0 fixtures and the',
           '// smoothed positions of every vertex of their upper levels, named by what',
           '// they split. Do not edit.']
    rows = []
    for name, verts, faces, creases, boundary, levels in FIXTURES:
        ident = ''.join(part.capitalize() for part in name.split('_'))
        out.append('constexpr REAL kWingRef%sVerts[][3] = {' % ident)
        out.extend('    {%s, %s, %s},' % tuple(fmt(c) for c in v) for v in verts)
        out.append('};')
        out.append('constexpr INT32 kWingRef%sFaces[][4] = {' % ident)
        out.extend('    {%d, %d, %d, %d},' % f for f in faces)
        out.append('};')
        level = base_level([list(f) for f in faces], len(verts), creases, boundary)
        pos = [list(v) for v in verts]
        for lod in range(levels):
            level, pos = subdivide(level, lod, pos)
            for nm, p in sorted(zip(level.names, pos)):
                rows.append('    {"%s", %d, "%s", %s, %s, %s},' % (name, lod + 1, nm, fmt(p[0]), fmt(p[1]), fmt(p[2])))
    out.append('// fixture, verts, faces, crease edge (vert0, vert1, weight), boundary creased, levels')
    out.append('constexpr WingRefMesh kWingRefMeshes[] = {')
    for name, verts, faces, creases, boundary, levels in FIXTURES:
        ident = ''.join(part.capitalize() for part in name.split('_'))
        (c0, c1), cw = creases[0] if creases else ((-1, -1), 0)
        out.append('    {"%s", kWingRef%sVerts, %d, kWingRef%sFaces, %d, %d, %d, %d, %s, %d},' %
                   (name, ident, len(verts), ident, len(faces), c0, c1, cw, 'true' if boundary else 'false', levels))
    out.append('};')
    out.append('// fixture, level, vertex, x, y, z')
    out.append('constexpr WingRefPoint kWingRefPoints[] = {')
    out.extend(rows)
    out.append('};')
    return '\n'.join(out) + '\n'


def main(argv):
    return reference_main(argv, table, 'wing_subdiv_ref.py')


if __name__ == '__main__':
    sys.exit(main(sys.argv))
