// The class-library stand-in's archive: integers little-endian, the three
// narrow string length forms at their boundaries, the wide form in each
// length form converted to the ANSI page, and the end-of-file error for
// lengths the bytes cannot back.
#include "platform/mfc/Archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An archive built on a pointer to a vector stores into it, while one built on a pointer and a
// size loads, so the constructor picks the direction.
Bytes Stored(const std::string& text) {
  Bytes bytes;
  CArchive ar(&bytes);
  ar << text;
  return bytes;
}

// left is written only after the string has been read. A load that throws leaves it as the caller
// set it.
std::string Loaded(const Bytes& bytes, size_t* left = nullptr) {
  CArchive ar(bytes.data(), bytes.size());
  std::string text;
  ar >> text;
  if (left) *left = ar.BytesLeft();
  return text;
}

// A load that succeeds gives none, so a case expecting an error fails on the compared value.
// Exceptions of other types pass through to the test.
int CauseOf(const Bytes& bytes) {
  try {
    Loaded(bytes);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return CArchiveException::none;
}

// prefix holds the length form that follows the FF FE FF marker, and it counts 16-bit units, not
// bytes. Each unit goes low byte first: 0x20AC becomes AC 20.
Bytes Wide(const Bytes& prefix, const std::u16string& units) {
  Bytes bytes = {0xFF, 0xFE, 0xFF};
  bytes.insert(bytes.end(), prefix.begin(), prefix.end());
  for (char16_t u : units) {
    bytes.push_back(static_cast<uint8_t>(u));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return bytes;
}

TEST(Archive, IntegersAreLittleEndian) {
  Bytes bytes;
  CArchive out(&bytes);
  // The casts choose the overload and with it the width stored: 4 + 4 + 2 + 1 = 11 bytes.
  out << static_cast<int32_t>(-2) << static_cast<uint32_t>(0x01020304) << static_cast<uint16_t>(0xABCD)
      << static_cast<uint8_t>(7);
  EXPECT_EQ(bytes, (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xCD, 0xAB, 7}));
  CArchive in(bytes.data(), bytes.size());
  int32_t a;
  uint32_t b;
  uint16_t c;
  uint8_t d;
  in >> a >> b >> c >> d;
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 0x01020304u);
  EXPECT_EQ(c, 0xABCD);
  EXPECT_EQ(d, 7);
  EXPECT_EQ(in.BytesLeft(), 0u);
  EXPECT_THROW(in >> d, CArchiveException);
}

TEST(Archive, NarrowStringsTakeTheLengthFormOfTheirSize) {
  struct Case {
    size_t length;
    // FF announces a 16-bit length, so 255 can't stay a single byte. Length 0xFFFE in 16-bit form
    // would read FF FE FF, the wide marker, so it moves to the 32-bit form. 70000 is 0x00011170,
    // stored as 70 11 01 00.
    Bytes prefix;
  };
  const Case cases[] = {
      // length   prefix
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {300, {0xFF, 0x2C, 0x01}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    const std::string text(c.length, 'x');
    const Bytes bytes = Stored(text);
    // This has to stop the test on a mismatch, since the next check slices the prefix out of
    // bytes.
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())), c.prefix) << c.length;
    size_t left = 99;
    EXPECT_EQ(Loaded(bytes, &left), text) << c.length;
    EXPECT_EQ(left, 0u);
  }
}

TEST(Archive, WideStringsAreReadInEachLengthFormIntoTheAnsiPage) {
  // e-acute and the euro sign have places in the page; a CJK character has none.
  const std::u16string mixed = u"Qu\u00e9bec \u20ac \u4e2d";
  // The ten units make the prefix 0x0A. The expected literal is split because \xE9 would otherwise
  // take the following b, e and c as hex digits.
  EXPECT_EQ(Loaded(Wide({static_cast<uint8_t>(mixed.size())}, mixed)),
            "Qu\xE9"
            "bec \x80 ?");
  EXPECT_EQ(Loaded(Wide({0x00}, u"")), "");
  const std::u16string three(300, u'\u00e9');
  EXPECT_EQ(Loaded(Wide({0xFF, 0x2C, 0x01}, three)), std::string(300, '\xE9'));
  // Three units would fit the one-byte form, yet the reader accepts the longer form too.
  EXPECT_EQ(Loaded(Wide({0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00}, u"abc")), "abc");
}

TEST(Archive, LengthsTheBytesCannotBackEndTheFile) {
  struct Case {
    const char* what;
    // 2^31 units need 2^32 bytes, a size that wraps to 0 in 32 bits, so that case catches a length
    // check done in 32-bit arithmetic.
    Bytes bytes;
    int cause;
  };
  const Case cases[] = {
      {"empty", {}, CArchiveException::endOfFile},
      {"a length byte beyond the end", {0x05, 'a', 'b'}, CArchiveException::endOfFile},
      {"a cut 16-bit length", {0xFF, 0x01}, CArchiveException::endOfFile},
      {"a 16-bit length beyond the end", {0xFF, 0x00, 0x01, 'a'}, CArchiveException::endOfFile},
      {"a 32-bit length beyond the end",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       CArchiveException::endOfFile},
      {"wide units beyond the end", {0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b'}, CArchiveException::endOfFile},
      {"a wide 32-bit count of 2^31 units",
       {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 'a', 0},
       CArchiveException::endOfFile},
      {"a wide marker twice",
       {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00},
       CArchiveException::genericException},
  };
  for (const Case& c : cases) EXPECT_EQ(CauseOf(c.bytes), c.cause) << c.what;
}

TEST(Archive, TheRestIsHandedOverWholeOrCopied) {
  // An archive holding its bytes hands them over, buffer and all, before any read.
  Bytes whole = {1, 2, 3, 4};
  // Taken before the move, so the later comparison can tell a handed-over buffer from an equal
  // copy.
  const uint8_t* buffer = whole.data();
  CArchive held(std::move(whole));
  const Bytes rest = held.ReadRest();
  EXPECT_EQ(rest, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(rest.data(), buffer);
  EXPECT_EQ(held.BytesLeft(), 0u);
  // After a read, or over the caller's bytes, the rest is a copy.
  CArchive partly(Bytes{1, 2, 3, 4});
  uint8_t first = 0;
  partly >> first;
  EXPECT_EQ(partly.ReadRest(), (Bytes{2, 3, 4}));
  const Bytes callers = {5, 6};
  CArchive over(callers.data(), callers.size());
  EXPECT_EQ(over.ReadRest(), callers);
  EXPECT_EQ(over.BytesLeft(), 0u);
  EXPECT_THROW(over >> first, CArchiveException);
  Bytes stored;
  CArchive storing(&stored);
  // A storing archive has no rest to give, so asking for it throws instead of returning an empty
  // vector.
  EXPECT_THROW(storing.ReadRest(), CArchiveException);
}

}  // namespace
