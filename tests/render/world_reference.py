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
- A face's colour: the sphere fill MOD(T1, T0) per channel, T1 the light
  map's texel (every texel is ramp[trunc(0.5 x 255)] = (127, 128, 63): the
  map is lit by its ambient term alone), T0 the face's quadrant colour of
  the cube map; MOD(x, y) = L[x][y] << 2 with the light table
  L[i][j] = ((i j) >> 7 when i <= 128, else min(j + i - 128, 255)) >> 2.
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
# Faces as corner quads (corner bit 0: +x, bit 1: +y, bit 2: +z) and their
# outward normals.
FACES = [((0, 2, 3, 1), (0, 0, -1)), ((4, 5, 7, 6), (0, 0, 1)), ((0, 1, 5, 4), (0, -1, 0)),
         ((2, 6, 7, 3), (0, 1, 0)), ((0, 4, 6, 2), (-1, 0, 0)), ((1, 3, 7, 5), (1, 0, 0))]


def light(i, j):
    v = (i * j) >> 7 if i <= 128 else min(j + i - 128, 255)
    return v >> 2


def mod(level, channel):
    return light(level, channel) << 2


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
    level = int(f32(0.5) * f32(255.0))
    t1 = (level, 255 - level, level // 2)  # ramp[i] = (i, 255 - i, i / 2)
    print('// Written by tests/render/world_reference.py; do not edit.')
    print('struct WorldFace {')
    print('  INT32 face;')
    print('  REAL corners[4][2];  // projected, in the face\'s order')
    print('  UINT32 color;        // 0x00RRGGBB')
    print('};')
    print('static const WorldFace kWorldFaces[] = {')
    for f, (quad, normal) in enumerate(FACES):
        world_normal = [normal[0] * rows[0][k] + normal[1] * rows[1][k] + normal[2] * rows[2][k] for k in range(3)]
        centre = [sum(corners[q][k] for q in quad) / f32(4) for k in range(3)]
        if sum(world_normal[k] * (-centre[k]) for k in range(3)) <= 0:
            continue  # turned away from the eye at the origin
        t0 = QUADRANT[f % 4]
        color = [mod(t1[ch], t0[ch]) for ch in range(3)]
        pts = [project(corners[q]) for q in quad]
        text = ', '.join('{%.9gf, %.9gf}' % (float(p[0]), float(p[1])) for p in pts)
        print('    {%d, {%s}, 0x%02X%02X%02Xu},' % (f, text, color[0], color[1], color[2]))
    print('};')
    sx, sy = project(SPRITE_AT)
    print('static const INT32 kSpriteLeft = %d, kSpriteTop = %d;' % (int(sx - f32(4)), int(sy - f32(4))))


if __name__ == '__main__':
    main()
