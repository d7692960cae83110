// The placement of windows by their layout records, in the application's
// frame: saved size or only the saved corner, keeping inside the frame's
// client area, the cascade of windows of one kind, empty placements; the
// current list's fall-back to the defaults; SaveBounds.
#include <gtest/gtest.h>

#include <array>

#include "framework/WindowLayout.h"
#include "framework/frFrameWindow.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "revuriz/AuthApp.h"
#include "tests/revuriz/RevurizFixture.h"

namespace {

constexpr UINT32 kPlaceDoc = MakeTag("docw");
constexpr UINT32 kPlaceOther = MakeTag("othr");

class WindowPlacementTest : public RevurizFixture {
 protected:
  void TearDown() override {
    for (frWindow* w : windows_) w->Destroy(1);
    windows_.clear();
    RevurizFixture::TearDown();
  }
  // A floating window (its own native window) directly inside the frame
  // with a layout kind and key, its platform window at r (frame client
  // coordinates).
  frWindow* Open(UINT32 kind, INT32 key, const frRect& r) {
    auto* w = new frWindow(app->GetFrameWindow());
    w->layoutKind = kind;
    w->layoutKey = key;
    INT32 rect[4];
    frRectToInts(r, rect);
    svc->Ops()->CreatePlatformWindow(svc, w, app->GetFrameWindow()->platformWindow, rect, osKindFloating, 0,
                                     "");
    EXPECT_NE(w->platformWindow.get(), nullptr);
    PlaceRecord(w, r);  // the outer rectangle (creation takes the client area)
    windows_.push_back(w);
    return w;
  }
  static void PlaceRecord(frWindow* w, const frRect& r) {
    INT32 rect[4];
    frRectToInts(r, rect);
    w->platformWindow->vtbl->SetBounds(w->platformWindow, rect);
  }
  static frRect Placed(frWindow* w) {
    INT32 rect[4];
    w->platformWindow->vtbl->GetBounds(w->platformWindow, rect);
    return frRectFromInts(rect);
  }
  RECT Client() const {
    RECT c{};
    GetClientRect(frame, &c);
    return c;
  }
  WindowLayoutList* current() { return app->currentLayouts; }

