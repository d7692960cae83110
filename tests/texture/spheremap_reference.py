#!/usr/bin/env python3
"""Reference sphere-map light maps for the light list tests, computed from
the shading rules alone, independently of the engine.

Every value is single precision (np.float32) and every product, sum and
square root is taken one element at a time in the order the rules give
(no library dot products or norms), so the engine's maps must match byte
for byte. Each case is shaded into a 128 x 128 map of 8, 16 and 32 bits per
texel (ramp applied); the .inc keeps the CRC-32 of each map's pixel bytes
and a few sample texels.

Maps of other sizes (SIZES): texel (u, v) of a width x height map takes the
direction of its own sphere coordinate, SphereMapDirection(u / width,
v / height), where the fillers begin to read it (for 128 x 128 the table's
entry); 8 bits a texel, rows padded to 4 bytes and filled with the ambient
level; the .inc keeps the CRC-32 of each map's pixel bytes, rows included.

Run from this folder: python3 spheremap_reference.py > SphereMapReference.inc
"""
import zlib

import numpy as np

F = np.float32
SIDE = 128
SAMPLES = [(64, 64), (0, 0), (127, 127), (20, 100), (100, 30), (64, 10), (10, 64), (90, 90)]

# Light flags the shading reads.
FALLOFF = 0x04
FALLOFF_BEYOND = 0x40


def light(flags=0, brightness=1.0, falloff=0.0, no_falloff=0.0, pos=(0, 0, 0), direction=(0, 0, 1)):
    return dict(flags=flags, brightness=F(brightness), falloff=F(falloff), no_falloff=F(no_falloff),
                pos=[F(c) for c in pos], dir=[F(c) for c in direction])


# name, ka, kd, ks, roughness, ramp ('grey' or 'colour'), pos, lights
CASES = [
    ('NoLight', 0.25, 0.7, 0.6, 48.0, 'grey', (0, 0, 0), []),
    ('NearLight', 0.1, 0.7, 0.6, 48.0, 'grey', (0, 0, 0),
     [light(pos=(0.2, -0.3, 0.4), direction=(0.0, 0.6, 0.8))]),
    ('FarLight', 0.1, 0.7, 0.6, 48.0, 'grey', (0, 0, 0),
     [light(pos=(1.0, 2.0, -2.0), direction=(0.0, 0.6, 0.8))]),
    ('Falloff', 0.1, 0.7, 0.6, 48.0, 'grey', (0, 0, 0),
     [light(FALLOFF, 1.2, 0.25, 1.0, (1.0, 2.0, -2.0))]),
    ('FalloffBeyond', 0.1, 0.7, 0.6, 48.0, 'grey', (0, 0, 0),
     [light(FALLOFF | FALLOFF_BEYOND, 1.2, 0.25, 1.0, (1.0, 2.0, -2.0))]),
    ('ThreeLights', 0.05, 0.8, 0.5, 48.0, 'grey', (0.5, -0.5, 1.0),
     [light(0, 0.7, pos=(-3.0, -1.0, -2.5)),
      light(FALLOFF, 2.0, 0.1, pos=(2.5, 2.0, -1.0)),
      light(0, 1.0, pos=(0.6, -0.2, 1.3), direction=(0.6, 0.0, 0.8))]),
    ('Roughness1', 0.1, 0.6, 0.9, 1.0, 'grey', (0, 0, 0),
     [light(0, 1.0, pos=(-2.0, 1.0, -3.0))]),
    ('ColourRamp', 0.2, 0.7, 0.6, 48.0, 'colour', (0, 0, 0),
     [light(0, 0.9, pos=(-1.5, -2.5, -2.0))]),
]


def ramp(kind):
    """256 entries (red, green, blue, index)."""
    if kind == 'grey':
        return [(i, i, i, (i >> 4) & 15) for i in range(256)]
    return [(i, 255 - i, (i * 7) & 255, i >> 4) for i in range(256)]


def trunc(values):
    """Truncation towards 0 into INT32, saturating; NaN gives 0."""
    v = np.asarray(values, dtype=np.float64)
    v = np.where(np.isnan(v), 0.0, v)
    v = np.clip(np.trunc(v), -2147483648.0, 2147483647.0)
    return v.astype(np.int64)


# Maps of other sizes, shaded without the ramp (8 bits a texel) by one light
# with ka 0.1, kd 0.7, ks 0.6, roughness 48 at the origin.
SIZES = [(256, 256), (64, 32), (10, 7), (1, 1), (200, 3)]
SIZE_LIGHT = light(0, 1.0, pos=(-1.5, -2.5, -2.0))


def direction_grid(width, height):
    """Texel v * width + u: SphereMapDirection(u / width, v / height), mode 0."""
    k, c = F(2.1), F(1.05)
    u = np.tile(np.arange(width, dtype=np.float32) / F(width), height)
    v = np.repeat(np.arange(height, dtype=np.float32) / F(height), width)
    x = -(u * k - c)
    y = v * k - c
    r = F(1) - x * x - y * y
    z = np.where(r > F(0), np.sqrt(np.maximum(r, F(0))), F(0)).astype(np.float32)
    return x.astype(np.float32), y.astype(np.float32), z


