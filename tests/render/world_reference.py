#!/usr/bin/env python3
"""Writes WorldReference.inc: the expected pixels of the reference world
(tests/support/RenderWorld.h) drawn by the software device, worked out in
32-bit floats from the scene's numbers and the device's rules, for
SoftRenderWorld_test.cpp.

- The view: the camera at the origin looking along +z, view distance d; a
  world point (x, y, z) lies at view z - d and projects to
  (160 + x d / z, 120 - y d / z).
- The cube: corners +-40 turned about y by 30 degrees (rows X = (c, 0, -s),
  Y = (0, 1, 0), Z = (s, 0, c)), then moved to its centre. For each face
  turned toward the eye: its four projected corners and its colour.
- The light map (128 x 128, 32 bits a texel), shaded at the cube's centre
  from the frame's two lights as the light list shades a sphere map:
  every texel's index byte starts at trunc(ka x 255); each light record
  (flags, brightness, 1 / falloff range, no-falloff range, position) is
  the one the device builds from the light's attributes and its view
  matrix (s = 72 x the length of the matrix's first row, n = s x the
  no-falloff distance, range s x the falloff distance less n with the
  level bit); L = light position - pos, d = |L|, D = L x (-1 / d); with
  falloff a = (d, less n with the level bit) x 1/range, at most 1, scales
  kd and ks by 1 - a; Kd = kd x 255 x brightness, Ks likewise; the
  highlight entry i = trunc((i / 256)^roughness x Ks); H the unit vector
  of D + (0, 0, 1); texel (u, v) takes the normal
  n = SphereMapDirection(u / 128, v / 128) and gains trunc(D.n x Kd) where
  D.n > 0 and highlight[min(255, trunc(256 H.n))] where H.n > 0, the sum
  clamped to 255; at the end index i becomes ramp[i] = (i, 255 - i, i / 2).
- A face's colour: the sphere fill MOD(T1, T0) per channel, T1 the light
  map's texel at the face's sphere coordinates ((1.125 - n.x) x 0.44444445,
  (n.y + 1.125) x 0.44444445) of its view-space shade normal n (the mesh's
  N = (P2 - P0) x (P1 - P0) of a triangle, turned), times 128 and
  truncated; where a coordinate lies within 1/1000 texel of a texel
  boundary, the neighbouring texel's colour is allowed too. T0 is the
  face's quadrant colour of the cube map; MOD(x, y) = L[x][y] << 2 with
  the light table L[i][j] = ((i j) >> 7 when i <= 128, else
  min(j + i - 128, 255)) >> 2.
- The smooth pyramid: its base corners and apex (RenderWorld.h) moved to
  its place, one normal per vertex as the mesh builds them (each
  triangle's N = normalise((P2 - P0) x (P1 - P0)) added to its corners'
  vertices times the corner's angle in degrees, then normalised). A
  vertex's sphere coordinates are SphereMapCoords of its normal (mode 0);
  they are not divided by w, so across a triangle they are the linear
  function of the screen position through its three projected corners,
  sampled at the pixel centre. Pixels at least 1.5 px inside one
  triangle are listed as runs with the colours allowed there:
  MOD(light texel, quadrant 0's colour) for the texel (trunc(128 s),
  trunc(128 t)), and the neighbour's where s or t x 128 lies within the
  rasteriser's error of a boundary. A run starts at the triangle's long
  edge (the edge between its top and bottom corners) and steps its 16.16
  coordinates pixel by pixel: the start and each step are rounded to
  1/65536, so k pixels from the run's first one a coordinate may be off by
  (k + 1) / 2^17, times 128 texels; k is bounded by the horizontal
  distance from the long edge plus one, and 0.002 texel more covers the
  single-precision set-up.
- The sprite: its 8 x 8 map's left and top corner, truncate(x - 4) and
  truncate(y - 4) of its projected position.

Run: /usr/bin/python3 tests/render/world_reference.py > tests/render/WorldReference.inc
"""
import math

import numpy as np