  std::vector<frWindow*> windows_;
};

// A rectangle as its four values, for comparing whole rectangles.
std::array<INT32, 4> PlacementSides(const frRect& r) { return {r.left, r.top, r.right, r.bottom}; }
using PlacementSides4 = std::array<INT32, 4>;

TEST_F(WindowPlacementTest, WindowsOfOneKindAtOneSavedPlaceCascade) {
  const INT32 saved[4] = {100, 100, 300, 200};
  current()->Set(kPlaceDoc, 0, saved, TRUE, TRUE);
  // Another kind at the saved corner does not move them.
  Open(kPlaceOther, 0, frRect{100, 100, 150, 150});
  // Windows of the kind with any key count.
  const INT32 expected[3][2] = {{100, 100}, {110, 120}, {120, 140}};
  for (INT32 i = 0; i < 3; ++i) {
    frRect r{0, 0, 10, 10};
    ASSERT_TRUE(current()->PlaceWindow(nullptr, kPlaceDoc, 0, &r));
    EXPECT_EQ(PlacementSides(r),
              (PlacementSides4{expected[i][0], expected[i][1], expected[i][0] + 200, expected[i][1] + 100}));
    Open(kPlaceDoc, i, r);
  }
}

TEST_F(WindowPlacementTest, WithoutResizeableOnlyThePositionIsRestored) {
  // The record is made after the window opened: moving a window stores its
  // bounds in its record.
  frWindow* w = Open(kPlaceDoc, 0, frRect{30, 40, 70, 70});
  const INT32 saved[4] = {100, 120, 300, 220};
  current()->Set(kPlaceDoc, 0, saved, FALSE, TRUE);
  frRect r{0, 0, 0, 0};
  ASSERT_TRUE(current()->PlaceWindow(w, kPlaceDoc, 0, &r)) << "the window's own rectangle is taken";
  EXPECT_EQ(PlacementSides(r), (PlacementSides4{100, 120, 140, 150}));
  ASSERT_TRUE(current()->RestoreWindow(kPlaceDoc, 0, w));
  EXPECT_EQ(PlacementSides(Placed(w)), (PlacementSides4{100, 120, 140, 150}));

  current()->Set(kPlaceDoc, 0, saved, TRUE, TRUE);
  ASSERT_TRUE(current()->RestoreWindow(kPlaceDoc, 0, w));
  EXPECT_EQ(PlacementSides(Placed(w)), (PlacementSides4{100, 120, 300, 220}));
}

TEST_F(WindowPlacementTest, EmptyPlacementsAndMissingRecordsAnswerFalse) {
  frRect r{0, 0, 10, 10};
  EXPECT_FALSE(current()->PlaceWindow(nullptr, kPlaceDoc, 0, &r)) << "no record";
  frWindow* w = Open(kPlaceDoc, 0, frRect{10, 30, 60, 60});
  EXPECT_FALSE(current()->RestoreWindow(kPlaceDoc, 0, w));
  const INT32 flat[4] = {100, 100, 100, 200};
  current()->Set(kPlaceDoc, 0, flat, TRUE, TRUE);
  EXPECT_FALSE(current()->PlaceWindow(nullptr, kPlaceDoc, 0, &r)) << "no width";
  const INT32 low[4] = {100, 100, 200, 100};
  current()->Set(kPlaceDoc, 0, low, TRUE, TRUE);
  EXPECT_FALSE(current()->PlaceWindow(nullptr, kPlaceDoc, 0, &r)) << "no height";
}

TEST_F(WindowPlacementTest, ASavedRectangleOutsideTheFrameComesBackInside) {
  const RECT c = Client();
  ASSERT_GT(c.right, 100);
  ASSERT_GT(c.bottom, 100);
  const INT32 cases[][4] = {
      {5000, 6000, 5200, 6100}, {-400, -300, -200, -200}, {c.right, 0, c.right + 80, 40}};
  for (const auto& saved : cases) {
    SCOPED_TRACE(saved[0]);
    current()->Set(kPlaceDoc, 0, saved, TRUE, TRUE);
    frRect r{0, 0, 10, 10};
    ASSERT_TRUE(current()->PlaceWindow(nullptr, kPlaceDoc, 0, &r));
    EXPECT_GE(r.left, c.left);
    EXPECT_GE(r.top, c.top);
    EXPECT_LT(r.left, c.right);
    EXPECT_LT(r.top, c.bottom);
    EXPECT_EQ(r.right - r.left, saved[2] - saved[0]) << "the size stays";
  }
}

TEST_F(WindowPlacementTest, OnlyTheCurrentListFallsBackToTheDefaults) {
  const INT32 a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  app->defaultLayouts->Set(kPlaceDoc, 0, a, TRUE, TRUE);
  current()->Set(kPlaceOther, 0, b, TRUE, TRUE);
  ASSERT_NE(current()->FindWithDefault(kPlaceDoc, 0), nullptr);
  EXPECT_EQ(current()->FindWithDefault(kPlaceDoc, 0)->bounds[0], 1);
  EXPECT_EQ(current()->Find(kPlaceDoc, 0), nullptr);
  EXPECT_EQ(app->defaultLayouts->FindWithDefault(kPlaceOther, 0), nullptr);
  WindowLayoutList own;
  EXPECT_EQ(own.FindWithDefault(kPlaceDoc, 0), nullptr);
  // The current list's own record comes first.
  current()->Set(kPlaceDoc, 0, b, TRUE, TRUE);
  EXPECT_EQ(current()->FindWithDefault(kPlaceDoc, 0)->bounds[0], 5);
}

TEST_F(WindowPlacementTest, SaveBoundsStoresThePlatformWindowsRectangle) {
  frWindow* w = Open(kPlaceDoc, 3, frRect{20, 30, 120, 90});
  EXPECT_FALSE(current()->SaveBounds(w)) << "no record yet";
  current()->Set(kPlaceDoc, 3, nullptr, TRUE, TRUE);
  ASSERT_TRUE(current()->SaveBounds(w));
  const WindowLayout* r = current()->Find(kPlaceDoc, 3);
  EXPECT_EQ(r->bounds[0], 20);
  EXPECT_EQ(r->bounds[1], 30);
  EXPECT_EQ(r->bounds[2], 120);
  EXPECT_EQ(r->bounds[3], 90);
  frWindow* plain = Open(0, 3, frRect{0, 20, 10, 30});
  EXPECT_FALSE(current()->SaveBounds(plain)) << "no layout kind";
  EXPECT_FALSE(current()->SaveBounds(nullptr));
}

}  // namespace
