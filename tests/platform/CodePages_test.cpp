// Code page 1252 against Python's cp1252 codec (tests/platform/
// cp1252_reference.py writes tests/data/platform/cp1252.txt), and the
// conversion calls' sizes, buffers and errors.
#include "platform/win/CodePages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "platform/win/LastError.h"

namespace {

// The reference: unit -> byte, -1 where the page has none.
std::map<char16_t, int> ReadCp1252Reference() {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/../data/platform/cp1252.txt";
  std::ifstream in(path);
  std::map<char16_t, int> out;
  std::string unit, byte;
  while (in >> unit >> byte)
    out[static_cast<char16_t>(std::stoul(unit, nullptr, 16))] =
        byte == "--" ? -1 : std::stoi(byte, nullptr, 16);
  return out;
}

TEST(CodePagesTest, EncodesEveryReferenceUnitAsPythonsCodec) {
  const std::map<char16_t, int> reference = ReadCp1252Reference();
  ASSERT_EQ(reference.size(), 1284u);
  for (const auto& [unit, byte] : reference) {
    for (uint32_t page : {CP_ACP, CP_1252}) {
      char out = 0;
      int32_t usedDefault = -1;
      ASSERT_EQ(WideCharToMultiByte(page, 0, &unit, 1, &out, 1, nullptr, &usedDefault), 1);
      EXPECT_EQ(static_cast<uint8_t>(out), byte < 0 ? '?' : byte) << std::hex << static_cast<int>(unit);
      EXPECT_EQ(usedDefault, byte < 0 ? 1 : 0) << std::hex << static_cast<int>(unit);
    }
  }
}

TEST(CodePagesTest, DecodesEveryByteAsTheReferenceInverse) {
  std::map<int, char16_t> byByte;
  for (const auto& [unit, byte] : ReadCp1252Reference())
    if (byte >= 0) byByte[byte] = unit;
  ASSERT_EQ(byByte.size(), 251u);  // the five empty places hold no character
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    char16_t out = 0;
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &in, 1, &out, 1), 1);
    const auto it = byByte.find(b);
    // An empty place comes back as the unit of its own number.
    EXPECT_EQ(out, it == byByte.end() ? static_cast<char16_t>(b) : it->second) << b;
  }
}

TEST(CodePagesTest, SizesBuffersAndErrors) {
  const char16_t text[] = {u'A', 0x20AC, 0x4E2D, u'z', 0};
  // Sizes only: with the zero for -1, without it for a count.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), 5);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 4, nullptr, 0, nullptr, nullptr), 4);
  char out[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  int32_t used = 0;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 8, "#", &used), 5);
  EXPECT_EQ(std::string(out), std::string("A\x80#z"));
  EXPECT_EQ(used, 1);
  // Too small: 0 and the error, what fits written.
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_1252, 0, text, -1, out, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_INSUFFICIENT_BUFFER));
  // Another code page, a null text, a bad count.
  struct Bad {
    uint32_t page;
    const char16_t* text;
    int32_t count;
  };
  for (const Bad& bad : {Bad{65001, text, -1}, Bad{437, text, -1}, Bad{CP_ACP, nullptr, -1},
                         Bad{CP_ACP, text, -2}, Bad{CP_ACP, text, 0}}) {
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(bad.page, 0, bad.text, bad.count, out, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
  }
  // The other way: sizes, a round trip, a short buffer.
  const char bytes[] = "a\x80\x9f\xff";
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, -1, nullptr, 0), 5);
  char16_t wide[5] = {};
  ASSERT_EQ(MultiByteToWideChar(CP_1252, 0, bytes, -1, wide, 5), 5);
  EXPECT_EQ(std::u16string(wide), (std::u16string{u'a', 0x20AC, 0x0178, 0x00FF}));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(65001, 0, bytes, -1, wide, 5), 0);
}

}  // namespace
