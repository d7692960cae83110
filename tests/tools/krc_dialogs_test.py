#!/usr/bin/env python3
"""krc's DLGINIT statement and DIALOG control kinds: the bytes of each
resource, built here from the standard layouts (the init data's records
of control id, message, 32-bit length and data, ended by a zero word; the
non-extended dialog template), and the lines krc refuses.

usage: krc_dialogs_test.py <krc>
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


def record(control, message, text):
    data = text.encode("latin-1") + b"\0"
    return struct.pack("<HHI", control, message, len(data)) + data


# Init data: records back to back (no padding after an odd length), the
# message as written, then the zero word.
code, err, res = compile_text(
    'DLGINIT 300\n'
    '  1001 CB_ADDSTRING "One"\n'
    '  1001 0x0403 "Three"\n'
    '  1002 LB_ADDSTRING ""\n'
    '  0x3EB 384 "x\\ty"\n'
    'END\n')
check("dlginit compiles", code == 0, err)
want = (record(1001, 0x0403, "One") + record(1001, 0x0403, "Three") + record(1002, 0x0180, "") +
        record(1003, 0x0180, "x\ty") + b"\0\0")
check("dlginit bytes", res.get((240, 300)) == want, f"{res.get((240, 300))!r} != {want!r}")
code, err, res = compile_text("DLGINIT 7\nEND\n")
check("empty dlginit is the zero word", res.get((240, 7)) == b"\0\0", repr(res))

# The dialog kinds: class atom (or name) and style of each item.
WS_CHILD, WS_VISIBLE, WS_TABSTOP, WS_GROUP = 0x40000000, 0x10000000, 0x10000, 0x20000
WS_BORDER, WS_VSCROLL, WS_DISABLED = 0x800000, 0x200000, 0x08000000
kinds = [
    ("CHECKBOX", 0x80, WS_TABSTOP | 2), ("RADIOBUTTON", 0x80, WS_TABSTOP | 4), ("STATE3", 0x80, WS_TABSTOP | 5),
    ("AUTO3STATE", 0x80, WS_TABSTOP | 6), ("GROUPBOX", 0x80, 7), ("RTEXT", 0x82, 2), ("ICON", 0x82, 3),
    ("LISTBOX", 0x83, WS_TABSTOP | WS_BORDER | WS_VSCROLL | 1), ("COMBOBOX", 0x85, WS_TABSTOP | WS_VSCROLL | 2),
    ("SCROLLBAR", 0x84, 0),
]
lines = "".join(f'  {k} {10 + i} 1 2 3 4 "{k.lower()}"\n' for i, (k, _, _) in enumerate(kinds))
lines += '  LISTBOX 30 0 0 5 5 "" SORT GROUP\n'
lines += '  COMBOBOX 31 0 0 5 5 "" DROPDOWNLIST DISABLED\n'
lines += '  CONTROL "SysTabControl32" 32 0 0 5 5 "tabs" STYLE 0x40 GROUP\n'
code, err, res = compile_text('DIALOG 5 0 0 100 80 "D"\n' + lines + 'END\n')
check("kinds compile", code == 0, err)
items = [(a, s, 10 + i, k.lower(), (1, 2, 3, 4)) for i, (k, a, s) in enumerate(kinds)]
items += [(0x83, WS_TABSTOP | WS_BORDER | WS_VSCROLL | 1 | 2 | WS_GROUP, 30, "", (0, 0, 5, 5)),
          (0x85, WS_TABSTOP | WS_VSCROLL | 3 | WS_DISABLED, 31, "", (0, 0, 5, 5)),
          ("SysTabControl32", 0x40 | WS_GROUP, 32, "tabs", (0, 0, 5, 5))]
t = struct.pack("<IIH4h", 0x80000000 | 0x00C00000 | 0x80000 | 0x80, 0, len(items), 0, 0, 100, 80)
t += b"\0\0\0\0" + wide("D")
for cls, style, ident, title, rect in items:
    t += b"\0" * (-len(t) % 4)
    t += struct.pack("<II4hH", WS_CHILD | WS_VISIBLE | style, 0, *rect, ident)
    t += struct.pack("<HH", 0xFFFF, cls) if isinstance(cls, int) else wide(cls)
    t += wide(title) + b"\0\0"
got = res.get((5, 5))
check("kinds bytes", got == t, f"\n{got!r}\n{t!r}")

refused = [
    ("dlginit without END", 'DLGINIT 1\n  5 CB_ADDSTRING "a"\n', "END of the init data expected"),
    ("unknown message name", 'DLGINIT 1\n  5 CB_INSERT "a"\nEND\n', "bad number"),
    ("control id too large", 'DLGINIT 1\n  70000 CB_ADDSTRING "a"\nEND\n', "too large"),
    ("text missing", "DLGINIT 1\n  5 CB_ADDSTRING\nEND\n", "quoted text expected"),
    ("text after record", 'DLGINIT 1\n  5 CB_ADDSTRING "a" 6\nEND\n', "unexpected text after the record"),
    ("dlginit twice", "DLGINIT 1\nEND\nDLGINIT 1\nEND\n", "given twice"),
    ("flag of another class", 'DIALOG 1 0 0 9 9 "d"\n  LTEXT 5 0 0 1 1 "a" SORT\nEND\n', "unexpected text"),
    ("bad style", 'DIALOG 1 0 0 9 9 "d"\n  LTEXT 5 0 0 1 1 "a" STYLE 0x1FFFFFFFF\nEND\n', "32 bits"),
    ("empty class", 'DIALOG 1 0 0 9 9 "d"\n  CONTROL "" 5 0 0 1 1 "a"\nEND\n', "class name"),
]
for name, text, reason in refused:
    code, err, _ = compile_text(text)
    check(name, code == 1 and reason in err, f"exit {code}: {err.strip()}")

sys.exit(checks.finish())
