#!/usr/bin/python3
"""Writes the grid control's golden picture (tests/data/revuriz/grid/*.png)
from the grid's geometry, independently of the control's code.

The grid (frGrid_test.cpp's ColourGrid) is 94 x 100 pixels: a width for 3.5
cells of 20 beside the margins (4 each side) and a vertical scroll bar (16),
so columns = (94 - 2 * 4 - 16) // 20 = 3. Entry i's cell: left = 4 +
(i mod 3) * 20, top = (i div 3) * 20, 20 x 20. The view is erased to white;
each cell is filled with its entry's colour inside a one-pixel white border
(x from left + 1 to right - 2, y from top + 1 to bottom - 2, both included);
a selected cell is framed in black along its edges (x = left and right - 1,
y = top and bottom - 1). The colours repeat the palette in entry order.

Run with Debian's python3 (python3-numpy, python3-pil).
"""
import os

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "revuriz", "grid")
WIDTH, HEIGHT = 94, 100
MARGIN, CELL, SCROLL_BAR = 4, 20, 16
PALETTE = [0xE04040, 0x40A040, 0x4060E0, 0xE0C020, 0x20C0C0, 0xC040C0, 0x808080]


def rgb(value):
    return (value >> 16) & 255, (value >> 8) & 255, value & 255


def draw_grid(count, selected, width=WIDTH, height=HEIGHT, origin=0):
    px = np.full((height, width, 3), 255, np.uint8)
    columns = max(1, (width - 2 * MARGIN - SCROLL_BAR) // CELL)

    def fill(x0, y0, x1, y1, colour):
        y0, y1 = y0 - origin, y1 - origin
        x0, x1, y0, y1 = max(x0, 0), min(x1, width), max(y0, 0), min(y1, height)
        if x0 < x1 and y0 < y1:
            px[y0:y1, x0:x1] = colour

    first = max(0, origin // CELL - 1) * columns
    for i in range(first, count):
        if (i // columns) * CELL > origin + height:
            break
        left = MARGIN + (i % columns) * CELL
        top = (i // columns) * CELL
        right, bottom = left + CELL, top + CELL
        fill(left + 1, top + 1, right - 1, bottom - 1, rgb(PALETTE[i % len(PALETTE)]))
        if i in selected:
            black = (0, 0, 0)
            fill(left, top, right, top + 1, black)
            fill(left, bottom - 1, right, bottom, black)
            fill(left, top, left + 1, bottom, black)
            fill(right - 1, top, right, bottom, black)
    return Image.fromarray(px, "RGB")


PICTURES = [
    ("selected", lambda: draw_grid(10, {1, 5})),
    # 50,000 cells (16,667 rows, 333,340 pixels) scrolled to the end: past
    # 16-bit coordinates.
    ("far_end", lambda: draw_grid(50000, set(), origin=16667 * CELL - HEIGHT)),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, make in PICTURES:
        make().save(os.path.join(OUT, name + ".png"))


if __name__ == "__main__":
    main()
