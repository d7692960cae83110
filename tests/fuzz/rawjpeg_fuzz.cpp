// libFuzzer target for the world's conversion of a downloaded JPEG: the fuzz
// bytes are the raw block of a ".jpg" package, converted once without
// parameters and no view (a 16-bit map of the picture's size) and once with
// "crop=yes" and a view whose device answers a 32-bit screen (a map of
// powers of two). Seeds: small baseline, progressive and grey JPEGs and a
// truncated one (rawjpeg_seeds.cpp). Either the package is converted (one
// material model with one map of the expected size and depth, the raw flag
// and root gone) or it is left exactly as it was; afterwards the heap has
// the live blocks it had before. Uncropped pictures above 4 million pixels
// are converted only cropped: the 16-bit map alone would take over 8 MB a
// run, which slows the fuzzer without reaching other code.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/picture/TexCodec.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/world/WorldRawData.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/support/RawDataPackage.h"

namespace {

constexpr int64_t kRawJpegFuzzMaxPixels = 4 << 20;

// Live blocks owned by the pool.
INT32 RawJpegFuzzBlocksOf(Pool* pool) {
  INT32 n = 0;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount != 0 && h->pool.get() == pool) ++n;
  return n;
}

void RawJpegFuzzOnce(spInstance* host, const std::vector<UINT8>& bytes, BOOL crop,
                     const JpegImageRecord& info) {
  RawDataPackage download(host, "Fuzz", "http://host/fuzz.jpg", bytes);
  Pool* pool = download.pool();
  void* raw = pool->root3.get();
  const INT32 blocks = RawJpegFuzzBlocksOf(pool);
  Pool* hostPool = spInstance::GetPool(host);
  pKeywordVal params = crop ? KvalParse(hostPool, "load crop=yes") : nullptr;
  WorldConvertRawData(download.world(), download.pkg(), params, nullptr);
  if (params) hostPool->vtbl->ReleaseBlock(hostPool, params);

  ModelArray* models = download.models();
  if (models->numElems == 0) {
    PoolFuzzCheck(pool->flags & kPoolRawData);
    PoolFuzzCheck(pool->root3.get() == raw);
    PoolFuzzCheck(RawJpegFuzzBlocksOf(pool) == blocks);
    return;
  }
  // Converted: the header's picture decoded whole into a map of its size.
  PoolFuzzCheck(models->numElems == 1 && info.width > 0 && info.height > 0);
  PoolFuzzCheck(!(pool->flags & kPoolRawData) && !pool->root3);
  auto* material =
      static_cast<Material*>(static_cast<PkgModel*>(models->Ops()->GetElemPtr(models, 0))->hModel.get());
  PoolFuzzCheck(material->IsClass(MaterialClass()) && material->Ops()->GetNumMaps(material) == 1);
  rnTexMap* map = material->texMapH;
  const INT32 width = crop ? 1 << TexSizeLog2(host, info.width) : info.width;
  const INT32 height = crop ? 1 << TexSizeLog2(host, info.height) : info.height;
  PoolFuzzCheck(map->txWidth == width && map->txHeight == height && map->txDepth == (crop ? 32 : 16));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] {
    spInstance* host = PoolFuzzHost();
    mmSys* mm = host->GetMmSys();
    const INT32 before = PoolFuzzLiveBlocks(mm);
    // The picture's size as the conversion's first pass reads it.
    JpegImageRecord info{};
    info.data = const_cast<UINT8*>(bytes.data());
    info.dataBytes = static_cast<INT32>(bytes.size());
    info.imageBits = 24;
    const BOOL sized = !bytes.empty() && JpegDecompress(&info);
    if (!sized || static_cast<int64_t>(info.width) * info.height <= kRawJpegFuzzMaxPixels)
      RawJpegFuzzOnce(host, bytes, FALSE, info);
    {
      RawDataScreenView view(host);
      RawJpegFuzzOnce(host, bytes, TRUE, info);
    }
    PoolFuzzCheck(PoolFuzzLiveBlocks(mm) == before);
  });
  return 0;
}
