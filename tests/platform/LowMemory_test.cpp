// The low regions: everything the engine may point at lies below 2 GiB.
#include "platform/LowMemory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "platform/win/GlobalMemory.h"

namespace {

TEST(LowMemory, PageRunsAreLowZeroedAndReturned) {
  size_t before = platform::LowPagesInUse();
  char* p = static_cast<char*>(platform::LowPagesAlloc(3 * 4096 + 1));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(platform::IsLow(p + 4 * 4096 - 1));
  EXPECT_EQ(platform::LowPagesInUse(), before + 4 * 4096);
  EXPECT_TRUE(platform::LowPagesContain(p + 100));
  p[0] = 7;
  EXPECT_FALSE(platform::LowPagesFree(p, 4096));  // not the size that was asked
  EXPECT_TRUE(platform::LowPagesFree(p, 3 * 4096 + 1));
  EXPECT_EQ(platform::LowPagesInUse(), before);
  EXPECT_FALSE(platform::LowPagesContain(p + 100));
}

// A large run given back is kept for a request of its size: taken again it
// reads as zero like any fresh run, and runs of other sizes are served too.
TEST(LowMemory, ALargeRunTakenAgainReadsZero) {
  const size_t before = platform::LowPagesInUse();
  constexpr size_t kLarge = size_t(2) << 20;
  for (int round = 0; round < 3; ++round) {
    auto* p = static_cast<unsigned char*>(platform::LowPagesAlloc(kLarge));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(platform::LowPagesInUse(), before + kLarge);
    for (size_t i = 0; i < kLarge; i += 4096)
      ASSERT_EQ(p[i] | p[i + 4095], 0) << "round " << round << " page " << i;
    std::memset(p, 0x5A, kLarge);
    void* other = platform::LowPagesAlloc(kLarge + 4096 * round);  // another size meanwhile
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(platform::LowPagesFree(other, kLarge + 4096 * round));
    EXPECT_TRUE(platform::LowPagesFree(p, kLarge));
    EXPECT_FALSE(platform::LowPagesContain(p));
    EXPECT_EQ(platform::LowPagesInUse(), before);
  }
}

// A run that grows step by step moves into larger runs and frees the ones
// it left, whose pages are soon taken again: every run taken reads zero
// wherever earlier runs wrote, whatever their sizes and overlaps.
TEST(LowMemory, RunsTakenOverFreedOnesReadZero) {
  const size_t before = platform::LowPagesInUse();
  std::vector<std::pair<unsigned char*, size_t>> held;
  size_t size = 64 * 1024;
  for (int step = 0; step < 40; ++step, size += 24 * 1024 + 4096 * (step % 3)) {
    auto* p = static_cast<unsigned char*>(platform::LowPagesAlloc(size));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < size; i += 512)
      ASSERT_EQ(p[i] | p[size - 1 - i], 0) << "step " << step << " byte " << i;
    std::memset(p, 0xC3, size);
    held.emplace_back(p, size);
    if (held.size() > 2) {
      EXPECT_TRUE(platform::LowPagesFree(held.front().first, held.front().second));
      held.erase(held.begin());
    }
  }
  for (auto& [p, n] : held) EXPECT_TRUE(platform::LowPagesFree(p, n));
  EXPECT_EQ(platform::LowPagesInUse(), before);
}

// A run given back with its pages discarded (a thread's stack) keeps none
// of them resident, so no later run has to clear them; runs taken
// afterwards read zero as ever.
TEST(LowMemory, ADiscardedRunKeepsNoPagesAndIsTakenAgainZeroed) {
  const size_t before = platform::LowPagesInUse();
  constexpr size_t kStack = size_t(8) << 20;
  auto* p = static_cast<unsigned char*>(platform::LowPagesAlloc(kStack));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x6B, kStack);
  EXPECT_FALSE(platform::LowPagesDiscard(p, 4096));  // not the size that was asked
  ASSERT_TRUE(platform::LowPagesDiscard(p, kStack));
  EXPECT_EQ(platform::LowPagesInUse(), before);
  EXPECT_FALSE(platform::LowPagesContain(p));
  std::vector<unsigned char> resident(kStack / 4096);
  ASSERT_EQ(mincore(p, kStack, resident.data()), 0);
  size_t kept = 0;
  for (unsigned char r : resident) kept += r & 1;
  EXPECT_EQ(kept, 0u);
  auto* q = static_cast<unsigned char*>(platform::LowPagesAlloc(kStack));
  ASSERT_NE(q, nullptr);
  for (size_t i = 0; i < kStack; i += 4096) ASSERT_EQ(q[i] | q[i + 4095], 0) << "page " << i;
  EXPECT_TRUE(platform::LowPagesFree(q, kStack));
  EXPECT_EQ(platform::LowPagesInUse(), before);
}

