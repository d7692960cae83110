#!/usr/bin/env python3
"""Writes the program's small pictures as resource DIBs (a BITMAPINFOHEADER,
then bottom-up 24-bit rows padded to 4 bytes): the pin box in its pinned
(391) and unpinned (2356) forms, 15 x 15, and the program icon (1), 32 x 32
with its AND mask (the icon form doubles the height). Run it again when a
picture changes; its outputs are checked in beside it."""
import struct

def dib(width, rows, mask=False):
    height = len(rows)
    stride = (width * 3 + 3) & ~3
    body = b""
    for row in reversed(rows):  # bottom-up
        line = b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in row)
        body += line + b"\0" * (stride - len(line))
    if mask:
        mstride = ((width + 31) // 32) * 4
        body += b"\0" * (mstride * height)  # every pixel opaque
    header = struct.pack("<IiiHHIIiiII", 40, width, height * (2 if mask else 1), 1, 24, 0, len(body), 0, 0, 0, 0)
    return header + body

GREY, DARK, WHITE, BLACK = (192, 192, 192), (128, 128, 128), (255, 255, 255), (0, 0, 0)

def pin(pinned):
    rows = [[GREY] * 15 for _ in range(15)]
    for i in range(15):
        rows[0][i] = rows[i][0] = WHITE
        rows[14][i] = rows[i][14] = DARK
    if pinned:  # the pin seen from above: a head and its shadow
        for y in range(4, 11):
            for x in range(4, 11):
                if (x - 7) ** 2 + (y - 7) ** 2 <= 9:
                    rows[y][x] = BLACK
        rows[7][7] = WHITE
    else:  # the pin lying on its side: needle and head
        for x in range(3, 12):
            rows[7][x] = BLACK
        for y in range(4, 11):
            rows[y][10] = rows[y][11] = BLACK
    return rows

def icon():
    rows = [[(0, 64, 128)] * 32 for _ in range(32)]
    for y in range(6, 26):
        for x in range(6, 26):
            if x in (6, 25) or y in (6, 25) or x == y or x + y == 31:
                rows[y][x] = (255, 200, 0)
    return rows

for name, data in (("pin_in.dib", dib(15, pin(True))), ("pin_out.dib", dib(15, pin(False))),
                   ("revuriz_icon.dib", dib(32, icon(), mask=True))):
    with open(name, "wb") as f:
        f.write(data)
