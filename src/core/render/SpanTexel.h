// The pieces every span filler is made of: 16.16 texture coordinates and the
// texel index of a map level, the light-table modulation (MOD), the
// blend-table lookup (BLEND), the four-tap average (AVG4), bump-offset and
// shade-tile addressing (BUMP, TILE), and the two ways a filler meets the
// depth cells (tested by the set-up, or by the filler itself). The fillers in
// SpanFillMaps.cpp, SpanFillSphere.cpp and SpanFillLines.cpp are loops over
// these, instantiated once per cell type.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/render/rnRound.h"
#include "core/render/rnSpan.h"

namespace span {

// ---- Numbers -----------------------------------------------------------------

// x × 65536 rounded to nearest, as a wrapping 32-bit word sign-extended to
// 64 bits; a value no 64-bit integer holds (or NaN) gives 0.
inline uint64_t ToFixed(REAL x) {
  const double v = static_cast<double>(x) * 65536.0;
  if (!(std::fabs(v) < 9.0e15)) return 0;
  const auto word = static_cast<uint32_t>(RoundFloorToInt(v + 0.5));
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(word)));
}

// Attribute k of the run start and its gradient; an attribute the vertices
// do not carry (k outside 0 .. n - 1) reads as 0 and does not move.
struct Attr {
  REAL value, gradient;
};
inline Attr AttrAt(const SpanStart* start, const REAL* grad, int32_t k) {
  const int32_t n = start->count;
  if (k < 0 || k >= n || k >= kMaxSpanAttributes) return {0.0f, 0.0f};
  return {start->values[k], grad[k]};
}

// ---- Pixels and tables -------------------------------------------------------

