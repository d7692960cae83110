// The colour swatch: a release over it opens the colour chooser (the
// chosen colour stored, the owner told even when cancelled), a release
// elsewhere does nothing; with trigger 8 a click only tells the owner and a
// double click opens the chooser; its fill and frame against
// colors_ref.py's picture.
#include "framework/frColorSwatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win/CommonDialogs.h"
#include "tests/revuriz/GoldenPixels.h"
#include "tests/revuriz/PanelInput.h"

namespace {

class frColorSwatchTest : public PanelInputFixture {
 protected:
  static constexpr frRect kBounds{20, 20, 60, 44};  // 40 x 24
  static constexpr INT32 kX = 30, kY = 30;          // a panel point on it

  void SetUp() override {
    PanelInputFixture::SetUp();
    platform::ClearColorDialogs();
    swatch = new frColorSwatch(panel, kBounds, ctColor{10, 20, 30, 40});
    panel->events.clear();
  }
  void TearDown() override {
    platform::ClearColorDialogs();
    PanelInputFixture::TearDown();
  }
  size_t Notices() {
    size_t n = 0;
    for (UINT32 v : panel->Notices()) n += v == LowWord(swatch);
    return n;
  }
  std::vector<UINT8> Colour() {
    ctColor c{};
    swatch->GetColor(&c);
    return {c.red, c.green, c.blue, c.alpha};
  }

  frColorSwatch* swatch = nullptr;
};

TEST_F(frColorSwatchTest, AReleaseOverItOpensTheChooser) {
  EXPECT_EQ(swatch->trigger, frUNCLICK);
  platform::QueueColorDialogAnswer({true, RGB(200, 150, 100), false, {}});
  Click(kX, kY);
  ASSERT_EQ(platform::ColorDialogsShown().size(), 1u);
  EXPECT_EQ(platform::ColorDialogsShown()[0].start, RGB(10, 20, 30));
  EXPECT_EQ(Colour(), (std::vector<UINT8>{200, 150, 100, 40}));
  EXPECT_EQ(Notices(), 1u);
  // Cancelled: the colour stays, the owner is told all the same.
  platform::QueueColorDialogAnswer({false, RGB(1, 2, 3), false, {}});
  Click(kX, kY);
  EXPECT_EQ(platform::ColorDialogsShown().size(), 2u);
  EXPECT_EQ(Colour(), (std::vector<UINT8>{200, 150, 100, 40}));
  EXPECT_EQ(Notices(), 2u);
}

TEST_F(frColorSwatchTest, AReleaseOutsideDoesNothing) {
  Down(kX, kY);
  MoveHeld(150, 150);
  Up(150, 150);
  EXPECT_TRUE(platform::ColorDialogsShown().empty());
  EXPECT_EQ(Notices(), 0u);
}

TEST_F(frColorSwatchTest, WithTriggerEightAClickNotifiesAndADoubleClickChooses) {
  swatch->trigger = frDOUBLE;
  Click(kX, kY);
  EXPECT_TRUE(platform::ColorDialogsShown().empty());
  EXPECT_EQ(Notices(), 1u);
  platform::QueueColorDialogAnswer({true, RGB(5, 6, 7), false, {}});
  panel->events.clear();
  DoubleClick(kX, kY);
  EXPECT_EQ(platform::ColorDialogsShown().size(), 1u);
  EXPECT_EQ(Colour(), (std::vector<UINT8>{5, 6, 7, 40}));
  EXPECT_GE(Notices(), 1u);
}

TEST_F(frColorSwatchTest, SetColorStoresWithoutRepainting) {
  swatch->Draw();
  Pump();
  const std::vector<UINT32> before = PixelsOf(kBounds);
  swatch->SetColor(ctColor{1, 2, 3, 4});
  EXPECT_EQ(Colour(), (std::vector<UINT8>{1, 2, 3, 4}));
  EXPECT_EQ(PixelsOf(kBounds), before);
}

TEST_F(frColorSwatchTest, FillAndFrameMatchTheReference) {
  swatch->Draw();
  Pump();
  // The swatch and a pixel of the panel around it.
  const frRect area{kBounds.left - 1, kBounds.top - 1, kBounds.right + 1, kBounds.bottom + 1};
  EXPECT_EQ(DiffersFromGolden("swatch", area.right - area.left, area.bottom - area.top, PixelsOf(area)), 0);
}

}  // namespace
