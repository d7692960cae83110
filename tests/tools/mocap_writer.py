#!/usr/bin/env python3
"""Writes small motion-capture files from the published format descriptions
for the motion import tests: a BVH file (Biovision hierarchy) and an Acclaim
skeleton (ASF) with its motion (AMC), each a three-joint chain with known
rotations per frame, and beside each a text file of the expected local
transform of every joint in every frame. The script reads each file back
with its own small parser and checks that the transforms it rebuilds are
the ones written (Debian has no independent BVH or Acclaim reader).

Rerun after a change (Debian's python3 with python3-numpy):
  /usr/bin/python3 tests/tools/mocap_writer.py --write tests/data/behavior
(--check DIR fails when a file in DIR differs from what the script writes).

Conventions of the expected files (chain.bvh.txt, chain.amc.txt):
- matrices are the engine's: row vectors, p' = p M, three rotation rows X,
  Y, Z then the translation row; rotation_about and euler_to_matrix are
  those of geometry_reference.py (a positive angle turns Y towards Z, Z
  towards X, X towards Y);
- BVH: a joint's CHANNELS list its rotations in the order the file gives;
  the rotation is the product of the listed rotations, the last listed
  turning points first (for "Zrotation Xrotation Yrotation" points turn
  about Y, then X, then Z: column vectors R = Rz Rx Ry), which is the
  engine's Euler order of the same name (ZXY, code 97; XYZ 70, YXZ 82 ...);
  the local translation is the joint's OFFSET, for the root plus its
  position channels;
- Acclaim: angles in degrees; an order "XYZ" turns points about X first,
  then Y, then Z (column vectors Rz Ry Rx), the engine's Euler order ZYX
  (100); a bone's motion rotation M is built from its dof values in the
  order of its axis line, its axis rotation C from the axis angles in the
  same order, and its local rotation is C^-1 M C in row vectors (C M C^-1
  in column vectors: the motion turns about the bone's own axes); a bone
  starts at the end of its parent (the parent's direction times its length
  in the rest pose, 0 for the root's children); the root's rotation is
  built from RX RY RZ in the root's axis order and its translation is
  TX TY TZ (the skeleton's root position is 0); frames are 1/30 s apart.
- each line of an expected file: frame (from 0), time in seconds, joint
  name, the three angles about X, Y and Z in degrees as the file gives
  them, the engine Euler order code that rebuilds the rotation from them
  (Acclaim bones with a turned axis: 0, as C^-1 M C is no Euler product of
  those angles), then the 12 values of the local matrix.
"""
import os
import sys

import numpy as np

import geometry_reference as geo

AXIS_INDEX = {'X': 0, 'Y': 1, 'Z': 2}
EULER_CODE = {'XYZ': 70, 'XZY': 73, 'YXZ': 82, 'YZX': 88, 'ZXY': 97, 'ZYX': 100}
FRAME_TIME = 1.0 / 30.0


def order_matrix(angles_xyz, order):
    """The rotation whose points turn about the last axis of `order` first:
    M = R(order[-1]) ... R(order[0]) in row vectors (geometry_reference's
    Euler order of the same name)."""
    return geo.euler_to_matrix(list(angles_xyz), tuple(AXIS_INDEX[a] for a in order))


def acclaim_matrix(angles_xyz, order):
    """An Acclaim order turns points about its first axis first."""
    return order_matrix(angles_xyz, order[::-1])


def fmt(x):
    text = '%.4f' % x
    return '0.0000' if text == '-0.0000' else text


def matrix_text(m):
    return ' '.join('%.7g' % (0.0 if abs(v) < 5e-13 else v) for v in geo.mat4_values(m))


# The BVH chain --------------------------------------------------------------

