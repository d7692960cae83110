#!/usr/bin/env python3
"""Writes MeshReference.inc: what the software device's mesh drawing, lights
and texture binding must give, worked out with numpy in 32-bit floats from
the stated rules, for SoftRenderMesh_test.cpp.

- Light records: flags, brightness, 1 / falloff range, the no-falloff range,
  the spot cosine, sine and its reciprocal, position and unit direction, for
  a point light, a spotlight with a no-falloff range, the same under pixel
  shading, and a spotlight with falloff angle 0 (an infinite reciprocal).
- Intensities of a lit flat triangle, |N.z| x 0.49 + 0.49, and the colour
  byte 200 that FillFlat makes of them.
- Bump codes: a flat height map, a ramp and a one-row map.
- Reduced levels: a 4 x 4 map's 2 x 2 and 1 x 1 levels.

The world's face pixels are written by world_reference.py.

Run: /usr/bin/python3 tests/render/mesh_reference.py > tests/render/MeshReference.inc
"""
import math
import struct

import numpy as np

f32 = np.float32


def bits(x):
    return struct.unpack('<I', struct.pack('<f', float(f32(x))))[0]


def light_record(attrs, m, pixel):
    """attrs: shadeNormals, shadeFalloff, shadeSpotlight, brightness,
    falloffDist, SpotAngle, SpotFalloffAngle, noFalloffDist; m: 12 floats."""
    normals, falloff, spot, brightness, falloff_dist, spot_angle, spot_falloff, no_falloff = attrs
    m = [f32(v) for v in m]
    flags = 0
    if normals:
        flags |= 2
    if falloff:
        flags |= 16 if pixel else 4
    if spot:
        flags |= 32 if pixel else 8
    level = falloff and f32(no_falloff) > f32(0.00001)
    if level:
        flags |= 128 if pixel else 64
    with np.errstate(divide='ignore'):
        s = f32(72.0) * np.sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], dtype=f32)
        n = s * f32(no_falloff)
        r = s * f32(falloff_dist)
        if level:
            r = r - n
        deg = f32(3.14159265358979) / f32(180.0)
        inv_r = f32(1.0) / r
        spot_cos = np.sin((f32(90.0) - abs(f32(spot_angle)) / f32(2.0)) * deg, dtype=f32)
        q = np.sin(abs(f32(spot_falloff)) * deg, dtype=f32)
        inv_q = f32(1.0) / q
    d = [m[6], m[7], m[8]]
    length = np.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], dtype=f32)
    direction = [x / length for x in d]
    position = [m[9], m[10], m[11]]
    return [flags, 0, f32(brightness), inv_r, n, spot_cos, q, inv_q] + position + direction


def bump_codes(heights):
    h = np.asarray(heights, dtype=np.int64)
    rows, cols = h.shape
    out = np.zeros_like(h)
    for y in range(rows):
        for x in range(cols):
            dx = f32(h[y, x] - h[y, (x + 1) % cols])
            if y + 1 < rows:
                dy = f32(h[y + 1, x] - h[y, x])
            elif y > 0:
                dy = f32(h[y, x] - h[y - 1, x])
            else:
                dy = f32(0)
            n = np.array([f32(64) * dy, dx * f32(64), f32(-4096)], dtype=f32)
            length = np.sqrt(np.sum(n * n, dtype=f32), dtype=f32)
            nx = min(max(n[0] / length, f32(-0.5)), f32(0.5))
            ny = min(max(n[1] / length, f32(-0.5)), f32(0.5))
            out[y, x] = int((ny + f32(0.5)) * f32(15)) * 16 + int((nx + f32(0.5)) * f32(15))
    return out


def half_pair(a, b):
    return ((((a >> 1) & 0x7F7F7F7F) + ((b >> 1) & 0x7F7F7F7F)) >> 1) & 0x7F7F7F7F


