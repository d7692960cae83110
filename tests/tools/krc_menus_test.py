#!/usr/bin/env python3
"""krc's MENU and ACCELERATORS statements: the bytes of each resource,
decoded here from the standard layouts (independently of the platform's
reader), and the lines krc refuses.

usage: krc_menus_test.py <krc>
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from krc_testlib import Checks, compile_text as compile_with, wide  # noqa: E402

KRC = sys.argv[1]
checks = Checks()
check = checks.check


def compile_text(text):
    return compile_with(KRC, text)


def menu_bytes(items):
    """The standard layout of a menu: header, then items; each item
    (flags, id or None for a sub-menu, text, sub-items)."""
    out = struct.pack("<HH", 0, 0)

    def level(entries):
        data = b""
        for n, (flags, cid, text, subs) in enumerate(entries):
            last = 0x80 if n == len(entries) - 1 else 0
            if cid is None:
                data += struct.pack("<H", flags | 0x10 | last) + wide(text) + level(subs)
            else:
                data += struct.pack("<HH", flags | last, cid) + wide(text)
        return data

    return out + level(items)


code, err, res = compile_text("""
MENU 101
  POPUP "&File"
    MENUITEM "&New\\tCtrl+N" 40001
    MENUITEM SEPARATOR
    POPUP "Recent" GRAYED
      MENUITEM "One" 33501 CHECKED
    END
    MENUITEM "E&xit" 40017 GRAYED CHECKED
  END
  POPUP "&Help"
    MENUITEM "&About" 40100
  END
END
ACCELERATORS 136
  "N" 40001 VIRTKEY CONTROL
  VK_F4 40017 VIRTKEY ALT SHIFT
  0x2E 40015 VIRTKEY NOINVERT
  "^Z" 40010
  "a" 7 ALT
END
""")
check("compiles", code == 0, err)
expected = menu_bytes([
    (0, None, "&File", [
        (0, 40001, "&New\tCtrl+N", []),
        (0, 0, "", []),
        (0x1, None, "Recent", [(0x8, 33501, "One", [])]),
        (0x9, 40017, "E&xit", []),
    ]),
    (0, None, "&Help", [(0, 40100, "&About", [])]),
])
check("menu 101 in the standard layout", res.get((4, 101)) == expected,
      f"{res.get((4, 101))!r} != {expected!r}")
accel = b"".join(struct.pack("<HHHH", f, k, c, 0) for f, k, c in [
    (0x09, ord("N"), 40001), (0x15, 0x73, 40017), (0x03, 0x2E, 40015), (0x00, 26, 40010), (0x90, ord("a"), 7)])
check("accelerators 136: 8-byte entries, the last marked", res.get((9, 136)) == accel,
      f"{res.get((9, 136))!r}")

# Lines krc refuses, each with its reason.
refused = [
    ("menu without END", 'MENU 1\n  POPUP "A"\n    MENUITEM "x" 1\n  END\n', "END of the menu expected"),
    ("empty sub-menu", 'MENU 1\n  POPUP "A"\n  END\nEND\n', "a sub-menu needs an item"),
    ("empty menu", "MENU 1\nEND\n", "a menu needs an item"),
    ("command id 0", 'MENU 1\n  MENUITEM "x" 0\nEND\n', "command id"),
    ("unknown flag", 'MENU 1\n  MENUITEM "x" 5 BOLD\nEND\n', "unknown menu flag BOLD"),
    ("stray word", 'MENU 1\n  ITEM "x" 5\nEND\n', "POPUP, MENUITEM or END expected"),
    ("separator with text", 'MENU 1\n  MENUITEM SEPARATOR 5\nEND\n', "unexpected text after SEPARATOR"),
    ("virtual key without VIRTKEY", "ACCELERATORS 2\n  VK_F4 1\nEND\n", "needs VIRTKEY"),
    ("control flag on a character", 'ACCELERATORS 2\n  "a" 1 CONTROL\nEND\n', "need VIRTKEY"),
    ("two characters", 'ACCELERATORS 2\n  "ab" 1\nEND\n', "one character"),
    ("key too large", "ACCELERATORS 2\n  300 1 VIRTKEY\nEND\n", "too large"),
    ("empty table", "ACCELERATORS 2\nEND\n", "needs an entry"),
    ("table without END", 'ACCELERATORS 2\n  "a" 1\n', "END of the accelerators expected"),
    ("twice", 'MENU 1\n  MENUITEM "x" 5\nEND\nMENU 1\n  MENUITEM "y" 6\nEND\n', "given twice"),
]
for name, text, reason in refused:
    code, err, _ = compile_text(text)
    check(name, code == 1 and reason in err, f"exit {code}: {err.strip()}")

sys.exit(checks.finish())
