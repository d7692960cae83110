#!/usr/bin/env python3
"""Writes the tree control's pictures as resource DIBs (a BITMAPINFOHEADER,
then bottom-up 24-bit rows padded to 4 bytes): the folder closed (164) and
open (165), 16 x 16, and the expand box expanded (166, a minus) and
collapsed (167, a plus), 9 x 9. The pictures are copied as they stand, so
their background is the tree's white. Run it again when a picture changes;
its outputs are checked in beside it."""
import os

from dib24 import dib

HERE = os.path.dirname(os.path.abspath(__file__))
WHITE, GREY, BLACK = (255, 255, 255), (128, 128, 128), (0, 0, 0)
YELLOW, DARK_YELLOW = (255, 255, 128), (192, 160, 0)




def box(expanded):
    rows = [[WHITE] * 9 for _ in range(9)]
    for i in range(9):
        rows[0][i] = rows[8][i] = rows[i][0] = rows[i][8] = GREY
    for x in range(2, 7):
        rows[4][x] = BLACK
    if not expanded:
        for y in range(2, 7):
            rows[y][4] = BLACK
    return rows


def folder(opened):
    rows = [[WHITE] * 16 for _ in range(16)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                rows[y][x] = colour

    def frame(x0, y0, x1, y1):
        for x in range(x0, x1 + 1):
            rows[y0][x] = rows[y1][x] = BLACK
        for y in range(y0, y1 + 1):
            rows[y][x0] = rows[y][x1] = BLACK

    # The tab, then the body.
    fill(1, 2, 6, 4, DARK_YELLOW)
    frame(1, 2, 6, 4)
    fill(1, 4, 14, 13, DARK_YELLOW if opened else YELLOW)
    frame(1, 4, 14, 13)
    if opened:  # the front flap tilted open
        for y in range(7, 14):
            x0 = 3 + (13 - y) // 2
            for x in range(x0, 15):
                rows[y][x] = YELLOW
            rows[y][x0] = BLACK
        for x in range(6, 15):
            rows[7][x] = BLACK
    return rows


if __name__ == "__main__":
    for name, rows in (("tree_folder_closed.dib", folder(False)), ("tree_folder_open.dib", folder(True)),
                       ("tree_box_expanded.dib", box(True)), ("tree_box_collapsed.dib", box(False))):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(dib(rows))
