#!/usr/bin/python3
"""Writes the golden pictures of the drawing device's shapes, shapes32.png and
shapes16.png (tests/data/render), from the drawing stand-in's stated rules:

- a line from (x0, y0) to (x1, y1) leaves its end point out; step i along the
  longer axis (ties: x) takes the shorter axis's offset round(i * d / n), a
  half rounding toward the start; PS_DASH draws step i when i % 24 < 18,
  PS_DOT when i % 6 < 3;
- a rectangle's brush fills [l, r) x [t, b); its pen draws the border as the
  segments (l, t)-(r, t), (r-1, t+1)-(r-1, b), (r-2, b-1)-(l-1, b-1) when
  b - 1 > t, (l, b-2)-(l, t) when r - 1 > l;
- an ellipse's inside: (2x+1-l-r)^2 H^2 + (2y+1-t-b)^2 W^2 <= W^2 H^2; its pen
  draws the inside pixels with a 4-neighbour outside;
- a polygon's brush fills pixels whose centre is inside by the even-odd rule
  (crossings of the centre line y + 1/2 sorted; x + 1/2 in [c0, c1), ...);
  its pen draws the edges as lines;
- R2_NOT inverts the colour bits (0xFFFFFF, or 0x7FFF at 16 bits);
- 16-bit pixels keep each channel's top 5 bits and widen back as
  v << 3 | v >> 2.

The drawing itself is the sequence of device calls listed in SCENE; the test
(GdiDrawDevice_test.cpp) makes the same calls.
Run with Debian's python3 (python3-numpy, python3-pil).
"""
import os
from fractions import Fraction

import numpy as np
from PIL import Image

W, H = 160, 120
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "render")