f32 = np.float32
D = f32(400.0)
HALF = f32(40.0)
CUBE_AT = [f32(-60.0), f32(10.0), f32(300.0)]
TURN = 30.0
QUADRANT = [(200, 40, 40), (40, 200, 40), (40, 40, 200), (200, 200, 40)]
SPRITE_AT = [f32(60.0), f32(60.0), f32(300.0)]
PYRAMID_AT = [f32(70.0), f32(25.0), f32(300.0)]
PYRAMID_HALF, PYRAMID_RISE = f32(30.0), f32(20.0)
SETUP_TOLERANCE = 0.002  # texel
# The light map and the lights (RenderWorld.h).
SIDE = 128
KA, KD, KS, ROUGH = f32(0.2), f32(0.5), f32(0.3), f32(2.0)
POINT_AT = [f32(-200.0), f32(150.0), f32(0.0)]
BRIGHT, FALLOFF_DIST, SPOT_NO_FALLOFF = f32(0.5), f32(20.0), f32(2.0)
# Faces as corner quads (corner bit 0: +x, bit 1: +y, bit 2: +z) and their
# outward normals.
FACES = [((0, 2, 3, 1), (0, 0, -1)), ((4, 5, 7, 6), (0, 0, 1)), ((0, 1, 5, 4), (0, -1, 0)),
         ((2, 6, 7, 3), (0, 1, 0)), ((0, 4, 6, 2), (-1, 0, 0)), ((1, 3, 7, 5), (1, 0, 0))]


def light(i, j):
    v = (i * j) >> 7 if i <= 128 else min(j + i - 128, 255)
    return v >> 2


def mod(level, channel):
    return light(level, channel) << 2


def trunc(x):
    return int(math.trunc(float(x)))


def light_record(falloff_dist, no_falloff_dist, at):
    """(flags, brightness, 1 / range, n, position) of a light whose view
    matrix has no turn and the translation at."""
    s = f32(72.0) * np.sqrt(f32(1.0), dtype=f32)
    level = no_falloff_dist > f32(0.00001)
    n = s * no_falloff_dist
    r = s * falloff_dist
    if level:
        r = r - n
    flags = 0x02 | 0x04 | (0x40 if level else 0)
    return flags, BRIGHT, f32(1.0) / r, n, at


def sphere_direction(u, v):
    x = -(u * f32(2.1) - f32(1.05))
    y = v * f32(2.1) - f32(1.05)
    q = f32(1.0) - x * x - y * y
    z = np.sqrt(q, dtype=f32) if q > f32(0) else f32(0)
    return x, y, z


def shade_light_map(records, pos):
    """The index byte of every texel, [v][u]."""
    dirs = [[sphere_direction(f32(u) / f32(SIDE), f32(v) / f32(SIDE)) for u in range(SIDE)] for v in range(SIDE)]
    index = [[int(np.uint8(trunc(KA * f32(255.0)) & 0xFF)) for _ in range(SIDE)] for _ in range(SIDE)]
    for flags, bright, inv_range, n, at in records:
        L = [at[k] - pos[k] for k in range(3)]
        d = np.sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2], dtype=f32)
        assert d > f32(1.0)
        s = f32(-1.0) / d
        D = [L[k] * s for k in range(3)]
        kd, ks = KD, KS
        if flags & 0x04:
            f = d - n if flags & 0x40 else d
            if f > f32(0.00001):
                a = min(f * inv_range, f32(1.0))
                kd = kd * (f32(1.0) - a)
                ks = ks * (f32(1.0) - a)
        Kd = kd * f32(255.0) * bright
        Ks = ks * f32(255.0) * bright
        high = [trunc(np.power(f32(i) / f32(256.0), ROUGH, dtype=f32) * Ks) for i in range(256)]
        H = [D[0], D[1], D[2] + f32(1.0)]
        hs = f32(1.0) / np.sqrt(H[0] * H[0] + H[1] * H[1] + H[2] * H[2], dtype=f32)
        H = [h * hs for h in H]
        if Kd <= f32(0.00001) or Ks <= f32(0.00001):
            continue
        for v in range(SIDE):
            for u in range(SIDE):
                nv = dirs[v][u]
                value = index[v][u]
                dn = D[0] * nv[0] + D[1] * nv[1] + D[2] * nv[2]
                if dn > f32(0):
                    value += trunc(dn * Kd)
                hn = H[0] * nv[0] + H[1] * nv[1] + H[2] * nv[2]
                if hn > f32(0):
                    value += high[min(255, trunc(f32(256.0) * hn))]
                index[v][u] = min(value, 255)
    return index


