#!/usr/bin/python3
"""Writes the property list's golden picture, tests/data/revuriz/proplist_camera.png,
that frPropList_test.cpp compares the control's pixels with, from the row
drawing rules, independently of the control's code.

The list is 280 x 540 pixels without a scroll bar: a tree with expand boxes
and a hidden root, Arial 9 points (DejaVu Sans at 12 pixels), one row per
field 15 pixels high (ascent 12 + descent 3), a row's baseline at its
bottom - descent. It lists a Camera (Object's, Geometry's and Camera's
fields, `attributes` hidden) and, after a separator, the fields of its unit
that carry aShow. Per row, top to bottom:
- the tree's expand box (9 x 9, picture 167, collapsed) at x = indent + 6,
  y = middle - 4 for a row with children; indent = depth x 16;
- the row (label offset indent + 17 to the right edge 280): filled white,
  or (192, 192, 192) when selected; a separator row is a black line from
  the label offset to the right edge at y = (top + bottom) // 2;
- the name at the label offset, black, or (128, 128, 128) for a read-only
  row; the value column from m = 280 // 2 = 140 (its background filled
  again from m - 2);
- a colour structure ("ctColor") with children: the patch x in [m, m + 40),
  y in [top + 1, bottom - 1) filled with the stored colour and framed black;
- the value text at m in the name's colour;
- unless read-only: a string field's browse button (picture 2391, 10 x 10)
  at (m - 12, top + 2); the single selected row of a dynamic array its
  insert button (2364) at (m, top + 2).
Glyphs are placed as tests/render/draw_text_reference.py places them.

Run with Debian's python3 (python3-numpy, python3-freetype, python3-pil).
"""
import os
import struct
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "render"))
from draw_text_reference import Font, unicode_of  # noqa: E402

OUT = os.path.join(ROOT, "tests", "data", "revuriz", "proplist_camera.png")
RES = os.path.join(ROOT, "revuriz", "res")
WIDTH, HEIGHT = 280, 540
INDENT, LABEL, BOX_X = 16, 17, 6
M = WIDTH // 2
BLACK, GREY, SELECTED, WHITE = (0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255)


def read_dib(path):
    data = open(path, "rb").read()
    _, w, h, _, bits = struct.unpack_from("<IiiHH", data, 0)
    assert bits == 24
    stride = (w * 3 + 3) & ~3
    out = np.zeros((h, w, 3), np.uint8)
    for row in range(h):
        line = data[40 + row * stride: 40 + row * stride + w * 3]
        out[h - 1 - row] = np.frombuffer(line, np.uint8).reshape(w, 3)[:, ::-1]
    return out


BOX = read_dib(os.path.join(RES, "tree_box_collapsed.dib"))
INSERT = read_dib(os.path.join(RES, "proplist_insert.dib"))
BROWSE = read_dib(os.path.join(RES, "proplist_browse.dib"))

# The rows: (name, value, options). Options: "kids" has children, "string"
# a string handle, "patch" a colour, "grey" read-only, "selected", "insert",
# "separator".
WIRE = (200, 60, 20)
ROWS = [
    ("hName", "", {"string"}), ("hPrev", "", set()), ("hNext", "", set()), ("hChild", "", set()),
    ("hParent", "", set()), ("flags", "0", set()), ("itsAuObj", "", set()), ("id", "7", set()),
    ("patchObject", "", set()),
    ("hBehaveState", "", set()), ("relCenter", "", {"kids"}), ("relCube", "", {"kids"}),
    ("relRadius", "0.000000", set()), ("absRadius", "0.000000", set()), ("planeCenter", "", {"kids"}),
    ("relNormal", "", {"kids"}), ("absNormal", "", {"kids"}), ("absOffset", "0.000000", set()),
    ("relMat", "", {"kids"}), ("absMat", "", {"kids"}), ("geomFlags", "0", set()), ("objectId", "0", set()),
    ("level", "0", set()), ("textureIndex", "0", set()), ("wireColor", "", {"kids", "patch"}),
    ("task", "", set()), ("patchGeometry", "", set()),
    ("lightModel", "", {"kids"}), ("Light Map", "", set()), ("patchCamera", "", set()),
    ("", "", {"separator"}),
    ("shown", "5", set()), ("frozen", "9", {"grey"}), ("place", "", {"kids"}), ("caption", "", {"string"}),
    ("track", "", {"selected", "insert"}),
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


def put(pixels, picture, x, y):
    h, w, _ = picture.shape
    pixels[y:y + h, x:x + w] = picture


def property_list_picture():
    font = Font("DejaVuSans", False, (9 * 96) // 72)
    ascent, descent, leading = font.metrics()
    row_height = ascent + descent + leading
    pixels = np.zeros((HEIGHT, WIDTH, 3), dtype=np.uint8)
    pixels[:, :] = WHITE
    for i, (name, value, options) in enumerate(ROWS):
        top, bottom = i * row_height, (i + 1) * row_height
        middle = top + row_height // 2
        if "kids" in options:
            put(pixels, BOX, BOX_X, middle - 4)
        background = SELECTED if "selected" in options else WHITE
        pixels[top:bottom, LABEL:WIDTH] = background
        if "separator" in options:
            pixels[(top + bottom) // 2, LABEL:WIDTH] = BLACK
            continue
        colour = GREY if "grey" in options else BLACK
        baseline = bottom - descent
        draw_text(pixels, font, name, LABEL, baseline, colour)
        pixels[top:bottom, M - 2:WIDTH] = background
        if "patch" in options:
            pixels[top + 1:bottom - 1, M:M + 40] = WIRE
            pixels[top + 1, M:M + 40] = pixels[bottom - 2, M:M + 40] = BLACK
            pixels[top + 1:bottom - 1, M] = pixels[top + 1:bottom - 1, M + 39] = BLACK
        draw_text(pixels, font, value, M, baseline, colour)
        if "grey" in options:
            continue
        if "string" in options:
            put(pixels, BROWSE, M - 12, top + 2)
        elif "insert" in options:
            put(pixels, INSERT, M, top + 2)
    return pixels


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    Image.fromarray(property_list_picture(), "RGB").save(OUT)


if __name__ == "__main__":
    main()
