#!/usr/bin/python3
"""The project's DXF test models, made by ezdxf (Debian's python3-ezdxf).

Each model is one of ezdxf's own meshes, written as DXF entities beside this
script, with a text file of the same name listing that mesh's vertices and
faces as ezdxf holds them:

  cube.dxf      a unit cube of six 3DFACE entities (quads)
  sphere.dxf    a POLYLINE polyface of quads: a cube split twice, its
                vertices put on a sphere
  cylinder.dxf  a POLYLINE polyface: five side quads and two pentagon caps
                (a polyface face has at most four corners, so ezdxf writes
                each cap as three triangles; the list keeps the pentagons)

and, without a list (the DXF reader's tests take what they expect from
ezdxf reading the file: tests/builder/dxf_reference.py):

  faces.dxf     3DFACE entities on three layers: on "Tri" a face whose
                fourth corner repeats its third, on "Quad" a true quad, on
                "Pair" two triangles sharing an edge, then "Tri" again
  grids.dxf     two POLYLINE polygon meshes of 4 x 4 vertices: on "Closed"
                a torus closed in M and N, on "Open" a wavy sheet open both
                ways; and a 2D polyline on "Outline", which is no mesh

The list (NAME.txt) has a comment line, then "v x y z" per vertex (as Python
prints the double, which reads back exactly) and "f i j k ..." per face, the
corners' 0-based vertex indices in the mesh's winding.

  make_dxf.py                 writes the models beside the script
  make_dxf.py --check         fails when what it writes differs from the files
  make_dxf.py --bench DIR     writes bench.dxf and bench.txt into DIR: a
                              closed torus polyface of 250 x 200 quads
                              (100,000 triangles), not checked in
"""

import filecmp
import math
import os
import sys
import tempfile

import ezdxf
from ezdxf.render import forms

HERE = os.path.dirname(os.path.abspath(__file__))


def cube():
    mesh = forms.cube(center=True)
    mesh.translate(2.0, 1.0, 0.5)
    return mesh


def sphere():
    # Every face of a centred cube split into 4 x 4 quads, each vertex pushed
    # out to radius 1.5.
    mesh = forms.cube(center=True).subdivide(level=2, quads=True)
    mesh.vertices = [v.normalize(1.5) for v in mesh.vertices]
    mesh.translate(0.5, -1.0, 2.0)
    return mesh


def cylinder():
    mesh = forms.cylinder(count=5, radius=1.0, top_center=(0, 0, 2))
    mesh.translate(-1.0, 2.0, 0.25)
    return mesh


def bench_torus():
    mesh = forms.torus(major_count=250, minor_count=200, major_radius=2.0, minor_radius=0.75)
    mesh.translate(0.25, -0.5, 1.0)
    return mesh


def faces(msp):
    tri = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    msp.add_3dface(tri + [tri[2]], dxfattribs={"layer": "Tri"})
    msp.add_3dface([(2, 0, 0), (3, 0, 0.5), (3, 1, 0.5), (2, 1, 0)], dxfattribs={"layer": "Quad"})
    shared = [(0, 2, 1), (1, 2, 1)]
    msp.add_3dface([shared[0], shared[1], (0.5, 3, 1), (0.5, 3, 1)], dxfattribs={"layer": "Pair"})
    msp.add_3dface([shared[1], shared[0], (0.5, 1.5, 1.25), (0.5, 1.5, 1.25)], dxfattribs={"layer": "Pair"})
    msp.add_3dface([(0, 0, 2), (1, 0, 2), (1, 1, 2), (1, 1, 2)], dxfattribs={"layer": "Tri"})


def grids(msp):
    closed = msp.add_polymesh(size=(4, 4), dxfattribs={"layer": "Closed"})
    for i in range(4):
        for j in range(4):
            a, b = i * math.pi / 2, j * math.pi / 2
            r = 2.0 + 0.5 * math.cos(b)
            closed.set_mesh_vertex((i, j), (r * math.cos(a), r * math.sin(a), 0.5 * math.sin(b)))
    closed.close(m_close=True, n_close=True)
    sheet = msp.add_polymesh(size=(4, 4), dxfattribs={"layer": "Open"})
    for i in range(4):
        for j in range(4):
            sheet.set_mesh_vertex((i, j), (5.0 + i, j, 0.25 * math.sin(i + j)))
    msp.add_polyline2d([(0, 0), (1, 0), (1, 1)], dxfattribs={"layer": "Outline"})


