// Writes the seed inputs of texmap_fuzz into the folder given: pool images
// holding texture maps of each kind our code makes (32- and 16-bit RGB, a
// grey map, palette maps of 1, 2, 4 and 8 bits with 256 colours among them,
// a map with an alpha plane, a JPEG map when the conversion makes one,
// wavelet maps the conversion makes and a wavelet block the codec refuses),
// one image per map and "maps.pool" with all of them in one
// chain, which kdump's test lists.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/texture/rnTexMap.h"
#include "platform/LowThread.h"
#include "support/ByteStream.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

// A gradient with a varying alpha byte.
void Gradient(rnTexMap* m) {
  for (INT32 y = 0; y < m->txHeight; ++y)
    for (INT32 x = 0; x < m->txWidth; ++x) {
      const UINT32 v = 0x01000000u * static_cast<UINT32>((x + y) & 0xFF) | static_cast<UINT32>(x * 8 << 16) |
                       static_cast<UINT32>(y * 8 << 8) | 0x40u;
      std::memcpy(m->Data() + y * m->txRowBytes + 4 * x, &v, 4);
    }
}

// The maps, each made in `pool`; null entries are kinds this build cannot make.
std::vector<std::pair<std::string, rnTexMap*>> Maps(Pool* pool) {
  std::vector<std::pair<std::string, rnTexMap*>> maps;
  rnTexMap* rgb = NewTexMap(pool, 16, 8, 32);
  Gradient(rgb);
  maps.push_back({"rgb32", rgb});
  maps.push_back({"rgb16", NewTexMap(pool, 5, 3, 16)});
  rnTexMap* grey = NewTexMap(pool, 7, 2, 8);
  grey->txType = txGrayscale;
  for (INT32 i = 0; i < grey->txRowBytes * 2; ++i) grey->Data()[i] = static_cast<UINT8>(i & 31);
  maps.push_back({"grey", grey});
  for (INT32 colors : {2, 4, 16, 256}) {
    rnTexMap* pal = NewIndexedTexMap(pool, 9, 3, colors);
    const UINT32 bytes = BlockHeader(pal)->size - kTexMapHeaderSize;
    for (UINT32 i = 0; i < bytes; ++i) pal->Data()[i] = static_cast<UINT8>(i * 37);
    for (INT32 i = 0; i < pal->PaletteCount(); ++i)
      pal->GetPalettePtr()[i] = static_cast<UINT16>(i * 129 & 0x7FFF);
    maps.push_back({"palette" + std::to_string(colors), pal});
  }
  rnTexMap* tinted = NewTexMap(pool, 6, 4, 32);
  Gradient(tinted);
  tinted->SetFlags(txHasAlphaTint);
  auto* plane = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 24, kTexAlphaPlaneTag));
  for (UINT8 i = 0; i < 24; ++i) plane[i] = static_cast<UINT8>(i * 10);
  tinted->txAlphaRef = plane;
  maps.push_back({"alphaplane", tinted});
  rnCompressOptions jpeg{rnCompJPEG, FALSE, 8, FALSE, 50};
  rnTexMap* big = NewTexMap(pool, 32, 32, 32);
  Gradient(big);
  rnTexMap* compressed = big->Ops()->ConvertMap(big, &jpeg);
  big->vtbl->Release(big);
  if (compressed && compressed->txType == txJPEG) maps.push_back({"jpeg", compressed});
  // Wavelet maps the conversion makes (a blob smaller than the pixels).
  for (INT32 quality : {25, 50}) {
    rnCompressOptions wavelet{rnCompWAVE, FALSE, 8, FALSE, quality};
    rnTexMap* source = NewTexMap(pool, 32, 32, 32);
    Gradient(source);
    rnTexMap* made = source->Ops()->ConvertMap(source, &wavelet);
    source->vtbl->Release(source);
    if (made && made->txType == txWAVE)
      maps.push_back({"wavelet" + std::to_string(quality), made});
    else if (made)
      made->vtbl->Release(made);
  }
  // A wavelet block as a stream of bytes the codec will not accept.
  rnTexMap* wave = NewTexMap(pool, 1, 4, 32);
  wave->txType = txWAVE;
  wave->txDepth = 4;
  std::memset(wave->Data(), 0x21, 16);
  maps.push_back({"wave", wave});
  return maps;
}

int Run(const std::string& folder) {
  return SeedWithHost([&](spInstance* host) {
    mmSys* mm = host->GetMmSys();
    // One image per map.
    Pool* probe = mm->vtbl->NewPool(mm);
    const size_t kinds = Maps(probe).size();
    probe->vtbl->Release(probe);
    for (size_t k = 0; k < kinds; ++k) {
      Pool* pool = mm->vtbl->NewPool(mm);
      auto maps = Maps(pool);
      for (size_t i = 0; i < maps.size(); ++i)
        if (i != k) {
          if (maps[i].second->txAlphaRef) pool->vtbl->ReleaseBlock(pool, maps[i].second->txAlphaRef.get());
          maps[i].second->txAlphaRef = nullptr;
          maps[i].second->vtbl->Release(maps[i].second);
        }
      SeedWriteFile(folder, "map_" + maps[k].first + ".pool", SeedPoolImage(pool));
      pool->vtbl->Release(pool);
    }
    // All of them in one chain.
    Pool* pool = mm->vtbl->NewPool(mm);
    auto maps = Maps(pool);
    for (size_t i = 1; i < maps.size(); ++i) maps[0].second->Ops()->AppendMap(maps[0].second, maps[i].second);
    SeedWriteFile(folder, "maps.pool", SeedPoolImage(pool));
    pool->vtbl->Release(pool);
  });
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "texmap_seeds", Run); }
