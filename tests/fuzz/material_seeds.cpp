// Writes the seed inputs of material_fuzz into the folder given: pool images
// whose root is a material, saved by our own writer: two 32-bit maps (one
// with txHasAlphaTint) and their records web-marked into the palette form,
// the same as JPEG, a 32-bit and a 16-bit map saved as they are, a logo
// material with one map, and a material without maps. kdump's test lists
// "material.pool".
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/scene/meshes/Material.h"
#include "platform/LowThread.h"
#include "support/ByteStream.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

rnCompressOptions g_seedOptions{};

// Four flat 8 x 8 blocks.
rnTexMap* Blocks(Pool* pool, INT32 w, INT32 h, UINT32 base, UINT8 flags) {
  rnTexMap* m = NewTexMap(pool, w, h, 32);
  for (INT32 y = 0; y < h; ++y)
    for (INT32 x = 0; x < w; ++x) {
      const UINT32 v = base + static_cast<UINT32>(((y / 8) & 1) * 2 + ((x / 8) & 1)) * 0x00302010u;
      std::memcpy(m->Data() + y * m->txRowBytes + 4 * x, &v, 4);
    }
  m->SetFlags(flags);
  return m;
}

// A material of `cls` with the maps the kind asks for, saved with a mark of
// `type` into `name`.
void Seed(spInstance* host, const std::string& folder, const std::string& name, spClass* cls, int kind,
          INT32 type) {
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  auto* m = static_cast<Material*>(cls->vtbl->New(cls, pool));
  if (kind >= 1) m->Ops()->AttachMap(m, Blocks(pool, 16, 16, 0xFF102030u, 0), 0);
  if (kind == 2) m->Ops()->AttachMap(m, Blocks(pool, 16, 8, 0x80405060u, txHasAlphaTint), 1);
  if (kind == 3) m->Ops()->AttachMap(m, NewTexMap(pool, 5, 3, 16), 1);
  Material::SyncAttrs(m, FALSE);
  if (m->Ops()->GetNumMaps(m) > 1) {
    mdMaterialAttrs a = kDefaultMaterialAttrs;
    a.ks = 0.25f;
    a.flags = maAutoUpdate;
    m->Ops()->SetNthAttr(m, 1, &a);
  }
  pool->root4 = m;
  ByteStream out;
  MarkArgs args{type, 0};
  pool->vtbl->WriteToStream(pool, &out, &args);
  SeedWriteFile(folder, name, out.bytes);
  pool->vtbl->Release(pool);
}

int Run(const std::string& folder) {
  SetMaterialCompressOptionsSource([](Material*, rnCompressOptions* out) { *out = g_seedOptions; });
  const int code = SeedWithHost([&](spInstance* host) {
    Seed(host, folder, "material.pool", MaterialClass(), 2, mtMarkWeb);
    g_seedOptions = rnCompressOptions{rnCompJPEG, FALSE, 8, FALSE, 75};
    Seed(host, folder, "material_jpeg.pool", MaterialClass(), 2, mtMarkWeb);
    g_seedOptions = rnCompressOptions{};
    Seed(host, folder, "material_mixed.pool", MaterialClass(), 3, mtMarkAll);
    Seed(host, folder, "material_logo.pool", LogoClass(), 1, mtMarkStream);
    Seed(host, folder, "material_empty.pool", MaterialClass(), 0, mtMarkWeb);
  });
  SetMaterialCompressOptionsSource(nullptr);
  return code;
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "material_seeds", Run); }