inline uint32_t Red(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t Green(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t Blue(uint32_t p) { return p & 0xFF; }

// MOD: each channel of value lit by the same channel of level through the
// light table (entries already 6-bit); the alpha byte becomes 0.
inline uint32_t Mod(const UINT8* light, uint32_t level, uint32_t value) {
  return uint32_t{light[Red(level) * 256 + Red(value)]} << 18 |
         uint32_t{light[Green(level) * 256 + Green(value)]} << 10 |
         uint32_t{light[Blue(level) * 256 + Blue(value)]} << 2;
}
// MOD with one grey level (a side-plane byte) for all three channels.
inline uint32_t ModGrey(const UINT8* light, uint32_t grey, uint32_t value) {
  const UINT8* row = light + grey * 256;
  return uint32_t{row[Red(value)]} << 18 | uint32_t{row[Green(value)]} << 10 |
         uint32_t{row[Blue(value)]} << 2;
}

// BLEND(alpha, source): per channel the blend table at the 6-bit alpha, the
// destination's 6-bit level and the source's 6-bit level (the source's
// channel shifted right by 2, which is the light-table result for a MOD
// pixel); the alpha byte becomes 0.
inline uint32_t Blend(const UINT8* blend, uint32_t alpha, uint32_t dst, uint32_t src) {
  const UINT8* table = blend + (alpha >> 2) * 4096;
  return uint32_t{table[(Red(dst) >> 2) * 64 + (Red(src) >> 2)]} << 16 |
         uint32_t{table[(Green(dst) >> 2) * 64 + (Green(src) >> 2)]} << 8 |
         uint32_t{table[(Blue(dst) >> 2) * 64 + (Blue(src) >> 2)]};
}

// AVG4: the per-byte mean of four texels, in two halves of 7 bits a byte.
inline uint32_t Avg4(uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3) {
  const uint32_t high = ((((t3 >> 1) & 0x7F7F7F7F) + ((t2 >> 1) & 0x7F7F7F7F)) >> 1) & 0x7F7F7F7F;
  const uint32_t low = ((((t1 >> 1) & 0x7F7F7F7F) + ((t0 >> 1) & 0x7F7F7F7F)) >> 1) & 0x7F7F7F7F;
  return high + low;
}

// ---- Texel addressing -----------------------------------------------------------

// One map level as the fillers address it. Coordinates are carried as
// u = s_fixed << hshift and V = t_fixed << (hshift + vshift) in 64 bits, so
// that the texel index ((V >> 16) & row mask) | ((u >> 16) & column mask)
// needs no shift that could fall below zero or lose the row bits of a large
// map; it equals the index of the 32-bit form, ((t_fixed << word 0) >> 10)
// & row mask | ((s_fixed << hshift) >> 16) & column mask, wherever that
// one is defined. Coordinates repeat in both directions.
struct Level {
  const uint32_t* texels = nullptr;
  const UINT8* side = nullptr;
  uint64_t rowMask = 0, colMask = 0;
  int32_t hshift = 0, vshift = 0;
  int32_t tileShift = 0;                // word 4, held to 0 .. 31
  uint64_t texelMask = 0;               // every texel of the level
  uint64_t tapU[4] = {}, tapV[4] = {};  // sub-texel offsets in u and V units

  [[gnu::always_inline]] explicit Level(const MapLevel& m) {
    texels = m.texels;
    side = m.sidePlane;
    if (!texels) {
      // A record the set-up left empty (vertices too short to carry the
      // map's coordinates): one transparent texel and side byte 0.
      static const uint32_t kNoTexel[1] = {0};
      static const UINT8 kNoSide[1] = {0};
      texels = kNoTexel;
      side = kNoSide;
      tileShift = 31;
      return;
    }
    hshift = m.hShift;
    vshift = m.vShift - m.hShift + 6;
    rowMask = m.rowMask;
    colMask = m.columnMask;
    tileShift = m.tileShift < 0 ? 0 : (m.tileShift > 31 ? 31 : m.tileShift);
    texelMask = (uint64_t{1} << (hshift + vshift)) - 1;
    for (int k = 0; k < 4; ++k) {
      tapU[k] = static_cast<uint64_t>(int64_t{m.offsetS[k]});
      tapV[k] = static_cast<uint64_t>(int64_t{m.offsetT[k]}) << 6;
    }
  }
  uint32_t Index(uint64_t u, uint64_t v) const {
    return static_cast<uint32_t>(((v >> 16) & rowMask) | ((u >> 16) & colMask));
  }
};

// A coordinate pair of one map and its per-pixel steps.
struct Coord {
  uint64_t u = 0, v = 0, du = 0, dv = 0;

  // From attributes ks, ks + 1; tStep scales t's step (2 for the channel
  // view); vShift is the shift of t (hshift + vshift, or 2 × hshift for
  // shade tiles).
  // Always inlined: an out-of-line call lets the filler's whole shade
  // escape, and every level field it never reads is then still computed
  // for every run.
  [[gnu::always_inline]] void Start(const SpanStart* start, const REAL* grad, int32_t ks, int32_t hshift,
                                    int32_t vShift, uint64_t tStep = 1) {
    const Attr s = AttrAt(start, grad, ks), t = AttrAt(start, grad, ks + 1);
    u = ToFixed(s.value) << hshift;
    du = ToFixed(s.gradient) << hshift;
    v = ToFixed(t.value) << vShift;
    dv = (ToFixed(t.gradient) * tStep) << vShift;
  }
  void Next() {
    u += du;
    v += dv;
  }
};

inline uint32_t Fetch(const Level& l, const Coord& c) { return l.texels[l.Index(c.u, c.v)]; }

// AVG4 of a level around a coordinate pair.
inline uint32_t FetchAvg4(const Level& l, const Coord& c) {
  return Avg4(l.texels[l.Index(c.u + l.tapU[0], c.v + l.tapV[0])],
              l.texels[l.Index(c.u + l.tapU[1], c.v + l.tapV[1])],
              l.texels[l.Index(c.u + l.tapU[2], c.v + l.tapV[2])],
              l.texels[l.Index(c.u + l.tapU[3], c.v + l.tapV[3])]);
}

// BUMP: map 1's index after offsetting its coordinates by the bump table's
// pair for code (16.16 texture units, s shifted by hshift and t by
// hshift + vshift as the coordinates are).
inline uint32_t BumpIndex(const Level& l1, const Coord& c1, const int16_t* bump, uint32_t code) {
  const uint64_t ds = static_cast<uint64_t>(int64_t{bump[code * 2]}) << l1.hshift;
  const uint64_t dt = static_cast<uint64_t>(int64_t{bump[code * 2 + 1]}) << (l1.hshift + l1.vshift);
  return l1.Index(c1.u + ds, c1.v + dt);
}

// TILE: map 1 as a column of square tiles as wide as the map; the tile is
// picked by selector >> word 4, the texel inside it by the coordinates (t
// carried shifted by 2 × hshift). The index is held to the map's texels: a
// map wider than tall has fewer rows than one tile.
inline uint32_t TileIndex(const Level& l1, const Coord& c1, uint32_t selector) {
  const uint64_t h = static_cast<uint64_t>(l1.hshift);
  const uint64_t base = static_cast<uint64_t>(selector >> l1.tileShift) << (2 * h);
  const uint64_t row = (c1.v >> 16) & (((uint64_t{1} << h) - 1) << h);
  return static_cast<uint32_t>((base + ((c1.u >> 16) & l1.colMask) + row) & l1.texelMask);
}

// ---- Cells ----------------------------------------------------------------------

// The player's cells hold depths only; its fillers store no info and find
// the sphere-flat coordinates one attribute later.
template <class Cell>
constexpr bool kPlayerCell = std::is_same_v<Cell, rnDepthCell>;

// ---- The two loops --------------------------------------------------------------

// A shade computes one pixel from the destination: Pixel<kMask>(dst, out)
// answers false where the pixel stays as it is (a transparent texel in a
// mask fill, a zero alpha byte); Next() moves every coordinate one pixel.
//
// Set-up tested runs: the set-up has tested depth and written the cells;
// only pixels whose pass-mask byte is set are written.
template <class Cell, class Shade>
void SetupTestedSpan(INT32 len, INT32 step, UINT32, const SpanShared* shared, UINT32* pixel, Cell*,
                     const MapLevel* levels, const SpanStart* start, const REAL* grad) {
  Shade shade(shared, levels, start, grad);
  const UINT8* pass = shared->passMask;
  for (INT32 i = 0; i < len; ++i, pixel += step) {
    uint32_t out;
    if (pass[i] && shade.template Pixel<false>(*pixel, out)) *pixel = out;
    shade.Next();
  }
}

// Self-tested runs (the mask modes): the filler interpolates depth; where it
// is nearer than the cell and the texel is not transparent, it writes the
// pixel, the cell's depth and the info word.
template <class Cell, class Shade>
void SelfTestedSpan(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                    const MapLevel* levels, const SpanStart* start, const REAL* grad) {
  Shade shade(shared, levels, start, grad);
  REAL z = start->values[0];
  const REAL dz = grad[0];
  for (INT32 i = 0; i < len; ++i, pixel += step, cell += step, z += dz) {
    uint32_t out;
    if (z < cell->depth && shade.template Pixel<true>(*pixel, out)) {
      *pixel = out;
      StoreCell(*cell, info, z);
    }
    shade.Next();
  }
}

// A texel of a mask fill whose colour bytes are all zero lets what lies
// behind show.
inline bool Transparent(uint32_t texel) { return (texel & 0x00FFFFFF) == 0; }

}  // namespace span
