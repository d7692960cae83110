// The stream scrambler: seeding against an independent model of the hash
// and the generator, byte transforms, pieces of any size, allocation
// failures, and the key text and header value read from the settings.
#include "platform/spScrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/LowMemory.h"
#include "platform/win/Registry.h"
#include "support/TestBytes.h"

namespace {

// Engine memory from the low heap, failing at a chosen call and counting
// what is live.
struct TestAllocator {
  INT32 calls = 0;
  INT32 failAt = -1;  // the call (from 0) that gets null; -1 none
  INT32 live = 0;

  // The call number is compared before it is increased, so failAt 0 refuses the first request. A
  // refused call still counts in calls but not in live.
  static void* Alloc(void* user, UINT32 count, UINT32 size) {
    auto* a = static_cast<TestAllocator*>(user);
    if (a->calls++ == a->failAt) return nullptr;
    ++a->live;
    return platform::LowAlloc(static_cast<size_t>(count) * size);
  }
  static void Free(void* user, void* p) {
    --static_cast<TestAllocator*>(user)->live;
    platform::LowFree(p);
  }
};

// A handle that gives itself back when the test ends.
struct Scrambler {
  // The allocator must be declared before the handle, because creating the handle already calls
  // Alloc through its address.
  TestAllocator alloc;
  ScramblerHandle* handle;
  Scrambler(const CHAR* key, UINT32 value)
      : handle(ScramblerCreate(TestAllocator::Alloc, TestAllocator::Free, &alloc, key, value)) {}
  ~Scrambler() { ScramblerDestroy(handle, TestAllocator::Free, &alloc); }
  ScramblerState* state() const { return handle->state; }
};

// The generator written in Schrage's usual form, a x (s mod q) - r x (s div q)
// with r = m - a x q, which equals the stored form modulo 2^32.
struct ModelGenerator {
  UINT32 s1, s2;
  // A state of 0 would stay 0 for good, so it is replaced first. Each replacement is the other
  // step's modulus: a step's own modulus would lead straight back to 0, as 40014 * 12211 - 12211 *
  // 40014 shows. A negative result is not brought back into range by adding m but wraps: 53668
  // becomes 0 - 12211, stored as 0xFFFFD04D.
  UINT32 Draw() {
    if (s1 == 0) s1 = 2147483399u;
    s1 = static_cast<UINT32>(40014ll * (s1 % 53668u) - 12211ll * (s1 / 53668u));
    if (s2 == 0) s2 = 2147483563u;
    s2 = static_cast<UINT32>(40692ll * (s2 % 52774u) - 3791ll * (s2 / 52774u));
    return s1 - s2;
  }
};

// One scrambler serves all pieces, so position and feedback carry over from call to call. The data
// is taken by value, which leaves the caller's copy unchanged. A piece of 0 would never advance
// the loop.
std::vector<UINT8> ScrambleInPieces(const CHAR* key, UINT32 value, std::vector<UINT8> data, size_t piece) {
  Scrambler s(key, value);
  for (size_t at = 0; at < data.size(); at += piece)
    ScramblerEncrypt(s.state(), data.data() + at, static_cast<INT32>(std::min(piece, data.size() - at)));
  return data;
}

// The amount r is the sum of the value's 5-bit groups modulo 32; 0xFFFFFFFF has six groups of 31
// and one of 3, hence 189. Because the right shift is 31 - r and not 32 - r, this is no true
// rotation: with r = 0 the word 0x80020180 also gets its top bit at the bottom, giving 0x80020181.
// Key bytes form little-endian words, and a short last word is filled with zeros, so "ABCDE" gives
// 0x44434241 + 0x45.
TEST(spScrambler, HashTakesRotationFromTheValueAndShiftsBy31MinusR) {
  struct Case {
    const CHAR* key;
    UINT32 value;
    UINT32 seed;
  } cases[] = {
      // clang-format off
      // key                value         seed
      {"A",                 0,            0x00000041u},  // r = 0: w | w >> 31
      {"A",                 1,            0x00000082u},  // r = 1: w >> 30 | w << 1
      {"A",                 31,           0x80000041u},  // r = 31: w >> 0 | w << 31
      {"A",                 32,           0x00000082u},  // 32 + (32 >> 5) = 33, r = 1
      {"A",                 0xFFFFFFFFu,  0x20000010u},  // r = 189 mod 32 = 29
      {"\x80\x01\x02\x80",  0,            0x80020181u},  // r = 0: the top bit comes round
      {"ABCDE",             0,            0x44434286u},  // two words added
      {"",                  12345,        0u},
      {nullptr,             12345,        0u},
      // clang-format on
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScramblerHash(c.key, c.value), c.seed) << (c.key ? c.key : "null") << " " << c.value;
}

TEST(spScrambler, SeedingFollowsTheGenerator) {
  for (UINT32 h : {0u, 1u, 15u, 0x80000000u, 0xFFFFFFFFu, 0x12345678u}) {
    ScramblerState s;
    ScramblerSeed(&s, h);
    // The second state starts as the seed rotated left by 5, so 0x80000000 gives 0x10. Seed 0
    // makes both states 0 and exercises the replacement in Draw.
    ModelGenerator g{h, h << 5 | h >> 27};
    // The number of discarded draws depends on the seed's low four bits: 7 for seed 0, 22 for seed
    // 15. One draw too many or too few would shift every table entry.
    for (UINT32 n = 0; n < (h & 15) + 7; ++n) g.Draw();
    for (INT32 i = 0; i < 256; ++i) ASSERT_EQ(s.table[i], g.Draw()) << "seed " << h << " entry " << i;
    // Feedback takes bits 5 to 12 of the draw that follows the table. It must come before the
    // state checks, which compare the generators after the same number of draws.
    EXPECT_EQ(s.feedback, static_cast<UINT8>(g.Draw() >> 5));
    EXPECT_EQ(s.position, 0u);
    EXPECT_EQ(s.s1, g.s1);
    EXPECT_EQ(s.s2, g.s2);
  }
}

TEST(spScrambler, ZeroSeedStillGivesAVariedTable) {
  ScramblerState s;
  ScramblerSeed(&s, 0);
  EXPECT_NE(s.s1, 0u);
  EXPECT_NE(s.s2, 0u);
  std::vector<UINT32> table(s.table, s.table + 256);
  std::sort(table.begin(), table.end());
  // Counting distinct values this way needs the sort above, since unique only joins equal
  // neighbours. A few chance repeats among the 256 entries are allowed.
  EXPECT_GT(std::unique(table.begin(), table.end()) - table.begin(), 250);
}

// Each scrambled byte is the previous scrambled byte plus the table byte plus the plain byte,
// modulo 256, and then becomes the feedback. Descrambling subtracts the same two: 0x12 - 0x11 -
// 0x02 gives 0xFF again.
TEST(spScrambler, BytesFollowTheTableAndFeedback) {
  ScramblerState s{};
  s.table[0] = 0x04030201u;  // little-endian: bytes 01 02 03 04
  s.feedback = 0x10;
  UINT8 data[] = {0x00, 0xFF, 0x10};
  ScramblerEncrypt(&s, data, 3);
  EXPECT_EQ(data[0], 0x11);  // 10 + 01 + 00
  EXPECT_EQ(data[1], 0x12);  // 11 + 02 + FF
  EXPECT_EQ(data[2], 0x25);  // 12 + 03 + 10
  EXPECT_EQ(s.position, 3u);
  EXPECT_EQ(s.feedback, 0x25);

  // Descrambling has to start from the position and feedback that scrambling started from, not
  // from where it ended.
  s.position = 0;
  s.feedback = 0x10;
  ScramblerDecrypt(&s, data, 3);
  EXPECT_EQ(data[0], 0x00);
  EXPECT_EQ(data[1], 0xFF);
  EXPECT_EQ(data[2], 0x10);
}

TEST(spScrambler, PositionWrapsAt1023) {
  Scrambler s(kScramblerDefaultKey, 7);
  // Copied before any byte is scrambled, because the check below needs the starting feedback.
  ScramblerState fresh = *s.state();
  // With zero bytes in, each scrambled byte is the last plus the table byte.
  std::vector<UINT8> zeros(3 * 1023);
  // The first call ends exactly at the wrap, while the second passes it inside a single call. The
  // table holds 1024 bytes, so its last one is never used.
  ScramblerEncrypt(s.state(), zeros.data(), 1023);
  EXPECT_EQ(s.state()->position, 0u);
  ScramblerEncrypt(s.state(), zeros.data() + 1023, 2 * 1023);
  const UINT8* table = reinterpret_cast<const UINT8*>(fresh.table);
  UINT8 last = fresh.feedback;
  for (size_t i = 0; i < zeros.size(); ++i) {
    // The difference is computed as int and may be negative; the cast brings it back modulo 256,
    // so 0x05 - 0xF0 gives 0x15.
    ASSERT_EQ(static_cast<UINT8>(zeros[i] - last), table[i % 1023]) << i;
    last = zeros[i];
  }
}

TEST(spScrambler, PiecesOfAnySizeGiveTheSameStream) {
  const std::vector<UINT8> plain = RandomBytes(1 << 20, 1);
  const std::vector<UINT8> whole = ScrambleInPieces(kScramblerDefaultKey, 0xC0FFEE, plain, plain.size());

  size_t same = 0;
  for (size_t i = 0; i < plain.size(); ++i) same += plain[i] == whole[i];
  // The limit is 8192 of 1048576 bytes, twice the roughly 4096 expected by chance.
  EXPECT_LT(same, plain.size() / 128);  // about 1 in 256 by chance

  // Neither 7 nor 4096 divides 1023, so pieces also straddle the point where the position wraps.
  for (size_t piece : {1u, 7u, 4096u}) {
    EXPECT_EQ(ScrambleInPieces(kScramblerDefaultKey, 0xC0FFEE, plain, piece), whole) << piece;
    // A new scrambler is needed for the way back, since it must begin at the seeded state.
    Scrambler s(kScramblerDefaultKey, 0xC0FFEE);
    std::vector<UINT8> back = whole;
    for (size_t at = 0; at < back.size(); at += piece)
      ScramblerDecrypt(s.state(), back.data() + at, static_cast<INT32>(std::min(piece, back.size() - at)));
    EXPECT_EQ(back, plain) << piece;
  }
}

TEST(spScrambler, KeyAndValueChangeTheStream) {
  const std::vector<UINT8> plain = RandomBytes(4096, 2);
  const std::vector<UINT8> base = ScrambleInPieces("first key", 1, plain, plain.size());
  EXPECT_NE(ScrambleInPieces("second key", 1, plain, plain.size()), base);
  EXPECT_NE(ScrambleInPieces("first key", 2, plain, plain.size()), base);
}

TEST(spScrambler, OnlyTheFirst256KeyBytesTakePart) {
  std::string longKey(300, 'k');
  // Varied letters make a byte's place matter. The last one that counts, at index 255, is 'v'; the
  // check with 255 bytes shows that it does take part.
  for (size_t i = 0; i < longKey.size(); ++i) longKey[i] = static_cast<CHAR>('a' + i % 26);
  const std::string first256 = longKey.substr(0, 256);
  const std::vector<UINT8> plain = RandomBytes(2000, 3);
  EXPECT_EQ(ScrambleInPieces(longKey.c_str(), 99, plain, plain.size()),
            ScrambleInPieces(first256.c_str(), 99, plain, plain.size()));
  EXPECT_NE(ScrambleInPieces(longKey.substr(0, 255).c_str(), 99, plain, plain.size()),
            ScrambleInPieces(first256.c_str(), 99, plain, plain.size()));
}

TEST(spScrambler, NonPositiveLengthLeavesStateAndBuffer) {
  Scrambler s("key", 5);
  ScramblerState before = *s.state();
  UINT8 data[4] = {1, 2, 3, 4};
  ScramblerEncrypt(s.state(), data, 0);
  ScramblerDecrypt(s.state(), data, -4);
  EXPECT_EQ(std::memcmp(&before, s.state(), sizeof before), 0);
  EXPECT_EQ(data[0], 1);
}

// A failed allocation gives null, never a holder without a state, and leaves
// nothing taken.
TEST(spScrambler, AllocationFailureGivesNullAndFreesWhatWasTaken) {
  // Creation makes two allocations, as the live count of 2 below confirms. Failing the second one
  // is the case where the first must be given back.
  for (INT32 failAt : {0, 1}) {
    TestAllocator a;
    a.failAt = failAt;
    EXPECT_EQ(ScramblerCreate(TestAllocator::Alloc, TestAllocator::Free, &a, "key", 1), nullptr) << failAt;
    EXPECT_EQ(a.live, 0) << failAt;
  }
  TestAllocator a;
  ScramblerHandle* h = ScramblerCreate(TestAllocator::Alloc, TestAllocator::Free, &a, "key", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->state, nullptr);
  EXPECT_EQ(a.live, 2);
  ScramblerDestroy(h, TestAllocator::Free, &a);
  EXPECT_EQ(a.live, 0);
  // Null must be accepted, because the Scrambler destructor passes on whatever creation returned.
  ScramblerDestroy(nullptr, TestAllocator::Free, &a);
}

// The key text and header value come from one settings key, each falling
// back to its built-in value.
class ScramblerSettings : public testing::Test {
 protected:
  // The random suffix keeps runs from sharing a folder, so values left by one cannot upset the
  // test of the built-in ones.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("kemra-scrambler-" + std::to_string(std::random_device{}()));
    platform::SetSettingsFolder(folder_.c_str());
  }
  void TearDown() override {
    // The redirection is lifted before the folder it points to is removed.
    platform::SetSettingsFolder(nullptr);
    std::filesystem::remove_all(folder_);
  }
  // For REG_SZ the size includes the terminating null, so "another key" is passed as 12. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  static void Set(const CHAR* name, UINT32 type, const void* data, UINT32 size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kemra Entertainment\\Scrambler", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const UINT8*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static std::string Key() {
    // One byte more than the longest key, for the terminating null.
    CHAR out[kScramblerKeyMax + 1];
    ScramblerKey(out);
    return out;
  }
  std::filesystem::path folder_;
};

