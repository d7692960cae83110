#!/usr/bin/env python3
"""Reference placement math of the geometry unit in numpy, written from the
math rules alone, independent of the engine's code: matrices, Euler orders,
axis-angle vectors, the unit's seven degree-of-freedom components, the grid
value and the compositions of a drag step. The geometry unit's conversions
and drags must give the same numbers (tests/frame/auGeometryEdit_test.cpp
reads the table this script writes); other references import the matrix and
rotation-order functions from here.

Conventions:
- a placement (the engine's fxMat4: three rotation-and-scale rows, then the
  translation row) is a 4 x 4 numpy array of row vectors, last column
  (0, 0, 0, 1): p' = p @ M, so A @ B applies A first, then B;
  `mat4_from_values` / `mat4_values` convert from and to the 12 values;
- elementary rotations (degrees): about X row Y = (0, c, s) and row Z =
  (0, -s, c); about Y row X = (c, 0, -s) and row Z = (s, 0, c); about Z row
  X = (c, s, 0) and row Y = (-s, c, 0): a positive angle turns Y towards Z,
  Z towards X, X towards Y;
- Euler angles of an axis list (a, b, c): the identity premultiplied by the
  rotation about a, then b, then c (M = Rc Rb Ra); reading them back
  normalises the rows of a copy, then for c, b, a takes the angle by atan2
  from two entries chosen by the first axis, premultiplies the copy by the
  rotation about that axis by the negated angle, and rounds the angle to
  0.001 degree (half away from zero);
- rotationOrder values 1 to 6: XYZ, XZY, ZXY, ZYX, YXZ, YZX; the unit's
  dofType codes 64 + 16 a + 4 b + c (70 XYZ, 73 XZY, 82 YXZ, 88 YZX,
  97 ZXY, 100 ZYX) and 134 for an axis-angle vector (length = degrees);
- axis-angle to matrix: identity below length 0.00001, else the angle
  reduced modulo 360 and less 360 above 180; matrix to axis-angle: rows made
  orthogonal, row lengths taken out (a row under 0.00001 becomes zero),
  then the axis and angle of the rotation;
- the unit's seven components: the three rotation values, the translation
  row and the length of the first row; building a matrix from them scales
  the nine rotation values by the scale;
- GridValue (v, g): g * trunc((v + g/2) / g) for v > 0, else
  g * trunc((v - g/2) / g);
- a drag step S on the drag matrix A of a unit whose parent's world matrix
  is P: S A in the unit's own frame (no geometry parent, or the movement
  preference object-relative), else A P S P^-1; an orientation step the
  same with P's rows made orthonormal, the result's rows made orthogonal
  and A's translation kept; a Norm step is the translation by d along Z
  (T A without a parent, A P T P^-1 with one); a DOFInc increment keeps,
  in the parent's orientation, its dominant component at its grid value.

Run with Debian's python3 (python3-numpy):
  python3 tests/tools/geometry_reference.py --write tests/data/frame/GeometryReference.inc
(--check FILE fails when FILE differs; with no option the table goes to
standard output). The Euler samples keep every angle within (-90, 90), where
reading the angles back gives the same three.
"""
import math
import sys

import numpy as np

from reference_main import reference_main

SMALL = 0.00001
RAD_TO_DEG = 57.29578

# rotationOrder values and their axis lists (0 X, 1 Y, 2 Z).
EULER_ORDER_AXES = {
    1: (0, 1, 2),  # EulerXYZ
    2: (0, 2, 1),  # EulerXZY
    3: (2, 0, 1),  # EulerZXY
    4: (2, 1, 0),  # EulerZYX
    5: (1, 0, 2),  # EulerYXZ
    6: (1, 2, 0),  # EulerYZX
}
DOF_AXIS_ANGLE = 134
DOF_EULER_TYPES = (70, 73, 82, 88, 97, 100)
DOF_TYPES = DOF_EULER_TYPES + (DOF_AXIS_ANGLE,)

# The drag kinds (xformHow).
HOW_MATRIX4 = 1
HOW_ORIENT_MATRIX4 = 2
HOW_NORM = 3
HOW_DOF_INC = 6

# A new unit's constraint grids: rotation, position, scale.
DEFAULT_GRIDS = (1.0, 1.0, 1.0, 7.2, 7.2, 7.2, 5.0)


# Matrices ------------------------------------------------------------------

def identity():
    return np.identity(4)


def mat4_from_values(values):
    """The 4 x 4 array of the 12 values of an fxMat4."""
    m = identity()
    for row in range(4):
        m[row, :3] = values[3 * row:3 * row + 3]
    return m