BVH_JOINTS = [
    # name, parent, offset, channel list
    ('Hips', None, (0.0, 0.0, 0.0),
     ['Xposition', 'Yposition', 'Zposition', 'Zrotation', 'Xrotation', 'Yrotation']),
    ('Chest', 'Hips', (0.0, 5.0, 0.0), ['Zrotation', 'Xrotation', 'Yrotation']),
    ('Neck', 'Chest', (0.0, 4.0, 1.0), ['Xrotation', 'Yrotation', 'Zrotation']),
]
BVH_END_SITE = (0.0, 2.0, 0.0)
# Per frame and joint: position (root only) and angles about X, Y, Z.
BVH_FRAMES = [
    {'Hips': ((0.0, 10.0, 0.0), (0.0, 0.0, 0.0)), 'Chest': (0.0, 0.0, 0.0), 'Neck': (0.0, 0.0, 0.0)},
    {'Hips': ((1.0, 10.5, -2.0), (10.0, 20.0, 30.0)), 'Chest': (45.0, 0.0, 0.0), 'Neck': (0.0, -30.0, 15.0)},
    {'Hips': ((2.0, 11.0, -4.0), (-15.0, 90.0, 0.0)), 'Chest': (5.0, 60.0, -25.0), 'Neck': (30.0, 40.0, 50.0)},
    {'Hips': ((3.5, 10.0, -6.25), (0.0, 0.0, 135.0)), 'Chest': (-20.0, -45.0, 80.0), 'Neck': (90.0, 0.0, -60.0)},
]


def bvh_rotation_order(channels):
    return ''.join(c[0] for c in channels if c.endswith('rotation'))


def bvh_text():
    lines = ['HIERARCHY']
    depth = 0
    for k, (name, parent, offset, channels) in enumerate(BVH_JOINTS):
        pad = '\t' * depth
        lines.append(pad + ('ROOT ' if parent is None else 'JOINT ') + name)
        lines.append(pad + '{')
        lines.append(pad + '\tOFFSET ' + ' '.join(fmt(v) for v in offset))
        lines.append(pad + '\tCHANNELS %d %s' % (len(channels), ' '.join(channels)))
        depth += 1
    pad = '\t' * depth
    lines += [pad + 'End Site', pad + '{', pad + '\tOFFSET ' + ' '.join(fmt(v) for v in BVH_END_SITE), pad + '}']
    for depth in range(len(BVH_JOINTS) - 1, -1, -1):
        lines.append('\t' * depth + '}')
    lines += ['MOTION', 'Frames: %d' % len(BVH_FRAMES), 'Frame Time: %.7f' % FRAME_TIME]
    for frame in BVH_FRAMES:
        values = []
        for name, parent, offset, channels in BVH_JOINTS:
            if parent is None:
                pos, angles = frame[name]
            else:
                pos, angles = None, frame[name]
            for c in channels:
                axis = AXIS_INDEX[c[0]]
                values.append(pos[axis] if c.endswith('position') else angles[axis])
        lines.append(' '.join(fmt(v) for v in values))
    return '\n'.join(lines) + '\n'


def bvh_expected(joints, frames, frame_time):
    """Lines of the expected file from a joint list (name, parent, offset,
    channels) and per-frame channel values."""
    out = ['# Expected local transforms of chain.bvh, written by tests/tools/mocap_writer.py.',
           '# frame time joint angleX angleY angleZ eulerOrder m[12] (rows X, Y, Z, translation)']
    for k, values in enumerate(frames):
        at = 0
        for name, parent, offset, channels in joints:
            pos = np.array(offset, dtype=float)
            angles = [0.0, 0.0, 0.0]
            for c in channels:
                v = values[at]
                at += 1
                if c.endswith('position'):
                    pos[AXIS_INDEX[c[0]]] += v
                else:
                    angles[AXIS_INDEX[c[0]]] = v
            order = bvh_rotation_order(channels)
            m = order_matrix(angles, order)
            m[3, :3] = pos
            out.append('%d %.7g %s %s %d %s' % (k, k * frame_time, name, ' '.join(fmt(a) for a in angles),
                                               EULER_CODE[order], matrix_text(m)))
    return out


