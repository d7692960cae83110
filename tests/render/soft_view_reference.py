#!/usr/bin/env python3
"""Expected numbers of the software device's view tests, worked out here from
the view rules (not from the device): the four view planes of a view and of a
clip rectangle, the panoramic back-image offsets of SetBackgroundView, and
the columns a tiled back image fills. Arithmetic in 32-bit floats where the
device keeps 32-bit floats. Prints C++ initialisers for SoftRenderDevice_test.
"""
import math
import struct


def f32(x):
    """x rounded to a 32-bit float (each operation below is rounded so)."""
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def planes(d, cx, cy, left, top, right, bottom):
    d = f32(d)
    out = []
    for u, nx, ny in ((cy - top, 0, -1), (cx - left, 1, 0), (bottom - cy, 0, 1), (right - cx, -1, 0)):
        u = f32(u)
        f = f32(math.sqrt(f32(f32(d * d) + f32(u * u))))
        out.append((f32(f32(nx * d) / f), f32(f32(ny * d) / f), f32(u / f), f32(f32(d * u) / f)))
    return out


def trunc(v):
    if v != v:
        return 0
    if v >= 2147483648.0:
        return 2**31 - 1
    if v <= -2147483648.0:
        return -2**31
    return int(v)


def cmod(a, m):
    r = abs(a) % m
    return -r if a < 0 else r


def background_view(m, scale, center, W, H, Vw, Vh):
    pi = f32(3.14159265358979)
    m = [f32(x) for x in m]
    a = min(max(-m[7], -1.0), 1.0)
    p = f32(f32(f32(math.asin(a)) * f32(scale[1])) + pi)
    q = p if m[4] >= 0 else f32(pi - p)
    pitch = f32(f32(f32(f32(q * 180) / pi) + f32(center[1])) - 180)
    b = min(max(m[2], -1.0), 1.0)
    y = f32(f32(f32(math.asin(b)) * f32(scale[0])) + pi)
    yaw = y if m[0] >= 0 else f32(pi - y)
    W, H, Vw, Vh = f32(W), f32(H), f32(Vw), f32(Vh)
    t = f32(f32(f32(-f32(f32(yaw * 180) / pi) + f32(center[0])) - 180) - f32(f32(Vw * 180) / W))
    u = cmod(trunc(t), 360)
    if u < 0:
        u += 360
    x = trunc(f32(f32(u * W) / 360))
    v = cmod(trunc(f32(pitch - f32(f32(Vh * 180) / H))), 360)
    if v < 0:
        v += 360
    yy = trunc(f32(f32(H * v) / 360))
    return x, yy


def rot_y(deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return [c, 0, -s, 0, 1, 0, s, 0, c, 0, 0, 0]


def rot_x(deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return [1, 0, 0, 0, c, s, 0, -s, c, 0, 0, 0]


print("// planes of the 320 x 240 view (d 1280, centre 160, 120)")
for p in planes(1280, 160, 120, 0, 0, 320, 240):
    print("{%.9g, %.9g, %.9g, %.9g}," % p)
print("// planes with the clip box (40, 30, 104, 94)")
for p in planes(1280, 160, 120, 40, 30, 104, 94):
    print("{%.9g, %.9g, %.9g, %.9g}," % p)
print("// SetBackgroundView on a 256 x 128 image, 320 x 240 view")
cases = [
    ("identity", [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0], (1, 1), (180, 180)),
    ("yaw 30", rot_y(30), (1, 1), (180, 180)),
    ("yaw 130", rot_y(130), (1, 1), (180, 180)),
    ("pitch 20", rot_x(20), (1, 1), (200, 170)),
    ("pitch 100", rot_x(100), (2, 0.5), (90, 270)),
]
for name, m, scale, center in cases:
    x, y = background_view(m, scale, center, 256, 128, 320, 240)
    print('{"%s", {%s}, {%g, %g}, {%g, %g}, {%d, %d}},' % (
        name, ", ".join("%.9g" % f32(v) for v in m), scale[0], scale[1], center[0], center[1], x, y))
