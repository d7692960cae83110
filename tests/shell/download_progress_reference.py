#!/usr/bin/python3
"""Writes the golden picture of the download progress bar,
download_progress.png (tests/data/shell), from the bar's rules:

- segments s = (W - 6) / 5 (integer division toward zero) for a rectangle
  of width W below 106, else 20; nothing is drawn when s is not above 0;
- a black box [left, left + 5s + 7) x [bottom - 16, bottom + 1);
- the text area [left + 5s + 9, right + 2) x [bottom - 16, bottom - 1),
  where the text "Downloading player" stands, green on black, its cell's
  bottom on the area's bottom; this script does not draw glyphs and marks
  the area in magenta (0xFF00FF): the test takes there only green ink, the
  black cell or the untouched page;
- a green (0x00FF00) outline: the border pixels of
  [left + 1, left + 5s + 4) x [bottom - 15, bottom - 1);
- percent x s / 100 green blocks, block k filling
  [left + 3 + 5k, left + 7 + 5k) x [bottom - 13, bottom - 2).

One band of 30 rows per case, in the order of CASES; the page is 0x336699,
the rectangle of a band at row y is (4, y + 2, 4 + W, y + 24). The test
(DownloadProgress_test.cpp) draws the same cases. Plain python3: the PNG is
written with zlib.
"""
import os
import struct
import zlib

WIDTHS = (10, 60, 106, 300)
PERCENTS = (0, 50, 100)
CASES = [(w, p) for w in WIDTHS for p in PERCENTS]
PAGE = (0x33, 0x66, 0x99)
BLACK = (0, 0, 0)
GREEN = (0, 0xFF, 0)
TEXT = (0xFF, 0, 0xFF)
W, BAND = 320, 30
H = BAND * len(CASES)
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "shell", "download_progress.png")


def fill(px, l, t, r, b, rgb):
    for y in range(max(t, 0), min(b, H)):
        for x in range(max(l, 0), min(r, W)):
            px[y][x] = rgb


def outline(px, l, t, r, b, rgb):
    for x in range(l, r):
        px[t][x] = rgb
        px[b - 1][x] = rgb
    for y in range(t, b):
        px[y][l] = rgb
        px[y][r - 1] = rgb


def bar(px, left, bottom, width, right, percent):
    s = int((width - 6) / 5) if width < 106 else 20
    if s <= 0:
        return
    fill(px, left, bottom - 16, left + 5 * s + 7, bottom + 1, BLACK)
    fill(px, left + 5 * s + 9, bottom - 16, right + 2, bottom - 1, TEXT)
    outline(px, left + 1, bottom - 15, left + 5 * s + 4, bottom - 1, GREEN)
    for k in range(percent * s // 100):
        fill(px, left + 3 + 5 * k, bottom - 13, left + 7 + 5 * k, bottom - 2, GREEN)


def write_png(path, px):
    raw = b"".join(b"\0" + bytes(c for rgb in row for c in rgb) for row in px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    px = [[PAGE] * W for _ in range(H)]
    for i, (width, percent) in enumerate(CASES):
        top = i * BAND
        left, right, bottom = 4, 4 + width, top + 24
        bar(px, left, bottom, width, right, percent)
    write_png(OUT, px)


if __name__ == "__main__":
    main()
