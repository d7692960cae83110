#!/usr/bin/env python3
"""Writes ReferenceSceneReference.inc: the expected pixels of the
half-transparent cell of the reference scene (tests/support/ReferenceScene.h)
drawn at 640 x 480 by the software device, worked out from the scene's
numbers and the device's rules, for ReferenceScene_test.cpp.

- The view: the camera at the origin looking along +z. The grid's plane lies
  4000 in front of it and is 4000 wide, so a 640-pixel-wide grid gives the
  view distance d = 4000 x 640 / 4000 = 640; a world point (x, y, z) lies at
  view z - d and projects to (320 + x d / z, 240 - y d / z).
- The cell (column 2, row 3) is centred on (500, -1125, 4000).
- The quad: corners (+-330, +-240, 0) turned about y by -20 degrees (rows
  X = (c, 0, -s), Y = (0, 1, 0), Z = (s, 0, c) with s = sin(-20 degrees)),
  moved to the cell's centre; line colour (255, 80, 40), fill
  mdMAT_TRANSSHADE.
- The backing: corners (+-390, +-300, 0), not turned, moved to the cell's
  centre and 150 further; line colour (70, 110, 255), fill
  mdMAT_FLATSHADE. The world draws it first.
- Flat fills: a triangle's intensity is |N.z| x 0.49 + 0.49 with N its unit
  view-space normal; the pixel is the colour's red, green and blue each
  times trunc(intensity x 255), shifted right by 8.
- The half-transparent fill writes ((D >> 1) & 0x7F7F7F) + ((P >> 1) &
  0x7F7F7F) over the destination D, P being the flat pixel; the background
  is black.

Run: /usr/bin/python3 tests/render/reference_scene_reference.py > tests/render/ReferenceSceneReference.inc
"""
import math

import numpy as np

f32 = np.float32
D = 640.0
CX, CY = 320.0, 240.0
CENTRE = (500.0, -1125.0, 4000.0)


def project(p):
    x, y, z = p
    return (CX + x * D / z, CY - y * D / z)


def flat(colour, nz):
    intensity = f32(abs(nz)) * f32(0.49) + f32(0.49)
    i = int(intensity * f32(255))
    return [(c * i) >> 8 for c in colour]


def half(d, p):
    return [(a >> 1) + (b >> 1) for a, b in zip(d, p)]


def rgb(c):
    return c[0] << 16 | c[1] << 8 | c[2]


def main():
    a = math.radians(-20.0)
    s, c = math.sin(a), math.cos(a)
    quad = [(-330, -240), (-330, 240), (330, 240), (330, -240)]
    trans = [project((CENTRE[0] + x * c, CENTRE[1] + y, CENTRE[2] - x * s)) for x, y in quad]
    back = [project((CENTRE[0] + x, CENTRE[1] + y, CENTRE[2] + 150.0))
            for x, y in [(-390, -300), (-390, 300), (390, 300), (390, -300)]]
    backing = flat((70, 110, 255), 1.0)
    shade = flat((255, 80, 40), c)  # the turned quad's normal has z = cos 20 degrees
    print('// Written by tests/render/reference_scene_reference.py; do not edit.')
    print('// The half-transparent cell at 640 x 480: the projected corners of its')
    print('// quad and of the backing, and the colours (0x00RRGGBB) of the backing')
    print('// alone, the quad over the backing and the quad over the background.')
    for name, pts in (('kTransCorners', trans), ('kBackingCorners', back)):
        text = ', '.join('{%.6ff, %.6ff}' % p for p in pts)
        print('static const REAL %s[4][2] = {%s};' % (name, text))
    print('static const UINT32 kBackingColour = 0x%06Xu;' % rgb(backing))
    print('static const UINT32 kTransOverBacking = 0x%06Xu;' % rgb(half(backing, shade)))
    print('static const UINT32 kTransOverBlack = 0x%06Xu;' % rgb(half((0, 0, 0), shade)))


if __name__ == '__main__':
    main()
