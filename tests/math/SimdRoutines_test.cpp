// The routine table and its sets: what each feature word installs (by
// identity), fill and copy between guard bytes at every length and offset,
// and the vector routines of every set against the plain ones.
#include "core/math/SimdRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/math/fxRoutines.h"

namespace {

struct Restore {
  ~Restore() { InstallSimdRoutines(0); }
};

TEST(SimdRoutines, EachWordInstallsItsSets) {
  Restore restore;
  struct Case {
    INT32 word;
    decltype(fxRoutineTable::fill) fill;
    decltype(fxRoutineTable::copy) copy;
    bool sse;
  };
  const Case cases[] = {
      {0, PlainFill, PlainCopy, false},
      {0x103, MmxFill, MmxCopy, false},
      {0x200, PlainFill, PlainCopy, true},
      {0x300, MmxFill, MmxCopy, true},
      {0x400, Sse2Fill, Sse2Copy, true},
      {0x703, Sse2Fill, Sse2Copy, true},     // SSE2 ends with its own fill and copy, MMX or not
      {0x0FF, PlainFill, PlainCopy, false},  // the class byte installs nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    InstallSimdRoutines(0x700);
    InstallSimdRoutines(c.word);  // every install starts from the plain set
    EXPECT_EQ(fxRoutines.fill, c.fill);
    EXPECT_EQ(fxRoutines.copy, c.copy);
    EXPECT_EQ(fxRoutines.dot, c.sse ? SseDot : fxVect3Dot);
    EXPECT_EQ(fxRoutines.transform, c.sse ? SseTransform : fxVect3Transform);
    EXPECT_EQ(fxRoutines.normalise, c.sse ? SseNormalise : PlainNormalise);
    EXPECT_EQ(fxRoutines.magnitude, c.sse ? SseMagnitude : fxVect3Magnitude);
    EXPECT_EQ(fxRoutines.orient, c.sse ? SseOrient : fxVect3Orient);
  }
  // The sets are distinct functions.
  EXPECT_NE(MmxFill, Sse2Fill);
  EXPECT_NE(MmxCopy, Sse2Copy);
}

// Every length 0 to 64 at every offset 0 to 15 of a buffer with guard bytes
// around: the bytes of the count change as memset and memcpy change them,
// and nothing else. Under the address sanitizer each block is an allocation
// of its own, so a wider access than the count is reported.
TEST(SimdRoutines, FillAndCopyTouchOnlyTheirBytes) {
  struct Set {
    const char* name;
    decltype(fxRoutineTable::fill) fill;
    decltype(fxRoutineTable::copy) copy;
  };
  const Set sets[] = {
      {"plain", PlainFill, PlainCopy}, {"MMX", MmxFill, MmxCopy}, {"SSE2", Sse2Fill, Sse2Copy}};
  constexpr size_t kGuard = 16;
  for (const Set& set : sets) {
    SCOPED_TRACE(set.name);
    for (size_t offset = 0; offset < 16; ++offset)
      for (size_t count = 0; count <= 64; ++count) {
        SCOPED_TRACE(::testing::Message() << "offset " << offset << " count " << count);
        const size_t size = kGuard + offset + count + kGuard;
        std::vector<UINT8> source(count ? count : 1);
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<UINT8>(i * 7 + 1);
        std::vector<UINT8> buffer(size), expected(size);
        for (size_t i = 0; i < size; ++i) buffer[i] = expected[i] = static_cast<UINT8>(0xC0 ^ i);
        // The block itself is an exact-size allocation copied in and out.
        std::vector<UINT8> block(buffer.begin() + kGuard + offset, buffer.begin() + kGuard + offset + count);
        set.fill(block.data(), 0x1A5, count);  // the low byte is the value
        std::memset(expected.data() + kGuard + offset, 0xA5, count);
        std::copy(block.begin(), block.end(), buffer.begin() + kGuard + offset);
        EXPECT_EQ(buffer, expected);
        set.copy(block.data(), source.data(), count);
        std::memcpy(expected.data() + kGuard + offset, source.data(), count);
        std::copy(block.begin(), block.end(), buffer.begin() + kGuard + offset);
        EXPECT_EQ(buffer, expected);
        // In place inside the guarded buffer, at the offset's alignment.
        set.fill(buffer.data() + kGuard + offset, 0x3C, count);
        std::memset(expected.data() + kGuard + offset, 0x3C, count);
        EXPECT_EQ(buffer, expected);
      }
  }
}

// Large blocks take the streaming path of the MMX and SSE2 sets; its head,
// whole steps and tail together are the count's bytes.
TEST(SimdRoutines, LargeBlocksMoveWhole) {
  const size_t count = (size_t{4} << 20) + 37;
  std::vector<UINT8> source(count);
  for (size_t i = 0; i < count; ++i) source[i] = static_cast<UINT8>(i * 13 + (i >> 12));
  for (bool sse2 : {false, true}) {
    SCOPED_TRACE(sse2 ? "SSE2" : "MMX");
    std::vector<UINT8> buffer(count + 64, 0x55), expected(count + 64, 0x55);
    (sse2 ? Sse2Copy : MmxCopy)(buffer.data() + 3, source.data() + 1, count - 1);
    std::memcpy(expected.data() + 3, source.data() + 1, count - 1);
    EXPECT_TRUE(buffer == expected);
    (sse2 ? Sse2Fill : MmxFill)(buffer.data() + 5, 0x77, count);
    std::memset(expected.data() + 5, 0x77, count);
    EXPECT_TRUE(buffer == expected);
  }
}

// Distance in units of the last place between two floats of one sign.
int32_t Ulps(float a, float b) {
  int32_t ia, ib;
  std::memcpy(&ia, &a, 4);
  std::memcpy(&ib, &b, 4);
  if (ia < 0) ia = INT32_MIN - ia;
  if (ib < 0) ib = INT32_MIN - ib;
  return std::abs(ia - ib);
}

void ExpectNear(const REAL* a, const REAL* b, int n) {
  for (int i = 0; i < n; ++i) EXPECT_LE(Ulps(a[i], b[i]), 2) << i << ": " << a[i] << " vs " << b[i];
}

TEST(SimdRoutines, VectorRoutinesMatchThePlainOnes) {
  Restore restore;
  InstallSimdRoutines(0);
  const fxMat4 matrices[] = {fxIdentityMat4,
                             {2, 0.5f, 0, 0, 3, 0, 1, 0, 4, 5, 6, 7},
                             {0.36f, 0.48f, -0.8f, -0.8f, 0.6f, 0, 0.48f, 0.64f, 0.6f, -12.5f, 1e3f, 0.125f}};
  const fxVect3 vectors[] = {{0, 0, 0},          {0.000001f, 0, 0}, {1, 2, 3},          {4, -5, 6},
                             {-1e-3f, 0, 2e-3f}, {1e6f, -1e6f, 3},  {0.3f, 0.4f, 0.5f}, {0, 0, -7}};
  for (const fxVect3& a : vectors)
    for (const fxVect3& b : vectors) {
      SCOPED_TRACE(::testing::Message() << a[0] << " " << a[1] << " " << a[2] << " . " << b[0]);
      const REAL plain = fxVect3Dot(a, b), sse = SseDot(a, b);
      EXPECT_LE(Ulps(plain, sse), 2) << plain << " vs " << sse;
    }
  for (const fxVect3& v : vectors) {
    SCOPED_TRACE(::testing::Message() << v[0] << " " << v[1] << " " << v[2]);
    const REAL m = fxVect3Magnitude(v);
    EXPECT_LE(Ulps(m, SseMagnitude(v)), 2);
    // Results into 4-float blocks: the fourth word stays.
    REAL plain[4] = {9, 9, 9, -3}, sse[4] = {9, 9, 9, -3};
    PlainNormalise(v, plain);
    SseNormalise(v, sse);
    ExpectNear(plain, sse, 4);
    if (m <= fxSmall) {
      EXPECT_EQ(sse[0], 0.0f);
      EXPECT_EQ(sse[1], 0.0f);
      EXPECT_EQ(sse[2], 1.0f);
      EXPECT_EQ(plain[2], 1.0f);
    }
    for (const fxMat4& mat : matrices) {
      fxVect3Transform(mat, v, plain);
      SseTransform(mat, v, sse);
      ExpectNear(plain, sse, 4);
      fxVect3Orient(mat, v, plain);
      SseOrient(mat, v, sse);
      ExpectNear(plain, sse, 4);
    }
    EXPECT_EQ(sse[3], -3.0f);
  }
  // The routines may write their result over their input.
  fxVect3 v = {3, 0, 4};
  SseNormalise(v, v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  SseTransform(matrices[1], v, v);
  EXPECT_FLOAT_EQ(v[0], 0.6f * 2 + 0.8f * 1 + 5);  // x row X, z row Z, translation
}

}  // namespace
