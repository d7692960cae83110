#!/usr/bin/python3
"""Writes the two 16 x 16 bitmaps of the button tests as 24-bit DIBs.

button_normal.dib: four horizontal bands (red, green, blue, white) with a
black diagonal; button_pressed.dib: a checkerboard of 4-pixel squares in
0x0F0F0F-free colours (yellow and magenta), so that ANDing either with a
window's pixels keeps or clears distinct bits. Rows are stored bottom-up
as a DIB keeps them.
"""
import os
import struct

SIZE = 16


def dib(pixel):
    rows = []
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        row = b"".join(struct.pack("BBB", b, g, r) for (r, g, b) in (pixel(x, y) for x in range(SIZE)))
        rows.append(row + b"\0" * ((4 - len(row) % 4) % 4))
    bits = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(bits), 0, 0, 0, 0)
    return header + bits


def normal(x, y):
    if x == y:
        return (0, 0, 0)
    return [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)][y // 4]


def pressed(x, y):
    return (255, 255, 0) if (x // 4 + y // 4) % 2 == 0 else (255, 0, 255)


here = os.path.dirname(os.path.abspath(__file__))
for name, fn in (("button_normal.dib", normal), ("button_pressed.dib", pressed)):
    with open(os.path.join(here, name), "wb") as f:
        f.write(dib(fn))
