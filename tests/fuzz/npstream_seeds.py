#!/usr/bin/env python3
# Writes the seeds of npstream_fuzz into the folder given: the plug-in's
# stream cases as operation scripts (see npstream_fuzz.cpp for the format).
import os
import sys

PAGE = b"http://pages.example/site/page.html"


def text(b):
    return bytes([len(b)]) + b


def new(mask=15, which=0, width=63, height=47):
    out = bytes([0, mask, which])
    if mask & 4:
        out += bytes([width])
    if mask & 8:
        out += bytes([height])
    return out


def serve(kind, body, extra=b"", flags=0, tail=b""):
    # kind: 0 player, 1 text/html, 2 kws stream, 3 download, 4 octet
    # body: 0 content (extra: one byte), 1 content of another version, 2 text, 3 empty
    return bytes([1, kind, body]) + extra + bytes([flags]) + tail


def started(minor=3, browser=0x41):
    return (bytes([minor, browser]) + new() + serve(1, 2, text(PAGE)) + serve(0, 0, bytes([64])) +
            serve(0, 0, bytes([64])))


def advance(ms=68):
    return bytes([2, ms // 4])


def request(url, obj):
    return bytes([3, url, obj])


SEEDS = {
    "sample": started() + advance() + advance() + bytes([4, 0]) + text(b"cmd=ShowPerf") + advance(),
    "requests": started() + request(0, 5) + serve(4, 2, text(b"hello")) + request(1, 6) +
                serve(2, 2, text(b"stream bytes")) + request(2, 7) + serve(1, 2, text(b"<html>")) + advance(),
    "network_error_minor10": started(minor=2) + request(0, 9) + serve(4, 2, text(b"0123456789"), flags=4,
                                                                     tail=bytes([3])),
    "network_error_minor11": started() + request(0, 9) + serve(4, 2, text(b"0123456789"), flags=4, tail=bytes([3])),
    "seventeen": started() + b"".join(request(0, i) for i in range(1, 18)) + serve(4, 2, text(b"x")),
    "restart": started() + advance() + bytes([7]) + advance() + serve(0, 0, bytes([32])) + advance(),
    "framerate": started() + bytes([6, 0]) + advance() + bytes([6, 10]) + advance(100),
    "post": started() + bytes([8, 0]) + text(b"a=1&b=2") + bytes([3]) + serve(4, 2, text(b"ok")),
    "embeds": bytes([3, 1]) + new(mask=11) + new(mask=13) + new(mask=14) + new(mask=7) + new(mask=255, which=1,
                                                                                              width=10, height=10),
    "msie": bytes([3, 0x45]) + new() + serve(0, 0, bytes([64])),
    "minor8": bytes([0, 1]) + new(),
    "unknown_length": bytes([3, 1]) + new() + serve(1, 2, text(PAGE)) + serve(0, 0, bytes([64]), flags=1),
    "pieces": bytes([3, 1]) + new() + serve(1, 2, text(PAGE)) +
              serve(0, 0, bytes([40]), flags=8, tail=bytes([0xF0, 0xFF, 0x00, 0x10]) + text(b"zz")),
    "window": started() + bytes([9, 0, 0, 0, 0, 0, 0]) + bytes([9, 0, 1, 1, 2, 3, 4]) + bytes([4, 0]) +
              text(b"cmd=x") + bytes([9, 0, 0, 0, 0, 0, 0]),
    "destroy": started() + request(0, 3) + bytes([5, 0]) + serve(4, 2, text(b"late")),
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
