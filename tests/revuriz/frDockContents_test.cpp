// A docked panel built from its dialog resource and placed by its layout
// record: the first use stores the template's rectangle (place flag) or the
// saved placement, and marks the record placed; later uses move a
// resizable panel to the placement and another only to its corner.
#include <gtest/gtest.h>

#include "framework/DialogTemplate.h"
#include "framework/WindowLayout.h"
#include "framework/frApp.h"
#include "framework/frDock.h"
#include "framework/frFrameWindow.h"
#include "tests/revuriz/RevurizFixture.h"

namespace {

constexpr UINT32 kDockContentsKind = MakeTag("tpnl");

class DockContentsTest : public RevurizFixture {
 protected:
  void TearDown() override {
    for (frDock* d : docks) d->Destroy(1);
    RevurizFixture::TearDown();
  }
  WindowLayoutList* Layouts() { return frApp::Current()->currentLayouts; }
  frDock* Dock(const frRect& bounds, UINT32 flags, INT32 key) {
    auto* d = new frDock(app->GetFrameWindow(), bounds, flags, kDockContentsKind, key);
    docks.push_back(d);
    return d;
  }
  static frRect PlatformRect(frWindow* w) {
    INT32 r[4] = {};
    w->platformWindow->vtbl->GetBounds(w->platformWindow.get(), r);
    return frRectFromInts(r);
  }
  void Save(INT32 key, frRect r, BOOL resizeable, INT32 user2) {
    INT32 b[4];
    frRectToInts(r, b);
    Layouts()->Set(kDockContentsKind, key, b, resizeable, TRUE);
    Layouts()->SetUser2(kDockContentsKind, key, user2);
  }
  static void ExpectRect(const INT32* got, const frRect& want) {
    EXPECT_EQ(got[0], want.left);
    EXPECT_EQ(got[1], want.top);
    EXPECT_EQ(got[2], want.right);
    EXPECT_EQ(got[3], want.bottom);
  }
  std::vector<frDock*> docks;
};

// First use with the place flag: the record holds the panel's rectangle as
// the template sized it, and User2 1.
TEST_F(DockContentsTest, FirstUseWithPlaceStoresThePanel) {
  frDock* d = Dock(frRect{10, 10, 110, 60}, 0, 1);
  d->BuildContents(501, TRUE, TRUE, kDockContentsKind, 1);
  const frRect panel = PlatformRect(d);
  const frRect size = DialogUnitsToPixels(0, 0, 80, 40);
  EXPECT_EQ(panel.right - panel.left, size.right);
  EXPECT_EQ(panel.bottom - panel.top, size.bottom);
  // Centred on the frame as it lies on the screen.
  RECT frameRect{};
  GetWindowRect(svc->frameWindow, &frameRect);
  const frRect screen = d->GetScreenRect();
  EXPECT_EQ(screen.left, (frameRect.left + frameRect.right) / 2 - size.right / 2);
  EXPECT_EQ(screen.top, (frameRect.top + frameRect.bottom) / 2 - size.bottom / 2);
  WindowLayout* record = Layouts()->Find(kDockContentsKind, 1);
  ASSERT_NE(record, nullptr);
  ExpectRect(record->bounds, panel);
  EXPECT_EQ(record->user2, 1);
  // The controls were made.
  EXPECT_NE(d->FirstChild(), nullptr);
}

// First use without it: the placement (here the saved corner with the
// panel's own size, the record not being resizeable) becomes the record's
// bounds and the panel moves there.
TEST_F(DockContentsTest, FirstUseWithoutPlaceStoresThePlacement) {
  Save(2, frRect{30, 40, 60, 60}, FALSE, 0);
  frDock* d = Dock(frRect{0, 0, 150, 90}, 0, 2);
  d->BuildContents(501, FALSE, FALSE, kDockContentsKind, 2);
  const frRect want{30, 40, 180, 130};
  WindowLayout* record = Layouts()->Find(kDockContentsKind, 2);
  ASSERT_NE(record, nullptr);
  ExpectRect(record->bounds, want);
  EXPECT_EQ(record->user2, 1);
  const frRect panel = PlatformRect(d);
  EXPECT_EQ(panel.left, 30);
  EXPECT_EQ(panel.top, 40);
  EXPECT_EQ(panel.right, 180);
  EXPECT_EQ(panel.bottom, 130);
}

// Later uses: a resizable panel (creation flag 2) takes the placement; any
// other keeps the template's size and moves only its corner.
TEST_F(DockContentsTest, LaterUsesMoveToThePlacement) {
  Save(3, frRect{20, 30, 220, 180}, TRUE, 1);
  frDock* resizable = Dock(frRect{0, 0, 50, 50}, kWinResizable, 3);
  resizable->BuildContents(501, TRUE, TRUE, kDockContentsKind, 3);
  const frRect r = PlatformRect(resizable);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right, 220);
  EXPECT_EQ(r.bottom, 180);

  Save(4, frRect{25, 35, 225, 185}, TRUE, 1);
  frDock* fixed = Dock(frRect{0, 0, 50, 50}, 0, 4);
  fixed->BuildContents(501, TRUE, TRUE, kDockContentsKind, 4);
  const frRect f = PlatformRect(fixed);
  const frRect size = DialogUnitsToPixels(0, 0, 80, 40);
  EXPECT_EQ(f.left, 25);
  EXPECT_EQ(f.top, 35);
  EXPECT_EQ(f.right - f.left, size.right);
  EXPECT_EQ(f.bottom - f.top, size.bottom);
  EXPECT_EQ(Layouts()->GetUser2(kDockContentsKind, 4), 1);
}

// A panel kept out of the layouts builds its controls and touches no record.
TEST_F(DockContentsTest, PanelOutsideTheLayouts) {
  frDock* d = Dock(frRect{0, 0, 50, 50}, 0x40, 5);
  d->BuildContents(501, TRUE, TRUE, kDockContentsKind, 5);
  EXPECT_EQ(Layouts()->Find(kDockContentsKind, 5), nullptr);
  EXPECT_NE(d->FirstChild(), nullptr);
}

}  // namespace