TEST_F(ScramblerSettings, BuiltInValuesWhenNothingIsSet) {
  EXPECT_EQ(Key(), kScramblerDefaultKey);
  EXPECT_EQ(std::strlen(kScramblerDefaultKey), 45u);
  EXPECT_EQ(ScramblerHeaderValue(), kScramblerDefaultHeaderValue);
}

TEST_F(ScramblerSettings, SettingsReplaceTheBuiltInValues) {
  Set("Key", REG_SZ, "another key", 12);
  // The bytes are in little-endian order, so they read back as 0x12345678.
  const UINT8 value[4] = {0x78, 0x56, 0x34, 0x12};
  Set("HeaderValue", REG_DWORD, value, 4);
  EXPECT_EQ(Key(), "another key");
  EXPECT_EQ(ScramblerHeaderValue(), 0x12345678u);

  // A stored text longer than 256 characters is cut to its first 256, not rejected in favour of
  // the default.
  std::string longKey(400, 'x');
  Set("Key", REG_SZ, longKey.c_str(), 401);
  EXPECT_EQ(Key(), longKey.substr(0, 256));
}

TEST_F(ScramblerSettings, WrongTypesAndEmptyTextFallBack) {
  const UINT8 bytes[4] = {1, 2, 3, 4};
  Set("Key", REG_DWORD, bytes, 4);
  // Text that looks like a number is not converted; the type alone decides.
  Set("HeaderValue", REG_SZ, "1234", 5);
  EXPECT_EQ(Key(), kScramblerDefaultKey);
  EXPECT_EQ(ScramblerHeaderValue(), kScramblerDefaultHeaderValue);
  // Here the type is right, but size 1 is just the terminator, and a key without characters counts
  // as not set.
  Set("Key", REG_SZ, "", 1);
  EXPECT_EQ(Key(), kScramblerDefaultKey);
}

}  // namespace
