#!/usr/bin/python3
"""Reference picture of a tilted textured quad drawn with perspective-correct
point sampling, for DirectDrawTest.TiltedQuadIsPerspectiveCorrect.

The rule: vertices are pre-transformed (x, y in pixels, pixel centres on
integer coordinates) with a reciprocal depth rhw. Inside a triangle, the
screen-space barycentric weights b of a pixel centre give
    u = sum(b * u_i * rhw_i) / sum(b * rhw_i)    (likewise v),
and the texel sampled is (floor(u * 16) mod 16, floor(v * 16) mod 16).
Pixels near a triangle edge or a texel border are left undecided ("-").

Writes tests/data/platform/ddraw-perspective-quad.txt: 64 rows of 64 tokens,
each 6 hex digits RRGGBB or "-". Needs numpy.
"""
import os
import numpy as np

W = H = 64
# Strip order: top-left, top-right, bottom-left, bottom-right.
VERTS = np.array([
    # x,    y,    rhw,  u,   v
    [20.0, 6.0, 0.25, 0.0, 0.0],
    [44.0, 6.0, 0.25, 1.0, 0.0],
    [2.0, 58.0, 1.0, 0.0, 1.0],
    [62.0, 58.0, 1.0, 1.0, 1.0],
])
TRIS = [(0, 1, 2), (1, 3, 2)]
EDGE_MARGIN = 0.02   # pixels
TEXEL_MARGIN = 0.02  # texels


def texel(i, j):
    return (16 * i + 8) << 16 | (16 * j + 8) << 8 | ((7 * i + 3 * j) % 16) * 16


def main():
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float64)
    out = np.full((H, W), -1, dtype=np.int64)
    undecided = np.zeros((H, W), dtype=bool)
    for a, b, c in TRIS:
        p = VERTS[[a, b, c]]
        (x0, y0), (x1, y1), (x2, y2) = p[:, 0:2]
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        # Barycentric weights of every pixel centre.
        w0 = ((x1 - xs) * (y2 - ys) - (x2 - xs) * (y1 - ys)) / area
        w1 = ((x2 - xs) * (y0 - ys) - (x0 - xs) * (y2 - ys)) / area
        w2 = 1.0 - w0 - w1
        weights = np.stack([w0, w1, w2])
        # Distances to the three edges in pixels.
        lengths = np.array([np.hypot(x2 - x1, y2 - y1), np.hypot(x0 - x2, y0 - y2), np.hypot(x1 - x0, y1 - y0)])
        dist = weights * abs(area) / lengths[:, None, None]
        inside = (dist > EDGE_MARGIN).all(axis=0)
        near_edge = (np.abs(dist) <= EDGE_MARGIN).any(axis=0) & (dist > -EDGE_MARGIN).all(axis=0)
        rhw = p[:, 2][:, None, None]
        q = (weights * rhw).sum(axis=0)
        u = (weights * rhw * p[:, 3][:, None, None]).sum(axis=0) / q
        v = (weights * rhw * p[:, 4][:, None, None]).sum(axis=0) / q
        su, sv = u * 16.0, v * 16.0
        near_border = (np.abs(su - np.round(su)) < TEXEL_MARGIN) | (np.abs(sv - np.round(sv)) < TEXEL_MARGIN)
        i = np.floor(su).astype(np.int64) % 16
        j = np.floor(sv).astype(np.int64) % 16
        colour = (16 * i + 8) << 16 | (16 * j + 8) << 8 | ((7 * i + 3 * j) % 16) * 16
        out = np.where(inside, colour, out)
        undecided |= near_edge | (inside & near_border)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "platform",
                        "ddraw-perspective-quad.txt")
    with open(path, "w") as f:
        for y in range(H):
            row = []
            for x in range(W):
                if undecided[y, x]:
                    row.append("-")
                else:
                    row.append("%06X" % (out[y, x] if out[y, x] >= 0 else 0))
            f.write(" ".join(row) + "\n")


if __name__ == "__main__":
    main()