def ramp(i):
    return (i, 255 - i, i // 2)


def candidates(coord):
    """The texels a sphere coordinate may fall in: its own, and the
    neighbour across a boundary nearer than 1/1000 texel."""
    x = float(coord) * SIDE
    cells = {math.floor(x)}
    if x - math.floor(x) < 0.001:
        cells.add(math.floor(x) - 1)
    if math.floor(x) + 1 - x < 0.001:
        cells.add(math.floor(x) + 1)
    return sorted(c for c in cells if 0 <= c < SIDE)


def long_edge_x(tri, screen, y):
    """x of the triangle's long edge (top to bottom corner) at height y."""
    pts = sorted((screen[i] for i in tri), key=lambda p: p[1])
    (x0, y0), (x2, y2) = pts[0], pts[2]
    return x0 + (x2 - x0) * (y - y0) / (y2 - y0)


def candidates_within(coord, tolerance):
    """The texels whose boundaries lie within tolerance texel of coord x 128."""
    x = float(coord) * SIDE
    cells = {math.floor(x), math.floor(x - tolerance), math.floor(x + tolerance)}
    return sorted(c for c in cells if 0 <= c < SIDE)


def vertex_normals(verts, tris):
    """One normal per vertex: each triangle's unit normal (P2 - P0) x (P1 - P0)
    added to its corners' vertices times the corner's angle in degrees."""
    sums = [[0.0, 0.0, 0.0] for _ in verts]
    for tri in tris:
        P = [verts[i] for i in tri]
        a = [P[2][k] - P[0][k] for k in range(3)]
        b = [P[1][k] - P[0][k] for k in range(3)]
        N = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
        ln = math.sqrt(sum(x * x for x in N))
        N = [x / ln for x in N]
        for j in range(3):
            e1 = [P[(j + 1) % 3][k] - P[j][k] for k in range(3)]
            e2 = [P[(j + 2) % 3][k] - P[j][k] for k in range(3)]
            l1 = math.sqrt(sum(x * x for x in e1))
            l2 = math.sqrt(sum(x * x for x in e2))
            angle = math.degrees(math.acos(max(-1.0, min(1.0, sum(e1[k] * e2[k] for k in range(3)) / (l1 * l2)))))
            for k in range(3):
                sums[tri[j]][k] += N[k] * angle
    out = []
    for n in sums:
        ln = math.sqrt(sum(x * x for x in n))
        out.append([x / ln for x in n] if ln > 0.001 else [0.0, 0.0, 0.9])
    return out


def real(x):
    """x as a C float literal's digits."""
    text = '%.9g' % x
    return text if '.' in text or 'e' in text else text + '.0'


def pyramid(texel):
    """(triangles' projected corners, colour sets, runs (y, x0, x1, set))."""
    h, r = float(PYRAMID_HALF), float(PYRAMID_RISE)
    local = [(-h, -h, 0.0), (h, -h, 0.0), (h, h, 0.0), (-h, h, 0.0), (0.0, 0.0, -r)]
    tris = [(f, (f + 1) % 4, 4) for f in range(4)]
    normals = vertex_normals(local, tris)
    world = [[v[k] + float(PYRAMID_AT[k]) for k in range(3)] for v in local]
    screen = [(160.0 + p[0] * float(D) / p[2], 120.0 - p[1] * float(D) / p[2]) for p in world]
    sphere = [((1.125 - n[0]) * 0.44444445, (n[1] + 1.125) * 0.44444445) for n in normals]
    t0 = QUADRANT[0]
    sets, runs = [], []
    for y in range(240):
        for x in range(320):
            px, py = x + 0.5, y + 0.5
            for tri in tris:
                (ax, ay), (bx, by), (cx, cy) = [screen[i] for i in tri]
                area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
                w = [((bx - px) * (cy - py) - (by - py) * (cx - px)) / area,
                     ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area,
                     ((ax - px) * (by - py) - (ay - py) * (bx - px)) / area]
                # Distance from each edge: the weight times the opposite height.
                edges = [(screen[tri[1]], screen[tri[2]]), (screen[tri[2]], screen[tri[0]]),
                         (screen[tri[0]], screen[tri[1]])]
                inside = True
                for k in range(3):
                    (ex0, ey0), (ex1, ey1) = edges[k]
                    length = math.hypot(ex1 - ex0, ey1 - ey0)
                    if w[k] * abs(area) / length < 1.5:
                        inside = False
                if not inside:
                    continue
                s = sum(w[k] * sphere[tri[k]][0] for k in range(3))
                t = sum(w[k] * sphere[tri[k]][1] for k in range(3))
                steps = abs(px - long_edge_x(tri, screen, py)) + 1.0
                tolerance = (steps + 1.0) / 131072.0 * SIDE + SETUP_TOLERANCE
                colors = []
                for v in candidates_within(t, tolerance):
                    for u in candidates_within(s, tolerance):
                        t1 = texel(u, v)
                        c = (mod(t1[0], t0[0]) << 16) | (mod(t1[1], t0[1]) << 8) | mod(t1[2], t0[2])
                        if c not in colors:
                            colors.append(c)
                colors = tuple(sorted(colors))
                if colors not in sets:
                    sets.append(colors)
                index = sets.index(colors)
                if runs and runs[-1][0] == y and runs[-1][2] == x and runs[-1][3] == index:
                    runs[-1][2] = x + 1
                else:
                    runs.append([y, x, x + 1, index])
                break
    return [[screen[i] for i in tri] for tri in tris], sets, runs


def project(p):
    s = D / p[2]
    return [f32(160.0) + p[0] * s, f32(120.0) - p[1] * s]


def main():
    rad = f32(TURN * math.pi / 180.0)
    c, s = np.cos(rad, dtype=f32), np.sin(rad, dtype=f32)
    rows = [(c, f32(0), -s), (f32(0), f32(1), f32(0)), (s, f32(0), c)]

    def to_world(local):
        return [local[0] * rows[0][k] + local[1] * rows[1][k] + local[2] * rows[2][k] + CUBE_AT[k]
                for k in range(3)]

    corners = []
    for n in range(8):
        local = [HALF if n & 1 else -HALF, HALF if n & 2 else -HALF, HALF if n & 4 else -HALF]
        corners.append(to_world(local))
    # View space: the world moved back by the view distance.
    view = lambda p: [p[0], p[1], p[2] - D]
    records = [light_record(FALLOFF_DIST, f32(0.0), view(POINT_AT)),
               light_record(FALLOFF_DIST, SPOT_NO_FALLOFF, view(POINT_AT))]
    index = shade_light_map(records, view(CUBE_AT))
    texel = lambda u, v: ramp(index[v][u])
    rgb = lambda c: (c[0] << 16) | (c[1] << 8) | c[2]
    print('// Written by tests/render/world_reference.py; do not edit.')
    print('// The light map\'s texel (8 u, 8 v) as 0x00RRGGBB, [v][u].')
    print('static const UINT32 kLightSample[16][16] = {')
    for v in range(0, SIDE, 8):
        print('    {%s},' % ', '.join('0x%06Xu' % rgb(texel(u, v)) for u in range(0, SIDE, 8)))
    print('};')
    print('struct WorldFace {')
    print('  INT32 face;')
    print('  REAL corners[4][2];  // projected, in the face\'s order')
    print('  INT32 numColors;     // 1, or more where the light texel is near a boundary')
    print('  UINT32 colors[4];    // 0x00RRGGBB')
    print('};')
    print('static const WorldFace kWorldFaces[] = {')
    for f, (quad, normal) in enumerate(FACES):
        world_normal = [normal[0] * rows[0][k] + normal[1] * rows[1][k] + normal[2] * rows[2][k] for k in range(3)]
        centre = [sum(corners[q][k] for q in quad) / f32(4) for k in range(3)]
        if sum(world_normal[k] * (-centre[k]) for k in range(3)) <= 0:
            continue  # turned away from the eye at the origin
        # The mesh's shade normal of the face: N = (P2 - P0) x (P1 - P0) of
        # its first triangle (corners 0, 1, 2 of the quad) in the mesh's own
        # space, normalised; both triangles of the face agree, and no other
        # face lies within the curve threshold. The view turns nothing, so
        # the view-space normal is N turned by the cube's rows.
        P = [[HALF if n & 1 else -HALF, HALF if n & 2 else -HALF, HALF if n & 4 else -HALF] for n in quad[:3]]
        a = [P[2][k] - P[0][k] for k in range(3)]
        b = [P[1][k] - P[0][k] for k in range(3)]
        N = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
        ln = np.sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2], dtype=f32)
        N = [x / ln for x in N]
        shade = [N[0] * rows[0][k] + N[1] * rows[1][k] + N[2] * rows[2][k] for k in range(3)]
        st = [(f32(1.125) - shade[0]) * f32(0.44444445), (shade[1] + f32(1.125)) * f32(0.44444445)]
        t0 = QUADRANT[f % 4]
        colors = []
        for v in candidates(st[1]):
            for u in candidates(st[0]):
                t1 = texel(u, v)
                c = rgb([mod(t1[ch], t0[ch]) for ch in range(3)])
                if c not in colors:
                    colors.append(c)
        pts = [project(corners[q]) for q in quad]
        text = ', '.join('{%.9gf, %.9gf}' % (float(p[0]), float(p[1])) for p in pts)
        print('    // sphere texel (%.4f, %.4f)' % (float(st[0]) * SIDE, float(st[1]) * SIDE))
        print('    {%d, {%s}, %d, {%s}},' % (f, text, len(colors), ', '.join('0x%06Xu' % c for c in colors)))
    print('};')
    tris, sets, runs = pyramid(texel)
    print('// The pyramid\'s triangles, projected (corners in the mesh\'s order).')
    print('static const REAL kPyramidTris[4][3][2] = {')
    for tri in tris:
        print('    {%s},' % ', '.join('{%sf, %sf}' % (real(p[0]), real(p[1])) for p in tri))
    print('};')
    print('// Colour sets allowed at the pyramid\'s pixels (0x00RRGGBB), and runs of')
    print('// pixels (row, first column, end column, set) at least 1.5 px inside a')
    print('// triangle.')
    width = max(len(c) for c in sets)
    print('struct PyramidColors {')
    print('  INT32 count;')
    print('  UINT32 colors[%d];' % width)
    print('};')
    print('static const PyramidColors kPyramidColors[] = {')
    for c in sets:
        print('    {%d, {%s}},' % (len(c), ', '.join('0x%06Xu' % x for x in c)))
    print('};')
    print('struct PyramidRun {')
    print('  INT16 y, x0, x1, set;')
    print('};')
    print('static const PyramidRun kPyramidRuns[] = {')
    for i in range(0, len(runs), 6):
        print('    %s' % ' '.join('{%d, %d, %d, %d},' % tuple(r) for r in runs[i:i + 6]))
    print('};')
    sx, sy = project(SPRITE_AT)
    print('static const INT32 kSpriteLeft = %d, kSpriteTop = %d;' % (int(sx - f32(4)), int(sy - f32(4))))


if __name__ == '__main__':
    main()