def reduce_level(texels):
    t = [[int(v) for v in row] for row in np.asarray(texels)]
    h, w = len(t), len(t[0])
    out = np.zeros((h // 2, w // 2), dtype=np.uint64)
    for y in range(h // 2):
        for x in range(w // 2):
            out[y, x] = (half_pair(t[2 * y][2 * x], t[2 * y][2 * x + 1]) +
                         half_pair(t[2 * y + 1][2 * x], t[2 * y + 1][2 * x + 1])) & 0xFFFFFFFF
    return out


def c_float(v):
    text = '%.9g' % float(f32(v))
    if 'e' not in text and '.' not in text and 'n' not in text:
        text += '.0'
    return text + 'f'


def c_floats(values):
    return ', '.join('0x%08Xu' % bits(v) for v in values)


def main():
    print('// Written by tests/render/mesh_reference.py; do not edit.')
    # Light cases: attributes, matrix, pixel shading.
    rot = math.radians(30)
    c, s = math.cos(rot), math.sin(rot)
    lights = [
        ('point', (1, 1, 0, 0.8, 10.0, 0.0, 0.0, 0.0),
         [1, 0, 0, 0, 1, 0, 0, 0, 2, 10, 20, 30], False),
        ('spot', (0, 1, 1, 1.5, 8.0, 40.0, 10.0, 2.0),
         [2 * c, 2 * s, 0, -2 * s, 2 * c, 0, 0, 0.5, 3, -5, 7, 100], False),
        ('spotPixel', (0, 1, 1, 1.5, 8.0, 40.0, 10.0, 2.0),
         [2 * c, 2 * s, 0, -2 * s, 2 * c, 0, 0, 0.5, 3, -5, 7, 100], True),
        ('spotSharp', (1, 0, 1, 1.0, 0.0, -60.0, 0.0, 0.0),
         [1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0], False),
    ]
    print('struct LightCase {')
    print('  const char* name;')
    print('  mdLightAttributes attrs;')
    print('  REAL mat[12];')
    print('  BOOL pixel;')
    print('  UINT32 record[14];  // flags, 0, then float bits')
    print('};')
    print('static const LightCase kLightCases[] = {')
    for name, a, m, pixel in lights:
        rec = light_record(a, m, pixel)
        attrs = '{%d, %d, %d, {1.0f, 1.0f, 1.0f}, %s}' % (a[0], a[1], a[2], ', '.join(c_float(v) for v in a[3:]))
        mat = ', '.join(c_float(v) for v in m)
        print('    {"%s", %s, {%s}, %s, {%du, 0u, %s}},' %
              (name, attrs, mat, 'TRUE' if pixel else 'FALSE', rec[0], c_floats(rec[2:])))
    print('};')

    # Intensities and the flat colour byte 200 lit by them.
    print('struct IntensityCase {')
    print('  REAL nz;')
    print('  UINT32 intensityBits;')
    print('  INT32 byte200;')
    print('};')
    print('static const IntensityCase kIntensityCases[] = {')
    for nz in (1.0, -1.0, 0.0, 0.6, -0.8):
        i = abs(f32(nz)) * f32(0.49) + f32(0.49)
        level = int(i * f32(255.0))
        print('    {%s, 0x%08Xu, %d},' % (c_float(nz), bits(i), (200 * level) >> 8))
    print('};')

    # Bump codes.
    maps = {
        'kBumpFlat': [[90] * 4 for _ in range(3)],
        'kBumpRamp': [[0, 20, 60, 120], [10, 40, 90, 200], [30, 30, 30, 255]],
        'kBumpOneRow': [[0, 100, 50, 250]],
    }
    for name, heights in maps.items():
        h = np.asarray(heights)
        codes = bump_codes(h)
        print('static const UINT8 %sHeights[%d] = {%s};' % (name, h.size, ', '.join(str(v) for v in h.flat)))
        print('static const UINT8 %sCodes[%d] = {%s};' % (name, h.size, ', '.join(str(v) for v in codes.flat)))

    # Reduced levels of a 4 x 4 map.
    rng = np.random.default_rng(67)
    texels = rng.integers(0, 2 ** 32, size=(4, 4), dtype=np.uint64)
    level1 = reduce_level(texels)
    level2 = reduce_level(level1)
    print('static const UINT32 kLevelMap[16] = {%s};' % ', '.join('0x%08Xu' % v for v in texels.flat))
    print('static const UINT32 kLevel1[4] = {%s};' % ', '.join('0x%08Xu' % v for v in level1.flat))
    print('static const UINT32 kLevel2[1] = {%s};' % ', '.join('0x%08Xu' % v for v in level2.flat))


if __name__ == '__main__':
    main()
