// Writes "polymesh.pool" into the folder given: a pool image whose root is a
// mesh of two triangles over four vertices whose arrays are laid out by
// hand in stored forms (bit-packed triangles, packed vertices, 16-bit unit
// texture coordinates, 3-byte normals), saved without marking. kdump's test
// lists the mesh's arrays from it.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxPacked.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

// A new array of count elements of elemSize bytes holding the bytes given.
uArray* PolyPoolArray(Pool* pool, INT32 elemSize, INT32 count, const void* bytes) {
  uArray* a = NewArray(uArrayClassDesc(), pool, 1, elemSize, count);
  std::memcpy(uArray::GetElemPtr(a, 0), bytes, static_cast<size_t>(elemSize) * static_cast<size_t>(count));
  return a;
}

void PolyPoolReplace(ptr32<uArray>& field, uArray* stored) {
  if (uArray* old = field) old->vtbl->Release(old);
  field = stored;
}

int Run(const std::string& folder) {
  return SeedWithHost([&](spInstance* host) {
    mmSys* mm = host->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    auto* p = static_cast<Poly*>(PolyClass()->vtbl->New(PolyClass(), pool));
    // Triangles (0 1 2) (1 3 2): count 2, then 3-bit vertex indices.
    const UINT32 tris[2] = {2, 0u | 1u << 3 | 2u << 6 | 1u << 9 | 3u << 12 | 2u << 15};
    PolyPoolReplace(p->hPolys, PolyPoolArray(pool, 4, 2, tris));
    // Vertices: the unit square at z = 0; header scale (1, 1, 0), minimum 0.
    UINT32 verts[7] = {};
    const UINT16 header[6] = {fxFloatToHalf(1), fxFloatToHalf(1), 0, 0, 0, 0};
    std::memcpy(verts, header, sizeof header);
    for (UINT32 v = 0; v < 4; ++v)
      verts[3 + v] = fxPackMantissa10(1.0f + static_cast<REAL>(v & 1)) |
                     fxPackMantissa10(1.0f + static_cast<REAL>(v >> 1)) << 10 | fxPackMantissa12(1.0f) << 20;
    PolyPoolReplace(p->hRelVerts, PolyPoolArray(pool, 4, 7, verts));
    // Texture coordinates: scale (16, 16), then six pairs of unit values.
    UINT16 st[14] = {fxFloatToHalf(16), fxFloatToHalf(16)};
    for (INT32 i = 0; i < 6; ++i) {
      st[2 + 2 * i] = fxPackUnit16(0.0625f * static_cast<REAL>(i % 2));
      st[3 + 2 * i] = fxPackUnit16(0.0625f * static_cast<REAL>(i / 3));
    }
    PolyPoolReplace(p->hInterps, PolyPoolArray(pool, 4, 7, st));
    // Normals: (0, 0, -1) per vertex (a = 2, z negative).
    const UINT8 shades[12] = {0x88, 0, 0, 0x88, 0, 0, 0x88, 0, 0, 0x88, 0, 0};
    p->hShadeArray = PolyPoolArray(pool, 3, 4, shades);
    pool->root4 = p;
    SeedWriteFile(folder, "polymesh.pool", SeedPoolImage(pool));
    pool->vtbl->Release(pool);
  });
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "polymesh_pool", Run); }
