#!/usr/bin/env python3
"""Checks kdump's picture of a movie against the movie file itself.

Usage: movie_ref.py MOVIE.avi SECONDS PICTURE.png

The AVI file is read here with the standard library alone: its main header
and the video stream's header (frames, rate and scale), and the frame that
is shown at SECONDS (frame floor(SECONDS * rate / scale), the last one
beyond the end) taken from its '00db' chunk, uncompressed 24-bit rows
bottom-up. The PNG (8-bit RGBA, any row filter) must hold exactly those
pixels. Prints the stream's frames, rate and duration.
"""
import struct
import sys
import zlib


def chunks(data, start, end):
    pos = start
    while pos + 8 <= end:
        cid, size = struct.unpack("<4sI", data[pos:pos + 8])
        yield cid, pos + 8, size
        pos += 8 + size + (size & 1)


def read_avi(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"AVI ", "not an AVI file"
    width = height = frames = rate = scale = None
    video = []
    for cid, at, size in chunks(data, 12, len(data)):
        if cid != b"LIST":
            continue
        kind = data[at:at + 4]
        if kind == b"hdrl":
            for c, a, s in chunks(data, at + 4, at + size):
                if c == b"avih":
                    width, height = struct.unpack("<II", data[a + 32:a + 40])
                elif c == b"LIST" and data[a:a + 4] == b"strl":
                    for c2, a2, s2 in chunks(data, a + 4, a + s):
                        if c2 == b"strh" and data[a2:a2 + 4] == b"vids":
                            scale, rate, _, frames = struct.unpack("<IIII", data[a2 + 20:a2 + 36])
        elif kind == b"movi":
            for c, a, s in chunks(data, at + 4, at + size):
                if c == b"00db":
                    video.append(data[a:a + s])
    return width, height, frames, rate, scale, video


def unfilter(kind, line, prior, bpp):
    out = bytearray(line)
    for i in range(len(out)):
        a = out[i - bpp] if i >= bpp else 0
        b = prior[i]
        c = prior[i - bpp] if i >= bpp else 0
        if kind == 1:
            out[i] = (out[i] + a) & 255
        elif kind == 2:
            out[i] = (out[i] + b) & 255
        elif kind == 3:
            out[i] = (out[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            out[i] = (out[i] + pred) & 255
    return out


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 6, "8-bit RGBA expected"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 4 * width
    rows, prior = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        prior = unfilter(line[0], line[1:], prior, 4)
        rows.append(bytes(prior))
    return width, height, rows


def main():
    movie, seconds, picture = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    width, height, frames, rate, scale, video = read_avi(movie)
    assert frames == len(video), "header frames %d, chunks %d" % (frames, len(video))
    print("frames %d, rate %d/%d, duration %.6f s" % (frames, rate, scale, frames * scale / rate))
    k = min(int(seconds * rate / scale + 1e-9), frames - 1)
    pw, ph, rows = read_png(picture)
    assert (pw, ph) == (width, height), "picture %dx%d, movie %dx%d" % (pw, ph, width, height)
    row_bytes = (width * 3 + 3) // 4 * 4
    wrong = 0
    for y in range(height):
        source = video[k][(height - 1 - y) * row_bytes:]
        for x in range(width):
            b, g, r = source[3 * x:3 * x + 3]
            if tuple(rows[y][4 * x:4 * x + 4]) != (r, g, b, 255):
                wrong += 1
    print("frame %d: %d of %d pixels differ" % (k, wrong, width * height))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