def direction_table():
    """Entry v * 128 + u: the sphere-map direction of (u / 128, v / 128),
    mode 0 (k 2.1, c 1.05)."""
    k, c = F(2.1), F(1.05)
    idx = np.arange(SIDE, dtype=np.float32)
    u = np.tile(idx / F(SIDE), SIDE)
    v = np.repeat(idx / F(SIDE), SIDE)
    x = -(u * k - c)
    y = v * k - c
    r = F(1) - x * x - y * y
    z = np.where(r > F(0), np.sqrt(np.maximum(r, F(0))), F(0)).astype(np.float32)
    return x.astype(np.float32), y.astype(np.float32), z


def shade_light(index, table, lt, kd, ks, roughness, pos):
    nx, ny, nz = table
    lv = [lt['pos'][i] - pos[i] for i in range(3)]
    d = np.sqrt(lv[0] * lv[0] + lv[1] * lv[1] + lv[2] * lv[2])
    if d > F(1):
        s = F(-1) / d
        dv = [lv[0] * s, lv[1] * s, lv[2] * s]
    else:
        dv = list(lt['dir'])
    if lt['flags'] & FALLOFF:
        f = d
        if lt['flags'] & FALLOFF_BEYOND:
            f = f - lt['no_falloff']
        if f > F(0.00001):
            a = f * lt['falloff']
            if a > F(1):
                a = F(1)
            kd = kd * (F(1) - a)
            ks = ks * (F(1) - a)
    kd_s = kd * F(255) * lt['brightness']
    ks_s = ks * F(255) * lt['brightness']
    highlight = np.array([int(trunc(np.power(F(i) / F(256), roughness) * ks_s)) for i in range(256)],
                         dtype=np.int64)
    h = [dv[0], dv[1], dv[2] + F(1)]
    hs = F(1) / np.sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2])
    h = [h[0] * hs, h[1] * hs, h[2] * hs]
    if kd_s <= F(0.00001) or ks_s <= F(0.00001):
        return index
    dn = (dv[0] * nx + dv[1] * ny) + dv[2] * nz
    hn = (h[0] * nx + h[1] * ny) + h[2] * nz
    value = index.astype(np.int64)
    value = value + np.where(dn > F(0), trunc(dn * kd_s), 0)
    hi = np.minimum(trunc(F(256) * hn), 255)
    value = value + np.where(hn > F(0), highlight[np.clip(hi, 0, 255)], 0)
    return np.clip(value, 0, 255)


def shade(case, table, count=SIDE * SIDE):
    _, ka, kd, ks, roughness, _, pos, lights = case
    ka, kd, ks, roughness = F(ka), F(kd), F(ks), F(roughness)
    pos = [F(c) for c in pos]
    level = int(np.clip(trunc(ka * F(255)), 0, 255))
    index = np.full(count, level, dtype=np.int64)
    for lt in lights:
        index = shade_light(index, table, lt, kd, ks, roughness, pos)
    return level, index


def pixels(level, index, colours, depth):
    """The map's pixel bytes after the ramp, and its texels as integers."""
    if depth == 8:
        texels = index.copy()
        return index.astype(np.uint8).tobytes(), texels
    r = np.array([c[0] for c in colours], dtype=np.int64)[index]
    g = np.array([c[1] for c in colours], dtype=np.int64)[index]
    b = np.array([c[2] for c in colours], dtype=np.int64)[index]
    if depth == 16:
        texels = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
        return texels.astype('<u2').tobytes(), texels
    # Bytes B, G, R from the ramp; byte 3 keeps the ambient fill.
    texels = b | (g << 8) | (r << 16) | (level << 24)
    return texels.astype('<u4').tobytes(), texels


def main():
    table = direction_table()
    print('// Written by spheremap_reference.py; do not edit.')
    print('// name, then per depth (8, 16, 32 bits): the CRC-32 of the map\'s pixel')
    print('// bytes and its texels at kSphereRefSamples.')
    print('constexpr INT32 kSphereRefSamples[%d][2] = {%s};' %
          (len(SAMPLES), ', '.join('{%d, %d}' % s for s in SAMPLES)))
    print('const SphereRefCase kSphereRefCases[] = {')
    for case in CASES:
        level, index = shade(case, table)
        colours = ramp(case[5])
        parts = []
        for depth in (8, 16, 32):
            data, texels = pixels(level, index, colours, depth)
            samples = ', '.join('0x%X' % int(texels[v * SIDE + u]) for u, v in SAMPLES)
            parts.append('{0x%08X, {%s}}' % (zlib.crc32(data) & 0xFFFFFFFF, samples))
        print('    {"%s", {%s}},' % (case[0], ',\n     '.join(parts)))
    print('};')
    print('// width, height, row bytes, CRC-32 of the pixel bytes (8 bits a texel).')
    print('const SphereRefSize kSphereRefSizes[] = {')
    case = ('Size', 0.1, 0.7, 0.6, 48.0, 'grey', (0, 0, 0), [SIZE_LIGHT])
    for width, height in SIZES:
        level, index = shade(case, direction_grid(width, height), width * height)
        row_bytes = (width + 3) & ~3
        data = bytearray([level]) * (row_bytes * height)
        for v in range(height):
            data[v * row_bytes:v * row_bytes + width] = index[v * width:(v + 1) * width].astype(np.uint8).tobytes()
        print('    {%d, %d, %d, 0x%08X},' % (width, height, row_bytes, zlib.crc32(bytes(data)) & 0xFFFFFFFF))
    print('};')


if __name__ == '__main__':
    main()
