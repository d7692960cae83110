#!/usr/bin/env python3
"""Writes the seeds of handover_fuzz into tests/data/fuzz/handover: desktop
requests as they arrive on a socket (kind 0; "DNIW" stands for the target's
window), window-list answers (kind 1), and kind-1 command lines (kind 2).

Run: python3 tests/fuzz/handover_seeds.py tests/data/fuzz/handover
"""
import os
import struct
import sys

LIST, ENABLED, GETPROP, FOREGROUND, SHOW, UPDATE, COPYDATA = range(1, 8)
WINDOW = b"DNIW"


def message(kind, body=b""):
    return b"KDSK" + struct.pack("<II", kind, len(body)) + body


def text(t):
    return struct.pack("<I", len(t)) + t


def copydata(kind, data, sender=0):
    return message(COPYDATA, WINDOW + struct.pack("<IQI", sender, kind, len(data)) + data)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "list": b"\0" + message(LIST),
        "queries": b"\0" + message(ENABLED, WINDOW) + message(GETPROP, WINDOW + text(b"KemraType")) +
                   message(FOREGROUND, WINDOW) + message(SHOW, WINDOW + struct.pack("<I", 1)) +
                   message(UPDATE, WINDOW),
        "commandline": b"\0" + copydata(1, b"C:\\work\\x.bld /batch\0"),
        "typed": b"\0" + copydata(0x7263536F, b"name=value\0", 8) + copydata(0x796C7052, b"reply"),
        "empty": b"\0" + copydata(1, b""),
        "unterminated": b"\0" + copydata(1, b"no terminator"),
        "listanswer": b"\1" + struct.pack("<I", 2) + struct.pack("<I", 4) + text(b"MFRM") + text(b"Revuriz") +
                      struct.pack("<I", 8) + text(b"bScr") + text(b""),
        "line": b"\2" + b"a=b",
        "lines": b"\2" + b"x.bld /home/u/batch",
        "quoted": b"\2" + b'"a b.bld"\t/batch "unclosed',
        "inner": b"\2" + b"x.bld\0/batch",
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