TEST(LowMemory, LowHeapServesSmallAndLargeSizes) {
  std::vector<void*> blocks;
  for (size_t n : {1u, 15u, 16u, 100u, 2032u, 2033u, 100000u}) {
    void* p = platform::LowAlloc(n);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(platform::IsLow(p));
    EXPECT_EQ(platform::LowAllocSize(p), n);
    std::vector<char> zero(n, 0);
    EXPECT_EQ(std::memcmp(p, zero.data(), n), 0);
    std::memset(p, 0xAB, n);
    blocks.push_back(p);
  }
  for (void* p : blocks) platform::LowFree(p);
}

// A large allocation grows where it lies while the pages after it are
// free, and moves its pages when another run stands in the way: either way
// its bytes, its pages' kind and its words' script bits go with it, the
// bytes it gains read zero, and a run it left is closed to scripts.
TEST(LowMemory, ALargeReallocKeepsBytesPageKindAndScriptBits) {
  size_t size = size_t(1) << 20;
  auto* p = static_cast<uint8_t*>(platform::LowAlloc(size));
  ASSERT_NE(p, nullptr);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
  platform::MarkLowSegment(reinterpret_cast<uint8_t*>(p) - 16, size + 16, true);
  platform::SetScriptBits(p + 4096, 8192, true);  // the words of [4096, 12288) are open
  std::vector<void*> blockers;
  bool moved = false, inPlace = false;
  for (int step = 0; step < 40; ++step) {
    if (step % 8 == 4) blockers.push_back(platform::LowAlloc(size_t(256) << 10));  // may land after it
    const size_t grown = size + 4096 * (1 + step % 3) + 12;
    auto* q = static_cast<uint8_t*>(platform::LowRealloc(p, grown));
    ASSERT_NE(q, nullptr);
    (q == p ? inPlace : moved) = true;
    if (q != p) {
      EXPECT_FALSE(platform::ScriptBitAt(p + 4096)) << step;  // the old run is closed
    }
    EXPECT_EQ(platform::LowAllocSize(q), grown);
    for (size_t i = 0; i < size; i += 509)
      ASSERT_EQ(q[i], static_cast<uint8_t>(i * 7 + 3)) << step << " " << i;
    ASSERT_EQ(q[size - 1], static_cast<uint8_t>((size - 1) * 7 + 3));
    for (size_t i = size; i < grown; ++i) ASSERT_EQ(q[i], 0) << step << " " << i;
    EXPECT_TRUE(platform::InLowSegment(q + grown - 1)) << step;
    EXPECT_TRUE(platform::ScriptBitAt(q + 4096) && platform::ScriptBitAt(q + 12284)) << step;
    EXPECT_FALSE(platform::ScriptBitAt(q + 4092) || platform::ScriptBitAt(q + 12288)) << step;
    for (size_t i = size; i < grown; ++i) q[i] = static_cast<uint8_t>(i * 7 + 3);
    p = q;
    size = grown;
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(inPlace);
  platform::MarkLowSegment(p - 16, size + 16, false);
  platform::LowFree(p);
  for (void* b : blockers) platform::LowFree(b);
}

TEST(LowMemory, StaticRegionIsLowAndAligned) {
  void* a = platform::StaticAlloc(10, 8);
  void* b = platform::StaticAlloc(24, 16);
  EXPECT_TRUE(platform::IsLow(a));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  EXPECT_TRUE(platform::StaticContains(a));
  EXPECT_FALSE(platform::StaticContains(&a));
  EXPECT_FALSE(platform::LowPagesContain(a));
}

// The checks the script machine makes of 32-bit addresses: committed heap
// pages read and write, the static region only reads, the whole range counts.
TEST(LowMemory, RangeChecksFollowCommittedPages) {
  auto word = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  char* p = static_cast<char*>(platform::LowPagesAlloc(4096));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(platform::LowRangeWritable(word(p), 4));
  EXPECT_TRUE(platform::LowRangeWritable(word(p) + 4092, 4));
  if (!platform::LowPagesContain(p + 4096)) {
    EXPECT_FALSE(platform::LowRangeReadable(word(p) + 4094, 4));  // its last 2 bytes lie beyond
    EXPECT_TRUE(platform::LowRangeReadable(word(p) + 4094, 2));
  }
  EXPECT_FALSE(platform::InLowSegment(p));
  platform::MarkLowSegment(p, 4096, true);
  EXPECT_TRUE(platform::InLowSegment(p + 4095));
  EXPECT_TRUE(platform::LowRangeWritable(word(p), 4));
  platform::MarkLowSegment(p, 4096, false);
  EXPECT_FALSE(platform::InLowSegment(p));
  ASSERT_TRUE(platform::LowPagesFree(p, 4096));
  EXPECT_FALSE(platform::LowRangeReadable(word(p), 4));

  void* s = platform::StaticAlloc(16);
  EXPECT_TRUE(platform::LowRangeReadable(word(s), 16));
  EXPECT_FALSE(platform::LowRangeWritable(word(s), 4));
  for (uint32_t a : {0u, 16u, 0x7FFFFFF0u, 0xFFFFFFFCu}) {
    EXPECT_FALSE(platform::LowRangeReadable(a, 4)) << a;
  }
}

TEST(LowMemory, TestThreadStackIsLow) {
  int local = 0;
  EXPECT_TRUE(platform::IsLow(&local));
}

TEST(GlobalMemory, MoveableHandlesLockToTheirData) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 64);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(GlobalSize(h), 64u);
  EXPECT_EQ(GlobalFlags(h), GMEM_MOVEABLE | GMEM_SHARE);
  char* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  std::strcpy(p, "kept");
  EXPECT_EQ(GlobalReAlloc(h, 128, 0), 0u);  // locked: cannot move
  EXPECT_EQ(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalReAlloc(h, 128, 0), h);
  EXPECT_STREQ(static_cast<char*>(GlobalLock(h)), "kept");
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
}

}  // namespace

