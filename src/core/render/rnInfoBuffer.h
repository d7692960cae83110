// The software device's per-pixel buffer: one cell per pixel of the frame
// buffer holding the identifier of the object drawn there and its depth,
// in one block (tag "ZBUF") that also holds the span fillers' lookup
// tables. The record lives inside the device; its first word is the current
// object info word, written into every cell a filler draws.
//
// The cell is a template parameter of the operations here: the authoring
// device's 8-byte rnInfoCell, or the software render component's 4-byte
// rnDepthCell (depth alone, no object info).
#pragma once

#include "generic/Types.h"
#include "generic/ptr32.h"

constexpr UINT32 kInfoBufferTag = FourCC("ZBUF");

// One cell (8 bytes): the info word of the object drawn (its identifier in
// the top 12 bits) and its projected depth, smaller being nearer.
struct rnInfoCell {
  UINT32 info;
  REAL depth;
};
static_assert(sizeof(rnInfoCell) == 8);

// The software render component's cell (4 bytes): the depth alone; its
// buffer stores no object info.
struct rnDepthCell {
  REAL depth;
};
static_assert(sizeof(rnDepthCell) == 4);

// A clear cell: info 0 and the largest float as depth.
constexpr UINT32 kClearDepthBits = 0x7F7FFFFF;

// The tables after the cells, in this order, and their bytes.
constexpr UINT32 kLightTableBytes = 256 * 256;        // [level][channel], 6-bit results
constexpr UINT32 kBumpTableBytes = 64 * 16 * 16 * 4;  // [angle][row][column] pairs of INT16 (s, t)
constexpr UINT32 kLineTableBytes = 64 * 32 * 4;       // [slope][position] four weight bytes
constexpr UINT32 kBlendTableBytes = 64 * 64 * 64;     // [coverage][destination][source]
constexpr UINT32 kInfoTablesBytes =
    kLightTableBytes + kBumpTableBytes + kLineTableBytes + 2 * kBlendTableBytes;
static_assert(kInfoTablesBytes == 663552);

// 56 bytes, zeroed by InitInfoBuffer. Cell (x, y) is cells[y x pitch + x];
// the block holds (bounds.right + 2) x bounds.bottom cells.
struct rnInfoBuffer {
  UINT32 info;      // the current object info word: identifier x 2^20
  INT32 bounds[4];  // left, top, right, bottom
  INT32 pitch;      // cells per row: bounds.right
  INT32 cellSize;   // bytes per cell: 8
  ptr32<void> block;
  ptr32<rnInfoCell> cells;
  ptr32<UINT8> blendTinted;
  ptr32<UINT8> lightTable;
  ptr32<UINT8> bumpTable;
  ptr32<UINT8> lineTable;
  ptr32<UINT8> blendPlain;
};
static_assert(sizeof(rnInfoBuffer) == 56);

struct Pool;

// The table builders. BuildBlendTable builds the plain table (tint FALSE) or
// the tinted one for the alpha byte A; BuildBumpTable the offsets for a bump
// height scale.
void BuildBlendTable(UINT8* table, INT32 alpha, BOOL tint);
void BuildLightTable(UINT8* table);
void BuildBumpTable(INT16* table, REAL scale);
void BuildLineTable(UINT8* table);

// The cells of a buffer of Cell cells, or none when it has none or holds
// cells of another size.
template <class Cell>
inline Cell* InfoCells(const rnInfoBuffer* iBuffer) {
  if (!iBuffer->cells || iBuffer->cellSize != static_cast<INT32>(sizeof(Cell))) return nullptr;
  return reinterpret_cast<Cell*>(iBuffer->cells.get());
}

// InitInfoBuffer for cells of type Cell: the record zeroed, the block made in
// pool (0, and no cells, when it cannot be had), the tables built (the bump
// offsets for bumpScale) and every cell cleared; 1.
template <class Cell>
INT32 InitInfoBufferOf(Pool* pool, rnInfoBuffer* iBuffer, const INT32* bounds, REAL bumpScale);
// Clears the cells inside bounds (nothing where it misses the buffer).
template <class Cell>
void SetInfoBufferOf(rnInfoBuffer* iBuffer, const INT32* bounds);
// The per-pixel queries: 0 outside the buffer (a point on its left or top
// edge is outside) and, for depth cells, for the info words they lack.
template <class Cell>
INT16 GetObjectInfoOf(const rnInfoBuffer* iBuffer, const INT32* point);
template <class Cell>
INT32 GetZDepthOf(const rnInfoBuffer* iBuffer, const INT32* point);
template <class Cell>
INT32 GetRenderInfoOf(const rnInfoBuffer* iBuffer, const INT32* point);
