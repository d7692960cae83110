// The compositing rasteriser (see GlCompositeRaster.h).
//
// Values are 16.16 fixed point held in 64 bits: content chooses the
// vertices, and a wide word lets no step overflow. Every shift is of a
// non-negative count, and the texel indices take the bits the rules name
// (the masked bits of ((t << (H + V - 6)) >> 10) and ((s << H) >> 16)) by
// shifting right, so that maps smaller than 8 x 8 need no negative shift.
#include "components/openglrender/GlCompositeRaster.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/texture/rnTexMap.h"

// A named namespace: the unity build puts the device's sources together.
namespace glcomposite {

constexpr double kTwo20 = 1048576.0;
constexpr int64_t kFix20 = int64_t{1} << 20;
// Positions are held to this range of the 256 x 256 buffer before they
// become fixed point: a screen-clipped vertex lies well inside it, and it
// bounds the rows and spans that hostile vertices could ask for.
constexpr double kPositionLow = -256.0, kPositionHigh = 512.0;
// Values and gradients are held to these magnitudes, so that sums, steps
// and the perspective product stay inside 64 bits.
constexpr double kValueLimit = 1073741824.0;        // 2^30
constexpr double kGradientLimit = 1099511627776.0;  // 2^40

// v held to lo..hi; a NaN becomes lo.
inline double Hold(double v, double lo, double hi) {
  if (!(v >= lo)) return lo;
  if (!(v <= hi)) return hi;
  return v;
}

// A value in 16.16 fixed point, truncated toward zero.
inline int64_t Fix(double v) { return static_cast<int64_t>(Hold(v, -kValueLimit, kValueLimit) * 65536.0); }
// A gradient or step already in 16.16 units.
inline int64_t FixStep(double v) { return static_cast<int64_t>(Hold(v, -kGradientLimit, kGradientLimit)); }

// The whole part of log2 n (0 for n below 2).
inline INT32 Log2Floor(INT32 n) {
  INT32 k = 0;
  while (k < 30 && (INT32{2} << k) <= n) ++k;
  return k;
}

// round(v) of a fixed value: v + 0.5 truncated.
inline int64_t RoundFix(int64_t v) { return (v + 0x8000) >> 16; }
// The six bits below the binary point of v + 0.5.
inline INT32 SixBits(int64_t v) { return static_cast<INT32>(((v + 0x8000) >> 10) & 63); }

// The interpolated attributes, in the order of the gradient arrays.
enum Attr { kZ, kW, kS0, kT0, kS1, kT1, kAttrs };

struct Corner {
  double x, y;
  double a[kAttrs];
};

// One triangle's set-up and walk.
class TriangleWalk {
 public:
  explicit TriangleWalk(const GlCompositeTarget& t) : t_(t) {
    h0_ = Log2Floor(t.map0.width);
    v0_ = Log2Floor(t.map0.height);
    h1_ = Log2Floor(t.map1Width);
    v1_ = Log2Floor(t.map1Height);
    if (h1_ > 10) h1_ = 10;
    if (v1_ > 10) v1_ = 10;
    map0Texels_ = int64_t{t.map0.width} * t.map0.height;
    map1Texels_ = int64_t{t.map1Width} * t.map1Height;
    bump_ = (t.map0.flags & txHasBump) != 0;
    shade_ = !bump_ && (t.map0.flags & txHasShadeMap) != 0;
  }

  void Draw(const REAL* const v[3]);

 private:
  void Span(INT32 row, int64_t xLong, const int64_t* longValues, int64_t xShort);
  void Plot(INT32 col, INT32 row, int64_t s0, int64_t t0, int64_t s1, int64_t t1, int64_t z);