// Copying the script bits of a range of words: each destination word takes
// its source word's bit, at any offset, across 64-bit boundaries, and where
// the ranges overlap in either direction.
TEST(LowMemory, ScriptBitsCopyWordByWord) {
  constexpr size_t kWords = 2048;
  char* p = static_cast<char*>(platform::LowPagesAlloc(kWords * 4));
  ASSERT_NE(p, nullptr);
  platform::SetScriptBits(p, 4, true);
  if (!platform::ScriptBitAt(p)) {
    platform::LowPagesFree(p, kWords * 4);
    GTEST_SKIP() << "the pages are outside the heap region";
  }
  struct Case {
    size_t to, from, words;
  };
  const Case cases[] = {{0, 700, 300}, {5, 77, 1},   {3, 130, 129}, {1000, 10, 500}, {10, 40, 600},
                        {40, 10, 600}, {64, 0, 128}, {1, 2, 1000},  {2, 1, 1000},    {1500, 1500, 100}};
  uint32_t seed = 12345;
  for (const Case& c : cases) {
    std::vector<bool> want(kWords);
    for (size_t w = 0; w < kWords; ++w) {
      seed = seed * 1103515245u + 12345u;
      const bool on = (seed >> 16) & 1u;
      platform::SetScriptBits(p + 4 * w, 4, on);
      want[w] = on;
    }
    const std::vector<bool> before = want;
    for (size_t k = 0; k < c.words; ++k) want[c.to + k] = before[c.from + k];
    platform::CopyScriptBits(p + 4 * c.to, p + 4 * c.from, 4 * c.words);
    for (size_t w = 0; w < kWords; ++w)
      ASSERT_EQ(platform::ScriptBitAt(p + 4 * w), want[w])
          << "to " << c.to << " from " << c.from << " word " << w;
  }
  platform::SetScriptBits(p, kWords * 4, false);
  platform::LowPagesFree(p, kWords * 4);
}
