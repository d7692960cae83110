#!/usr/bin/python3
"""Writes the field list's golden picture, tests/data/revuriz/fieldlist.png,
that frFieldList_test.cpp compares the control's pixels with.

The list is 240 x 100 pixels with the tree's default flags (hidden root, no
lines, boxes or icons), so every top-level row's label starts at x = 2, and
its font is Arial at 9 points: DejaVu Sans at (9 * 96) // 72 = 12 pixels, the
face the drawing device's table makes "Arial" from. One text line is ascent
+ descent + external leading high; an entry's row is that times its field
lines. The column width is the row's right edge (the client width, 240)
divided by the two columns. Line n of an entry has its baseline at row top +
n * line height - descent; the name is drawn at the label offset (one indent,
16, further right from line 2 on) and the value at the column width. A field
that cannot be edited is drawn in (128, 128, 128), the others in black; an
empty field draws nothing. A selected row is first filled with (192, 192,
192) from the label offset to the row's right edge. Glyphs are placed as
tests/render/draw_text_reference.py places them (FreeType, one bit per
pixel, hinted), drawn without a background of their own.

Run with Debian's python3 (python3-numpy, python3-freetype, python3-pil).
"""
import os
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "render"))
from draw_text_reference import Font, unicode_of  # noqa: E402

OUT = os.path.join(HERE, "..", "data", "revuriz", "fieldlist.png")
WIDTH, HEIGHT = 240, 100
LABEL_OFFSET, INDENT, COLUMNS = 2, 16, 2
BLACK, GREY, SELECTED, WHITE = (0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255)

# The test's entries: per line (name, name editable, value, value editable),
# and whether the entry is selected.
ENTRIES = [
    ([("Size", True, "12", True)], False),
    ([("Position", True, "", False), ("x", True, "1.5", True), ("y", True, "-2", True)], False),
    ([("Kind", True, "Mesh", False)], True),
]


def draw_text(pixels, font, text, x, baseline, colour):
    pen = x
    for byte in text.encode("cp1252"):
        advance, left, top, rows = font.glyph(unicode_of(byte))
        for gy, row in enumerate(rows):
            y = baseline - top + gy
            for gx, bit in enumerate(row):
                px = pen + left + gx
                if bit == "1" and 0 <= px < WIDTH and 0 <= y < HEIGHT:
                    pixels[y, px] = colour
        pen += advance


def field_list_picture(entries):
    font = Font("DejaVuSans", False, (9 * 96) // 72)
    ascent, descent, leading = font.metrics()
    line_height = ascent + descent + leading
    pixels = np.zeros((HEIGHT, WIDTH, 3), dtype=np.uint8)
    pixels[:, :] = WHITE
    column = WIDTH // COLUMNS
    top = 0
    for lines, selected in entries:
        height = line_height * len(lines)
        if selected:
            pixels[top:min(top + height, HEIGHT), LABEL_OFFSET:WIDTH] = SELECTED
        x = LABEL_OFFSET
        for n, (name, name_editable, value, value_editable) in enumerate(lines, start=1):
            baseline = top + n * line_height - descent
            if name:
                draw_text(pixels, font, name, x, baseline, BLACK if name_editable else GREY)
            if value:
                draw_text(pixels, font, value, column, baseline, BLACK if value_editable else GREY)
            if n == 1:
                x += INDENT
        top += height
    return pixels


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    Image.fromarray(field_list_picture(ENTRIES), "RGB").save(OUT)


if __name__ == "__main__":
    main()
