// The span call: what the polygon rasteriser hands a span filler for each
// run of pixels, and what the line and edge fillers get for each run of a
// line. The records live in the set-up's stack frame (low memory, as every
// engine stack), so their pointer words are 32-bit like every engine record.
//
// Every filler is a template on the info-buffer cell: rnInfoCell (8 bytes,
// object info and depth) in the authoring device, rnDepthCell (4 bytes,
// depth alone) in the software render component. A filler moves its pixel
// and cell pointers by `step` elements per pixel, so one code serves both.
#pragma once

#include "core/render/rnInfoBuffer.h"
#include "generic/Types.h"
#include "generic/ptr32.h"

// The per-triangle record every filler shares (6 words).
struct SpanShared {
  ptr32<const UINT8> blendTinted;  // 64 x 64 x 64, as SelectSpanFiller last built it
  ptr32<const UINT8> lightTable;   // 256 x 256
  ptr32<const INT16> bumpTable;    // 64 x 16 x 16 pairs (s, t)
  ptr32<const UINT8> lineTable;    // 64 x 32 x 4 weights
  ptr32<const UINT8> blendSecond;  // the plain blend table for line and edge fillers; none for triangles
  ptr32<const UINT8> passMask;     // one byte per pixel of the run, non-zero where the depth test passed
};
static_assert(sizeof(SpanShared) == 6 * 4);

// The longest run one filler call covers: the pass mask's length. Longer
// runs are handed to the filler in pieces of this many pixels.
constexpr INT32 kPassMaskBytes = 2048;

// The most attributes a vertex carries: vertSize is at most 16 floats, and
// x and y are not interpolated as attributes.
constexpr INT32 kMaxVertSize = 16;
constexpr INT32 kMaxSpanAttributes = kMaxVertSize - 2;

// The run's first pixel (17 words). Attribute 0 is the depth, attribute i
// (i >= 1) vertex float i + 2: attributes 1 and 2 are s and t of map 0, 3
// and 4 those of map 1, n - 2 the light intensity, n - 1 the projection
// factor w. Slots from n on are 0.
struct SpanStart {
  REAL values[kMaxSpanAttributes];  // words 0..13, sampled at the pixel's centre
  INT32 styleChannel;               // word 14: renderStyle - 7 (the texel channel views)
  UINT32 color;                     // word 15: lineColor as a frame pixel, blue low, alpha high
  INT32 count;                      // word 16: n = vertSize - 2
};
static_assert(sizeof(SpanStart) == 17 * 4);

// A line's run start (18 words), for the ten-argument line fillers. Word i
// is vertex float i with the major and minor axes first: word 0 the minor
// coordinate, word 1 the major one, word 2 the depth, words 3 on s, t ...
// Slots from `count` on are 0.
struct LineStart {
  REAL values[kMaxVertSize];  // words 0..15
  INT32 count;                // word 16: floats per vertex
  UINT32 color;               // word 17: lineColor as a frame pixel
};
static_assert(sizeof(LineStart) == 18 * 4);

// One texture map's addressing for the fillers (24 words, SetupMapLevels).
// With u = s_fixed << hShift and v = t_fixed << vShift (16.16 coordinates),
// the texel index is ((v >> 10) & rowMask) | ((u >> 16) & columnMask). A
// missing map's record is all zeros.
struct MapLevel {
  INT32 vShift;                  // word 0: hshift + vshift - 6
  INT32 hShift;                  // word 1: hshift
  UINT32 rowMask;                // word 2: ((1 << vshift) - 1) << hshift
  UINT32 columnMask;             // word 3: (1 << hshift) - 1
  INT32 tileShift;               // word 4: hshift - vshift + 8
  INT32 unused5;                 // word 5
  ptr32<const UINT32> texels;    // word 6: the chosen level's texels
  ptr32<const UINT8> sidePlane;  // word 7: one byte per texel of the full-size map, or none
  INT32 offsetS[4];              // words 8..11: sub-texel offsets along s, << hshift
  INT32 offsetT[4];              // words 12..15: offsets along t, << word 0
  INT32 unused16[8];             // words 16..23
};
static_assert(sizeof(MapLevel) == 24 * 4);

// The span call (nine arguments): a run of len pixels (1 or more) from the
// pixel and cell given, walked in direction step (+1 or -1). levels points to
// three MapLevel records; gradients holds n floats, each attribute's change
// per pixel in the run's direction.
template <class Cell>
using SpanFiller = void (*)(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel,
                            Cell* cell, const MapLevel* levels, const SpanStart* start,
                            const REAL* gradients);

// The line call (ten arguments): step is +1 or -1 pixel or plus or minus one
// row along the major axis, across the signed offset (in pixels) of the
// neighbour across the line; gradients are per step, indexed as LineStart.
template <class Cell>
using LineFiller = void (*)(INT32 len, INT32 step, INT32 across, UINT32 info, const SpanShared* shared,
                            UINT32* pixel, Cell* cell, const MapLevel* levels, const LineStart* start,
                            const REAL* gradients);

// Reading and writing a cell of either form; a depth cell keeps no info.
inline void StoreCell(rnInfoCell& cell, UINT32 info, REAL depth) {
  cell.info = info;
  cell.depth = depth;
}
inline void StoreCell(rnDepthCell& cell, UINT32, REAL depth) { cell.depth = depth; }
inline void StoreCellInfo(rnInfoCell& cell, UINT32 info) { cell.info = info; }
inline void StoreCellInfo(rnDepthCell&, UINT32) {}

// REAL to INT32 truncated as the processor's conversion does it: a value
// outside the INT32 range or not a number gives INT32_MIN.
inline INT32 SpanTruncate(REAL v) {
  if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
  return static_cast<INT32>(v);
}

// v << count as the processor shifts a 32-bit word: the count taken modulo
// 32 (a small map's word 0 is negative), the bits shifted out lost.
inline INT32 SpanShiftLeft(INT32 v, INT32 count) {
  return static_cast<INT32>(static_cast<UINT32>(v) << (count & 31));
}

// The flat filler's pixel: the colour pixel (SpanStart word 15) with red,
// green and blue each multiplied by intensity x 255 (attribute n - 2,
// truncated) and shifted right by 8, kept to 8 bits, alpha kept. A vertex
// too short to carry an intensity draws the colour unscaled. Also the
// half-transparent filler's source.
inline UINT32 FlatSpanPixel(const SpanStart* start) {
  const INT32 n = start->count;
  const INT32 level =
      n >= 2 && n - 2 < kMaxSpanAttributes ? SpanTruncate(start->values[n - 2] * 255.0f) : 255;
  const UINT32 c = start->color;
  // Bits 8 to 15 of the 32-bit product (it wraps as the processor's does).
  auto scale = [level](UINT32 channel) { return (channel * static_cast<UINT32>(level) >> 8) & 0xFFu; };
  return (c & 0xFF000000u) | scale((c >> 16) & 0xFF) << 16 | scale((c >> 8) & 0xFF) << 8 | scale(c & 0xFF);
}

// The flat filler: the colour pixel (SpanStart word 15) with red, green and
// blue each multiplied by intensity x 255 (attribute n - 2, truncated) and
// shifted right by 8, kept to 8 bits, alpha kept; written where the pass mask
// is set. Instantiated for both cell forms.
template <class Cell>
void FillFlat(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
              const MapLevel* levels, const SpanStart* start, const REAL* gradients);
