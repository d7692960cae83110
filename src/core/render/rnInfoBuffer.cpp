// The software device's per-pixel buffer: making, clearing and freeing its
// cells, the per-pixel queries, and the lookup tables that share its block.
#include "core/render/rnInfoBuffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/math/fxMat4.h"
#include "core/math/fxRect.h"
#include "core/math/fxRoutines.h"
#include "core/render/RowFill.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnRaster.h"

namespace {

// The bit pattern is turned into a float at compile time, so a clear cell holds the largest finite
// float, and a smaller projected depth counts as nearer than it.
constexpr REAL kClearDepth = std::bit_cast<REAL>(kClearDepthBits);

inline void ClearCell(rnInfoCell& cell) {
  cell.info = 0;
  cell.depth = kClearDepth;
}
inline void ClearCell(rnDepthCell& cell) { cell.depth = kClearDepth; }

inline UINT32 CellInfo(const rnInfoCell& cell) { return cell.info; }
inline UINT32 CellInfo(const rnDepthCell&) { return 0; }

// The cell under a point strictly inside the buffer, or none.
template <class Cell>
const Cell* CellAt(const rnInfoBuffer* iBuffer, const INT32* point) {
  // Answering none for a missing record, missing cells or a cell size mismatch lets the three
  // queries below share one failure path that yields 0.
  if (!iBuffer || !point) return nullptr;
  const Cell* cells = InfoCells<Cell>(iBuffer);
  // The sign tests are needed besides the rectangle test because bounds may start below 0 while
  // the cells start at (0, 0).
  if (!cells || !PointInRect(point, iBuffer->bounds) || point[0] < 0 || point[1] < 0) return nullptr;
  return cells + static_cast<int64_t>(point[1]) * iBuffer->pitch + point[0];
}

}  // namespace

void BuildBlendTable(UINT8* table, INT32 alpha, BOOL tint) {
  const INT32 A = alpha & 0xFF;
  for (INT32 c = 0; c < 64; ++c) {
    // Coverage c and alpha A combine into one weight. With A 255, c = 63 gives a = (252 * 255) >>
    // 8 = 251.
    const INT32 a = (4 * c * A) >> 8;
    for (INT32 d = 0; d < 64; ++d)
      for (INT32 s = 0; s < 64; ++s) {
        // A 6-bit level widens to the top of its step, so level 63 becomes 255 and level 0 becomes
        // 3.
        const INT32 dest = 4 * d + 3;
        INT32 v;
        if (!tint) {
          // Without the case for zero coverage the shift would darken untouched pixels: dest 255
          // would give (255 * 255) >> 8 = 254.
          v = c == 0 ? dest : ((255 - a) * dest + 4 * s * a) >> 8;
        } else if (c == 0 && s == 63) {
          // No coverage and a full source must leave the destination exactly as it is; with A 255
          // the formula below would turn 255 into 249.
          v = dest;
        } else {
          // The source level tints the destination: a full source leaves it,
          // a dark one darkens it in proportion to A.
          const INT32 t = ((A * 4 * s) >> 8) - A + 255;
          v = (4 * s * a + (((t | 3) * dest) >> 8) * (255 - a)) >> 8;
        }
        table[c * 4096 + d * 64 + s] = static_cast<UINT8>(v);
      }
  }
}

void BuildLightTable(UINT8* table) {
  for (INT32 i = 0; i < 256; ++i)
    for (INT32 j = 0; j < 256; ++j) {
      // Level 128 is neutral. Below it the channel is scaled, so level 64 turns 200 into 100;
      // above it the excess is added and capped, so level 192 turns 200 into 255. The final shift
      // stores these as 25 and 63.
      const INT32 v = i <= 128 ? (i * j) >> 7 : std::min(j + i - 128, 255);
      table[i * 256 + j] = static_cast<UINT8>(v >> 2);
    }
}

