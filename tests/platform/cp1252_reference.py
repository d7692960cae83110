#!/usr/bin/python3
"""Reference of the Windows-1252 code page, for CodePagesTest: Python's own
cp1252 codec.

Writes tests/data/platform/cp1252.txt: one line per UTF-16 unit tested,
"UUUU BB" with the unit and its byte in hexadecimal, or "UUUU --" when the
page has no byte for it. The units: 0x0000 to 0x02FF, 0x2000 to 0x21FF,
and a few beyond (the remaining specials of the page, a CJK character, a
lone surrogate, the replacement character).
"""
import os

UNITS = list(range(0x0000, 0x0300)) + list(range(0x2000, 0x2200)) + [0x4E2D, 0xD800, 0xFFFD, 0xFFFF]

lines = []
for u in UNITS:
    try:
        b = chr(u).encode("cp1252")
        lines.append("%04X %02X" % (u, b[0]))
    except UnicodeEncodeError:
        lines.append("%04X --" % u)

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "data", "platform", "cp1252.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
