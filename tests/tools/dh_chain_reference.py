#!/usr/bin/env python3
"""Reference pose of the digitizer arm in numpy, written from the arm's
geometry rules alone, independent of the engine's code: the six-joint chain
in the modified Denavit-Hartenberg convention, each link the product of
elementary motions, its tip and the tip's orientation in three angle
formats. tests/digi/DigitizerArm_test.cpp connects to the module double with
the parameter block below and compares its pose for each case's encoder
counts with this table (1e-4).

Conventions:
- the parameter block: 18 signed 16-bit values; twists value * pi / 2^15,
  lengths and offsets value / 1000 inches; value 17 is the stylus length;
- the beta block's first value: the extra turn of joint 2 about its own Y
  axis, value * pi / 2^15;
- joint angle: (count AND mask) * 2 pi / (mask + 1);
- link i as column-vector transforms: turn about X by alpha_i, move along
  X by a_i, (joint 2 only) turn about Y by beta, turn about Z by theta_i,
  move along Z by d_i; the tip frame is link 0 x link 1 x ... x link 5;
- the orientation of the tip's rotation R (rows r1..r3):
  "xyz fixed": R = Rz(c) Ry(b) Rx(a);
  "yxz fixed": R = Ry(b) Rx(a) Rz(c);
  "zyx fixed": R = Rx(a) Ry(b) Rz(c);
  (a, b, c) turn about X, Y and Z; each read back from R, checked by
  composing R again, and written in degrees.
"""

import math
import sys

import numpy as np

from reference_main import reference_main

PARAMS = [
    0, -16384, 0, 16384, -16384, 16384,      # twists
    0, 610, 24, 0, 0, 0,                     # lengths (thousandths of an inch)
    8100, 0, -120, 8400, 0, 5100,            # offsets; the last is the stylus
]
BETA = 91  # the beta block's first value
MASKS = [0x3FFF, 0x3FFF, 0x3FFF, 0x1FFF, 0x1FFF, 0x0FFF]
CASE_COUNT = 8


def rot_x(t):
    c, s = math.cos(t), math.sin(t)
    return np.array([[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]], dtype=float)


def rot_y(t):
    c, s = math.cos(t), math.sin(t)
    return np.array([[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]], dtype=float)


def rot_z(t):
    c, s = math.cos(t), math.sin(t)
    return np.array([[c, -s, 0, 0], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]], dtype=float)


def move(x, y, z):
    m = np.eye(4)
    m[:3, 3] = (x, y, z)
    return m


def chain(counts):
    twist = [v * math.pi / 32768 for v in PARAMS[0:6]]
    length = [v / 1000 for v in PARAMS[6:12]]
    offset = [v / 1000 for v in PARAMS[12:18]]
    beta = BETA * math.pi / 32768
    m = np.eye(4)
    for i in range(6):
        theta = (counts[i] & MASKS[i]) * 2 * math.pi / (MASKS[i] + 1)
        link = rot_x(twist[i]) @ move(length[i], 0, 0)
        if i == 2:
            link = link @ rot_y(beta)
        m = m @ link @ rot_z(theta) @ move(0, 0, offset[i])
    return m


def angles(r, fmt):
    """The three angles (radians) of a rotation in a format, checked by
    composing the rotation again."""
    if fmt == 'xyz fixed':
        a = math.atan2(r[2, 1], r[2, 2])
        b = math.atan2(-r[2, 0], math.hypot(r[0, 0], r[1, 0]))
        c = math.atan2(r[1, 0], r[0, 0])
        again = rot_z(c) @ rot_y(b) @ rot_x(a)
    elif fmt == 'yxz fixed':
        a = math.atan2(-r[1, 2], math.hypot(r[2, 2], r[0, 2]))
        b = math.atan2(r[0, 2], r[2, 2])
        c = math.atan2(r[1, 0], r[1, 1])
        again = rot_y(b) @ rot_x(a) @ rot_z(c)
    else:  # 'zyx fixed'
        a = math.atan2(-r[1, 2], r[2, 2])
        b = math.atan2(r[0, 2], math.hypot(r[2, 2], r[1, 2]))
        c = math.atan2(-r[0, 1], r[0, 0])
        again = rot_x(a) @ rot_y(b) @ rot_z(c)
    assert np.allclose(again[:3, :3], r[:3, :3], atol=1e-9), fmt
    return [a, b, c]


def cases():
    rng = np.random.default_rng(20261218)
    out = []
    for _ in range(CASE_COUNT):
        counts = [int(rng.integers(0, mask + 1)) for mask in MASKS]
        m = chain(counts)
        formats = [angles(m, f) for f in ('xyz fixed', 'yxz fixed', 'zyx fixed')]
        out.append((counts, m[:3, 3], [[math.degrees(x) for x in f] for f in formats]))
    return out


def num(x):
    return '%.9g' % x


def table():
    out = ['// Written by tests/tools/dh_chain_reference.py; do not edit.',
           '// clang-format off',
           '// The arm: its parameter block values, the beta value, the encoder masks.',
           'constexpr INT16 kDhParams[18] = {%s};' % ', '.join(str(v) for v in PARAMS),
           'constexpr INT16 kDhBeta = %d;' % BETA,
           'constexpr UINT16 kDhMasks[6] = {%s};' % ', '.join('0x%04X' % v for v in MASKS),
           '// Encoder counts, the tip in inches, the angles in degrees in the formats',
           '// "xyz fixed", "yxz fixed", "zyx fixed".',
           'constexpr DhCase kDhCases[] = {']
    for counts, tip, formats in cases():
        out.append('    {{%s}, {%s}, {%s}},' % (
            ', '.join(str(c) for c in counts), ', '.join(num(t) for t in tip),
            ', '.join('{%s}' % ', '.join(num(a) for a in f) for f in formats)))
    out.append('};')
    out.append('// clang-format on')
    return '\n'.join(out) + '\n'


def self_check():
    """All twists, angles and beta 0: the tip is at (sum of a, 0, sum of d)."""
    global PARAMS, BETA
    saved = PARAMS, BETA
    PARAMS = [0] * 6 + [100, 200, 300, 0, 0, 400] + [10, 20, 30, 40, 50, 60]
    BETA = 0
    m = chain([0] * 6)
    assert np.allclose(m[:3, 3], [1.0, 0.0, 0.21]) and np.allclose(m[:3, :3], np.eye(3))
    PARAMS, BETA = saved


if __name__ == '__main__':
    self_check()
    sys.exit(reference_main(sys.argv, table, 'dh_chain_reference.py'))