void BuildBumpTable(INT16* table, REAL scale) {
  const REAL unit = 4096.0f * scale;
  for (INT32 i = 0; i < 64; ++i) {
    // Each angle starts again from the identity, so rounding does not build up over the 64 steps
    // of 5.625 degrees.
    fxMat4 m = fxIdentityMat4;
    fxMat4RotateZ(m, static_cast<REAL>(i) * 360.0f / 64.0f);
    for (INT32 j = -8; j < 8; ++j)
      for (INT32 k = -8; k < 8; ++k) {
        // Column and row offsets are eighths from -1 to 0.875. With scale 1 and angle 0, k = 4 and
        // j = 0 give (0.5, 0), stored as the pair (2048, 0).
        const fxVect3 p = {static_cast<REAL>(k) / 8.0f, static_cast<REAL>(j) / 8.0f, 0.0f};
        fxVect3 q;
        fxRoutines.transform(m, p, q);
        // Truncated, saturated at the 16-bit range (a large scale would
        // otherwise wrap).
        auto offset = [](REAL v) {
          const INT32 t = fxRectTruncate(v);
          return static_cast<INT16>(std::clamp(t, -32768, 32767));
        };
        // Indexes count INT16 values, two per entry; angle 0, j = 0, k = 4 lands at 2 * (8 * 16 +
        // 12) = 280.
        INT16* entry = table + 2 * ((i * 16 + (j + 8)) * 16 + (k + 8));
        entry[0] = offset(q[0] * unit);
        entry[1] = offset(q[1] * unit);
      }
  }
}