def read_bvh(text):
    """A small BVH reader: joints (name, parent, offset, channels), frame
    values and the frame time."""
    tokens = text.split()
    at = 0
    joints, stack = [], []
    assert tokens[0] == 'HIERARCHY'
    at = 1
    while tokens[at] != 'MOTION':
        word = tokens[at]
        if word in ('ROOT', 'JOINT'):
            name = tokens[at + 1]
            assert tokens[at + 2] == '{' and tokens[at + 3] == 'OFFSET'
            offset = tuple(float(t) for t in tokens[at + 4:at + 7])
            assert tokens[at + 7] == 'CHANNELS'
            n = int(tokens[at + 8])
            channels = tokens[at + 9:at + 9 + n]
            joints.append((name, stack[-1] if stack else None, offset, channels))
            stack.append(name)
            at += 9 + n
        elif word == 'End':
            assert tokens[at + 1] == 'Site' and tokens[at + 2] == '{' and tokens[at + 3] == 'OFFSET'
            assert tokens[at + 7] == '}'
            at += 8
        elif word == '}':
            stack.pop()
            at += 1
        else:
            raise ValueError('unexpected BVH token ' + word)
    assert not stack
    assert tokens[at + 1] == 'Frames:' and tokens[at + 3:at + 5] == ['Frame', 'Time:']
    count, frame_time = int(tokens[at + 2]), float(tokens[at + 5])
    values = [float(t) for t in tokens[at + 6:]]
    width = sum(len(j[3]) for j in joints)
    assert len(values) == count * width
    return joints, [values[i * width:(i + 1) * width] for i in range(count)], frame_time


# The Acclaim chain ----------------------------------------------------------

ASF_ROOT_ORDER = 'XYZ'
ASF_BONES = [
    # name, parent, direction, length, axis angles, axis order, dof list
    ('spine', 'root', (0.0, 1.0, 0.0), 4.0, (0.0, 0.0, 0.0), 'XYZ', ['rx', 'ry', 'rz']),
    ('neck', 'spine', (0.0, 0.6, 0.8), 2.5, (0.0, 0.0, 90.0), 'XYZ', ['rx', 'ry', 'rz']),
]
# Per frame: the root's TX TY TZ RX RY RZ and each bone's rx ry rz.
AMC_FRAMES = [
    {'root': (0.0, 8.0, 0.0, 0.0, 0.0, 0.0), 'spine': (0.0, 0.0, 0.0), 'neck': (0.0, 0.0, 0.0)},
    {'root': (0.5, 8.0, 1.0, 5.0, -10.0, 20.0), 'spine': (30.0, 0.0, 0.0), 'neck': (0.0, 25.0, -10.0)},
    {'root': (1.0, 8.25, 2.0, 0.0, 90.0, 0.0), 'spine': (10.0, -40.0, 60.0), 'neck': (45.0, 45.0, 0.0)},
    {'root': (1.5, 8.0, 3.0, -120.0, 0.0, 15.0), 'spine': (-5.0, 70.0, -35.0), 'neck': (0.0, 0.0, 100.0)},
]


def asf_text():
    lines = ['# Acclaim skeleton written by tests/tools/mocap_writer.py: a three-joint chain.',
             ':version 1.10', ':name chain', ':units', '  mass 1.0', '  length 1.0', '  angle deg',
             ':documentation', '  The root, the spine and the neck.',
             ':root', '   order TX TY TZ RX RY RZ', '   axis ' + ASF_ROOT_ORDER,
             '   position 0.0 0.0 0.0', '   orientation 0.0 0.0 0.0', ':bonedata']
    for k, (name, parent, direction, length, axis, order, dofs) in enumerate(ASF_BONES):
        lines += ['  begin', '     id %d' % (k + 1), '     name ' + name,
                  '     direction ' + ' '.join(fmt(v) for v in direction),
                  '     length ' + fmt(length),
                  '     axis %s %s' % (' '.join(fmt(v) for v in axis), order),
                  '     dof ' + ' '.join(dofs),
                  '     limits (-180.0 180.0)']
        lines += ['            (-180.0 180.0)'] * (len(dofs) - 1)
        lines.append('  end')
    lines += [':hierarchy', '  begin']
    parents = []
    for name, parent, *_ in ASF_BONES:
        if parent not in parents:
            parents.append(parent)
    for parent in parents:
        lines.append('    %s %s' % (parent, ' '.join(b[0] for b in ASF_BONES if b[1] == parent)))
    lines += ['  end']
    return '\n'.join(lines) + '\n'