def mat4_values(m):
    """The 12 values of an fxMat4, rows X, Y, Z, then the translation."""
    return [float(m[row, col]) for row in range(4) for col in range(3)]


def mat_mul(a, b):
    """a then b."""
    return a @ b


def mat_invert(m):
    return np.linalg.inv(m)


def translation(v):
    m = identity()
    m[3, :3] = v
    return m


def transform_point(m, p):
    return (np.append(np.asarray(p, float), 1.0) @ m)[:3]


def orient_vector(m, v):
    """v times the 3 x 3 part."""
    return np.asarray(v, float) @ m[:3, :3]


def normalize3(v):
    """The unit vector; (0, 0, 1) below length 0.00001."""
    v = np.asarray(v, float)
    n = np.linalg.norm(v)
    return np.array([0.0, 0.0, 1.0]) if n < SMALL else v / n


def mat4_normal_square(m):
    """Rows made orthonormal: X normalised, Z = X x Y normalised, Y = Z x X."""
    r = m.copy()
    x = normalize3(m[0, :3])
    z = normalize3(np.cross(x, m[1, :3]))
    y = normalize3(np.cross(z, x))
    r[0, :3], r[1, :3], r[2, :3] = x, y, z
    return r


def mat4_square(m):
    """Rows made orthogonal, their lengths kept (the cases here only feed
    rows that are orthogonal already, so any such method agrees)."""
    lengths = [np.linalg.norm(m[i, :3]) for i in range(3)]
    r = mat4_normal_square(m)
    for i in range(3):
        r[i, :3] *= lengths[i]
    return r


def rotation_about(axis, degrees):
    """The elementary rotation about axis 0 (X), 1 (Y) or 2 (Z)."""
    t = math.radians(degrees)
    c, s = math.cos(t), math.sin(t)
    m = identity()
    i, j = [(1, 2), (2, 0), (0, 1)][axis]
    m[i, i], m[i, j] = c, s
    m[j, i], m[j, j] = -s, c
    return m


# Euler angles --------------------------------------------------------------

def round_millidegree(angle):
    """Rounded to 0.001: times 1000, half away from zero, times 0.001."""
    scaled = angle * 1000.0
    whole = math.floor(abs(scaled) + 0.5)
    return math.copysign(whole, scaled) * 0.001


def euler_to_matrix(angles, axes):
    """angles[k] is the angle about axis k (X, Y, Z); M = Rc Rb Ra."""
    m = identity()
    for axis in axes:
        m = rotation_about(axis, angles[axis]) @ m
    return m


def _euler_entry_angle(m, first, axis):
    xx, xy, xz = m[0, :3]
    yx, yy, yz = m[1, :3]
    zx, zy, zz = m[2, :3]
    table = {
        0: (math.atan2(-zy, zz), math.atan2(zx, xx), math.atan2(-yx, xx)),
        1: (math.atan2(-zy, yy), math.atan2(zx, xx), math.atan2(xy, yy)),
        2: (math.atan2(yz, zz), math.atan2(-xz, zz), math.atan2(xy, yy)),
    }
    return math.degrees(table[first][axis])


def matrix_to_euler(m, axes):
    """The angles about X, Y, Z that rebuild m's rotation in that order."""
    work = identity()
    for i in range(3):
        work[i, :3] = normalize3(m[i, :3])
    angles = [0.0, 0.0, 0.0]
    for axis in reversed(axes):
        angle = _euler_entry_angle(work, axes[0], axis)
        work = rotation_about(axis, -angle) @ work
        angles[axis] = round_millidegree(angle)
    return angles


def dof_euler_axes(dof_type):
    """The axis list of an Euler dofType code 64 + 16 a + 4 b + c."""
    code = dof_type - 64
    return ((code >> 4) & 3, (code >> 2) & 3, code & 3)


# Axis-angle vectors --------------------------------------------------------

def axis_amount_to_rotation(axis, radians):
    x, y, z = axis
    c, s = math.cos(radians), math.sin(radians)
    t = 1.0 - c
    m = identity()
    if abs(radians) < SMALL:
        return m
    m[0, :3] = (c + t * x * x, s * z + t * x * y, t * x * z - s * y)
    m[1, :3] = (t * x * y - s * z, c + t * y * y, s * x + t * y * z)
    m[2, :3] = (t * x * z + s * y, t * y * z - s * x, c + t * z * z)
    return m


