#!/usr/bin/env python3
"""krc's TOOLBAR statement: the bytes of the resource, built here from the
class library's toolbar layout (version, image size, item count, one
command word per item, 0 for a separator), and the lines krc refuses.

usage: krc_toolbar_test.py <krc>
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from krc_testlib import Checks, compile_text  # noqa: E402

KRC = sys.argv[1]
checks = Checks()
check = checks.check

code, err, res = compile_text(KRC, """
TOOLBAR 128 16 15
  BUTTON 57601
  BUTTON 57603
  SEPARATOR
  BUTTON 32771
END
""")
check("compiles", code == 0, err)
expected = struct.pack("<8H", 1, 16, 15, 4, 57601, 57603, 0, 32771)
check("toolbar 128 in the class library's layout", res.get((241, 128)) == expected, f"{res.get((241, 128))!r}")

refused = [
    ("without END", "TOOLBAR 1 16 15\n  BUTTON 5\n", "END of the toolbar expected"),
    ("no size", "TOOLBAR 1\n  BUTTON 5\nEND\n", "number"),
    ("zero width", "TOOLBAR 1 0 15\nEND\n", "at least 1 x 1"),
    ("command 0", "TOOLBAR 1 16 15\n  BUTTON 0\nEND\n", "marks a separator"),
    ("stray word", "TOOLBAR 1 16 15\n  ITEM 5\nEND\n", "BUTTON, SEPARATOR or END expected"),
    ("text after an item", "TOOLBAR 1 16 15\n  SEPARATOR 5\nEND\n", "unexpected text after the item"),
    ("twice", "TOOLBAR 1 16 15\nEND\nTOOLBAR 1 16 15\nEND\n", "given twice"),
]
for name, text, reason in refused:
    code, err, _ = compile_text(KRC, text)
    check(name, code == 1 and reason in err, f"exit {code}: {err.strip()}")

sys.exit(checks.finish())