def amc_text():
    lines = ['# Acclaim motion written by tests/tools/mocap_writer.py for chain.asf.',
             ':FULLY-SPECIFIED', ':DEGREES']
    for k, frame in enumerate(AMC_FRAMES):
        lines.append('%d' % (k + 1))
        lines.append('root ' + ' '.join(fmt(v) for v in frame['root']))
        for name, *_ in ASF_BONES:
            lines.append(name + ' ' + ' '.join(fmt(v) for v in frame[name]))
    return '\n'.join(lines) + '\n'


def acclaim_expected(root_order, bones, frames):
    """Lines of the expected file from the skeleton (root order, bones as
    name, parent, direction, length, axis, order, dofs) and frames (dicts
    of name to values)."""
    out = ['# Expected local transforms of chain.amc on chain.asf, written by tests/tools/mocap_writer.py.',
           '# frame time joint angleX angleY angleZ eulerOrder m[12] (rows X, Y, Z, translation)']
    by_name = {b[0]: b for b in bones}
    for k, frame in enumerate(frames):
        tx, ty, tz, rx, ry, rz = frame['root']
        m = acclaim_matrix((rx, ry, rz), root_order)
        m[3, :3] = (tx, ty, tz)
        out.append('%d %.7g root %s %d %s' % (k, k * FRAME_TIME, ' '.join(fmt(a) for a in (rx, ry, rz)),
                                             EULER_CODE[root_order[::-1]], matrix_text(m)))
        for name, parent, direction, length, axis, order, dofs in bones:
            angles = [0.0, 0.0, 0.0]
            for dof, v in zip(dofs, frame[name]):
                angles[AXIS_INDEX[dof[1].upper()]] = v
            motion = acclaim_matrix(angles, order)
            c = acclaim_matrix(axis, order)
            m = geo.mat_invert(c) @ motion @ c
            start = np.zeros(3)
            if parent != 'root':
                _, _, pdir, plen, *_ = by_name[parent]
                start = np.array(pdir, dtype=float) * plen
            m[3, :3] = start
            code = EULER_CODE[order[::-1]] if not any(axis) else 0
            out.append('%d %.7g %s %s %d %s' % (k, k * FRAME_TIME, name, ' '.join(fmt(a) for a in angles), code,
                                               matrix_text(m)))
    return out


def read_asf(text):
    """A small ASF reader: the root order and the bones."""
    lines = [ln.split() for ln in text.splitlines() if ln.strip() and not ln.startswith('#')]
    section, root_order, bones, bone, parent_of = None, None, [], None, {}
    for words in lines:
        if words[0].startswith(':'):
            section = words[0]
            continue
        if section == ':root' and words[0] == 'axis':
            root_order = words[1]
        elif section == ':bonedata':
            if words[0] == 'begin':
                bone = {}
            elif words[0] == 'end':
                bones.append(bone)
            elif words[0] in ('name',):
                bone['name'] = words[1]
            elif words[0] == 'direction':
                bone['direction'] = tuple(float(w) for w in words[1:4])
            elif words[0] == 'length':
                bone['length'] = float(words[1])
            elif words[0] == 'axis':
                bone['axis'] = tuple(float(w) for w in words[1:4])
                bone['order'] = words[4]
            elif words[0] == 'dof':
                bone['dofs'] = words[1:]
        elif section == ':hierarchy' and words[0] not in ('begin', 'end'):
            for child in words[1:]:
                parent_of[child] = words[0]
    return root_order, [(b['name'], parent_of[b['name']], b['direction'], b['length'], b['axis'], b['order'],
                         b['dofs']) for b in bones]


def read_amc(text):
    frames, frame = [], None
    for ln in text.splitlines():
        words = ln.split()
        if not words or ln.startswith('#') or ln.startswith(':'):
            continue
        if len(words) == 1 and words[0].isdigit():
            assert int(words[0]) == len(frames) + 1
            frame = {}
            frames.append(frame)
        else:
            frame[words[0]] = tuple(float(w) for w in words[1:])
    return frames


# Writing and checking -------------------------------------------------------

