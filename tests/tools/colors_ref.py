#!/usr/bin/python3
"""Writes the golden pictures of the slider and colour controls into
tests/data/revuriz, which frSlider_test.cpp, frColorSwatch_test.cpp and
frColorSlider_test.cpp compare the controls' pixels with:

- slider.png: the track part (left of the value field) of a 200 x 24 slider
  at 25 of 0 ... 100;
- swatch.png: a 40 x 24 swatch of (10, 20, 30) with one pixel of the panel
  around it;
- colorslider_MODE.png: a 240 x 30 colour slider of each of the seven modes
  at the test's values, with its letter, ramp, thumb and label.

Geometry, from the controls' rules. The panel behind is grey 192. The small
font is Arial at 8 points: DejaVu Sans at (8 * 96) // 72 = 10 pixels, its
glyphs placed as tests/render/draw_text_reference.py places them (FreeType,
one bit per pixel, hinted), black, without a background of their own.
The drawing device's primitives: a line leaves out its end point; a framed
rectangle (l, t, r, b) is the one-pixel outline of columns l ... r - 1 and
rows t ... b - 1; a painted rectangle fills one further, columns l ... r
and rows t ... b; a framed polygon is its closed outline of lines. Each
control draws into its own rectangle only.

Slider (width w, height h, field width fw = width of "XXXX" + 12): the
track line at y = h // 3 from x = 0 to e = w - fw - 5; the thumb at x = 3 +
trunc(f * (w - fw - 11)), f the value's fraction of the range, y = h // 3 +
1: the triangle (x - 3, y + 3), (x + 3, y + 3), (x, y).

Colour slider (width w, height h): grey 192 over all; the channel letter
with its baseline at (5, h // 2 - 2); the ramp framed at (20, 0, w - 35,
h // 2) and each column x from 21 while x < w - 36 painted as (x, 1, x + 1,
h // 2 - 1) with the colour at value min + (max - min) * (x - 23) //
(w - 23 - 33), clamped; the thumb's triangle at x = 23 + (w - 38 - 23) *
value // (max - min), y = h // 2 + 1; the label "%d%c" (a blank, the degree
sign of code page 1252 or '%') on grey 192 from (w - 30, 0) to (w, h // 2),
baseline at (w - 30, h // 2 - 2). Colours of the hue, saturation and value
modes come from tests/render/hsv_expectations.py's port of the colour
table's HsvToRgb in 32-bit floats.

Run with Debian's python3 (python3-numpy, python3-freetype, python3-pil).
"""
import os
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "render"))
from draw_text_reference import Font, unicode_of  # noqa: E402
from hsv_expectations import hsv_to_rgb  # noqa: E402

OUT = os.path.join(HERE, "..", "data", "revuriz")
GREY, BLACK = (192, 192, 192), (0, 0, 0)