  const GlCompositeTarget& t_;
  INT32 h0_, v0_, h1_, v1_;
  int64_t map0Texels_, map1Texels_;
  bool bump_, shade_;
  INT32 dir_ = 1;              // +1: rows walked left to right
  int64_t step_[kAttrs] = {};  // per pixel, in the walk's direction
};

void TriangleWalk::Draw(const REAL* const v[3]) {
  const double f = (v[0][3] >= 1.0f || v[1][3] >= 1.0f || v[2][3] >= 1.0f) ? 8.0 : 64.0;
  Corner c[3];
  for (INT32 i = 0; i < 3; ++i) {
    const REAL* p = v[i];
    Corner& k = c[i];
    k.x = Hold(double{p[0]} * 256.0 / t_.viewWidth, kPositionLow, kPositionHigh);
    k.y = Hold(double{p[1]} * 256.0 / t_.viewHeight, kPositionLow, kPositionHigh);
    const double w = double{p[3]} * f;
    k.a[kZ] = double{p[2]} * 255.0;
    k.a[kW] = w;
    k.a[kS0] = double{p[5]} * w;
    k.a[kT0] = double{p[6]} * w;
    k.a[kS1] = double{p[7]};
    k.a[kT1] = double{p[8]};
  }
  // Top, middle and bottom by y; equal heights keep the batch's order.
  INT32 o[3] = {0, 1, 2};
  if (c[o[1]].y < c[o[0]].y) std::swap(o[0], o[1]);
  if (c[o[2]].y < c[o[1]].y) {
    std::swap(o[1], o[2]);
    if (c[o[1]].y < c[o[0]].y) std::swap(o[0], o[1]);
  }
  const Corner& top = c[o[0]];
  const Corner& mid = c[o[1]];
  const Corner& bot = c[o[2]];

  // The long edge at the middle vertex's height gives the span's width and
  // the per-pixel gradients.
  const double rise = mid.y - top.y;
  const double ratio = std::fabs(rise) < 0.001 ? 0.0 : rise / (bot.y - top.y);
  const double width = (top.x + (bot.x - top.x) * ratio) - mid.x;
  if (std::fabs(width) < 0.00001) return;
  double factor = 65536.0 / width;
  if (factor > kTwo20) factor = kTwo20;
  dir_ = width < 0 ? 1 : -1;
  for (INT32 k = 0; k < kAttrs; ++k) {
    int64_t g = FixStep(((top.a[k] + (bot.a[k] - top.a[k]) * ratio) - mid.a[k]) * factor);
    if (k == kZ && g > kFix20) g = kFix20;
    step_[k] = dir_ * g;
  }

  auto slope = [](const Corner& a, const Corner& b) {
    const double dy = b.y - a.y;
    if (std::fabs(dy) < 0.00001) return 0.0;
    const double s = 65536.0 / dy;
    return s < kTwo20 ? s : kTwo20;
  };
  // Each edge starts at its first row's centre: (64 - f6) / 64 of a row
  // step past its upper vertex.
  auto start = [](double value, int64_t rowStep, double y) {
    return Fix(value) + ((rowStep * (64 - SixBits(Fix(y)))) >> 6);
  };

  const double longSlope = slope(top, bot);
  const int64_t xLongStep = FixStep((bot.x - top.x) * longSlope);
  int64_t xLong = start(top.x, xLongStep, top.y);
  int64_t longStep[kAttrs], longValue[kAttrs];
  for (INT32 k = 0; k < kAttrs; ++k) {
    longStep[k] = FixStep((bot.a[k] - top.a[k]) * longSlope);
    longValue[k] = start(top.a[k], longStep[k], top.y);
  }
  int64_t xShortStep = FixStep((mid.x - top.x) * slope(top, mid));
  int64_t xShort = start(top.x, xShortStep, top.y);

  const int64_t rowTop = RoundFix(Fix(top.y)), rowMid = RoundFix(Fix(mid.y)), rowEnd = RoundFix(Fix(bot.y));
  for (int64_t row = rowTop; row < rowEnd; ++row) {
    if (row == rowMid) {
      xShortStep = FixStep((bot.x - mid.x) * slope(mid, bot));
      xShort = start(mid.x, xShortStep, mid.y);
    }
    if (row >= 0 && row < kGlCompositeSide) Span(static_cast<INT32>(row), xLong, longValue, xShort);
    xLong += xLongStep;
    for (INT32 k = 0; k < kAttrs; ++k) longValue[k] += longStep[k];
    xShort += xShortStep;
  }
}

// The premultiplied value divided by w at 16.16 (w >> 8 is w / 256).
inline int64_t Perspective(int64_t value, int64_t w) { return w >= 256 ? value * 256 / (w >> 8) : value; }

void TriangleWalk::Span(INT32 row, int64_t xLong, const int64_t* longValues, int64_t xShort) {
  const INT32 bits = SixBits(xLong);
  int64_t col, n;
  INT32 advance;
  if (dir_ > 0) {
    col = RoundFix(xLong);
    n = RoundFix(xShort) - col;
    advance = 64 - bits;
  } else {
    col = RoundFix(xLong) - 1;
    n = RoundFix(xLong) - RoundFix(xShort);
    advance = bits;
  }
  if (n <= 0) return;
  int64_t v[kAttrs];
  for (INT32 k = 0; k < kAttrs; ++k) v[k] = longValues[k] + ((step_[k] * advance) >> 6);

  int64_t sw = v[kS0], tw = v[kT0], w = v[kW];
  int64_t s = Perspective(sw, w), t = Perspective(tw, w);
  int64_t s1 = v[kS1], t1 = v[kT1], z = v[kZ];
  // Chunks of 16 pixels divide at their ends; a tail of 1 to 15 takes its
  // end 8 steps ahead.
  while (n > 0) {
    const bool chunk = n >= 16;
    const int64_t ahead = chunk ? 16 : 8, count = chunk ? 16 : n;
    const INT32 shift = chunk ? 4 : 3;
    sw += ahead * step_[kS0];
    tw += ahead * step_[kT0];
    w += ahead * step_[kW];
    const int64_t sEnd = Perspective(sw, w), tEnd = Perspective(tw, w);
    const int64_t ds = (sEnd - s) >> shift, dt = (tEnd - t) >> shift;
    for (int64_t i = 0; i < count; ++i) {
      if (col >= 0 && col < kGlCompositeSide) Plot(static_cast<INT32>(col), row, s, t, s1, t1, z);
      s += ds;
      t += dt;
      s1 += step_[kS1];
      t1 += step_[kT1];
      z += step_[kZ];
      col += dir_;
    }
    s = sEnd;
    t = tEnd;
    n -= count;
  }
}

void TriangleWalk::Plot(INT32 col, INT32 row, int64_t s0, int64_t t0, int64_t s1, int64_t t1, int64_t z) {
  int64_t d = z >> 8;
  if (d < 0) d = 0;
  if (d > kGlCompositeEmpty) d = kGlCompositeEmpty;
  const INT32 at = row * kGlCompositeSide + col;
  if (d >= t_.mask[at]) return;
  // Map 0's texel: the software rasteriser's index rule with its shifts.
  const int64_t i0 = (((t0 >> (16 - v0_)) & ((int64_t{1} << v0_) - 1)) << h0_) |
                     ((s0 >> (16 - h0_)) & ((int64_t{1} << h0_) - 1));
  if (i0 >= map0Texels_) return;
  if (t_.maskMode) {
    UINT32 texel;
    std::memcpy(&texel, t_.map0.texels + i0 * 4, 4);
    if (texel == 0) return;
  }
  const INT32 code = t_.map0.plane ? t_.map0.plane[i0] : 0;
  const int64_t columnMask = (int64_t{1} << h1_) - 1;
  UINT32 texel;
  if (bump_) {
    const int64_t s = t_.bump[2 * code] + s1, t = t_.bump[2 * code + 1] + t1;
    const int64_t i1 =
        (((t >> (16 - v1_)) & ((int64_t{1} << v1_) - 1)) << h1_) | ((s >> (16 - h1_)) & columnMask);
    if (i1 >= map1Texels_) return;
    texel = t_.map1[i1];
    t_.buffer[at] = texel;
    // Outside mask mode the texel also covers the next pixel.
    if (!t_.maskMode && at + 1 < kGlCompositePixels) t_.buffer[at + 1] = texel;
  } else if (shade_) {
    // A column of square tiles as wide as map 1; the tile number comes
    // from at most the code's 8 bits.
    const INT32 shift = h1_ - v1_ + 8;
    const int64_t number = shift > 0 ? code >> shift : code;
    const int64_t i1 = (number << (2 * h1_)) + (((t1 >> (16 - h1_)) & columnMask) << h1_) +
                       ((s1 >> (16 - h1_)) & columnMask);
    if (i1 >= map1Texels_) return;
    texel = t_.map1[i1];
    t_.buffer[at] = texel;
  } else {
    return;
  }
  t_.mask[at] = static_cast<UINT16>(d);
}

}  // namespace glcomposite