def files():
    bvh = bvh_text()
    asf, amc = asf_text(), amc_text()
    written_bvh = bvh_expected(*_bvh_model())
    written_amc = acclaim_expected(ASF_ROOT_ORDER, ASF_BONES, _amc_model())
    # Read each file back with the parsers and rebuild the transforms.
    assert bvh_expected(*read_bvh(bvh)) == written_bvh
    root_order, bones = read_asf(asf)
    assert acclaim_expected(root_order, bones, read_amc(amc)) == written_amc
    self_check(written_bvh, written_amc)
    return {'chain.bvh': bvh, 'chain.bvh.txt': '\n'.join(written_bvh) + '\n',
            'chain.asf': asf, 'chain.amc': amc, 'chain.amc.txt': '\n'.join(written_amc) + '\n'}


def _bvh_model():
    frames = []
    for frame in BVH_FRAMES:
        values = []
        for name, parent, offset, channels in BVH_JOINTS:
            pos, angles = frame[name] if parent is None else (None, frame[name])
            for c in channels:
                values.append(pos[AXIS_INDEX[c[0]]] if c.endswith('position') else angles[AXIS_INDEX[c[0]]])
        frames.append([float(fmt(v)) for v in values])
    return BVH_JOINTS, frames, float('%.7f' % FRAME_TIME)


def _amc_model():
    return [{k: tuple(float(fmt(v)) for v in vs) for k, vs in frame.items()} for frame in AMC_FRAMES]


def self_check(bvh_lines, amc_lines):
    """The rotation orders themselves: BVH ZXY turns points about Y first;
    an Acclaim XYZ rotation turns them about X first; the neck's turned axis
    makes its rotation about X one about the bone's own X, which the axis
    turns onto the parent's Y."""
    def column(axis, degrees):  # the textbook column-vector rotation
        c, s = np.cos(np.radians(degrees)), np.sin(np.radians(degrees))
        i, j = [(1, 2), (2, 0), (0, 1)][axis]
        r = np.identity(3)
        r[i, i], r[i, j], r[j, i], r[j, j] = c, -s, s, c
        return r

    angles = (20.0, -35.0, 50.0)
    bvh_zxy = column(2, angles[2]) @ column(0, angles[0]) @ column(1, angles[1])
    assert np.allclose(order_matrix(angles, 'ZXY')[:3, :3], bvh_zxy.T)
    acclaim_xyz = column(2, angles[2]) @ column(1, angles[1]) @ column(0, angles[0])
    assert np.allclose(acclaim_matrix(angles, 'XYZ')[:3, :3], acclaim_xyz.T)
    p = np.array([0.0, 0.0, 1.0, 1.0])
    m = order_matrix((90.0, 90.0, 0.0), 'ZXY')  # about Y: Z -> X; then about X: X stays
    assert np.allclose(p @ m, [1.0, 0.0, 0.0, 1.0])
    m = acclaim_matrix((90.0, 90.0, 0.0), 'XYZ')  # about X: Z -> -Y; then about Y: -Y stays
    assert np.allclose(p @ m, [0.0, -1.0, 0.0, 1.0])
    c = acclaim_matrix((0.0, 0.0, 90.0), 'XYZ')
    m = geo.mat_invert(c) @ acclaim_matrix((90.0, 0.0, 0.0), 'XYZ') @ c
    assert np.allclose(m[:3, :3], geo.rotation_about(1, 90.0)[:3, :3])
    assert len(bvh_lines) == 2 + 3 * len(BVH_FRAMES) and len(amc_lines) == 2 + 3 * len(AMC_FRAMES)


def main(argv):
    if len(argv) != 3 or argv[1] not in ('--write', '--check'):
        sys.stderr.write('usage: mocap_writer.py --write DIR | --check DIR\n')
        return 2
    out = files()
    folder = argv[2]
    if argv[1] == '--write':
        os.makedirs(folder, exist_ok=True)
        for name, text in out.items():
            with open(os.path.join(folder, name), 'w', encoding='ascii') as f:
                f.write(text)
        return 0
    failed = 0
    for name, text in out.items():
        path = os.path.join(folder, name)
        try:
            with open(path, encoding='ascii') as f:
                same = f.read() == text
        except OSError:
            same = False
        if not same:
            sys.stderr.write('%s differs from what mocap_writer.py writes; rerun with --write\n' % path)
            failed = 1
    return failed


if __name__ == '__main__':
    sys.exit(main(sys.argv))
