#!/usr/bin/env python3
"""Writes the model document's pictures as text pictures (.kpic) into
res/model: the ten tool buttons, each up, down and (for eight) disabled, 20 x
20 with a letter naming the command, and the three header pictures over the
object list (layer, visibility, lock). Run it again when a picture changes;
its outputs are checked in beside it."""
import os

FONT = {  # 5 x 7 letters
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01110"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
}
PALETTE = "palette b=0000C0 d=808080 k=000000 p=C0C0C0 s=E0E0E0 w=FFFFFF"

# command, letter, up, down, disabled (None: the up picture stands for it)
BUTTONS = [
    ("Edit Object", "O", 569, 572, 575), ("Edit Geometry", "G", 562, 566, 567),
    ("Edit Splay", "S", 596, 599, 595), ("Edit Bone Contributions", "B", 571, 574, 570),
    ("New Camera", "C", 582, 585, None), ("New View", "V", 590, 593, None),
    ("New IK Effector", "I", 576, 579, 580), ("Calculate IK", "K", 584, 568, 583),
    ("Reduce One Vertex", "R", 588, 591, 592), ("Swap Verts", "W", 594, 597, 598),
]

def button(letter, state):
    rows = [["p"] * 20 for _ in range(20)]
    light, dark = ("w", "d") if state != "down" else ("d", "w")
    for i in range(20):
        rows[0][i] = rows[i][0] = light
        rows[19][i] = rows[i][19] = "k" if state != "down" else "w"
        rows[18][i] = rows[i][18] = dark if i else rows[i][18]
    ink = "d" if state == "disabled" else ("b" if state == "down" else "k")
    off = 1 if state == "down" else 0
    for y, line in enumerate(FONT[letter]):
        for x, bit in enumerate(line):
            if bit == "1":
                rows[6 + y + off][7 + x + off] = ink
                if state == "disabled":
                    rows[7 + y][8 + x] = "w"
    return rows

def header(kind):
    width = 15 if kind == "layer" else 12
    rows = [["p"] * width for _ in range(9)]
    if kind == "layer":  # three stacked sheets
        for y in (2, 4, 6):
            for x in range(2 + (y - 2) // 2, 11 + (y - 2) // 2):
                rows[y][x] = "k"
    elif kind == "eye":
        for x in range(2, 10):
            rows[2][x] = rows[6][x] = "k"
        rows[3][1] = rows[5][1] = rows[3][10] = rows[5][10] = "k"
        rows[4][0] = rows[4][11] = "k"
        for y in range(3, 6):
            for x in range(5, 7):
                rows[y][x] = "b"
    else:  # a padlock
        for y in range(4, 9):
            for x in range(2, 10):
                rows[y][x] = "k"
        for y in range(1, 4):
            rows[y][3] = rows[y][8] = "k"
        for x in range(4, 8):
            rows[0][x] = "k"
    return rows

def write(name, title, rows):
    with open(os.path.join("model", name), "w") as f:
        f.write("// %s\n%s\n" % (title, PALETTE))
        for r in rows:
            f.write("".join(r) + "\n")

os.makedirs("model", exist_ok=True)
for title, letter, up, down, disabled in BUTTONS:
    stem = title.lower().replace(" ", "_")
    write(stem + ".kpic", "%s button, up (%d)" % (title, up), button(letter, "up"))
    write(stem + "_down.kpic", "%s button, down (%d)" % (title, down), button(letter, "down"))
    if disabled:
        write(stem + "_off.kpic", "%s button, disabled (%d)" % (title, disabled), button(letter, "disabled"))
write("layer.kpic", "Layer column header (325)", header("layer"))
write("visible.kpic", "Visibility column header (911)", header("eye"))
write("locked.kpic", "Lock column header (912)", header("lock"))
