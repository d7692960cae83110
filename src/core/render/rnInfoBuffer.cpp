// The software device's per-pixel buffer: making, clearing and freeing its
// cells. The lookup tables and the per-pixel queries come with the
// rasteriser; until then the tables are none and the queries answer 0.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/math/fxRect.h"
#include "core/render/SoftRenderDevice.h"

namespace {

rnInfoCell rnClearCell() {
  rnInfoCell clear;
  clear.info = 0;
  std::memcpy(&clear.depth, &kClearDepthBits, sizeof clear.depth);
  return clear;
}

}  // namespace

INT32 SoftRenderDevice::InitInfoBuffer(rnRender*, Pool* pool, rnInfoBuffer* iBuffer, const INT32* bounds) {
  if (!iBuffer || !bounds || !pool) return 0;
  *iBuffer = rnInfoBuffer{};
  // Sizes from a screen mode or a content file: worked out in 64 bits and
  // refused beyond the largest block.
  const int64_t right = bounds[2], bottom = bounds[3];
  if (right <= 0 || bottom <= 0) return 0;
  const int64_t bytes = (right + 2) * bottom * int64_t{sizeof(rnInfoCell)};
  if (bytes > int64_t{mmMaxBlockSize}) return 0;
  void* block = pool->vtbl->Alloc(pool, static_cast<UINT32>(bytes), kInfoBufferTag);
  if (!block) return 0;
  std::memcpy(iBuffer->bounds, bounds, sizeof iBuffer->bounds);
  iBuffer->pitch = bounds[2];
  iBuffer->cellSize = sizeof(rnInfoCell);
  iBuffer->block = block;
  iBuffer->cells = static_cast<rnInfoCell*>(block);
  // Every cell of the block starts clear, the spare ones past the rows too.
  const rnInfoCell clear = rnClearCell();
  std::fill_n(iBuffer->cells.get(), (right + 2) * bottom, clear);
  return 1;
}

void SoftRenderDevice::DisposeInfoBuffer(rnRender*, rnInfoBuffer* iBuffer) {
  if (!iBuffer) return;
  if (void* block = iBuffer->block) {
    Pool* pool = PoolOf(block);
    pool->vtbl->ReleaseBlock(pool, block);
  }
  *iBuffer = rnInfoBuffer{};
}

void SoftRenderDevice::SetInfoBuffer(rnRender*, rnInfoBuffer* iBuffer, const INT32* bounds) {
  if (!iBuffer || !bounds || !iBuffer->cells) return;
  INT32 r[4];
  if (!RectIntersect(bounds, iBuffer->bounds, r)) return;
  // The cells run from (0, 0); a buffer whose left or top lies below 0 has
  // no cells there.
  r[0] = std::max(r[0], 0);
  r[1] = std::max(r[1], 0);
  if (r[0] >= r[2] || r[1] >= r[3]) return;
  const rnInfoCell clear = rnClearCell();
  for (INT32 y = r[1]; y < r[3]; ++y) {
    rnInfoCell* row = iBuffer->cells.get() + static_cast<int64_t>(y) * iBuffer->pitch;
    std::fill(row + r[0], row + r[2], clear);
  }
}

void SoftRenderDevice::ClearInfoBuffer(rnRender* self, rnInfoBuffer* iBuffer) {
  if (iBuffer) SetInfoBuffer(self, iBuffer, iBuffer->bounds);
}

void SoftRenderDevice::SetObjectInfo(rnRender* self, INT16 info) {
  Of(self)->infoBuffer.info = static_cast<UINT32>(static_cast<INT32>(info)) << 20;
}

INT16 SoftRenderDevice::GetObjectInfo(rnRender*, const INT32*) { return 0; }
INT32 SoftRenderDevice::GetZDepth(rnRender*, const INT32*) { return 0; }
INT32 SoftRenderDevice::GetRenderInfo(rnRender*, const INT32*) { return 0; }