void BuildLineTable(UINT8* table) {
  // The unit squares of the row below, the centre row and the row above.
  static const REAL kBelow[4] = {0.0f, 1.0f, 1.0f, 2.0f};
  static const REAL kCentre[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  static const REAL kAbove[4] = {0.0f, -1.0f, 1.0f, 0.0f};
  for (INT32 i = 0; i < 64; ++i) {
    const REAL slope = static_cast<REAL>(i - 32) / 32.0f;
    for (INT32 j = 0; j < 32; ++j) {
      const REAL p = static_cast<REAL>(j) / 32.0f;
      // The line's piece across one pixel column, as four x, y corners in order around its edge.
      // It is 0.96 high, centred on p at the left side and on p + slope at the right.
      const REAL quad[8] = {0.0f, p - 0.48f,         0.0f, p + 0.48f,
                            1.0f, p + slope + 0.48f, 1.0f, p + slope - 0.48f};
      auto coverage = [&quad](const REAL* rect) {
        // The cap keeps an area that rounds slightly above 1 from overflowing the weight byte.
        return std::min(ClippedPolygonArea(quad, rect) * 255.0f, 255.0f);
      };
      const REAL F = coverage(kBelow), D = coverage(kCentre), G = coverage(kAbove);
      UINT8* entry = table + 4 * (i * 32 + j);
      // The three weights blur the coverage between neighbouring rows. The factors of F, D and G
      // each add up to 1 over the three entries, so the total is kept apart from truncation. For
      // slope 0 and p = 0, F is 0 and D and G are 122.4, giving 9, 112 and 122.
      entry[0] = static_cast<UINT8>(fxRectTruncate(0.92f * F + 0.08f * D));
      entry[1] = static_cast<UINT8>(fxRectTruncate(0.08f * F + 0.07f * G + 0.85f * D));
      entry[2] = static_cast<UINT8>(fxRectTruncate(0.93f * G + 0.07f * D));
      entry[3] = 0;
    }
  }
}

template <class Cell>
INT32 InitInfoBufferOf(Pool* pool, rnInfoBuffer* iBuffer, const INT32* bounds, REAL bumpScale) {
  // The record is zeroed before any other check, so a failed call leaves no cells and later
  // queries answer 0. A block the record already held is not released here; DisposeInfoBuffer must
  // run first.
  if (!iBuffer) return 0;
  *iBuffer = rnInfoBuffer{};
  if (!bounds || !pool) return 0;
  // Sizes from a screen mode or a content file: worked out in 64 bits and
  // refused beyond the largest block.
  const int64_t right = bounds[2], bottom = bounds[3];
  if (right <= 0 || bottom <= 0) return 0;
  // For 640 x 480 with 8-byte cells this is 642 * 480 * 8 = 2465280 bytes, and 3128832 with the
  // tables.
  const int64_t cellBytes = (right + 2) * bottom * int64_t{sizeof(Cell)};
  const int64_t bytes = cellBytes + kInfoTablesBytes;
  if (bytes > int64_t{mmMaxBlockSize}) return 0;
  UINT8* block = static_cast<UINT8*>(PoolAllocOrNone(pool, static_cast<uint64_t>(bytes), kInfoBufferTag));
  if (!block) return 0;
  std::memcpy(iBuffer->bounds, bounds, sizeof iBuffer->bounds);
  // Rows are packed at the right bound, not at right + 2, so the spare cells all lie together
  // after the last row.
  iBuffer->pitch = bounds[2];
  // InfoCells compares this size with its own cell type and refuses a mismatch, which matters
  // because the cells pointer is typed rnInfoCell for either kind.
  iBuffer->cellSize = sizeof(Cell);
  iBuffer->block = block;
  iBuffer->cells = reinterpret_cast<rnInfoCell*>(block);
  UINT8* tables = block + cellBytes;
  iBuffer->lightTable = tables;
  iBuffer->bumpTable = tables + kLightTableBytes;
  iBuffer->lineTable = tables + kLightTableBytes + kBumpTableBytes;
  iBuffer->blendTinted = tables + kLightTableBytes + kBumpTableBytes + kLineTableBytes;
  iBuffer->blendPlain = tables + kLightTableBytes + kBumpTableBytes + kLineTableBytes + kBlendTableBytes;
  BuildBlendTable(iBuffer->blendTinted, 255, TRUE);
  BuildBlendTable(iBuffer->blendPlain, 255, FALSE);
  BuildLightTable(iBuffer->lightTable);
  BuildBumpTable(reinterpret_cast<INT16*>(iBuffer->bumpTable.get()), bumpScale);
  BuildLineTable(iBuffer->lineTable);
  // Every cell of the block starts clear, the spare ones past the rows too.
  Cell* cells = reinterpret_cast<Cell*>(block);
  for (int64_t i = 0; i < (right + 2) * bottom; ++i) ClearCell(cells[i]);
  return 1;
}

template <class Cell>
void SetInfoBufferOf(rnInfoBuffer* iBuffer, const INT32* bounds) {
  if (!iBuffer || !bounds) return;
  Cell* cells = InfoCells<Cell>(iBuffer);
  if (!cells) return;
  INT32 r[4];
  if (!RectIntersect(bounds, iBuffer->bounds, r)) return;
  // The cells run from (0, 0); a buffer whose left or top lies below 0 has
  // no cells there.
  r[0] = std::max(r[0], 0);
  r[1] = std::max(r[1], 0);
  // Raising left and top to 0 can empty the rectangle, and a negative width would become a huge
  // count in the cast to size_t below.
  if (r[0] >= r[2] || r[1] >= r[3]) return;
  Cell clear;
  ClearCell(clear);
  for (INT32 y = r[1]; y < r[3]; ++y)
    FillRow(cells + static_cast<int64_t>(y) * iBuffer->pitch + r[0], static_cast<size_t>(r[2] - r[0]), clear);
}

template <class Cell>
INT16 GetObjectInfoOf(const rnInfoBuffer* iBuffer, const INT32* point) {
  const Cell* cell = CellAt<Cell>(iBuffer, point);
  // The shift is done on a signed value so that a negative identifier comes back negative. A
  // result of 0 can mean identifier 0, a clear cell or a point outside.
  return cell ? static_cast<INT16>(static_cast<INT32>(CellInfo(*cell)) >> 20) : 0;
}

template <class Cell>
INT32 GetZDepthOf(const rnInfoBuffer* iBuffer, const INT32* point) {
  const Cell* cell = CellAt<Cell>(iBuffer, point);
  if (!cell) return 0;
  // depth x 2^32 converted to 64 bits as the processor converts: a value
  // beyond the 64-bit range (a clear cell's) gives the 64-bit minimum,
  // whose low word is 0.
  const double v = static_cast<double>(cell->depth) * 4294967296.0;
  // The range is tested before the cast because converting an out-of-range double is undefined in
  // C++; a NaN fails the test too and takes the minimum.
  const int64_t wide =
      v >= -9223372036854775808.0 && v < 9223372036854775808.0 ? static_cast<int64_t>(v) : INT64_MIN;
  // Only the low word is returned: depth 0.25 gives 1073741824, 0.5 gives -2147483648 and 1.0
  // gives 0.
  return static_cast<INT32>(static_cast<UINT32>(static_cast<uint64_t>(wide)));
}

template <class Cell>
INT32 GetRenderInfoOf(const rnInfoBuffer* iBuffer, const INT32* point) {
  const Cell* cell = CellAt<Cell>(iBuffer, point);
  return cell ? static_cast<INT32>(CellInfo(*cell)) : 0;
}

// The header only declares these templates, so each cell type must be instantiated here; a new
// type also needs its own ClearCell and CellInfo.
#define KEMRA_INFO_BUFFER_CELL(Cell)                                               \
  template INT32 InitInfoBufferOf<Cell>(Pool*, rnInfoBuffer*, const INT32*, REAL); \
  template void SetInfoBufferOf<Cell>(rnInfoBuffer*, const INT32*);                \
  template INT16 GetObjectInfoOf<Cell>(const rnInfoBuffer*, const INT32*);         \
  template INT32 GetZDepthOf<Cell>(const rnInfoBuffer*, const INT32*);             \
  template INT32 GetRenderInfoOf<Cell>(const rnInfoBuffer*, const INT32*);
KEMRA_INFO_BUFFER_CELL(rnInfoCell)
KEMRA_INFO_BUFFER_CELL(rnDepthCell)
#undef KEMRA_INFO_BUFFER_CELL

// The device's slots: the authoring device's 8-byte cells.
INT32 SoftRenderDevice::InitInfoBuffer(rnRender* self, Pool* pool, rnInfoBuffer* iBuffer,
                                       const INT32* bounds) {
  // The bump scale is read once, while the table is built; a later change to it does not alter the
  // stored offsets.
  return InitInfoBufferOf<rnInfoCell>(pool, iBuffer, bounds, self ? Of(self)->bumpScale : 1.0f);
}

void SoftRenderDevice::DisposeInfoBuffer(rnRender*, rnInfoBuffer* iBuffer) {
  if (!iBuffer) return;
  // The cells and tables share this one block, so a single release frees them all. Zeroing the
  // record afterwards makes a second call harmless.
  if (void* block = iBuffer->block) {
    Pool* pool = PoolOf(block);
    pool->vtbl->ReleaseBlock(pool, block);
  }
  *iBuffer = rnInfoBuffer{};
}

void SoftRenderDevice::SetInfoBuffer(rnRender*, rnInfoBuffer* iBuffer, const INT32* bounds) {
  SetInfoBufferOf<rnInfoCell>(iBuffer, bounds);
}

void SoftRenderDevice::ClearInfoBuffer(rnRender* self, rnInfoBuffer* iBuffer) {
  if (iBuffer) SetInfoBuffer(self, iBuffer, iBuffer->bounds);
}

void SoftRenderDevice::SetObjectInfo(rnRender* self, INT16 info) {
  // Only the low 12 bits of the identifier survive, so -2048 to 2047 read back unchanged through
  // GetObjectInfo while 2048 reads back as -2048. Shifting as unsigned avoids overflow.
  Of(self)->infoBuffer.info = static_cast<UINT32>(static_cast<INT32>(info)) << 20;
}

INT16 SoftRenderDevice::GetObjectInfo(rnRender* self, const INT32* point) {
  return GetObjectInfoOf<rnInfoCell>(&Of(self)->infoBuffer, point);
}

INT32 SoftRenderDevice::GetZDepth(rnRender* self, const INT32* point) {
  return GetZDepthOf<rnInfoCell>(&Of(self)->infoBuffer, point);
}

INT32 SoftRenderDevice::GetRenderInfo(rnRender* self, const INT32* point) {
  return GetRenderInfoOf<rnInfoCell>(&Of(self)->infoBuffer, point);
}
