// The cross-fades against the table that tests/math/cross_fade_reference.py
// works out with numpy from their formulas (whole steps only, tails and the
// bytes between rows untouched), their worked examples, the plain
// reference, and the calls that have nothing to do.
#include "core/math/CrossFade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct ReferenceCase {
  CrossFadeRoutine routine;
  INT32 weight, rows, width, destinationPitch, sourcePitch;
  std::vector<UINT8> destination, source, expected;
};

const ReferenceCase kReference[] = {
#include "math/CrossFadeReference.inc"
};

const char* NameOf(CrossFadeRoutine r) {
  if (r == CrossFade32Mmx) return "CrossFade32Mmx";
  if (r == CrossFade32Sse2) return "CrossFade32Sse2";
  if (r == CrossFade565UnpackedMmx) return "CrossFade565UnpackedMmx";
  if (r == CrossFade565UnpackedSse2) return "CrossFade565UnpackedSse2";
  if (r == CrossFade565Mmx) return "CrossFade565Mmx";
  return "CrossFade565Sse2";
}

TEST(CrossFade, MatchesTheNumpyReference) {
  ASSERT_EQ(std::size(kReference), 24u);
  for (const ReferenceCase& c : kReference) {
    SCOPED_TRACE(::testing::Message() << NameOf(c.routine) << " weight " << c.weight);
    // Exact-size blocks, so that the address sanitizer sees any access
    // beyond the last row's whole steps.
    std::vector<UINT8> d(c.destination), s(c.source);
    c.routine(d.data(), s.data(), c.rows, c.width, c.destinationPitch, c.sourcePitch, c.weight);
    EXPECT_EQ(d, c.expected);
  }
}

UINT16 Pixel565(INT32 r, INT32 g, INT32 b) { return static_cast<UINT16>(b | g << 5 | r << 11); }

TEST(CrossFade, WorkedExamples) {
  // 5-6-5 masked, weight 128, black destination, white source: 15, 31, 15.
  for (CrossFadeRoutine r : {CrossFade565Mmx, CrossFade565Sse2}) {
    UINT16 d[8] = {}, s[8];
    for (UINT16& p : s) p = 0xFFFF;
    r(d, s, 1, 8, 16, 16, 128);
    EXPECT_EQ(d[0], Pixel565(15, 31, 15)) << NameOf(r);
  }
  // 32-bit: weight 0 gives black; weight 255 takes 0 to 200 as far as 199.
  for (CrossFadeRoutine r : {CrossFade32Mmx, CrossFade32Sse2}) {
    UINT32 d[4] = {0x10203040, 0xFFFFFFFF, 0x01010101, 0x80808080}, s[4] = {0x11223344, 0x01, 0xFF, 0x7F};
    r(d, s, 1, 4, 16, 16, 0);
    for (UINT32 p : d) EXPECT_EQ(p, 0u) << NameOf(r);
    UINT32 zero[4] = {}, two[4];
    for (UINT32& p : two) p = 0xC8C8C8C8;
    r(zero, two, 1, 4, 16, 16, 255);
    EXPECT_EQ(zero[0], 0xC7C7C7C7u) << NameOf(r);
  }
  // Weight 0: the unpacked 5-6-5 kind gives black, the masked kind keeps.
  UINT16 d[8], s[8];
  for (int i = 0; i < 8; ++i) d[i] = Pixel565(3, 40, 17), s[i] = Pixel565(30, 1, 2);
  CrossFade565UnpackedSse2(d, s, 1, 2, 4, 4, 0);
  EXPECT_EQ(d[0], 0);
  CrossFade565Sse2(d + 2, s, 1, 4, 8, 8, 0);
  EXPECT_EQ(d[2], Pixel565(3, 40, 17));
}

// For weights 1 to 255 every routine gives the plain reference's values on
// its whole steps.
TEST(CrossFade, AgreesWithThePlainReferenceForEveryWeight) {
  struct Kind {
    CrossFadeRoutine routine, plain;
    INT32 bytes;
  };
  const Kind kinds[] = {
      {CrossFade32Mmx, CrossFade32Plain, 4},           {CrossFade32Sse2, CrossFade32Plain, 4},
      {CrossFade565UnpackedMmx, CrossFade565Plain, 2}, {CrossFade565UnpackedSse2, CrossFade565Plain, 2},
      {CrossFade565Mmx, CrossFade565Plain, 2},         {CrossFade565Sse2, CrossFade565Plain, 2}};
  constexpr INT32 kWidth = 16;
  std::vector<UINT8> source(kWidth * 4), start(kWidth * 4);
  UINT32 seed = 7;
  auto next = [&] { return static_cast<UINT8>((seed = seed * 1103515245 + 12345) >> 16); };
  for (UINT8& b : source) b = next();
  for (UINT8& b : start) b = next();
  for (const Kind& k : kinds)
    for (INT32 weight = 1; weight < 256; ++weight) {
      std::vector<UINT8> a(start), b(start);
      k.routine(a.data(), source.data(), 1, kWidth, kWidth * k.bytes, kWidth * k.bytes, weight);
      k.plain(b.data(), source.data(), 1, kWidth, kWidth * k.bytes, kWidth * k.bytes, weight);
      ASSERT_EQ(a, b) << NameOf(k.routine) << " weight " << weight;
    }
}

TEST(CrossFade, NothingToDo) {
  struct Case {
    CrossFadeRoutine routine;
    INT32 rows, width;
  };
  const Case cases[] = {{CrossFade32Mmx, 1, 1},          {CrossFade32Sse2, 1, 3},
                        {CrossFade565UnpackedMmx, 1, 1}, {CrossFade565UnpackedSse2, 1, 1},
                        {CrossFade565Mmx, 1, 3},         {CrossFade565Sse2, 1, 7},
                        {CrossFade32Sse2, 0, 64},        {CrossFade565Sse2, -1, 64}};
  for (const Case& c : cases) {
    std::vector<UINT8> d(256, 0x5A), s(256, 0xA5);
    c.routine(d.data(), s.data(), c.rows, c.width, 64, 64, 128);
    EXPECT_EQ(d, std::vector<UINT8>(256, 0x5A)) << NameOf(c.routine) << " width " << c.width;
  }
}

}  // namespace
