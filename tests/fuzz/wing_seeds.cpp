// Writes the seed inputs of wing_fuzz into the folder given: pool images
// whose root is a winged-edge mesh built by the engine from a triangle mesh:
// the 12-triangle cube, a 301-triangle strip (two particle groups) and an
// open 3 x 3 grid of quads with a creased edge. kdump's test lists the cube.
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/Wing.h"
#include "support/ByteStream.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

// A triangle mesh over the points (x, y, z per vertex) and triangles
// (vertex indices), in pool.
Poly* WingSeedPoly(Pool* pool, const std::vector<REAL>& points, const std::vector<INT32>& tris) {
  auto* p = static_cast<Poly*>(PolyClass()->vtbl->New(PolyClass(), pool));
  for (size_t i = 0; i + 3 <= points.size(); i += 3)
    p->hRelVerts = p->hRelVerts->AddElem(&points[i], nullptr);
  for (size_t i = 0; i + 3 <= tris.size(); i += 3) {
    const INT32 offsets[3] = {3 * tris[i], 3 * tris[i + 1], 3 * tris[i + 2]};
    p->hPolys = p->hPolys->AddElem(offsets, nullptr);
    for (INT32 k = 0; k < 3; ++k) {
      const REAL st[2] = {points[3 * static_cast<size_t>(tris[i + k])],
                          points[3 * static_cast<size_t>(tris[i + k]) + 1]};
      p->hInterps = p->hInterps->AddElem(st, nullptr);
    }
  }
  return p;
}

// The mesh built from the triangles, saved as the root of its pool.
template <class Edit>
void WingSeed(spInstance* host, const std::string& folder, const std::string& name,
              const std::vector<REAL>& points, const std::vector<INT32>& tris, INT32 lodDepth, Edit&& edit) {
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  Poly* poly = WingSeedPoly(pool, points, tris);
  auto* w = static_cast<Wing*>(WingClass()->vtbl->New(WingClass(), pool));
  w->LodDepth = lodDepth;
  Wing::AddPolyToWing(w, poly);
  poly->vtbl->Release(poly);
  edit(w);
  pool->root4 = w;
  ByteStream out;
  MarkArgs args{mtMarkAll, 0};
  pool->vtbl->WriteToStream(pool, &out, &args);
  SeedWriteFile(folder, name, out.bytes);
  pool->vtbl->Release(pool);
}

int WingSeedRun(const std::string& folder) {
  return SeedWithHost([&](spInstance* host) {
    const std::vector<REAL> cube = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    const std::vector<INT32> cubeTris = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                         1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    WingSeed(host, folder, "wing_cube.pool", cube, cubeTris, 2, [](Wing*) {});

    std::vector<REAL> strip;
    std::vector<INT32> stripTris;
    for (INT32 i = 0; i < 303; ++i)
      strip.insert(strip.end(),
                   {static_cast<REAL>(i / 2), static_cast<REAL>(i % 2), 0.1f * static_cast<REAL>(i % 5)});
    for (INT32 i = 0; i < 301; ++i) {
      const INT32 first = i % 2 == 0 ? i : i + 1, second = i % 2 == 0 ? i + 1 : i;
      stripTris.insert(stripTris.end(), {first, second, i + 2});
    }
    WingSeed(host, folder, "wing_strip301.pool", strip, stripTris, 3, [](Wing*) {});

    // A 4 x 4 grid of vertices (3 x 3 cells, two triangles each), its inner
    // edge from vertex 5 to 6 creased at 1.5.
    std::vector<REAL> grid;
    std::vector<INT32> gridTris;
    for (INT32 r = 0; r < 4; ++r)
      for (INT32 c = 0; c < 4; ++c) grid.insert(grid.end(), {static_cast<REAL>(c), static_cast<REAL>(r), 0});
    for (INT32 r = 0; r < 3; ++r)
      for (INT32 c = 0; c < 3; ++c) {
        const INT32 a = 4 * r + c;
        gridTris.insert(gridTris.end(), {a, a + 1, a + 5, a, a + 5, a + 4});
      }
    WingSeed(host, folder, "wing_grid.pool", grid, gridTris, 4, [](Wing* w) {
      if (mdWEdge* e = Wing::GetEdgeByVerts(w, 0, 5, 6)) e->weight = Wing::REALToWeight(1.5f);
    });
  });
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "wing_seeds", WingSeedRun); }
