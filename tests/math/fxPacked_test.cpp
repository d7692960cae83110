// Fixed point, unit values, short mantissas and half floats.
#include "core/math/fxPacked.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fxMathExpect.h"

namespace {
const REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
}  // namespace

TEST(fxPacked, FloatsToFixed) {
  struct Case {
    REAL x;
    INT32 expect;
  } cases[] = {
      {1.5f, 98304},       {-1.5f, -98304},           {0.5f / 65536, 0},  // a tie goes to the even integer
      {1.5f / 65536, 2},   {2.5f / 65536, 2},         {-2.5f / 65536, -2},
      {0.7f / 65536, 1},   {32767.99998f, INT32_MAX},  // rounds to 2^31: saturates
      {40000, INT32_MAX},                              // beyond the 16.16 range
      {-40000, INT32_MIN}, {-32768, INT32_MIN},        // exactly the lowest value
      {kInf, INT32_MAX},   {-kInf, INT32_MIN},        {kNaN, 0},
  };
  for (const Case& c : cases) {
    INT32 out = 12345;
    fxFloatsToFixed(1, &c.x, &out);
    EXPECT_EQ(out, c.expect) << c.x;
  }
}

TEST(fxPacked, Unit16) {
  struct Case {
    REAL x;
    UINT16 packed;
    REAL unpacked;
  } cases[] = {
      {1.0f, 0x7FFF, 1.0f},
      {-1.0f, 0xFFFF, -1.0f},
      {0.5f, 0x4000, 0.5f},
      {-0.5f, 0xC000, -0.5f},
      {0, 0, 0},
      {2.0f, 0x7FFF, 1.0f},
      {-7.0f, 0xFFFF, -1.0f},
      {0.99999f, 0x7FFF, 1.0f},  // floor(x 32768) is 32767, read back as 1
      {0.25f / 32768, 0, 0},
      {kNaN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fxPackUnit16(c.x), c.packed) << c.x;
    EXPECT_EQ(fxUnpackUnit16(c.packed), c.unpacked) << c.x;
  }
  EXPECT_EQ(fxUnpackUnit16(0x0001), 1.0f / 32768);
  EXPECT_EQ(fxUnpackUnit16(0x8001), -1.0f / 32768);
}

TEST(fxPacked, Mantissas) {
  EXPECT_EQ(fxUnpackMantissa10(fxPackMantissa10(1.5f)), 1.5f);
  EXPECT_EQ(fxUnpackMantissa12(fxPackMantissa12(1.75f)), 1.75f);
  EXPECT_EQ(fxPackMantissa8(1.5f), 0x7F80u);  // the float's bits shifted right by 15
  EXPECT_EQ(fxPackMantissa8(1.5f) & 0xFF, 0x80u);
  EXPECT_EQ(fxUnpackMantissa8(fxPackMantissa8(1.5f)), 1.5f);
  EXPECT_EQ(fxPackMantissa8(2.0f) & 0xFF, 0xFFu);  // 2 keeps the top of the range
  EXPECT_EQ(fxPackMantissa8(0), 0u);
  EXPECT_EQ(fxPackMantissa10(0), 0u);
  EXPECT_EQ(fxPackMantissa12(0), 0u);
  // Truncated, and only the low bits are used.
  REAL x = 1.0f + 1023.9f / 1024;
  EXPECT_EQ(fxPackMantissa10(x), 1023u);
  EXPECT_EQ(fxPackMantissa12(x), 4095u);
  EXPECT_EQ(fxUnpackMantissa8(0x7F01), 1 + 1.0f / 256);
  EXPECT_EQ(fxUnpackMantissa10(0xFC01), 1 + 1.0f / 1024);
  EXPECT_EQ(fxUnpackMantissa12(0xF001), 1 + 1.0f / 4096);
  EXPECT_EQ(fxUnpackMantissa12(0), 1.0f);
}

TEST(fxPacked, HalfFloats) {
  struct Case {
    REAL x;
    UINT16 half;
    REAL back;
  } cases[] = {
      {1.0f, 0x3C00, 1.0f},
      {-2.5f, 0xC100, -2.5f},
      {0, 0, 0},
      {std::ldexp(1.0f, -20), 0, 0},       // below 2^-15
      {std::ldexp(1.0f, -15), 0x0000, 0},  // 2^-15 itself is the code 0 too
      {std::ldexp(1.5f, -15), 0x0200, std::ldexp(1.5f, -15)},
      {1.0f + 1.0f / 2048, 0x3C00, 1.0f},  // truncated, not rounded
      {65504, 0x7BFF, 65504},
      {65536, 0x7C00, 65536},  // the top exponent holds up to 131008
      {131008, 0x7FFF, 131008},
      {131072, 0x7FFF, 131008},  // beyond the field: saturates
      {-1e30f, 0xFFFF, -131008},
      {kInf, 0x7FFF, 131008},
      {kNaN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fxFloatToHalf(c.x), c.half) << c.x;
    EXPECT_EQ(fxHalfToFloat(c.half), c.back) << c.x;
  }
  // There is no negative zero: 0x8000 is -2^-15.
  EXPECT_EQ(fxHalfToFloat(0x8000), -std::ldexp(1.0f, -15));
}
