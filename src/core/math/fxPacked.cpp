// Packing and unpacking of fixed-point, unit, mantissa and half-float values.
#include "core/math/fxPacked.h"

#include <bit>
#include <cmath>

void fxFloatsToFixed(INT32 n, const REAL* floats, INT32* out) {
  for (INT32 i = 0; i < n; ++i) {
    // The product is exact in double; rint rounds ties to even in the
    // default rounding mode. A bare conversion of an out-of-range value would
    // be undefined, so it saturates.
    double v = std::rint(static_cast<double>(floats[i]) * 65536.0);
    if (std::isnan(v))
      out[i] = 0;
    else if (v >= 2147483647.0)
      out[i] = INT32_MAX;
    else if (v <= -2147483648.0)
      out[i] = INT32_MIN;
    else
      out[i] = static_cast<INT32>(v);
  }
}

UINT16 fxPackUnit16(REAL x) {
  if (x >= 1) return 0x7FFF;
  if (x <= -1) return 0xFFFF;
  if (std::isnan(x)) return 0;
  // floor(|x| x 32768), computed as the truncated |x| x 65536 halved.
  UINT32 magnitude = static_cast<UINT32>(std::fabs(x) * 65536.0f) >> 1;
  return static_cast<UINT16>(magnitude | (x < 0 ? 0x8000u : 0u));
}

REAL fxUnpackUnit16(UINT16 h) {
  UINT32 magnitude = h & 0x7FFFu;
  REAL v = magnitude == 0x7FFF ? 1.0f : static_cast<REAL>(magnitude) / 32768.0f;
  return (h & 0x8000u) ? -v : v;
}

namespace {
REAL UnpackMantissa(UINT32 bits) { return std::bit_cast<REAL>(0x3F800000u | bits); }
}  // namespace

UINT32 fxPackMantissa8(REAL x) {
  if (x == 2.0f) x = std::nextafter(2.0f, 0.0f);  // 2 keeps the top of the range
  if (x == 0) return 0;
  return std::bit_cast<UINT32>(x) >> 15;
}

UINT32 fxPackMantissa10(REAL x) {
  if (x == 0) return 0;
  return (std::bit_cast<UINT32>(x) >> 13) & 0x3FFu;
}

UINT32 fxPackMantissa12(REAL x) {
  if (x == 0) return 0;
  return (std::bit_cast<UINT32>(x) >> 11) & 0xFFFu;
}

REAL fxUnpackMantissa8(UINT32 m) { return UnpackMantissa((m & 0xFFu) << 15); }
REAL fxUnpackMantissa10(UINT32 m) { return UnpackMantissa((m & 0x3FFu) << 13); }
REAL fxUnpackMantissa12(UINT32 m) { return UnpackMantissa((m & 0xFFFu) << 11); }

UINT16 fxFloatToHalf(REAL x) {
  UINT32 bits = std::bit_cast<UINT32>(x);
  UINT32 sign = bits >> 31;
  UINT32 e = (bits >> 23) & 0xFF;
  if (x == 0 || e < 112) return 0;
  if (std::isnan(x)) return 0;
  // The 5-bit field holds e up to 143 (magnitudes below 131072); a larger
  // exponent would spill into the sign bit, so the code saturates instead.
  if (e > 143) return static_cast<UINT16>(sign << 15 | 0x7FFFu);
  return static_cast<UINT16>(sign << 15 | (e - 112) << 10 | (bits >> 13 & 0x3FFu));
}

REAL fxHalfToFloat(UINT16 h) {
  if (h == 0) return 0;
  UINT32 sign = h >> 15;
  UINT32 E = (h >> 10) & 0x1F;
  UINT32 m = h & 0x3FFu;
  return std::bit_cast<REAL>(sign << 31 | (E + 112) << 23 | m << 13);
}
