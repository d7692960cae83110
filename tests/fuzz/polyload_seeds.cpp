// Writes the seed inputs of polyload_fuzz into the folder given: pool images
// whose root is a mesh, saved by our own writer with its arrays in every
// stored form: in memory form (a plain save), byte triangles (no authoring
// unit), UINT16 triangles with half-float vertices, unit-value texture
// pairs and packed normals, the extended forms (bit-packed triangles,
// packed vertices, 3-byte texture entries, no normals), bit-packed
// triangles over unpacked vertices, and normals as unit values.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxPacked.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/PolyStore.h"
#include "support/ByteStream.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

PolyAuthoringSettings g_polySeedSettings;

uArray* PolySeedArray(Pool* pool, INT16 elemSize, INT32 count, const void* bytes) {
  uArray* a = NewArray(uArrayClassDesc(), pool, 1, elemSize, count);
  std::memcpy(reinterpret_cast<UINT8*>(a) + sizeof(uArray), bytes,
              static_cast<size_t>(elemSize) * static_cast<size_t>(count));
  return a;
}

void PolySeedSet(ptr32<uArray>& field, uArray* a) {
  if (uArray* old = field) old->vtbl->Release(old);
  field = a;
}

// A wavy grid of cols x rows vertices with two triangles per cell, a
// texture pair per corner and a normal per vertex; with unitNormals the
// normals are stored as four unit values each.
Poly* PolySeedMesh(Pool* pool, INT32 cols, INT32 rows, bool unitNormals) {
  std::vector<REAL> verts, interps, shades;
  std::vector<INT32> tris;
  for (INT32 r = 0; r < rows; ++r)
    for (INT32 c = 0; c < cols; ++c) {
      const REAL z = std::sin(0.7f * static_cast<REAL>(c)) * std::cos(0.5f * static_cast<REAL>(r));
      verts.insert(verts.end(), {static_cast<REAL>(c) * 0.5f, static_cast<REAL>(r) * 0.75f, z});
      shades.insert(shades.end(), {-0.3f * z, 0.2f, 1.0f, 1.0f});
    }
  for (INT32 r = 0; r + 1 < rows; ++r)
    for (INT32 c = 0; c + 1 < cols; ++c) {
      const INT32 a = r * cols + c;
      tris.insert(tris.end(),
                  {3 * a, 3 * (a + 1), 3 * (a + cols), 3 * (a + 1), 3 * (a + cols + 1), 3 * (a + cols)});
    }
  for (size_t i = 0; i < tris.size(); ++i)
    interps.insert(interps.end(), {static_cast<REAL>(i % 7) * 0.3f - 1.0f, static_cast<REAL>(i % 5) * 2.5f});
  auto* p = static_cast<Poly*>(PolyClass()->vtbl->New(PolyClass(), pool));
  const auto count = [](size_t n, size_t per) { return static_cast<INT32>(n / per); };
  PolySeedSet(p->hRelVerts, PolySeedArray(pool, 12, count(verts.size(), 3), verts.data()));
  PolySeedSet(p->hPolys, PolySeedArray(pool, 12, count(tris.size(), 3), tris.data()));
  PolySeedSet(p->hInterps, PolySeedArray(pool, 8, count(interps.size(), 2), interps.data()));
  if (unitNormals) {
    std::vector<UINT16> units;
    for (REAL v : shades) units.push_back(fxPackUnit16(v / 1.2f));
    PolySeedSet(p->hShadeArray, PolySeedArray(pool, 8, count(units.size(), 4), units.data()));
  } else {
    PolySeedSet(p->hShadeArray, PolySeedArray(pool, 16, count(shades.size(), 4), shades.data()));
  }
  return p;
}

// A mesh saved with a mark of `type` and the unit settings given (none
// for unit = false).
void PolySeed(spInstance* host, const std::string& folder, const std::string& name, INT32 cols, INT32 rows,
              INT32 type, bool unit, PolyAuthoringSettings settings, bool unitNormals = false) {
  g_polySeedSettings = settings;
  SetPolyAuthoringSource(unit ? [](Poly*, PolyAuthoringSettings* out) {
    *out = g_polySeedSettings;
    return TRUE;
  } : PolyAuthoringSource(nullptr));
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  pool->root4 = PolySeedMesh(pool, cols, rows, unitNormals);
  ByteStream out;
  MarkArgs args{type, 0};
  pool->vtbl->WriteToStream(pool, &out, &args);
  SeedWriteFile(folder, name, out.bytes);
  pool->vtbl->Release(pool);
}

int PolySeedRun(const std::string& folder) {
  const PolyAuthoringSettings all{FALSE, {TRUE, TRUE, TRUE}};
  const PolyAuthoringSettings extended{TRUE, {TRUE, TRUE, TRUE}};
  const PolyAuthoringSettings unpacked{TRUE, {FALSE, TRUE, FALSE}};
  const int code = SeedWithHost([&](spInstance* host) {
    PolySeed(host, folder, "poly_memory.pool", 4, 3, mtMarkAll, false, {});
    PolySeed(host, folder, "poly_bytes.pool", 4, 3, mtMarkWeb, false, {});
    PolySeed(host, folder, "poly_halves.pool", 10, 9, mtMarkWeb, true, all);
    PolySeed(host, folder, "poly_extended.pool", 10, 9, mtMarkStream, true, extended);
    PolySeed(host, folder, "poly_unpacked.pool", 8, 8, mtMarkWeb, true, unpacked);
    PolySeed(host, folder, "poly_unit_normals.pool", 4, 3, mtMarkAll, false, {}, true);
  });
  SetPolyAuthoringSource(nullptr);
  return code;
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "polyload_seeds", PolySeedRun); }
