#!/usr/bin/env python3
"""Writes the seeds of raster_fuzz into tests/data/fuzz/raster: the cases of
the rasteriser's tests in the target's input form (see raster_fuzz.cpp).

Run: python3 tests/fuzz/raster_seeds.py tests/data/fuzz/raster
"""
import os
import struct
import sys

FLAT, RECORDED, OUTLINE, EDGE, SUBDIVIDE, MARKER, CLASSIFY = range(7)


def command(op, verts, clip=0, state=0):
    size = len(verts[0])
    out = bytes([op, size]) + struct.pack("<IB", clip, state)
    for v in verts:
        out += struct.pack("<%df" % size, *v)
    return out


def seed(width, height, depth_cells, commands):
    return bytes([width - 1, height - 1, 1 if depth_cells else 0]) + b"".join(commands)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    tri = [[2, 2, 1, 1, 1], [10, 2, 1, 1, 1], [2, 9, 1, 1, 1]]
    seeds = {
        "ties": seed(8, 6, False, [
            command(FLAT, [[0.5, 0.5, 1, 1, 1], [6.5, 0.5, 1, 1, 1], [0.5, 4.5, 1, 1, 1]]),
            command(FLAT, [[0.5, 0.5, 1, 1, 1], [6.5, 4.5, 1, 1, 1], [0.5, 4.5, 1, 1, 1]]),
            command(FLAT, [[1.5, 1.5, 1, 1, 1], [7.5, 1.5, 1, 1, 1], [7.5, 5.5, 1, 1, 1]])]),
        "equal_rows": seed(16, 12, True, [command(RECORDED, [[2, 2.6, 1, 1, 1], [12, 3, 1, 1, 1], [5, 3.4, 1, 1, 1]])]),
        "hither": seed(64, 48, False, [
            command(FLAT, [[-50, -50, -1200, 1, 1], [50, -50, 100, 1, 1], [0, 60, 100, 1, 1]], 63)]),
        "edges": seed(16, 12, False, [
            command(FLAT, [[2, 2, 1, 1, 1], [16.6, 2, 1, 1, 1], [2, 12.6, 1, 1, 1]], 12),
            command(FLAT, [[-4, 3, 1, 1, 1], [6, -4, 1, 1, 1], [10, 10, 1, 1, 1]], 3)]),
        "cull": seed(16, 12, True, [command(FLAT, tri, 0, 2), command(FLAT, tri[::-1], 0, 0),
                                    command(OUTLINE, tri, 16, 1), command(OUTLINE, tri, 0, 2)]),
        "perspective": seed(64, 48, False, [
            command(SUBDIVIDE, [[0, 0, 1, 0, 0, 1, 1], [40.4, 0, 1, 0.5, 0, 1, 0.5], [0, 40, 1, 0, 0, 1, 1]]),
            command(RECORDED, [[-30, -30, 0, 0, 0, 1, 1], [30, -30, 50, 1, 0, 1, 1], [0, 30, 200, 0, 1, 1, 1]], 63,
                    8)]),
        "lines": seed(32, 16, False, [
            command(EDGE, [[20.5, 3.5, 2, 1, 1], [4.5, 7.5, 6, 1, 1], [0, 0, 0, 0, 0]], 0, 16),
            command(EDGE, [[3, 1, 1, 0.5, 0.5, 1, 1], [5, 15, 2, 0.1, 0.9, 1, 0.5], [0] * 7], 6)]),
        "marker": seed(16, 12, True, [command(MARKER, [[3, 2, 0], [7, 5, 0], [20, 0, 0]]),
                                      command(CLASSIFY, [[0, 0, -1130], [10, 0, 0], [0, 10, 0]], 512)]),
        "huge": seed(64, 48, False, [
            command(FLAT, [[-3e38, 1, 1, 1, 1], [3e38, 1, 1, 1, 1], [1, 3e38, 1, 1, 1]], 63),
            command(FLAT, [[5.5, 0, 100, 1, 1], [5.53, 6, 3000, 1, 1], [5.52, 11.9, 100, 1, 1]], 0, 4)]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/data/fuzz/raster")
