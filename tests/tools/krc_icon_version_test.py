#!/usr/bin/env python3
"""krc's ICON and VERSIONINFO statements: the bytes of each resource, built
here from the standard layouts (an icon image: a BITMAPINFOHEADER of twice
the height, bottom-up 24-bit rows and a 1-bit AND mask; VS_VERSIONINFO with
its fixed file information, string table and translation), the lines krc
refuses, and, when given, the debugger's resource files read back: its
version 5.0.1.3749 and the icon 128 that its About dialog names.

usage: krc_icon_version_test.py <krc> [<rarir folder>]
"""
import os
import struct
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from krc_testlib import Checks, compile_text  # noqa: E402

KRC = sys.argv[1]
checks = Checks()
check = checks.check
work = tempfile.TemporaryDirectory()


def picture_file(name, text):
    path = os.path.join(work.name, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


# ---- ICON: a 3 x 2 picture, two colours and a transparent pixel ----
icon = picture_file("icon.kpic", "// a test icon\npalette r=FF0000 b=0000FF _=none\nr_b\nbbr\n")
code, err, res = compile_text(KRC, f'ICON 7 "{icon}"\n')
check("icon compiles", code == 0, err)
RED, BLUE, CLEAR = b"\x00\x00\xff", b"\xff\x00\x00", b"\x00\x00\x00"
colour_rows = pad4(BLUE + BLUE + RED) + pad4(RED + CLEAR + BLUE)  # bottom row first
mask_rows = struct.pack(">I", 0) + struct.pack(">I", 0x40000000)  # the middle pixel of the top row
header = struct.pack("<IiiHHIIiiII", 40, 3, 4, 1, 24, 0, len(colour_rows) + len(mask_rows), 0, 0, 0, 0)
expected = header + colour_rows + mask_rows
check("icon 7 as an RT_ICON image", res.get((3, 7)) == expected, f"{res.get((3, 7))!r}")

# A picture of 33 pixels a row: a mask row of two words.
wide = picture_file("wide.kpic", "palette k=000000 _=none\n" + "_" * 32 + "k\n")
code, err, res = compile_text(KRC, f'ICON 8 "{wide}"\n')
image = res.get((3, 8), b"")
check("a 33-pixel mask row takes two words", code == 0 and image[-8:] == struct.pack(">II", 0xFFFFFFFF, 0),
      f"{err} {image[-8:]!r}")

# ---- VERSIONINFO ----


def block(key, value, value_length, text, children=()):
    """A version block in the VS_VERSIONINFO layout."""
    b = struct.pack("<HHH", 0, value_length, 1 if text else 0) + (key + "\0").encode("utf-16-le")
    b = pad4(b) + value
    for child in children:
        b = pad4(b) + child
    return struct.pack("<H", len(b)) + b[2:]


def version_resource(file_version, product_version, strings):
    def ms_ls(v):
        return [v[0] << 16 | v[1], v[2] << 16 | v[3]]

    fixed = struct.pack("<13I", 0xFEEF04BD, 0x10000, *ms_ls(file_version), *ms_ls(product_version), 0x3F, 0,
                        0x40004, 1, 0, 0, 0)
    table = block("040904B0", b"", 0, True,
                  [block(k, (v + "\0").encode("utf-16-le"), len(v) + 1, True) for k, v in strings])
    var = block("Translation", struct.pack("<HH", 0x0409, 1200), 4, False)
    return block("VS_VERSION_INFO", fixed, 52, False,
                 [block("StringFileInfo", b"", 0, True, [table]), block("VarFileInfo", b"", 0, True, [var])])


code, err, res = compile_text(KRC, """
VERSIONINFO 1
  FILEVERSION 5 0 1 3749
  PRODUCTVERSION 5 0 0x10 7
  VALUE "FileDescription" "KemraRarir Debugger"
  VALUE "Odd" "ab"
  VALUE "Empty" ""
END
""")
check("version compiles", code == 0, err)
expected = version_resource((5, 0, 1, 3749), (5, 0, 16, 7),
                            [("FileDescription", "KemraRarir Debugger"), ("Odd", "ab"), ("Empty", "")])
check("version 1 in the VS_VERSIONINFO layout", res.get((16, 1)) == expected,
      f"\n got {res.get((16, 1))!r}\nwant {expected!r}")

code, err, res = compile_text(KRC, "VERSIONINFO 2\n  FILEVERSION 1 2 3 4\nEND\n")
check("the product version is the file's unless given",
      code == 0 and res.get((16, 2)) == version_resource((1, 2, 3, 4), (1, 2, 3, 4), []), err)

transparent_picture = picture_file("clear.kpic", "palette _=none\n_\n")
big_icon = picture_file("big.kpic", "palette k=000000\n" + ("k" * 257 + "\n"))
refused = [
    ("version without END", "VERSIONINFO 1\n  FILEVERSION 1 2 3 4\n", "END of the version resource expected"),
    ("version without FILEVERSION", "VERSIONINFO 1\n  VALUE \"A\" \"b\"\nEND\n", "needs its FILEVERSION"),
    ("three version parts", "VERSIONINFO 1\n  FILEVERSION 1 2 3\nEND\n", "a number or a name expected"),
    ("a version part too large", "VERSIONINFO 1\n  FILEVERSION 1 2 3 65536\nEND\n", "too large"),
    ("FILEVERSION twice", "VERSIONINFO 1\n  FILEVERSION 1 2 3 4\n  FILEVERSION 1 2 3 4\nEND\n",
     "FILEVERSION given twice"),
    ("a key twice", "VERSIONINFO 1\n  FILEVERSION 1 2 3 4\n  VALUE \"A\" \"b\"\n  VALUE \"A\" \"c\"\nEND\n",
     "value A given twice"),
    ("an empty key", "VERSIONINFO 1\n  FILEVERSION 1 2 3 4\n  VALUE \"\" \"b\"\nEND\n", "not empty"),
    ("stray word", "VERSIONINFO 1\n  COMMENT 5\nEND\n", "FILEVERSION, PRODUCTVERSION, VALUE or END expected"),
    ("icon without file", "ICON 1\n", "a quoted text expected"),
    ("transparent bitmap", f'PICTURE 1 "{transparent_picture}"\n', "only an icon has transparent pixels"),
    ("icon too large", f'ICON 1 "{big_icon}"\n', "at most 256 pixels"),
    ("icon twice", f'ICON 1 "{icon}"\nICON 1 "{icon}"\n', "given twice"),
]
for name, text, reason in refused:
    code, err, _ = compile_text(KRC, text)
    check(name, code == 1 and reason in err, f"exit {code}: {err.strip()}")

# ---- The debugger's own resources ----


def read_blocks(data, at, end):
    """The version blocks in data[at:end]: (key, value bytes, children)."""
    out = []
    while at + 6 <= end:
        length, value_length, text = struct.unpack_from("<HHH", data, at)
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_bytes = value_length * 2 if text else value_length
        value = data[value_at:value_at + value_bytes]
        children = read_blocks(data, (value_at + value_bytes + 3) & ~3, at + length)
        out.append((key, value, children))
        at = (at + length + 3) & ~3
    return out


if len(sys.argv) > 2:
    folder = os.path.abspath(sys.argv[2])
    code, err, res = compile_text(KRC, open(os.path.join(folder, "rarir.krc")).read().replace(
        '"res/', '"' + os.path.join(folder, "res") + "/"))
    check("rarir.krc compiles", code == 0, err)
    data = res.get((16, 1), b"")
    (root,) = read_blocks(data, 0, len(data)) or [("", b"", [])]
    fixed = struct.unpack("<13I", root[1]) if len(root[1]) == 52 else (0,) * 13
    check("rarir's version block", root[0] == "VS_VERSION_INFO" and fixed[0] == 0xFEEF04BD, f"{root[:2]!r}")
    check("rarir's file and product version 5.0.1.3749",
          fixed[2:6] == (5 << 16, 1 << 16 | 3749, 5 << 16, 1 << 16 | 3749), f"{fixed[2:6]}")
    strings = {}
    for top in root[2]:
        for table in top[2] if top[0] == "StringFileInfo" else []:
            for key, value, _ in table[2]:
                strings[key] = value.decode("utf-16-le").rstrip("\0")
    for key, value in [("FileDescription", "KemraRarir Debugger"), ("InternalName", "Rarir"),
                       ("ProductName", "Rarir Application")]:
        check(f"rarir's {key}", strings.get(key) == value, f"{strings}")
    image = res.get((3, 128), b"")
    size = struct.unpack_from("<Iii", image) if len(image) >= 40 else (0, 0, 0)
    check("rarir's icon 128 is 32 x 32", size == (40, 32, 64), f"{size}")
    code, err, dialogs = compile_text(KRC, open(os.path.join(folder, "RarirDialogs.krc")).read().replace(
        '"res/', '"' + os.path.join(folder, "res") + "/"))
    about = dialogs.get((5, 100), b"")
    check("the About dialog's icon control names icon 128", "128".encode("utf-16-le") + b"\0\0" in about)

sys.exit(checks.finish())
