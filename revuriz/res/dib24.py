"""A resource DIB of 24-bit pixels: a BITMAPINFOHEADER, then the rows
bottom-up, each padded to 4 bytes. rows is a list of rows of (r, g, b),
top first. The picture scripts beside this file share it."""
import struct


def dib(rows):
    width, height = len(rows[0]), len(rows)
    stride = (width * 3 + 3) & ~3
    body = b""
    for row in reversed(rows):  # bottom-up
        line = b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in row)
        body += line + b"\0" * (stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 0, 0, 0, 0)
    return header + body
