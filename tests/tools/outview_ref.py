#!/usr/bin/python3
"""Writes the golden picture of the output view after known prints
(tests/data/revuriz/outview_known_prints.png).

The view is 240 x 120 pixels without scroll bars and shows the bottom of
its content. It holds its 200 empty lines and then the printed lines
"Build started", "Compiling Main.ksc ... ok" (two prints), "Warning: gap
(3, 4) {x}" and the open line "0 errors, 1 warning". The font is Courier at
9 points (12 pixels at 96 pixels per inch), rows ascent + descent high; the
newest line's baseline lies 2 pixels plus the descent above the bottom,
each older line one row higher, every line from x = 2. Black text on white.

The glyphs come from the drawing device's glyph reference
(tests/render/draw_text_reference.py: FreeType's hinted one-bit bitmaps of
DejaVu Sans Mono); the picture is put together with numpy and written by
Pillow. Run with Debian's python3 (python3-numpy, python3-freetype,
python3-pil).
"""
import os
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "render"))
from draw_text_reference import Font, unicode_of  # noqa: E402

OUT = os.path.join(HERE, "..", "data", "revuriz", "outview_known_prints.png")
WIDTH, HEIGHT = 240, 120
POINTS = 9
MARGIN = 2
LINES = [b"Build started", b"Compiling Main.ksc ... ok", b"Warning: gap (3, 4) {x}", b"0 errors, 1 warning"]


def draw_line(image, font, text, x, baseline):
    """Sets the ink of each glyph to 0, clipped to the image."""
    pen = x
    for byte in text:
        advance, left, top, rows = font.glyph(unicode_of(byte))
        if rows:
            bits = np.array([[c == "1" for c in row] for row in rows], dtype=bool)
            y0, x0 = baseline - top, pen + left
            ys = slice(max(y0, 0), min(y0 + bits.shape[0], image.shape[0]))
            xs = slice(max(x0, 0), min(x0 + bits.shape[1], image.shape[1]))
            if ys.start < ys.stop and xs.start < xs.stop:
                part = bits[ys.start - y0 : ys.stop - y0, xs.start - x0 : xs.stop - x0]
                image[ys, xs][part] = 0
        pen += advance


def main():
    font = Font("DejaVuSansMono", False, (POINTS * 96) // 72)
    ascent, descent, _ = font.metrics()
    row = ascent + descent
    image = np.full((HEIGHT, WIDTH), 255, dtype=np.uint8)
    baseline = HEIGHT - MARGIN - descent
    for text in reversed(LINES):
        draw_line(image, font, text, MARGIN, baseline)
        baseline -= row
    Image.fromarray(np.stack([image] * 3, axis=-1), "RGB").save(OUT)


if __name__ == "__main__":
    main()
