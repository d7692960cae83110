// The tool palette: buttons placed one after another share one pixel line,
// turning a column of three lays them in a row from x = 0 and fits the
// palette to them (and back), and a tool button's notice makes its tool
// the current controller.
#include "framework/frToolPalette.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/frController.h"
#include "framework/frPushButton.h"
#include "framework/frToolButton.h"
#include "framework/osPlatformWindow.h"
#include "tests/revuriz/WindowOpsFixture.h"

namespace {

struct PaletteTool : frController {};

// A tool button answering the tool buttons' class tag 'tool', which the
// palette looks for (frToolButton does not answer it yet).
struct TaggedToolButton : frToolButton {
  using frToolButton::frToolButton;
  UINT32 GetTag() override { return MakeTag("tool"); }
  BOOL IsKindOf(UINT32 tag) override { return tag == MakeTag("tool") || frToolButton::IsKindOf(tag); }
};

class frToolPaletteTest : public WindowOpsFixture {
 protected:
  void TearDown() override {
    if (palette) palette->Destroy(1);
    WindowOpsFixture::TearDown();
  }
  // Three buttons placed one after another from (0, 0).
  std::vector<frWindow*> PlaceThree() {
    std::vector<frWindow*> buttons;
    frRect r{0, 0, 0, 0};
    frWindow* prev = nullptr;
    for (INT32 i = 0; i < 3; ++i) {
      palette->PlaceNextButton(prev, kOpsNormalBitmap, &r);
      prev = new frPushButton(palette, r, kOpsNormalBitmap, kOpsPressedBitmap, kPushLatch);
      buttons.push_back(prev);
    }
    return buttons;
  }
  frRect PlatformRect() {
    INT32 r[4] = {};
    palette->platformWindow->vtbl->GetBounds(palette->platformWindow, r);
    return frRectFromInts(r);
  }
  frToolPalette* palette = nullptr;
};

void ExpectRect(const frRect& r, INT32 left, INT32 top, INT32 right, INT32 bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

TEST_F(frToolPaletteTest, AColumnsButtonsShareOnePixelLineAndTurnIntoARow) {
  palette = new frToolPalette(frameWindow, frRect{100, 60, 116, 260}, 0);
  EXPECT_TRUE(palette->vertical);
  EXPECT_EQ(palette->layoutKind, kTagTlwn);
  CHAR text[32] = {};
  palette->GetText(text, sizeof text);
  EXPECT_STREQ(text, "ToolBar");
  const std::vector<frWindow*> b = PlaceThree();
  // 15 x 15 bitmaps: 14 rows each, the next starting on the last row.
  ExpectRect(b[0]->GetBounds(), 0, 0, 15, 14);
  ExpectRect(b[1]->GetBounds(), 0, 14, 15, 28);
  ExpectRect(b[2]->GetBounds(), 0, 28, 15, 42);

  const frRect before = PlatformRect();
  palette->Turn();
  EXPECT_FALSE(palette->vertical);
  ExpectRect(b[0]->GetBounds(), 0, 0, 15, 14);
  ExpectRect(b[1]->GetBounds(), 15, 0, 30, 14);
  ExpectRect(b[2]->GetBounds(), 30, 0, 45, 14);
  const frRect row = PlatformRect();
  ExpectRect(row, before.left, before.top, before.left + 45, before.top + 14);
  ExpectRect(palette->GetBounds(), 0, 0, 45, 14);

  palette->Turn();
  EXPECT_TRUE(palette->vertical);
  ExpectRect(b[2]->GetBounds(), 0, 28, 15, 42);
  ExpectRect(PlatformRect(), before.left, before.top, before.left + 15, before.top + 42);
}

TEST_F(frToolPaletteTest, ARowsButtonsShareOnePixelColumn) {
  palette = new frToolPalette(frameWindow, frRect{100, 60, 300, 76}, 0);
  EXPECT_FALSE(palette->vertical);
  const std::vector<frWindow*> b = PlaceThree();
  ExpectRect(b[0]->GetBounds(), 0, 0, 14, 15);
  ExpectRect(b[1]->GetBounds(), 14, 0, 28, 15);
  ExpectRect(b[2]->GetBounds(), 28, 0, 42, 15);
}

TEST_F(frToolPaletteTest, AToolButtonsNoticeMakesItsToolTheCurrentController) {
  palette = new frToolPalette(frameWindow, frRect{100, 60, 116, 260}, 0);
  auto* tool = new PaletteTool;
  auto* button =
      new TaggedToolButton(palette, frRect{0, 0, 15, 14}, tool, kOpsNormalBitmap, kOpsPressedBitmap);
  EXPECT_EQ(palette->currentController, nullptr);
  button->NotifyOwner();
  EXPECT_EQ(palette->currentController, tool);
  // A notice of another control is not the palette's.
  auto* other = new frPushButton(palette, frRect{0, 14, 15, 28}, kOpsNormalBitmap, kOpsPressedBitmap, 0);
  frEvent e{};
  e.type = frNOTIFY;
  e.value = LowWord(other);
  palette->HandleEvent(&e);
  EXPECT_EQ(palette->currentController, tool);
}

}  // namespace
