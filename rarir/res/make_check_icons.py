#!/usr/bin/env python3
"""Writes the Breakpoints dialog's two 16 x 16 list icons as icon images
(a BITMAPINFOHEADER of twice the height, 24-bit bottom-up colour rows, then
the 1-bit AND mask): check_off.dib, an empty box (a disabled breakpoint),
and check_on.dib, the same box with a check mark (an enabled one).
Run from this folder: python3 make_check_icons.py"""
import struct

SIZE = 16
BOX = [  # '#' frame, '.' white inside, ' ' transparent
    "                ",
    "                ",
    "  ############  ",
    "  #..........#  ",
    "  #..........#  ",
    "  #..........#  ",
    "  #..........#  ",
    "  #..........#  ",
    "  #..........#  ",
    "  #..........#  ",
    "  #..........#  ",
    "  #..........#  ",
    "  #..........#  ",
    "  ############  ",
    "                ",
    "                ",
]
MARK = [(4, 8), (4, 9), (5, 9), (5, 10), (6, 10), (6, 11), (7, 9), (7, 10), (8, 8), (8, 9),
        (9, 7), (9, 8), (10, 6), (10, 7), (11, 5), (11, 6)]  # (x, y) from the top
COLOURS = {"#": (0x80, 0x80, 0x80), ".": (0xFF, 0xFF, 0xFF), "x": (0, 0, 0), " ": (0, 0, 0)}


def icon(checked):
    rows = [list(r) for r in BOX]
    if checked:
        for x, y in MARK:
            rows[y][x] = "x"
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 24, 0, 0, 0, 0, 0, 0)
    colour = b""
    for row in reversed(rows):
        line = b"".join(bytes(reversed(COLOURS[c])) for c in row)
        colour += line + b"\0" * ((4 - len(line) % 4) % 4)
    mask = b""
    for row in reversed(rows):
        bits = 0
        for c in row:
            bits = (bits << 1) | (1 if c == " " else 0)
        mask += struct.pack(">H", bits) + b"\0\0"
    return header + colour + mask


with open("check_off.dib", "wb") as f:
    f.write(icon(False))
with open("check_on.dib", "wb") as f:
    f.write(icon(True))
