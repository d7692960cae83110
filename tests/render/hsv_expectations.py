#!/usr/bin/python3
# Prints the rows of the HSV-to-RGB table (ctab_test.cpp, between the "numpy
# rows" markers): hue in degrees, saturation and value in percent, and the red,
# green and blue bytes numpy computes with single floats, each component times
# 255 truncated toward zero. Run by hand after a change; the output is pasted
# into the test. colors_ref.py draws the colour sliders' ramps with hsv_to_rgb.
import numpy as np

F = np.float32


def hsv_to_rgb(hue, saturation, value):
    if saturation == 0:
        grey = (value * 255 // 100) & 0xFF  # value is never negative here
        return grey, grey, grey
    degrees = int(np.fmod(hue, 360))  # the sign of hue, as C's %
    assert degrees >= 0, "a negative hue writes nothing"
    s = F(saturation) * F(0.01)
    v = F(value) * F(0.01)
    x = F(degrees) / F(60)
    sector = int(x)
    f = x - F(sector)
    p = v * (F(1) - s)
    q = v * (F(1) - f * s)
    t = v * (F(1) - (F(1) - f) * s)
    rgb = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][sector]
    return tuple(int(np.trunc(c * F(255))) & 0xFF for c in rgb)


rows = [
    (0, 100, 100, "red"),
    (120, 100, 50, "half green"),
    (60, 100, 100, "yellow"),
    (240, 50, 100, "light blue"),
    (0, 0, 50, "grey"),
    (77, 0, 100, "white: no saturation, hue ignored"),
    (30, 100, 100, "sector 0, halfway"),
    (90, 100, 100, "sector 1"),
    (150, 100, 100, "sector 2"),
    (200, 75, 80, "sector 3"),
    (270, 60, 90, "sector 4"),
    (330, 100, 100, "sector 5"),
    (359, 100, 100, "last degree"),
    (765, 80, 60, "765 is 45 degrees; 0.6 x 255 is 152.99998 in single floats"),
    (17, 33, 67, ""),
    (100, 100, 0, "black"),
]

if __name__ == "__main__":
    for hue, saturation, value, note in rows:
        r, g, b = hsv_to_rgb(hue, saturation, value)
        comment = f"  // {note}" if note else ""
        print(f"      {{{hue:4d}, {saturation:3d}, {value:3d}, {{{r:3d}, {g:3d}, {b:3d}}}}},{comment}")
