#!/usr/bin/python3
"""Names the icon drawn in each row of the file browser's picture.

    file_icons.py PANEL.ppm RES_FOLDER Y...

PANEL.ppm is a binary P6 picture of the panel's client area; each Y is the
top of a row's icon in it. The icons are the editor pictures of the tool's
resources (editor_*.dib: a BITMAPINFOHEADER and its rows, no file header),
decoded by Pillow behind a BMP file header. For each Y the script prints
the name of the picture found exactly, 16 x 16, with its top at Y anywhere
along the row, or "none".
"""
import io
import struct
import sys

import numpy
from PIL import Image

NAMES = ["editor_behaviour", "editor_digitizer", "editor_sound", "editor_material", "editor_script"]


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6" and parts[3] == b"255", path
    w, h = int(parts[1]), int(parts[2])
    return numpy.frombuffer(parts[4][: w * h * 3], dtype=numpy.uint8).reshape(h, w, 3)


def read_dib(path):
    with open(path, "rb") as f:
        dib = f.read()
    header_size, = struct.unpack_from("<I", dib, 0)
    header = b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + header_size)
    return numpy.asarray(Image.open(io.BytesIO(header + dib)).convert("RGB"))


def main():
    panel = read_ppm(sys.argv[1])
    icons = {name: read_dib(f"{sys.argv[2]}/{name}.dib") for name in NAMES}
    for y in (int(a) for a in sys.argv[3:]):
        found = "none"
        for name, icon in icons.items():
            h, w = icon.shape[:2]
            band = panel[y : y + h]
            if band.shape[0] < h:
                continue
            if any(numpy.array_equal(band[:, x : x + w], icon) for x in range(band.shape[1] - w + 1)):
                found = name
                break
        print(found)


if __name__ == "__main__":
    main()
