#!/usr/bin/python3
"""Writes the selection list view's golden picture
(tests/data/revuriz/listview/*.png) from the view's drawing rules,
independently of the control's code.

The view is 160 x 100 (200 x 100 for far_end), options 0x5F (a line under each row, name, kind
name, index). Arial 9 points is DejaVu Sans at 12 pixels: ascent 12,
descent 3, no leading, so a row is 12 + 3 + 0 + 2 = 17 high and the baseline
offset 3 + 2 = 5. The view is erased to white; row i spans y = 17 i to
17 (i + 1) over the view's width, less the scroll position. Per row, top to bottom:
- the line in grey 160 along the bottom edge: y = bottom - 1, x from the
  left edge up to, not including, the right edge;
- a selected row is filled with grey 192 over its whole rectangle (the line
  is covered);
- the text: the object's name and a space, the part kind's name and a
  space, the part index in decimal, drawn at x = left + 2 on the baseline
  bottom - 5, from the glyph reference of tests/render/draw_text_reference.py.

Run with Debian's python3 (python3-freetype, python3-numpy, python3-pil).
"""
import os
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "render"))
import draw_text_reference as glyphs  # noqa: E402

OUT = os.path.join(ROOT, "tests", "data", "revuriz", "listview")
WIDTH, HEIGHT = 160, 100
ROW, BASELINE_OFFSET, TEXT_X = 17, 5, 2
LINE_GREY, SELECTED_GREY = (160, 160, 160), (192, 192, 192)
KIND_NAMES = {1: "Object", 2: "Vert", 3: "Poly", 5: "Key", 6: "FractVert", 7: "Behave", 8: "Center",
              9: "ObjectRef", 10: "Curve"}
FONT = glyphs.Font("DejaVuSans", 0, 12)


def draw_rows(rows, selected, width=WIDTH, origin=0):
    """rows: (name, kind, index) in order; selected: the row numbers; the
    view's top at content y `origin`."""
    px = np.full((HEIGHT, width, 3), 255, np.uint8)
    for i, (name, kind, index) in enumerate(rows):
        top, bottom = i * ROW - origin, (i + 1) * ROW - origin
        if bottom <= 0:
            continue
        if top >= HEIGHT:
            break
        if 0 <= bottom - 1 < HEIGHT:
            px[bottom - 1, 0:width] = LINE_GREY
        if i in selected:
            px[max(top, 0):min(bottom, HEIGHT), 0:width] = SELECTED_GREY
        text = Image.new("L", (width, HEIGHT), 255)
        label = "%s %s %d" % (name, KIND_NAMES.get(kind, ""), index)
        glyphs.draw_line(text, FONT, label.encode("cp1252"), TEXT_X, bottom - BASELINE_OFFSET, False)
        px[np.array(text) == 0] = (0, 0, 0)
    return Image.fromarray(px, "RGB")


class Rows:
    """count vertices of an object named Box, listed lazily."""

    def __init__(self, count):
        self.count = count

    def __iter__(self):
        return (("Box", 2, i) for i in range(self.count))


PICTURES = [
    ("rows", lambda: draw_rows([("Box", 1, -1), ("Box", 2, 0), ("Box", 2, 12), ("Wing1", 3, 7), ("Wing1", 5, 3)],
                               {2})),
    # 10,000 rows (170,000 pixels) in a 200 x 100 view scrolled to the end,
    # row 9997 selected: past 16-bit coordinates.
    ("far_end", lambda: draw_rows(Rows(10000), {9997}, width=200, origin=10000 * ROW - HEIGHT)),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, make in PICTURES:
        make().save(os.path.join(OUT, name + ".png"))


if __name__ == "__main__":
    main()
