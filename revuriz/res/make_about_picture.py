#!/usr/bin/env python3
"""Writes the About box's picture (390) as a resource DIB: the box takes the
picture's size, so it is as large as dialog 107 laid out in pixels. A band
of evening sky over a floor grid running to the horizon, a lit cube on it,
then a pale field under the texts. Run it again when the picture changes;
its output is checked in beside it."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dib24 import dib  # noqa: E402

WIDTH, HEIGHT = 520, 377
BAND = 96  # the sky and floor band at the top
HORIZON = 52


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def picture():
    sky_top, sky_low = (24, 40, 96), (236, 150, 90)
    floor_far, floor_near = (70, 60, 90), (30, 30, 50)
    field_top, field_low = (232, 236, 244), (208, 214, 228)
    rows = []
    for y in range(HEIGHT):
        if y < HORIZON:
            row = [mix(sky_top, sky_low, y / HORIZON)] * WIDTH
        elif y < BAND:
            row = [mix(floor_far, floor_near, (y - HORIZON) / (BAND - HORIZON))] * WIDTH
        else:
            row = [mix(field_top, field_low, (y - BAND) / (HEIGHT - BAND))] * WIDTH
        rows.append(list(row))
    grid = (120, 200, 230)
    # Floor lines running to a vanishing point on the horizon.
    vx = WIDTH // 2
    for k in range(-12, 13):
        for y in range(HORIZON, BAND):
            t = (y - HORIZON) / (BAND - HORIZON)
            x = int(round(vx + k * 40 * t))
            if 0 <= x < WIDTH:
                rows[y][x] = grid
    # Cross lines closer together towards the horizon.
    for n in range(1, 9):
        y = HORIZON + int(round((BAND - HORIZON) * (n / 8) ** 2))
        if y < BAND:
            rows[y] = [grid] * WIDTH
    # A cube standing on the floor: three faces, lit from the upper left.
    cx, base, s = 70, 86, 22
    top, left, right = (250, 220, 120), (210, 120, 60), (140, 70, 40)
    for y in range(base - 2 * s, base):
        for x in range(cx - s, cx + s):
            dy = y - (base - 2 * s)
            if x < cx:
                face = top if dy < (cx - x) // 2 + s // 2 and dy < s // 2 + (x - (cx - s)) // 2 else left
            else:
                face = top if dy < (x - cx) // 2 + s // 2 and dy < s // 2 + ((cx + s) - x) // 2 else right
            # Trim the corners above the top face's diamond.
            if dy < s // 2 - min(x - (cx - s), (cx + s) - x) // 2:
                continue
            rows[y][x] = face
    # A thin rule between the band and the field.
    rows[BAND] = [(90, 100, 140)] * WIDTH
    return rows


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "about.dib"), "wb") as f:
        f.write(dib(picture()))