void GlCompositeCopyMap(const GlTexelSource& map, UINT32* rgba) {
  const bool grey = map.plane && (map.flags & txHasGreyScale);
  for (INT32 y = 0; y < map.height; ++y) {
    const UINT8* row = map.texels + static_cast<int64_t>(y) * map.rowBytes;
    const UINT8* planeRow = map.plane ? map.plane + static_cast<int64_t>(y) * map.width : nullptr;
    UINT32* out = rgba + static_cast<int64_t>(y) * map.width;
    for (INT32 x = 0; x < map.width; ++x) {
      if (grey) {
        out[x] = planeRow[x] * 0x01010101u;
        continue;
      }
      const UINT8* t = row + 4 * x;  // blue, green, red, extra
      const UINT32 alpha = planeRow ? planeRow[x] : 255u;
      const UINT8 bytes[4] = {t[2], t[1], t[0], static_cast<UINT8>(alpha)};
      std::memcpy(&out[x], bytes, 4);
    }
  }
}

void GlCompositeClear(const GlCompositeTarget& target) {
  std::memset(target.buffer, 0, sizeof(UINT32) * kGlCompositePixels);
  for (INT32 i = 0; i < kGlCompositePixels; ++i) target.mask[i] = kGlCompositeEmpty;
}

void GlCompositeTriangle(const GlCompositeTarget& target, const REAL* a, const REAL* b, const REAL* c) {
  if (target.viewWidth <= 0 || target.viewHeight <= 0 || target.map0.width <= 0 || target.map0.height <= 0 ||
      target.map1Width <= 0 || target.map1Height <= 0 || !target.map0.texels || !target.map1)
    return;
  if ((target.map0.flags & txHasBump) && !target.bump) return;
  const REAL* const v[3] = {a, b, c};
  glcomposite::TriangleWalk(target).Draw(v);
}

void GlCompositeFillGaps(UINT32* buffer) {
  constexpr INT32 side = kGlCompositeSide;
  for (INT32 row = 0; row < side - 1; ++row) {
    for (INT32 col = 0; col < side - 1; ++col) {
      UINT32* p = buffer + row * side + col;
      if (*p) continue;
      *p = p[side] ? p[side] : p[1] ? p[1] : p[side + 1];
    }
  }
  for (INT32 row = side - 1; row > 0; --row) {
    for (INT32 col = side - 1; col > 1; --col) {
      UINT32* p = buffer + row * side + col;
      if (*p) continue;
      *p = p[-side] ? p[-side] : p[-1] ? p[-1] : p[-side - 1];
    }
  }
}
