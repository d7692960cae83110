#!/usr/bin/python3
"""What the DXF reader should make of a file, from ezdxf's own reading of it.

  dxf_reference.py FILE

ezdxf (Debian's python3-ezdxf) reads the file; its model space's meshes are
cut into triangles by the reader's rules, with the coordinates in model
units (72 per DXF unit):

  3DFACE           (corner 2, corner 0, corner 1), and (corner 0, corner 2,
                   corner 3) when corner 3 is not corner 2
  polygon mesh     per cell (i, j), the last row and column only when closed
                   that way: (P(i+1, j), P(i, j), P(i, j+1)) and
                   (P(i+1, j), P(i, j+1), P(i+1, j+1)), indexes wrapping
  polyface         per face record (a, b, c[, d]): (c, a, b) and (a, c, d)

Other entities, and polylines that are neither kind of mesh, give nothing.
A layer's vertices are its points merged within 0.0001, in the order they
come. Printed, per layer in the order the layers first make a mesh:

  layer NAME VERTICES TRIANGLES
  t x y z x y z x y z        one line per triangle, in the order made
"""

import math
import sys

import ezdxf

SCALE = 72.0
MERGE = 0.0001
SAME_CORNER = 0.00001


class Layer:
    def __init__(self, name):
        self.name = name
        self.verts = []
        self.tris = []

    def merge(self, point):
        p = tuple(c * SCALE for c in point)
        best, best_d = None, None
        for i, v in enumerate(self.verts):
            d = math.dist(p, v)
            if best_d is None or d < best_d:
                best, best_d = i, d
        if best is not None and best_d < MERGE:
            return best
        self.verts.append(p)
        return len(self.verts) - 1

    def triangle(self, a, b, c):
        self.tris.append((a, b, c))


def main(path):
    doc = ezdxf.readfile(path)
    layers = {}

    def layer(name):
        if name not in layers:
            layers[name] = Layer(name)
        return layers[name]

    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "3DFACE":
            mesh = layer(e.dxf.layer)
            corners = [e.dxf.get(f"vtx{k}") for k in range(4)]
            v = [mesh.merge(c) for c in corners]
            mesh.triangle(v[2], v[0], v[1])
            if any(abs((corners[3][a] - corners[2][a]) * SCALE) >= SAME_CORNER for a in range(3)):
                mesh.triangle(v[0], v[2], v[3])
        elif kind == "POLYLINE" and e.is_polygon_mesh:
            mesh = layer(e.dxf.layer)
            m, n = e.dxf.m_count, e.dxf.n_count
            p = [[mesh.merge(e.get_mesh_vertex((i, j)).dxf.location) for j in range(n)] for i in range(m)]
            for i in range(m):
                if i == m - 1 and not e.is_m_closed:
                    continue
                for j in range(n):
                    if j == n - 1 and not e.is_n_closed:
                        continue
                    i1, j1 = (i + 1) % m, (j + 1) % n
                    mesh.triangle(p[i1][j], p[i][j], p[i][j1])
                    mesh.triangle(p[i1][j], p[i][j1], p[i1][j1])
        elif kind == "POLYLINE" and e.is_poly_face_mesh:
            mesh = layer(e.dxf.layer)
            table = []
            for v in e.vertices:
                flags = v.dxf.flags
                if flags & 128 and not flags & 64:
                    idx = [abs(v.dxf.get(f"vtx{k}", 0)) - 1 for k in range(4)]
                    mesh.triangle(table[idx[2]], table[idx[0]], table[idx[1]])
                    if v.dxf.hasattr("vtx3"):
                        mesh.triangle(table[idx[0]], table[idx[2]], table[idx[3]])
                else:
                    table.append(mesh.merge(v.dxf.location))

    for mesh in layers.values():
        print(f"layer {mesh.name} {len(mesh.verts)} {len(mesh.tris)}")
        for t in mesh.tris:
            print("t " + " ".join(f"{c!r}" for k in t for c in mesh.verts[k]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
