// The software device's per-pixel buffer: one cell per pixel of the frame
// buffer holding the identifier of the object drawn there and its depth,
// in one block (tag "ZBUF") that also holds the span fillers' lookup
// tables. The record lives inside the device; its first word is the current
// object info word, written into every cell a filler draws.
//
// Only the cells are made for now: the table pointers stay none and the
// per-pixel queries answer 0 until the rasteriser draws into the cells.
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
