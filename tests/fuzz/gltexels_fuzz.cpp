// libFuzzer target for the OpenGL device's texel conversion: the fuzz bytes
// are loaded as a pool image with their totalSize and checksum made right
// (texmap_fuzz's seeds, texmap_seeds.cpp, serve here too). Every map of a
// loaded pool, as loaded and decompressed to 32 bits, is read the way the
// device reads it before an upload (GlTexelSourceOf) and, when the device
// takes it, converted to RGBA with the content flags, the signed and mask
// forms and the alpha and tint levels the input chooses. A crash, a read
// outside the map's texels or plane, or a heap whose walker objects is a
// fault; releasing everything leaves the heap as it was.
#include <cstdint>
#include <vector>

#include "components/openglrender/GlTexels.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/texture/rnTexMap.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"

namespace {

std::vector<rnTexMap*> MapsOf(Pool* pool) {
  std::vector<rnTexMap*> maps;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* m = static_cast<rnTexMap*>(BlockData(h));
    if (m->IsClass(rnTexMapClassDesc()) && maps.size() < 8) maps.push_back(m);
  }
  return maps;
}

// Converts the map in the forms the salt picks; the conversion's output is
// one buffer of exactly width x height RGBA texels.
void Convert(rnTexMap* m, UINT32 salt) {
  const UINT8 flags = m->Flags();
  // The content flags the device acts on, as the input sets them.
  m->SetFlags(static_cast<UINT8>((flags & ~kTexContentFlags) | (salt & kTexContentFlags)));
  GlTexelSource source{};
  if (GlTexelSourceOf(m, &source)) {
    // Maps of the fuzzer's sizes stay small enough to convert whole.
    if (int64_t{source.width} * source.height <= (1 << 20)) {
      std::vector<UINT8> rgba(static_cast<size_t>(source.width) * source.height * 4);
      UINT8 alphaTable[256], tintTable[256];
      const BOOL isSigned = (salt >> 8) & 1, maskMode = (salt >> 9) & 1;
      GlAlphaTable(alphaTable, static_cast<INT32>((salt >> 10) & 0xFF));
      GlTintTable(tintTable, static_cast<INT32>((salt >> 18) & 0xFF), isSigned);
      GlConvertTexels(source, isSigned, maskMode, alphaTable, tintTable, rgba.data());
    }
  }
  m->SetFlags(flags);
}

void RunOne(const std::vector<UINT8>& bytes) {
  PoolFuzzRunLoaded(bytes, [&](Pool* pool, UINT32 salt) {
    for (rnTexMap* m : MapsOf(pool)) {
      Convert(m, salt);
      // The map as the engine hands 32-bit maps to a device.
      rnTexMap* next = m->next;
      m->next = nullptr;
      rnTexMap* plain = nullptr;
      RaisedCode([&] { plain = m->Ops()->DecompressTextureList(m, 32); });
      m->next = next;
      if (plain) {
        Convert(plain, salt * 2654435761u);
        plain->Ops()->DisposeTextureList(plain);
      }
      salt = salt * 40503u + 1;
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}
