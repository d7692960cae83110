// The accelerator texts: entries to "Ctrl+Alt+Shift+F4" and back.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/osWinSvc.h"

namespace {

TEST(AccelText, TextsAndEntriesTable) {
  struct Case {
    const char* text;
    BOOL ok;
    UINT8 fVirt;
    UINT16 key;
  };
  const Case kCases[] = {
      // text                       ok     flags                                 key
      {"Ctrl+Alt+Shift+F4", TRUE, FCONTROL | FALT | FSHIFT | FVIRTKEY, 0x73},
      {"PdUp", TRUE, FVIRTKEY, 0x21},
      {"A", TRUE, 0, 'A'},
      {"Ctrl+7", TRUE, FCONTROL, '7'},
      {"Shift+Ctrl+Del", TRUE, FCONTROL | FSHIFT | FVIRTKEY, 0x2E},
      {"", FALSE, 0, 0},
      {"Shift+", FALSE, FSHIFT, 0},
      {"Foo", FALSE, 0, 0},
      {"?", FALSE, 0, 0},
      {"a", FALSE, 0, 0},
      {"pdup", FALSE, 0, 0},
  };
  for (const Case& c : kCases) {
    ACCEL a{0xFF, 0xFFFF, 0x1234};
    EXPECT_EQ(TextToAccel(&a, c.text), c.ok) << c.text;
    EXPECT_EQ(a.fVirt, c.fVirt) << c.text;
    EXPECT_EQ(a.key, c.key) << c.text;
    EXPECT_EQ(a.cmd, 0) << c.text;  // cleared first
  }
  ACCEL all{FCONTROL | FALT | FSHIFT | FVIRTKEY, 0x73, 0};
  CHAR text[64];
  AccelToText(&all, text);
  EXPECT_STREQ(text, "Ctrl+Alt+Shift+F4");
}

TEST(AccelText, EveryNameRoundTrips) {
  for (const osKeyName& k : kKeyNames) {
    ACCEL a{};
    ASSERT_TRUE(TextToAccel(&a, k.name)) << k.name;
    CHAR text[64];
    AccelToText(&a, text);
    EXPECT_STREQ(text, k.name);
  }
  // A virtual key without a name (an arrow) adds nothing; a character entry
  // is the character itself.
  CHAR text[64];
  ACCEL left{FCONTROL | FVIRTKEY, 0x25, 0};
  AccelToText(&left, text);
  EXPECT_STREQ(text, "Ctrl+");
  ACCEL ch{FALT, 'x', 0};
  AccelToText(&ch, text);
  EXPECT_STREQ(text, "Alt+x");
}

}  // namespace
