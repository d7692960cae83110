// The control's property rules, its background colour text and its stream
// layout.
#include "shell/ax/AxProperties.h"

#include <gtest/gtest.h>

TEST(AxProperties, PutRules) {
  const struct {
    INT16 put, stored;
  } kBuffer[] = {{1, 2}, {0, 2}, {-3, 2}, {7, 6}, {10, 10}, {11, 10}, {2, 2}};
  for (const auto& c : kBuffer) EXPECT_EQ(AxBufferTimeOf(c.put), c.stored) << c.put;
  const struct { INT32 put, answer; } kHardware[] = {{5, 1}, {1, 1}, {0, 0}, {-1, 1}};
  for (const auto& c : kHardware) EXPECT_EQ(AxHardwareAnswer(AxHardwareOf(c.put)), c.answer) << c.put;
  EXPECT_EQ(AxHardwareAnswer(kAxDefaultHardware), 0);  // the initial 2 reads as 0
}

TEST(AxProperties, BackgroundColourText) {
  const struct {
    const char16_t* text;
    std::optional<UINT32> colour;
  } kCases[] = {
      {u"#102030", 0x102030u},
      {u"0x102030", 0x102030u},
      {u"0X102030", 0x102030u},
      {u"1056816", 0x102030u},
      {u"", std::nullopt},
      {u"#fFfF", 0xFFFFu},
      {u"12abc", 12u},
      {u"red", 0u},
      {u"#", 0u},
  };
  for (const auto& c : kCases) EXPECT_EQ(ParseBGColor(AxText(c.text)), c.colour);
  EXPECT_EQ(ParseBGColor(std::nullopt), std::nullopt);
}

TEST(AxProperties, StreamRoundTripAndDamage) {
  AxProperties p;
  p.url = u"http://h/a b.kwc";
  p.frameRate = 25;
  p.opaque = 1;
  p.bufferTime = 4;
  p.debugEnable = 1;
  p.hardware = 1;
  p.coreVersion = u"5.0.1";
  p.command = u"";  // an empty text stays an empty text, no text stays none
  p.bgColor = u"#102030";
  std::vector<UINT8> bytes;
  SaveAxProperties(p, &bytes);
  // Magic, version, then the URL's length word.
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "AxK5");
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[8], 16);
  AxProperties q;
  size_t used = 0;
  ASSERT_TRUE(LoadAxProperties(bytes.data(), bytes.size(), &q, &used));
  EXPECT_EQ(used, bytes.size());
  EXPECT_EQ(q.url, p.url);
  EXPECT_EQ(q.frameRate, 25);
  EXPECT_EQ(q.opaque, 1);
  EXPECT_FALSE(q.picture.has_value());
  EXPECT_EQ(q.bufferTime, 4);
  EXPECT_EQ(q.debugEnable, 1);
  EXPECT_EQ(q.hardware, 1);
  EXPECT_EQ(q.coreVersion, p.coreVersion);
  EXPECT_EQ(q.command, AxText(u""));
  EXPECT_EQ(q.bgColor, p.bgColor);
  // Every cut loads nothing; a wrong magic or version neither.
  for (size_t n = 0; n < bytes.size(); ++n) {
    AxProperties r;
    r.frameRate = 99;
    EXPECT_FALSE(LoadAxProperties(bytes.data(), n, &r, nullptr)) << n;
    EXPECT_EQ(r.frameRate, 99);
  }
  std::vector<UINT8> bad = bytes;
  bad[4] = 2;
  EXPECT_FALSE(LoadAxProperties(bad.data(), bad.size(), &q, nullptr));
  bad = bytes;
  bad[11] = 0x7F;  // a URL longer than the stream
  EXPECT_FALSE(LoadAxProperties(bad.data(), bad.size(), &q, nullptr));
}

TEST(AxProperties, LoadAppliesThePutRules) {
  AxProperties p;
  p.bufferTime = 7;
  p.hardware = 5;
  std::vector<UINT8> bytes;
  SaveAxProperties(p, &bytes);
  AxProperties q;
  ASSERT_TRUE(LoadAxProperties(bytes.data(), bytes.size(), &q, nullptr));
  EXPECT_EQ(q.bufferTime, 6);
  EXPECT_EQ(q.hardware, 1);
  // A default control keeps its hardware policy 2 through a save.
  bytes.clear();
  SaveAxProperties(AxProperties{}, &bytes);
  ASSERT_TRUE(LoadAxProperties(bytes.data(), bytes.size(), &q, nullptr));
  EXPECT_EQ(q.hardware, kAxDefaultHardware);
}