# name, what it draws into the model space: drawings without a list
DRAWINGS = [
    ("faces", faces),
    ("grids", grids),
]


def write_drawing(folder, name, draw):
    ezdxf.options.write_fixed_meta_data_for_testing = True
    doc = ezdxf.new("R2000")
    draw(doc.modelspace())
    doc.saveas(os.path.join(folder, name + ".dxf"))


# name, mesh, how it is written
MODELS = [
    ("cube", cube, "3dfaces"),
    ("sphere", sphere, "polyface"),
    ("cylinder", cylinder, "polyface"),
]


def corners(face):
    """A face's corners, each once: ezdxf closes the cap polygons of its
    cylinder by repeating the first vertex at the end, which a reader
    cutting the polygon into a fan would take for a sixth corner."""
    face = list(face)
    if len(face) > 3 and face[-1] == face[0]:
        face.pop()
    return face


def write_model(folder, name, make, kind):
    mesh = make()
    ezdxf.options.write_fixed_meta_data_for_testing = True
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    doc.layers.add(name)
    attribs = {"layer": name}
    if kind == "3dfaces":
        mesh.render_3dfaces(msp, dxfattribs=attribs)
    else:
        mesh.render_polyface(msp, dxfattribs=attribs)
    doc.saveas(os.path.join(folder, name + ".dxf"))
    faces = [corners(face) for face in mesh.faces]
    with open(os.path.join(folder, name + ".txt"), "w", newline="\n") as out:
        out.write(f"# {name}: {len(mesh.vertices)} vertices, {len(faces)} faces of ezdxf's mesh in {name}.dxf\n")
        for v in mesh.vertices:
            out.write(f"v {v.x!r} {v.y!r} {v.z!r}\n")
        for face in faces:
            out.write("f " + " ".join(str(i) for i in face) + "\n")
    check_read_back(folder, name, mesh, kind)


def check_read_back(folder, name, mesh, kind):
    """The DXF read back by ezdxf holds the mesh's corners, face by face."""
    doc = ezdxf.readfile(os.path.join(folder, name + ".dxf"))
    msp = doc.modelspace()
    points = set()
    if kind == "3dfaces":
        faces = msp.query("3DFACE")
        assert len(faces) == len(mesh.faces), name
        for face in faces:
            points.update(tuple(v) for v in face.wcs_vertices())
    else:
        (polyface,) = msp.query("POLYLINE")
        assert polyface.is_poly_face_mesh, name
        for face in polyface.faces():
            points.update(tuple(v.dxf.location) for v in face[:-1])
    expected = {tuple(v) for v in mesh.vertices}
    assert points == expected, f"{name}: the DXF's corners are not the mesh's vertices"


def main(argv):
    if len(argv) == 3 and argv[1] == "--bench":
        os.makedirs(argv[2], exist_ok=True)
        write_model(argv[2], "bench", bench_torus, "polyface")
        return 0
    if len(argv) == 2 and argv[1] == "--check":
        with tempfile.TemporaryDirectory() as tmp:
            for name, make, kind in MODELS:
                write_model(tmp, name, make, kind)
            for name, draw in DRAWINGS:
                write_drawing(tmp, name, draw)
            files = [name + ext for name, _, _ in MODELS for ext in (".dxf", ".txt")]
            files += [name + ".dxf" for name, _ in DRAWINGS]
            differ = [
                f for f in files if not filecmp.cmp(os.path.join(tmp, f), os.path.join(HERE, f), shallow=False)
            ]
        if differ:
            print("differs from what make_dxf.py writes: " + ", ".join(differ))
            return 1
        return 0
    if len(argv) != 1:
        print(__doc__)
        return 2
    for name, make, kind in MODELS:
        write_model(HERE, name, make, kind)
    for name, draw in DRAWINGS:
        write_drawing(HERE, name, draw)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
