#!/usr/bin/env python3
"""Writes the 3D view window's button pictures as text pictures (.kpic), each
22 x 18: a raised button (up) or a sunken one (down, the glyph one pixel
lower right) with a glyph. Run it again when a picture changes; its outputs
are checked in beside it."""

W, H = 22, 18
PALETTE = "palette .=C0C0C0 w=FFFFFF d=808080 k=000000 r=C00000 b=0000C0 g=008000 y=F0C000 c=00A0A0 s=E0E0E0"

# A 5 x 7 glyph per letter the buttons show.
LETTERS = {
    "P": ["kkkk.", "k...k", "k...k", "kkkk.", "k....", "k....", "k...."],
    "F": ["kkkkk", "k....", "k....", "kkkk.", "k....", "k....", "k...."],
    "R": ["kkkk.", "k...k", "k...k", "kkkk.", "k.k..", "k..k.", "k...k"],
    "L": ["k....", "k....", "k....", "k....", "k....", "k....", "kkkkk"],
    "B": ["kkkk.", "k...k", "k...k", "kkkk.", "k...k", "k...k", "kkkk."],
    "H": ["k...k", "k...k", "k...k", "kkkkk", "k...k", "k...k", "k...k"],
    "Y": ["k...k", "k...k", ".k.k.", "..k..", "..k..", "..k..", "..k.."],
}


def blank():
    return [["."] * W for _ in range(H)]


def put(g, x, y, c):
    if 0 <= x < W and 0 <= y < H:
        g[y][x] = c


def line(g, x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        put(g, round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)


def rect(g, x0, y0, x1, y1, c, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if x in (x0, x1) or y in (y0, y1):
                put(g, x, y, c)
            elif fill:
                put(g, x, y, fill)


def letter(g, ch, x, y):
    for dy, row in enumerate(LETTERS[ch]):
        for dx, c in enumerate(row):
            if c != ".":
                put(g, x + dx, y + dy, c)


def glyph_lock(g, locked):
    rect(g, 7, 8, 14, 14, "k", "y")
    # the shackle: closed over the body, or swung open to the right
    x0, x1 = (8, 13) if locked else (11, 16)
    for x in range(x0, x1 + 1):
        put(g, x, 3, "k")
    for y in range(4, 8 if locked else 6):
        put(g, x0, y, "k")
        put(g, x1, y, "k")
    if not locked:
        put(g, x0, 6, "k")
        put(g, x0, 7, "k")
    put(g, 10, 11, "k")
    put(g, 11, 11, "k")


def glyph_render(g, mode):
    if mode == "flat":  # three flat faces of a block
        for y in range(4, 9):
            for x in range(7 + (8 - y), 16 - (8 - y) + 4):
                put(g, x, y, "s")
        rect(g, 6, 8, 12, 14, "k", "b")
        rect(g, 12, 8, 15, 14, "k", "d")
    elif mode == "wire":  # a wire cube
        rect(g, 5, 6, 12, 13, "k")
        rect(g, 9, 3, 16, 10, "k")
        for a, b in (((5, 6), (9, 3)), ((12, 6), (16, 3)), ((12, 13), (16, 10)), ((5, 13), (9, 10))):
            line(g, a[0], a[1], b[0], b[1], "k")
    elif mode == "full":  # a shaded ball
        for y in range(3, 16):
            for x in range(4, 18):
                d = (x - 11) ** 2 + (y - 9) ** 2
                if d <= 36:
                    near = (x - 9) ** 2 + (y - 7) ** 2
                    put(g, x, y, "w" if near <= 2 else "c" if near <= 12 else "b")
    elif mode == "transparent":  # a box seen through
        rect(g, 5, 6, 12, 13, "k", "s")
        rect(g, 9, 3, 16, 10, "d")
        for a, b in (((5, 6), (9, 3)), ((12, 6), (16, 3)), ((12, 13), (16, 10))):
            line(g, a[0], a[1], b[0], b[1], "k")


def glyph_size(g):
    rect(g, 4, 4, 17, 13, "k", "w")
    line(g, 6, 9, 15, 9, "r")
    line(g, 6, 9, 8, 7, "r")
    line(g, 6, 9, 8, 11, "r")
    line(g, 15, 9, 13, 7, "r")
    line(g, 15, 9, 13, 11, "r")


def glyph_fit(g):
    rect(g, 8, 7, 13, 11, "k", "b")
    for (x, y, dx, dy) in ((4, 3, 1, 1), (17, 3, -1, 1), (4, 15, 1, -1), (17, 15, -1, -1)):
        line(g, x, y, x + 3 * dx, y, "k")
        line(g, x, y, x, y + 3 * dy, "k")


def glyph_angle(g):  # the view's angle: two rays from the eye
    put(g, 5, 9, "k")
    line(g, 5, 9, 16, 3, "k")
    line(g, 5, 9, 16, 15, "k")
    line(g, 11, 6, 11, 12, "r")


def glyph_letter(g, ch):
    letter(g, ch, 8, 5)


def button(glyph, down):
    g = blank()
    glyph(g)
    if down:  # the glyph one pixel down and to the right
        g = [["."] * W] + [["."] + row[:-1] for row in g[:-1]]
    light, shade = ("d", "w") if down else ("w", "d")
    for x in range(W):
        g[0][x] = light
        g[H - 1][x] = "k" if not down else shade
    for y in range(H):
        g[y][0] = light
        g[y][W - 1] = "k" if not down else shade
    if not down:
        for x in range(1, W - 1):
            g[H - 2][x] = shade
        for y in range(1, H - 1):
            g[y][W - 2] = shade
    return g


# (file stem, resource id up, resource id down, what it shows, glyph)
BUTTONS = [
    ("lock", 437, 427, "Selection lock, on", lambda g: glyph_lock(g, True)),
    ("unlock", 438, 439, "Selection lock, off", lambda g: glyph_lock(g, False)),
    ("flat", 2339, 430, "Render mode flat shade", lambda g: glyph_render(g, "flat")),
    ("wire", 2338, 432, "Render mode wire frame", lambda g: glyph_render(g, "wire")),
    ("transparent", 2341, 433, "Render mode transparent", lambda g: glyph_render(g, "transparent")),
    ("full", 2340, 398, "Render mode full render", lambda g: glyph_render(g, "full")),
    ("size", 277, 428, "Resize view", glyph_size),
    ("plan", 2047, 396, "Orientation plan", lambda g: glyph_letter(g, "P")),
    ("front", 2049, 393, "Orientation front", lambda g: glyph_letter(g, "F")),
    ("right", 2050, 429, "Orientation right", lambda g: glyph_letter(g, "R")),
    ("left", 2051, 426, "Orientation left", lambda g: glyph_letter(g, "L")),
    ("back", 2048, 397, "Orientation back", lambda g: glyph_letter(g, "B")),
    ("fit", 907, 392, "Fit to window", glyph_fit),
    ("angle", 2354, 395, "Camera setting view angle", glyph_angle),
    ("hither", 2355, 399, "Camera setting hither", lambda g: glyph_letter(g, "H")),
    ("yon", 434, 431, "Camera setting yon", lambda g: glyph_letter(g, "Y")),
]

if __name__ == "__main__":
    for stem, up, down, what, glyph in BUTTONS:
        for suffix, rid, pressed in (("", up, False), ("_down", down, True)):
            with open(f"{stem}{suffix}.kpic", "w") as f:
                f.write(f"// {what}, {'down' if pressed else 'up'} ({rid})\n{PALETTE}\n")
                for row in button(glyph, pressed):
                    f.write("".join(row) + "\n")
