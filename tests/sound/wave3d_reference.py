#!/usr/bin/env python3
"""Gains of a sound source around the listener, written from the rules of the
sound service's 3-D placement: the distance gain falls linearly from 1 at the
listener to the floor at the range (0 beyond it); the far side is attenuated
by the pan spread times ln(1 - |t|), t the source's sideways share of its
distance. Prints the left and right gains the tests expect."""
import math

RANGE, FLOOR, SPREAD = 10.0, 0.2, 0.125


def gains(x, y, z):
    d = math.sqrt(x * x + y * y + z * z)
    g = 0.0 if d >= RANGE else (1 - d / RANGE) * (1 - FLOOR) + FLOOR
    if d == 0:
        return g, g
    t = x / d
    if t >= 0:
        left = 0.0 if t > 0.99999 else g * (1 + max(-1.0, math.log(1 - t) * SPREAD))
        return left, g
    right = 0.0 if t < -0.99999 else g * (1 + max(-1.0, math.log(1 + t) * SPREAD))
    return g, right


for p in [(3, 0, 4), (-3, 0, 4), (6, 0, 8), (5, 0, 0), (0, 0, 0), (0, 0, 5)]:
    left, right = gains(*p)
    print(f"{p}: left {left:.6f} right {right:.6f}")
