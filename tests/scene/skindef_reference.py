#!/usr/bin/env python3
"""Reference display of a skinned two-bone arm, written independently of the
engine with numpy: twelve vertices in four rings of three along x (0 to 2),
the upper bone at the shoulder and the lower at the elbow (x = 1); the ends
follow one bone each, the two middle rings both with weights (0.6, 0.4) and
(0.3, 0.7). The bones are turned about z (upper 30 degrees, lower 45 more
at the elbow) and the mesh stands away from the origin, bound where it
stands.

The skin: C = meshBindPose, each bone's delta = inverse(bind) x world;
rigid takes the heaviest weight's delta, blended p + sum w (p D - p); the
result goes back through inverse(C), then the mesh's display takes it to
view space (absMat x viewMat; normals by that matrix with unit rows).
Points are row vectors, a matrix is three rotation rows over a translation
row. Inputs are rounded to 32-bit floats; the arithmetic is in doubles.

Run from this folder: /usr/bin/python3 skindef_reference.py > SkindefReference.inc
"""
import math

import numpy as np


def f32(a):
    return np.asarray(a, dtype=np.float32).astype(np.float64)


def mat(rot_deg_z=0.0, t=(0.0, 0.0, 0.0)):
    c, s = math.cos(math.radians(rot_deg_z)), math.sin(math.radians(rot_deg_z))
    m = np.identity(4)
    m[0, :2] = (c, s)
    m[1, :2] = (-s, c)
    m[3, :3] = t
    return f32(m)


def m12(m):
    return m[:, :3].reshape(12)


mesh_abs = mat(0.0, (0.5, -1.0, 2.0))
mesh_bind = mesh_abs
view = mat(10.0, (0.0, 0.0, 10.0))
bind_a = mat(0.0, (0.5, -1.0, 2.0))
bind_b = mat(0.0, (1.5, -1.0, 2.0))
world_a = f32(mat(30.0, (0.5, -1.0, 2.0)))
world_b = f32(mat(45.0, (1.0, 0.0, 0.0)) @ world_a)

verts, norms = [], []
for ring, x in enumerate((0.0, 0.7, 1.3, 2.0)):
    for k in range(3):
        a = math.radians(120.0 * k + 10.0 * ring)
        verts.append((x, 0.25 * math.cos(a), 0.25 * math.sin(a)))
        norms.append((0.0, math.cos(a), math.sin(a), 0.0))
verts, norms = f32(verts), f32(norms)
# Influences per vertex: (bone, weight) lists.
ring_infl = [[(0, 1.0)], [(0, 0.6), (1, 0.4)], [(0, 0.3), (1, 0.7)], [(1, 1.0)]]
infl = [ring_infl[v // 3] for v in range(12)]

deltas = [np.linalg.inv(bind_a) @ world_a, np.linalg.inv(bind_b) @ world_b]
C = mesh_abs @ np.linalg.inv(mesh_abs) @ mesh_bind
Ci = np.linalg.inv(C)
render = mesh_abs @ view
rot = render[:3, :3] / np.linalg.norm(render[:3, :3], axis=1)[:, None]


def point(p, m):
    return np.append(p, 1.0) @ m


def skin(blended):
    out_p, out_n = [], []
    for v in range(12):
        p = point(verts[v], C)[:3]
        n = norms[v][:3] @ C[:3, :3]
        entries = [(int(i), f32(w)) for i, w in infl[v]]
        if blended and len(entries) >= 2:
            q, m = p.copy(), n.copy()
            for i, w in entries:
                q += w * (point(p, deltas[i])[:3] - p)
                m += w * (n @ deltas[i][:3, :3] - n)
        else:
            i = max(entries, key=lambda e: e[1])[0] if not blended else entries[0][0]
            q, m = point(p, deltas[i])[:3], n @ deltas[i][:3, :3]
        q = point(q, Ci)[:3]
        m = m @ Ci[:3, :3]
        out_p.append(point(q, render)[:3])
        out_n.append(m @ rot)
    return out_p, out_n


def row(values):
    return "{" + ", ".join("%.9ef" % v for v in values) + "}"


print("// Made by skindef_reference.py; do not edit.")
print("constexpr REAL kSkinRefVerts[12][3] = {%s};" % ", ".join(row(v) for v in verts))
print("constexpr REAL kSkinRefNorms[12][4] = {%s};" % ", ".join(row(n) for n in norms))
print("constexpr UINT8 kSkinRefCounts[12] = {%s};" % ", ".join(str(len(i)) for i in infl))
flat = [e for i in infl for e in i]
print("constexpr inflWeight kSkinRefWeights[%d] = {%s};" % (
    len(flat), ", ".join("{%d, %.9ef}" % (i, w) for i, w in flat)))
for name, m in (("MeshAbs", mesh_abs), ("MeshBind", mesh_bind), ("View", view), ("BindA", bind_a),
                ("BindB", bind_b), ("WorldA", world_a), ("WorldB", world_b)):
    print("constexpr REAL kSkinRef%s[12] = %s;" % (name, row(m12(m))))
for name, blended in (("Rigid", False), ("Blended", True)):
    p, n = skin(blended)
    print("constexpr REAL kSkinRef%sVerts[12][3] = {%s};" % (name, ", ".join(row(x) for x in p)))
    print("constexpr REAL kSkinRef%sNorms[12][3] = {%s};" % (name, ", ".join(row(x) for x in n)))
