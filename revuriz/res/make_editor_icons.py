#!/usr/bin/env python3
"""Writes the icons of the "Editor Programs" dialog's rows as resource DIBs
(16 x 16, 24 bits): 604 behaviours (a clapper board), 605 the digitizer (a
pen over a tablet), 606 sounds (a note), 607 material pictures (a framed
landscape) and 621 script sources (a page of text). Drawn on the tree's
white. Run it again when a picture changes; its outputs are checked in
beside it."""
import os

from dib24 import dib

HERE = os.path.dirname(os.path.abspath(__file__))
WHITE, BLACK, GREY = (255, 255, 255), (0, 0, 0), (128, 128, 128)
BLUE, SKY, GREEN = (0, 0, 160), (160, 200, 255), (0, 128, 0)
YELLOW, RED, DARK = (255, 224, 0), (192, 0, 0), (64, 64, 64)


def canvas():
    return [[WHITE] * 16 for _ in range(16)]


def fill(rows, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            rows[y][x] = colour


def frame(rows, x0, y0, x1, y1, colour=BLACK):
    for x in range(x0, x1 + 1):
        rows[y0][x] = rows[y1][x] = colour
    for y in range(y0, y1 + 1):
        rows[y][x0] = rows[y][x1] = colour


def behaviour():
    rows = canvas()
    fill(rows, 1, 6, 14, 14, DARK)
    frame(rows, 1, 6, 14, 14)
    # The clapper's stripes.
    for x in range(1, 15):
        for y in range(2, 6):
            rows[y][x] = WHITE if (x + y) % 4 < 2 else BLACK
    frame(rows, 1, 2, 14, 5)
    return rows


def digitizer():
    rows = canvas()
    fill(rows, 1, 9, 14, 14, GREY)
    frame(rows, 1, 9, 14, 14)
    for i in range(8):  # the pen, from the upper right down to the tablet
        rows[1 + i][12 - i] = BLUE
        rows[1 + i][13 - i] = BLUE
    rows[9][4] = BLACK
    return rows


def sound():
    rows = canvas()
    fill(rows, 3, 10, 7, 13, BLACK)  # the note's head
    for y in range(2, 12):
        rows[y][7] = BLACK  # its stem
    for x in range(8, 12):  # its flag
        rows[2 + (x - 8)][x] = BLACK
        rows[3 + (x - 8)][x] = BLACK
    return rows


def material():
    rows = canvas()
    fill(rows, 1, 2, 14, 13, SKY)
    fill(rows, 2, 9, 13, 12, GREEN)
    fill(rows, 10, 4, 12, 6, YELLOW)
    frame(rows, 1, 2, 14, 13)
    return rows


def script():
    rows = canvas()
    fill(rows, 3, 1, 12, 14, WHITE)
    frame(rows, 3, 1, 12, 14)
    for y, width in ((4, 6), (6, 7), (8, 5), (10, 7), (12, 4)):
        for x in range(5, 5 + width):
            rows[y][x] = BLUE if y != 8 else RED
    return rows


if __name__ == "__main__":
    for name, rows in (("editor_behaviour.dib", behaviour()), ("editor_digitizer.dib", digitizer()),
                       ("editor_sound.dib", sound()), ("editor_material.dib", material()),
                       ("editor_script.dib", script())):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(dib(rows))