def axis_angle_to_matrix(v):
    v = np.asarray(v, float)
    length = np.linalg.norm(v)
    if length < SMALL:
        return identity()
    angle = math.fmod(length, 360.0)
    if angle > 180.0:
        angle -= 360.0
    return axis_amount_to_rotation(v / length, math.radians(angle))


def rotation_to_axis_amount(m):
    """Axis and angle (radians) of an orthonormal rotation."""
    d = [m[0, 0], m[1, 1], m[2, 2]]
    if all(abs(abs(e) - 1.0) <= SMALL for e in d):
        g = (d[0] > 0) + 2 * (d[1] > 0) + 4 * (d[2] > 0)
        if g == 7:
            return np.array([0.0, 0.0, 1.0]), 0.0
        axis = np.zeros(3)
        axis[g // 2] = 1.0
        return axis, 3.1415927
    angle = math.acos(max(-1.0, min(1.0, (d[0] + d[1] + d[2] - 1.0) / 2.0)))
    axis = np.array([m[1, 2] - m[2, 1], m[2, 0] - m[0, 2], m[0, 1] - m[1, 0]])
    if np.linalg.norm(axis) < SMALL:
        turn = identity()
        turn[0, 2], turn[1, 2], turn[2, 0], turn[2, 1] = -0.001, 0.001, 0.001, -0.001
        m = turn @ m
        axis = np.array([m[1, 2] - m[2, 1], m[2, 0] - m[0, 2], m[0, 1] - m[1, 0]])
    return normalize3(axis), angle


def matrix_to_axis_angle(m):
    """The axis-angle vector (length in degrees) of m's rotation."""
    work = mat4_square(m)
    for i in range(3):
        length = np.linalg.norm(work[i, :3])
        work[i, :3] = work[i, :3] / length if length >= SMALL else 0.0
    axis, angle = rotation_to_axis_amount(work)
    return list(axis * angle * RAD_TO_DEG)


# The unit's seven components ------------------------------------------------

def matrix_to_dof(dof_type, m):
    """Three rotation values, the position and the scale; None for a code
    that converts nothing."""
    if dof_type == DOF_AXIS_ANGLE:
        rotation = matrix_to_axis_angle(m)
    elif dof_type in DOF_EULER_TYPES:
        rotation = matrix_to_euler(m, dof_euler_axes(dof_type))
    else:
        return None
    return list(rotation) + [float(x) for x in m[3, :3]] + [float(np.linalg.norm(m[0, :3]))]


def dof_to_matrix(dof_type, dof):
    if dof_type == DOF_AXIS_ANGLE:
        m = axis_angle_to_matrix(dof[0:3])
    elif dof_type in DOF_EULER_TYPES:
        m = euler_to_matrix(dof[0:3], dof_euler_axes(dof_type))
    else:
        return None
    m[:3, :3] *= dof[6]
    m[3, :3] = dof[3:6]
    return m


def grid_value(value, grid):
    if value > 0:
        return grid * math.trunc((value + grid / 2.0) / grid)
    return grid * math.trunc((value - grid / 2.0) / grid)


# Drag steps ----------------------------------------------------------------

def drag_matrix4(step, apply, parent, object_relative):
    """howXForm_Matrix4: parent is the parent geometry's world matrix or None."""
    if parent is None or object_relative:
        result = step @ apply
    else:
        result = apply @ parent @ step @ mat_invert(parent)
    return mat4_square(result)


def drag_orient_matrix4(step, apply, parent, object_relative):
    """howXForm_Orient_Matrix4: only the orientation changes."""
    if parent is None or object_relative:
        result = step @ apply
    else:
        p = mat4_normal_square(parent)
        result = apply @ p @ step @ mat_invert(p)
    result = mat4_square(result)
    result[3, :3] = apply[3, :3]
    return mat4_square(result)


def drag_norm(distance, apply, parent):
    """howXForm_Norm: a move by `distance` along Z."""
    step = translation((0.0, 0.0, distance))
    if parent is None:
        result = step @ apply
    else:
        result = apply @ parent @ step @ mat_invert(parent)
    return mat4_square(result)


def drag_dof_increment(increment, apply, parent, object_relative, grids=DEFAULT_GRIDS):
    """howXForm_DOFInc: None (nothing) without a geometry parent."""
    if parent is None:
        return None
    inverse = mat_invert(parent)
    local = list(orient_vector(inverse, increment[0:3])) + list(orient_vector(inverse, increment[3:6]))
    dominant = 0
    for k in range(1, 6):
        if abs(local[k]) > abs(local[dominant]):
            dominant = k
    snapped = [0.0] * 6
    snapped[dominant] = math.copysign(grids[dominant], local[dominant])
    rotation = orient_vector(parent, snapped[0:3])
    position = orient_vector(parent, snapped[3:6])
    if dominant >= 3:
        step = dof_to_matrix(DOF_AXIS_ANGLE, [0.0, 0.0, 0.0] + list(position) + [1.0])
        return drag_matrix4(step, apply, parent, object_relative)
    axis = normalize3(rotation) * grids[dominant]
    step = dof_to_matrix(DOF_AXIS_ANGLE, list(axis) + [0.0, 0.0, 0.0, 1.0])
    return drag_orient_matrix4(step, apply, parent, object_relative)


# Keypad nudges: the digit's step on the screen, turned into the world by the
# inverse of the active view's camera matrix.
KEYPAD_STEPS = {54: (1.0, 0.0, 0.0), 52: (-1.0, 0.0, 0.0), 56: (0.0, 1.0, 0.0), 50: (0.0, -1.0, 0.0)}


def keypad_increment(key, camera):
    step = KEYPAD_STEPS[key]
    if camera is not None:
        step = orient_vector(mat_invert(camera), step)
    return [0.0, 0.0, 0.0] + list(step) + [1.0]


# The cases -----------------------------------------------------------------

# A turned and moved parent (Euler XYZ 30, -20, 45, then a move).
PARENT = dof_to_matrix(70, [30.0, -20.0, 45.0, 5.0, -3.0, 8.0, 1.0])
# The child's drag matrix: turned about Y, moved, scale 2.
APPLY = dof_to_matrix(70, [0.0, 25.0, 0.0, 1.0, 2.0, 3.0, 2.0])
# A step: a turn about Z by 10 degrees and a move.
STEP = dof_to_matrix(70, [0.0, 0.0, 10.0, 0.5, -1.0, 2.0, 1.0])
# A camera looking along the world, turned about Y and X.
CAMERA = dof_to_matrix(70, [-15.0, 60.0, 0.0, 0.0, 40.0, -200.0, 1.0])

DOF_SAMPLES = [
    [10.0, 20.0, 30.0, 1.5, -2.0, 3.25, 1.0],
    [-45.0, 12.5, 75.0, -7.0, 0.0, 11.0, 2.5],
    [60.0, -60.0, -85.0, 0.25, 100.0, -3.0, 0.5],
]
AXIS_ANGLE_SAMPLES = [
    [0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 1.0],
    [30.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0],
    [20.0, -40.0, 60.0, -5.0, 6.0, 7.0, 0.75],
    [0.0, 170.0, 0.0, 1.0, 1.0, 1.0, 1.0],
]


def num(x):
    text = '%.9g' % float(x)
    return text if ('.' in text or 'e' in text) else text + '.0'


def values(vs):
    return '{' + ', '.join(num(v) + 'f' for v in vs) + '}'


def dof_rows():
    rows = []
    for t in DOF_TYPES:
        samples = AXIS_ANGLE_SAMPLES if t == DOF_AXIS_ANGLE else DOF_SAMPLES
        for dof in samples:
            m = dof_to_matrix(t, dof)
            back = matrix_to_dof(t, m)
            assert max(abs(a - b) for a, b in zip(back, dof)) < 0.001, (t, dof, back)
            rows.append('    {%d, %s,\n     %s,\n     %s},' % (t, values(dof), values(mat4_values(m)), values(back)))
    return rows


def drag_rows():
    cases = []
    for rel in (False, True):
        tag = 'Object' if rel else 'Screen'
        cases.append(('Matrix4 ' + tag, HOW_MATRIX4, rel, True, STEP, drag_matrix4(STEP, APPLY, PARENT, rel)))
        cases.append(('Orient ' + tag, HOW_ORIENT_MATRIX4, rel, True, STEP,
                      drag_orient_matrix4(STEP, APPLY, PARENT, rel)))
    cases.append(('Matrix4 no parent', HOW_MATRIX4, False, False, STEP, drag_matrix4(STEP, APPLY, None, False)))
    cases.append(('Orient no parent', HOW_ORIENT_MATRIX4, False, False, STEP,
                  drag_orient_matrix4(STEP, APPLY, None, False)))
    distance = [4.5] + [0.0] * 6  # the distance travels in the first word
    cases.append(('Norm', HOW_NORM, False, True, distance, drag_norm(4.5, APPLY, PARENT)))
    cases.append(('Norm object preference', HOW_NORM, True, True, distance, drag_norm(4.5, APPLY, PARENT)))
    cases.append(('Norm no parent', HOW_NORM, False, False, distance, drag_norm(4.5, APPLY, None)))
    increments = [
        ('DOFInc position', [0.1, 0.0, 0.0, 0.3, -2.0, 0.5, 1.0]),
        ('DOFInc rotation', [-3.0, 1.0, 0.5, 0.2, 0.1, 0.0, 1.0]),
        ('DOFInc equal', [0.0, 0.0, 0.0, 1.0, -1.0, 0.0, 1.0]),
    ]
    for name, inc in increments:
        for rel in (False, True):
            expected = drag_dof_increment(inc, APPLY, PARENT, rel)
            cases.append((name + (' object' if rel else ''), HOW_DOF_INC, rel, True, inc, expected))
    rows = []
    for name, how, rel, has_parent, step, expected in cases:
        step_values = step + [0.0] * 5 if isinstance(step, list) else mat4_values(step)
        rows.append('    {"%s", %d, %s, %s,\n     %s,\n     %s},' %
                    (name, how, 'TRUE' if rel else 'FALSE', 'TRUE' if has_parent else 'FALSE',
                     values(step_values), values(mat4_values(expected))))
    return rows


def keypad_rows():
    rows = []
    for key in (54, 52, 56, 50):
        for rel in (False, True):
            inc = keypad_increment(key, CAMERA)
            expected = drag_dof_increment(inc, APPLY, PARENT, rel)
            rows.append('    {%d, %s, %s},' % (key, 'TRUE' if rel else 'FALSE', values(mat4_values(expected))))
    return rows


def table():
    out = ['// Generated by tests/tools/geometry_reference.py from the placement math',
           '// rules. Do not edit.',
           '// The turned parent (its world matrix), the child\'s relative and drag',
           '// matrix, and the active view\'s camera matrix of the keypad nudges.',
           'constexpr REAL kGeoRefParent[12] = %s;' % values(mat4_values(PARENT)),
           'constexpr REAL kGeoRefApply[12] = %s;' % values(mat4_values(APPLY)),
           'constexpr REAL kGeoRefCamera[12] = %s;' % values(mat4_values(CAMERA)),
           '// dofType, the seven components, their matrix, the components read back.',
           'constexpr GeoRefDofCase kGeoRefDofCases[] = {']
    out += dof_rows()
    out += ['};',
            '// GridValue (value, grid) and its answer.',
            'constexpr REAL kGeoRefGridValues[][3] = {']
    for v, g in [(7.0, 5.0), (8.0, 5.0), (-7.0, 5.0), (-8.0, 5.0), (0.0, 5.0), (2.5, 5.0), (-2.5, 5.0),
                 (10.7, 7.2), (-3.6, 7.2), (0.49, 1.0)]:
        out.append('    {%sf, %sf, %sf},' % (num(v), num(g), num(grid_value(v, g))))
    out += ['};',
            '// One drag step on the child (drag matrix kGeoRefApply) under the parent or',
            '// without one: name, xformHow, movement preference object-relative, under',
            '// the parent, the step (a matrix; Norm: its distance first; DOFInc: the',
            '// seven-component increment), the relative matrix after the step.',
            'constexpr GeoRefDragCase kGeoRefDragCases[] = {']
    out += drag_rows()
    out += ['};',
            '// A keypad nudge (message 50) with the camera kGeoRefCamera: the key, the',
            '// movement preference object-relative, the relative matrix after it.',
            'constexpr GeoRefKeypadCase kGeoRefKeypadCases[] = {']
    out += keypad_rows()
    out.append('};')
    return '\n'.join(out) + '\n'


def self_check():
    """The math rules' own edge cases: the six orders read (10, 20, 30)
    back, 540 degrees is 180 and 270 is -90, the grid values."""
    for axes in EULER_ORDER_AXES.values():
        back = matrix_to_euler(euler_to_matrix([10.0, 20.0, 30.0], axes), axes)
        assert max(abs(a - b) for a, b in zip(back, [10.0, 20.0, 30.0])) < 0.001, (axes, back)
    assert np.allclose(axis_angle_to_matrix([540.0, 0, 0]), axis_angle_to_matrix([180.0, 0, 0]))
    assert np.allclose(axis_angle_to_matrix([270.0, 0, 0]), axis_angle_to_matrix([-90.0, 0, 0]))
    assert grid_value(7, 5) == 5 and grid_value(8, 5) == 10 and grid_value(-7, 5) == -5


if __name__ == '__main__':
    self_check()
    sys.exit(reference_main(sys.argv, table, 'geometry_reference.py'))
