#!/usr/bin/python3
"""Checks what three panes drew through window drawing contexts.

    draw_context.py IMAGE.ppm

IMAGE is a binary P6 picture of a document's client area holding three
panes of 120 x 80 pixels at rows 0, 100 and 200. Each drew the text "Hg"
and a line from (2, 2) to (60, 2): the first with the font and colours it
holds (Courier bold 24 points, red on yellow), the second with the same set
on the context by hand, the third with none; the third then set red with
its context and drew a line from (2, 70) to (60, 70). The first two panes
must be equal pixel for pixel; their ink (every pixel that is not the
background) must be pure red and the line's pixels red; the third pane's
text must differ from theirs and not be red, and its last line red. Exits
0 when all hold, 1 with the first failure otherwise.
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6" and parts[3] == b"255", path
    w, h = int(parts[1]), int(parts[2])
    px = parts[4][: w * h * 3]
    return w, h, [tuple(px[i : i + 3]) for i in range(0, len(px), 3)]


def pane(w, pixels, top):
    return [[pixels[(top + y) * w + x] for x in range(120)] for y in range(80)]


def fail(message):
    print(message)
    sys.exit(1)


def main():
    w, h, pixels = read_ppm(sys.argv[1])
    held, by_hand, plain = (pane(w, pixels, top) for top in (0, 100, 200))
    if held != by_hand:
        for y in range(80):
            for x in range(120):
                if held[y][x] != by_hand[y][x]:
                    fail(f"panes differ at ({x}, {y}): {held[y][x]} vs {by_hand[y][x]}")
    background = held[79][119]
    red = (255, 0, 0)
    ink = [(x, y) for y in range(80) for x in range(120) if held[y][x] != background]
    text_ink = [(x, y) for (x, y) in ink if y > 4]
    if not text_ink:
        fail("no text was drawn")
    for x, y in ink:
        if held[y][x] != red:
            fail(f"ink at ({x}, {y}) is {held[y][x]}, not red")
    for x in range(2, 60):
        if held[2][x] != red:
            fail(f"line pixel ({x}, 2) is {held[2][x]}")
    # Courier bold at 24 points: the "H" stands taller than 12 pixels.
    rows = sorted({y for (_, y) in text_ink})
    if rows[-1] - rows[0] < 12:
        fail(f"text only {rows[-1] - rows[0] + 1} rows high")
    plain_bg = plain[79][119]
    plain_text = [(x, y) for y in range(5, 60) for x in range(120) if plain[y][x] != plain_bg]
    if not plain_text:
        fail("the plain pane drew no text")
    if any(plain[y][x] == red for (x, y) in plain_text):
        fail("the plain pane's text is red")
    if sorted(plain_text) == sorted(text_ink):
        fail("the plain pane's text has the held font's shape")
    for x in range(2, 60):
        if plain[70][x] != red:
            fail(f"the plain pane's red line pixel ({x}, 70) is {plain[70][x]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