class Canvas:
    def __init__(self, bits):
        self.bits = bits
        self.px = np.zeros((H, W), dtype=np.uint32)
        self.pos = (0, 0)
        self.pen_color = (0, 0, 0)
        self.pen_style = 0
        self.invert = False

    def pixel(self, rgb):
        r, g, b = rgb
        if self.bits == 16:
            return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)
        return r << 16 | g << 8 | b

    def paint(self, x, y, rgb):
        if 0 <= x < W and 0 <= y < H:
            if self.invert:
                self.px[y, x] ^= 0x7FFF if self.bits == 16 else 0xFFFFFF
            else:
                self.px[y, x] = self.pixel(rgb)

    def line(self, x0, y0, x1, y1, style=None):
        style = self.pen_style if style is None else style
        dx, dy = x1 - x0, y1 - y0
        x_major = abs(dx) >= abs(dy)
        n = abs(dx) if x_major else abs(dy)
        d = abs(dy) if x_major else abs(dx)
        sx = 1 if dx >= 0 else -1
        sy = 1 if dy >= 0 else -1
        for i in range(n):
            if style == 1 and i % 24 >= 18:
                continue
            if style == 2 and i % 6 >= 3:
                continue
            off = Fraction(i * d, n)
            # nearest, a half toward the start
            o = int(off) if off - int(off) <= Fraction(1, 2) else int(off) + 1
            if x_major:
                self.paint(x0 + sx * i, y0 + sy * o, self.pen_color)
            else:
                self.paint(x0 + sx * o, y0 + sy * i, self.pen_color)

    def rectangle(self, l, t, r, b, pen, brush):
        l, r = min(l, r), max(l, r)
        t, b = min(t, b), max(t, b)
        if l == r or t == b:
            return
        if brush is not None:
            for y in range(t, b):
                for x in range(l, r):
                    self.paint(x, y, brush)
        if pen:
            self.line(l, t, r, t)
            self.line(r - 1, t + 1, r - 1, b)
            if b - 1 > t:
                self.line(r - 2, b - 1, l - 1, b - 1)
            if r - 1 > l:
                self.line(l, b - 2, l, t)

    def ellipse(self, l, t, r, b, pen, brush):
        w, h = r - l, b - t

        def inside(x, y):
            if not (l <= x < r and t <= y < b):
                return False
            return (2 * x + 1 - l - r) ** 2 * h * h + (2 * y + 1 - t - b) ** 2 * w * w <= w * w * h * h

        for y in range(max(t, 0), min(b, H)):
            for x in range(max(l, 0), min(r, W)):
                if not inside(x, y):
                    continue
                edge = not (inside(x - 1, y) and inside(x + 1, y) and inside(x, y - 1) and inside(x, y + 1))
                if pen and edge:
                    self.paint(x, y, self.pen_color)
                elif brush is not None:
                    self.paint(x, y, brush)

    def polygon(self, pts, pen, brush):
        if brush is not None:
            for y in range(H):
                c = Fraction(2 * y + 1, 2)
                xs = []
                for i in range(len(pts)):
                    (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                    if y0 == y1:
                        continue
                    if min(y0, y1) < c < max(y0, y1):
                        xs.append(x0 + (c - y0) * (x1 - x0) / (y1 - y0))
                xs.sort()
                for k in range(0, len(xs) - 1, 2):
                    for x in range(W):
                        if xs[k] <= x + Fraction(1, 2) < xs[k + 1]:
                            self.paint(x, y, brush)
        if pen:
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                self.line(x0, y0, x1, y1)

    # The device's slots as the scene calls them.
    def ForeColor(self, rgb):
        self.pen_color = rgb

    def PenStyle(self, style):
        self.pen_style = 1 if style == 1 else 2 if style == 2 else 0

    def DrawMode(self, mode):
        self.invert = mode == 1

    def MoveTo(self, x, y):
        self.pos = (x, y)

    def LineTo(self, x, y):
        self.line(self.pos[0], self.pos[1], x, y)
        self.pos = (x, y)

    def FrameRect(self, r):
        self.rectangle(*r, True, None)

    def EraseRect(self, r):
        self.rectangle(*r, False, (255, 255, 255))

    def PaintRect(self, r, rgb):
        self.rectangle(r[0], r[1], r[2] + 1, r[3] + 1, False, rgb)

    def FrameOval(self, r):
        self.ellipse(*r, True, None)

    def EraseOval(self, r):
        self.ellipse(*r, False, (255, 255, 255))

    def PaintOval(self, r, rgb):
        self.ellipse(*r, False, rgb)

    def FramePoly(self, pts):
        self.polygon(pts, True, None)

    def PaintPoly(self, pts, rgb):
        self.polygon(pts, False, rgb)

    def rgb(self):
        out = np.zeros((H, W, 3), dtype=np.uint8)
        for y in range(H):
            for x in range(W):
                p = int(self.px[y, x])
                if self.bits == 16:
                    widen = lambda v: (v << 3) | (v >> 2)
                    out[y, x] = (widen((p >> 10) & 31), widen((p >> 5) & 31), widen(p & 31))
                else:
                    out[y, x] = ((p >> 16) & 255, (p >> 8) & 255, p & 255)
        return out


# The scene, one call a line; the test's table is the same list.
SCENE = [
    ("EraseRect", (0, 0, 160, 120)),
    ("ForeColor", (200, 0, 0)),
    ("FrameRect", (5, 5, 40, 30)),
    ("PaintRect", (45, 5, 80, 30), (0, 0, 230)),
    ("ForeColor", (0, 150, 0)),
    ("FrameOval", (85, 5, 130, 40)),
    ("PaintOval", (135, 5, 158, 26), (230, 0, 230)),
    ("PaintOval", (8, 34, 41, 59), (40, 200, 200)),
    ("EraseOval", (14, 40, 35, 53)),
    ("PaintPoly", ((60, 35), (75, 80), (40, 50), (80, 50), (45, 80)), (250, 140, 0)),
    ("ForeColor", (0, 0, 0)),
    ("FramePoly", ((90, 45), (150, 55), (110, 85))),
    ("PaintPoly", ((95, 90), (155, 92), (150, 118), (100, 110)), (120, 60, 20)),
    ("PenStyle", 1),
    ("ForeColor", (0, 0, 255)),
    ("MoveTo", (3, 95)),
    ("LineTo", (150, 100)),
    ("FramePoly", ((5, 62), (35, 62), (35, 88), (5, 88))),
    ("PenStyle", 2),
    ("MoveTo", (3, 115)),
    ("LineTo", (90, 60)),
    ("PenStyle", 0),
    ("DrawMode", 1),
    ("MoveTo", (0, 0)),
    ("LineTo", (159, 119)),
    ("PaintRect", (120, 30, 145, 50), (0, 0, 0)),
    ("DrawMode", 0),
    ("ForeColor", (255, 0, 0)),
    ("FrameRect", (150, 70, 151, 71)),
    ("FrameRect", (152, 70, 153, 80)),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for bits in (32, 16):
        c = Canvas(bits)
        for call in SCENE:
            getattr(c, call[0])(*call[1:]) if call[0] in ("PaintRect", "PaintOval", "PaintPoly") else (
                getattr(c, call[0])(*call[1]) if call[0] in ("MoveTo", "LineTo") else getattr(c, call[0])(call[1]))
        Image.fromarray(c.rgb(), "RGB").save(os.path.join(OUT, f"shapes{bits}.png"))


if __name__ == "__main__":
    main()
