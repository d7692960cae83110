#!/usr/bin/env python3
"""Writes the debugger document fixtures and the scp_fuzz seeds from the
.scp byte table alone, independently of the debugger's own writer.

A .scp file is a class-library archive, integers 32-bit little-endian:
  page                      archive string
  scriptFolder              archive string
  window left top right bottom   4 x int32
  script count n            int32
  script paths              n x archive string
  breakpoint count m        int32
  breakpoints               m x {script index, line, state} int32

An archive string is a length and the characters (ANSI code page, no
terminator): one byte below 255; else 0xFF and a uint16 below 0xFFFE; else
0xFF, 0xFFFF and a uint32. The wide form is 0xFF, 0xFFFE, a length in the
same scheme counting UTF-16 units, and the units little-endian.

  scp_reference.py OUTDIR SEEDDIR     writes the fixtures and the seeds
  scp_reference.py --check OUTDIR SEEDDIR   fails when a file differs
"""
import os
import struct
import sys


def length_prefix(n):
    if n < 0xFF:
        return bytes([n])
    if n < 0xFFFE:
        return b'\xff' + struct.pack('<H', n)
    return b'\xff\xff\xff' + struct.pack('<I', n)


def narrow(text):
    data = text.encode('cp1252')
    return length_prefix(len(data)) + data


def wide(text):
    units = text.encode('utf-16-le')
    return b'\xff\xfe\xff' + length_prefix(len(units) // 2) + units


def i32(*values):
    return b''.join(struct.pack('<i', v) for v in values)


def scp(page, folder, rect, paths, breakpoints):
    out = page + folder + i32(*rect) + i32(len(paths))
    for p in paths:
        out += p
    out += i32(len(breakpoints))
    for b in breakpoints:
        out += i32(*b)
    return out


# The page: 300 characters, so its length takes 0xFF and a uint16.
PAGE = 'K:\\pages\\' + 'p' * (300 - len('K:\\pages\\') - len('.html')) + '.html'
FOLDER = 'K:\\Qu\u00e9bec \u20ac'  # e-acute is 0xE9, the euro sign 0x80 in the ANSI page
RECT = (10, 20, 650, 500)
PATHS = ['K:\\scripts\\Main.ksc', 'K:\\scripts\\Clicker.ksc']
# In the session's order (script, then line): a disabled one on Main's line
# 3, the enabled one on Clicker's line 12, and one beyond Clicker's text.
BREAKPOINTS = [(0, 3, 0), (1, 12, 1), (1, 40, 1)]


def files():
    paths = [narrow(p) for p in PATHS]
    two = scp(narrow(PAGE), narrow(FOLDER), RECT, paths, BREAKPOINTS)
    two_wide = scp(narrow(PAGE), wide(FOLDER), RECT, paths, BREAKPOINTS)
    fixtures = {
        'two_scripts.scp': two,
        'two_scripts_wide.scp': two_wide,
    }
    seeds = {
        'two_scripts.scp': two,
        'two_scripts_wide.scp': two_wide,
        'empty_lists.scp': scp(narrow(''), narrow(''), (0, 0, 640, 480), [], []),
        'long_form.scp': scp(b'\xff\xff\xff' + struct.pack('<I', 3) + b'abc', wide('\u00e9' * 300),
                             (0, 0, 1, 1), [narrow('C:\\a.ksc')], [(0, 1, 1)]),
        'short.scp': two[:len(two) - 7],
    }
    return fixtures, seeds


def main(argv):
    check = argv[1:2] == ['--check']
    args = argv[2:] if check else argv[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    fixtures, seeds = files()
    bad = []
    for folder, table in zip(args, (fixtures, seeds)):
        for name, data in table.items():
            path = os.path.join(folder, name)
            if check:
                try:
                    with open(path, 'rb') as f:
                        if f.read() != data:
                            bad.append(path)
                except OSError:
                    bad.append(path)
            else:
                os.makedirs(folder, exist_ok=True)
                with open(path, 'wb') as f:
                    f.write(data)
    if bad:
        sys.exit('differs from the writer: ' + ', '.join(bad))


if __name__ == '__main__':
    main(sys.argv)