class Canvas:
    def __init__(self, width, height, colour=GREY):
        self.px = np.zeros((height, width, 3), dtype=np.uint8)
        self.px[:, :] = colour
        self.width, self.height = width, height

    def dot(self, x, y, colour=BLACK):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y, x] = colour

    def line(self, x0, y0, x1, y1, colour=BLACK):
        """Bresenham's line without its end point."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x1 > x0 else -1), (1 if y1 > y0 else -1)
        err = dx + dy
        while (x0, y0) != (x1, y1):
            self.dot(x0, y0, colour)
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def frame(self, l, t, r, b, colour=BLACK):
        for x in range(l, r):
            self.dot(x, t, colour)
            self.dot(x, b - 1, colour)
        for y in range(t, b):
            self.dot(l, y, colour)
            self.dot(r - 1, y, colour)

    def paint(self, l, t, r, b, colour, clip=None):
        """Columns l ... r and rows t ... b, inside the clip rectangle
        (l, t, r, b exclusive; the whole canvas by default)."""
        cl, ct, cr, cb = clip or (0, 0, self.width, self.height)
        l, t, r, b = max(l, cl), max(t, ct), min(r + 1, cr), min(b + 1, cb)
        if l < r and t < b:
            self.px[t:b, l:r] = colour

    def thumb(self, x, y):
        points = [(x - 3, y + 3), (x + 3, y + 3), (x, y)]
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            self.line(ax, ay, bx, by)

    def text(self, font, data, x, baseline):
        pen = x
        for byte in data:
            advance, left, top, rows = font.glyph(unicode_of(byte))
            for gy, row in enumerate(rows):
                for gx, bit in enumerate(row):
                    if bit == "1":
                        self.dot(pen + left + gx, baseline - top + gy)
            pen += advance

    def save(self, name):
        Image.fromarray(self.px, "RGB").save(os.path.join(OUT, name + ".png"))


def small_font():
    return Font("DejaVuSans", False, (8 * 96) // 72)


def slider(width, height, value, minimum, maximum):
    field_width = small_font().width(b"XXXX") + 12
    text_width = field_width - 12
    field_left = width - (text_width + 6) - 8
    c = Canvas(field_left, height)
    e = width - field_width - 5
    y = height // 3
    c.line(0, y, e, y)
    f = min(max((value - minimum) / (maximum - minimum), 0.0), 1.0)
    c.thumb(3 + int(f * (width - field_width - 11)), y + 1)
    c.save("slider")


def swatch(width, height, colour):
    c = Canvas(width + 2, height + 2)
    c.paint(1, 1, width + 1, height + 1, colour, clip=(1, 1, width + 1, height + 1))
    c.frame(1, 1, width + 1, height + 1)
    c.save("swatch")


MAXIMA = [255, 255, 255, 255, 360, 100, 100]
LETTERS = b"KRGBHSB"
UNITS = [b" ", b" ", b" ", b" ", bytes([176]), b"%", b"%"]


def colour_at(mode, v, first, second):
    if mode == 0:
        return (v, v, v)
    if mode == 1:
        return (v, first, second)
    if mode == 2:
        return (first, v, second)
    if mode == 3:
        return (first, second, v)
    if mode == 4:
        return hsv_to_rgb(v, 100, 100)
    if mode == 5:
        return hsv_to_rgb(first, v, second)
    return hsv_to_rgb(first, second, v)


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def colour_slider(name, width, height, mode, value, first, second):
    font = small_font()
    top = 0
    c = Canvas(width, height)
    maximum = MAXIMA[mode]
    c.text(font, LETTERS[mode:mode + 1], 5, height // 2 - 2)
    mid = top + height // 2
    c.frame(20, top, width - 35, mid)
    s = 23
    for x in range(21, width - 36):
        v = min(max(trunc_div(maximum * (x - s), width - s - 33), 0), maximum)
        c.paint(x, top + 1, x + 1, mid - 1, colour_at(mode, v, first, second))
    c.thumb(23 + trunc_div((width - 38 - 23) * value, maximum), mid + 1)
    c.paint(width - 30, top, width, height // 2, GREY)
    c.text(font, b"%d" % value + UNITS[mode], width - 30, height // 2 - 2)
    c.save(name)


# The colour tests' cases: name, mode, value, first and second other channel.
COLOUR_SLIDERS = [
    ("colorslider_grey", 0, 100, 0, 0),
    ("colorslider_red", 1, 128, 60, 200),
    ("colorslider_green", 2, 255, 30, 90),
    ("colorslider_blue", 3, 0, 250, 10),
    ("colorslider_hue", 4, 360, 80, 90),
    ("colorslider_saturation", 5, 50, 200, 100),
    ("colorslider_value", 6, 75, 300, 60),
]


def main():
    assert hsv_to_rgb(0, 100, 100) == (255, 0, 0)
    assert hsv_to_rgb(120, 100, 50) == (0, 127, 0)
    os.makedirs(OUT, exist_ok=True)
    slider(200, 24, 25.0, 0.0, 100.0)
    swatch(40, 24, (10, 20, 30))
    for name, mode, value, first, second in COLOUR_SLIDERS:
        colour_slider(name, 240, 30, mode, value, first, second)


if __name__ == "__main__":
    main()
