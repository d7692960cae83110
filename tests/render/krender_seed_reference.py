#!/usr/bin/env python3
"""Checks krender's picture of the seed world (krender --seed) against the
scene worked out here: the 64 x 64 checker back image (16-pixel squares,
RGB (60, 120, 200) and (20, 50, 110)) tiled from the background offset
(128, 61), and the box outlines of the three meshes (80-unit boxes at
(-130, -20, 100), (0, 40, 300), (140, -10, 150)) seen from a camera at
z = -400 with view distance 320 on a 320 x 240 view (the view matrix puts
the eye at view z = -320, so a point's view z is its world z + 400 - 320): the faces z = min,
y = max and x = max of each box (edges e0, e1, e2, e3, e5, e6, e9, e10, e11).

usage: krender_seed_reference.py SEED.png   (exit status 0 when it matches)
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2, "8-bit RGB expected"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    rows = []
    stride = 3 * width
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        assert line[0] == 0, "filter 0 expected"
        rows.append([tuple(line[1 + 3 * x:4 + 3 * x]) for x in range(width)])
    return width, height, rows


def background(x, y):
    ix, iy = (x + 128) % 64, (y + 61) % 64
    return (60, 120, 200) if (ix // 16 + iy // 16) % 2 == 0 else (20, 50, 110)


def project(p):
    x, y, z = p
    s = 320.0 / (320.0 + z)
    return int(160 + x * s), int(120 - y * s)


def main():
    width, height, px = read_png(sys.argv[1])
    assert (width, height) == (320, 240)
    white = (255, 255, 255)
    corners = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
    edges = [(0, 1), (1, 2), (2, 3), (3, 0), (5, 6), (6, 7), (5, 1), (6, 2), (7, 3)]
    outline = set()
    faults = 0
    for place in ((-130, -20, 100), (0, 40, 300), (140, -10, 150)):
        pts = []
        for c in corners:
            view = [place[i] + (40 if c[i] else -40) for i in range(3)]
            view[2] += 400 - 320
            pts.append(project(view))
        for a, b in edges:
            (x0, y0), (x1, y1) = pts[a], pts[b]
            n = max(abs(x1 - x0), abs(y1 - y0), 1)
            for k in range(n + 1):
                outline.add((round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n)))
            mx, my = (x0 + x1) // 2, (y0 + y1) // 2
            if not any(px[my + dy][mx + dx] == white for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                print(f"no outline near ({mx}, {my}) of edge {a}-{b} at {place}")
                faults += 1
    # Every pixel away from the outlines shows the tiled back image.
    near = {(x + dx, y + dy) for (x, y) in outline for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    wrong = [(x, y) for y in range(height) for x in range(width) if (x, y) not in near and px[y][x] != background(x, y)]
    if wrong:
        print(f"{len(wrong)} background pixels differ, first {wrong[:5]}")
        faults += 1
    whites = sum(1 for y in range(height) for x in range(width) if px[y][x] == white)
    print(f"outline pixels {whites}, checked edges {3 * len(edges)}, faults {faults}")
    return 1 if faults else 0


sys.exit(main())
