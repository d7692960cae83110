#!/usr/bin/env python3
"""Writes the image-list tests' icons as icon resource images (a
BITMAPINFOHEADER of twice the height, the colour table, bottom-up colour
rows, then the bottom-up AND mask whose set bits are transparent):
box_off.dib and box_on.dib, 16 x 16 in 16 colours, a check box empty and
ticked whose outer pixel ring is transparent; disc32.dib, 32 x 32 in 24
bits, a red disc on blue whose left half is transparent; and box_cut.dib,
box_on.dib cut short in its mask. Run it again when a picture changes; its
outputs are checked in beside it."""
import struct

PALETTE = [(0, 0, 0), (255, 255, 255), (128, 128, 128), (255, 0, 0), (0, 0, 255)]

def icon(width, rows, clear, bits):
    """rows: palette indices (bits 4) or RGB triples (bits 24), top first;
    clear: a set of (x, y) made transparent."""
    height = len(rows)
    stride = (width * bits + 31) // 32 * 4
    body = b""
    for row in reversed(rows):
        if bits == 4:
            line = bytes((row[x] << 4) | row[x + 1] for x in range(0, width, 2))
        else:
            line = b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in row)
        body += line + b"\0" * (stride - len(line))
    mstride = (width + 31) // 32 * 4
    for y in reversed(range(height)):
        line = bytearray(mstride)
        for x in range(width):
            if (x, y) in clear:
                line[x // 8] |= 0x80 >> (x % 8)
        body += bytes(line)
    table = b""
    if bits == 4:
        table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE) + b"\0" * 4 * (16 - len(PALETTE))
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, len(body), 0, 0, 16 if bits == 4 else 0, 0)
    return header + table + body

def box(ticked):
    rows = [[1] * 16 for _ in range(16)]
    for i in range(1, 15):
        rows[1][i] = rows[14][i] = rows[i][1] = rows[i][14] = 2
    if ticked:
        for x, y in ((4, 8), (5, 9), (6, 10), (7, 9), (8, 8), (9, 7), (10, 6), (11, 5)):
            rows[y][x] = rows[y - 1][x] = 0
    ring = {(x, y) for x in range(16) for y in range(16) if x in (0, 15) or y in (0, 15)}
    return icon(16, rows, ring, 4)

def disc():
    rows = [[(0, 0, 255)] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            if (x - 15.5) ** 2 + (y - 15.5) ** 2 <= 100:
                rows[y][x] = (255, 0, 0)
    return icon(32, rows, {(x, y) for x in range(16) for y in range(32)}, 24)

on = box(True)
for name, data in (("box_off.dib", box(False)), ("box_on.dib", on), ("disc32.dib", disc()),
                   ("box_cut.dib", on[:-10])):
    with open(name, "wb") as f:
        f.write(data)
