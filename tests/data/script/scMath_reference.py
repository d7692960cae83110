#!/usr/bin/env python3
"""Writes scMath_reference.inc: the math module's scalar REAL methods on a
table of inputs, each answer computed in double precision by Python's math
module from the method's definition and rounded to a float32, as the rows
{slot, a, b, answer, exact} with the floats as their bit patterns. Exact rows
(absolute value, floor, ceiling, rounding, minimum, maximum) must match bit
for bit; the others within 2 units in the last place.

Run from this folder: python3 scMath_reference.py > scMath_reference.inc
"""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


DEG_TO_RAD = 0.017453292
RAD_TO_DEG = 57.29578


def round_half_away(a):
    return float(math.trunc(a + 0.5)) if a > 0 else float(math.trunc(a - 0.5))


# slot, name, arity, function, exact, inputs
METHODS = [
    (19, 'Abs', 1, abs, True, [0.0, -0.0, 1.5, -2.25, -3e9]),
    (20, 'Sqrt', 1, math.sqrt, False, [0.0, 2.0, 0.25, 1e10, 3.0]),
    (21, 'Sin', 1, math.sin, False, [0.0, 0.5, -1.0, 3.14159265, 10.0]),
    (22, 'Cos', 1, math.cos, False, [0.0, 0.5, -1.0, 1.5707963, 10.0]),
    (23, 'Acos', 1, math.acos, False, [1.0, 0.5, -0.5, 0.0, -1.0]),
    (24, 'Atan2', 2, math.atan2, False, [(1.0, 1.0), (1.0, -1.0), (-2.0, 0.5), (0.0, -1.0), (3.0, 0.0)]),
    (67, 'Floor', 1, lambda a: float(math.floor(a)), True, [2.5, -2.5, 0.0, 7.0, -0.25, 3e9]),
    (68, 'Ceiling', 1, lambda a: float(math.ceil(a)), True, [2.5, -2.5, 0.0, 7.0, 0.25, -3e9]),
    (69, 'Round', 1, round_half_away, True, [2.5, -2.5, 0.0, 3e9, -3e9, 1.49, -1.5, 0.25, -0.25, 8388607.5]),
    (70, 'Min', 2, lambda a, b: a if a < b else b, True, [(1.0, 2.0), (2.0, 1.0), (0.0, -0.0), (-0.0, 0.0), (-3.0, -3.0)]),
    (71, 'Max', 2, lambda a, b: a if a > b else b, True, [(1.0, 2.0), (2.0, 1.0), (0.0, -0.0), (-0.0, 0.0), (-3.0, -3.0)]),
    (72, 'Mod', 2, math.fmod, False, [(7.5, 2.0), (-7.5, 2.0), (7.5, -2.0), (1.0, 0.3), (5.0, 5.0)]),
    (73, 'Exp', 1, math.exp, False, [0.0, 1.0, -1.0, 10.0, 0.5]),
    (74, 'Log', 1, math.log, False, [1.0, 2.718281828, 10.0, 0.5, 1e-3]),
    (75, 'Pow', 2, math.pow, False, [(2.0, 10.0), (9.0, 0.5), (2.0, -1.0), (10.0, 3.0), (1.5, 2.5)]),
    (77, 'SinDeg', 1, lambda d: math.sin(d * DEG_TO_RAD), False, [0.0, 30.0, 90.0, -45.0, 270.0]),
    (78, 'AsinDeg', 1, lambda n: math.asin(n) * RAD_TO_DEG, False, [0.0, 0.5, 1.0, -1.0, -0.25]),
    (79, 'CosDeg', 1, lambda d: math.cos(d * DEG_TO_RAD), False, [0.0, 60.0, 180.0, -45.0, 10.0]),
    (80, 'AcosDeg', 1, lambda n: math.acos(n) * RAD_TO_DEG, False, [1.0, 0.5, 0.0, -1.0, 0.25]),
    (81, 'TanDeg', 1, lambda d: math.tan(d * DEG_TO_RAD), False, [0.0, 45.0, -30.0, 60.0, 10.0]),
    # Atan2 answers a float, which is then scaled.
    (82, 'Atan2Deg', 2, lambda y, x: f32(math.atan2(y, x)) * RAD_TO_DEG, False,
     [(1.0, 1.0), (1.0, -1.0), (-2.0, 0.5), (0.0, -1.0), (3.0, 0.0)]),
]


def main():
    print('// Written by scMath_reference.py: {slot, a, b, answer, exact}, floats as bits.')
    for slot, name, arity, fn, exact, inputs in METHODS:
        print(f'// {name}')
        for x in inputs:
            a, b = (x if arity == 2 else (x, 0.0))
            a, b = f32(a), f32(b)
            answer = f32(fn(a, b) if arity == 2 else fn(a))
            print(f'{{{slot}, 0x{bits(a):08X}u, 0x{bits(b):08X}u, 0x{bits(answer):08X}u, '
                  f'{"true" if exact else "false"}}},  // {name}({a!r}{", " + repr(b) if arity == 2 else ""}) = {answer!r}')


main()
