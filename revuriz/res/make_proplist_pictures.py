#!/usr/bin/env python3
"""Writes the property list's row buttons as resource DIBs (a
BITMAPINFOHEADER, then bottom-up 24-bit rows padded to 4 bytes), each 10 x
10 pixels in a grey frame on white: insert (2364, a plus), remove (2365, a
minus) and browse (2391, three dots). The pictures are copied as they
stand. Run it again when a picture changes; its outputs are checked in
beside it."""
import os

from dib24 import dib

HERE = os.path.dirname(os.path.abspath(__file__))
WHITE, GREY, BLACK = (255, 255, 255), (128, 128, 128), (0, 0, 0)
SIZE = 10




def framed():
    rows = [[WHITE] * SIZE for _ in range(SIZE)]
    for i in range(SIZE):
        rows[0][i] = rows[SIZE - 1][i] = rows[i][0] = rows[i][SIZE - 1] = GREY
    return rows


def button(kind):
    rows = framed()
    if kind in ("insert", "remove"):
        for x in range(2, 8):
            rows[4][x] = rows[5][x] = BLACK
    if kind == "insert":
        for y in range(2, 8):
            rows[y][4] = rows[y][5] = BLACK
    if kind == "browse":
        for x in (2, 4, 6):
            rows[6][x + 1] = rows[7][x + 1] = BLACK
    return rows


if __name__ == "__main__":
    for name, kind in (("proplist_insert.dib", "insert"), ("proplist_remove.dib", "remove"),
                       ("proplist_browse.dib", "browse")):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(dib(button(kind)))
