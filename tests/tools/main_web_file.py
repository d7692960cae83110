"""Writes a main web file as the web save leaves it after a seekable stream
save, typed from the content file layout (not from our writer): the
132-byte header ('KENC', stored "CNEK"), the seven strings (main URL, an
empty second string, the stream file, the start command, no credits), and a
few bytes standing for the compressed pool, which kdump only locates.

usage: main_web_file.py OUT
"""
import os
import struct
import sys

strings = [b"start.kwc", b"", b"my intro.kws",
           b'play obj=cube pkg="my intro.kws" behave=spin transition=0.0', b"", b"", b""]
offsets = []
at = 132
for s in strings:
    offsets.append(at)
    at += len(s) + 1
header_length = at

head = struct.pack("<4sIIII", b"CNEK", 223, header_length, 256 | (192 << 16), 0)
record = struct.pack("<28I",
                     112,          # 20 record length
                     0, 0, 0,      # 24 owner, stream, directory pool
                     1,            # 36 directory chunk
                     0x06,         # 40 flags: web files, content
                     0, 0,         # 44 chunk table, document
                     0, 1,         # 52 chunk table index, document index
                     132,          # 60 header size
                     7,            # 64 object ids
                     0, 0,         # 68 reserved, url
                     0x00302010,   # 76 bgColor
                     0,            # 80 player flags
                     0x04030000,   # 84 player version 4.3.0.0
                     *offsets,     # 88 the seven strings
                     12000,        # 116 bandwidth
                     4500,         # 120 duration
                     0, 0)         # 124 reserved
assert len(head) + len(record) == 132
os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
with open(sys.argv[1], "wb") as out:
    out.write(head + record + b"".join(s + b"\0" for s in strings) + b"\x01\x02\x03\x04")
