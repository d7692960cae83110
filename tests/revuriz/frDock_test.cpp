// Docked windows: the first one of a kind and key records the bounds it
// was given (Resizeable from flags 2 and 4, Visible unless flags 0x20 and
// 0x80 are both set); a later one opens at the saved place; without a kind
// nothing is recorded; local bounds start at (0, 0) and the platform window
// carries the position.
#include "revuriz/frDock.h"

#include <gtest/gtest.h>

#include "revuriz/WindowLayout.h"
#include "revuriz/frApp.h"
#include "revuriz/frFloat.h"
#include "revuriz/osPlatformWindow.h"
#include "tests/revuriz/WindowOpsFixture.h"

namespace {

class frDockTest : public WindowOpsFixture {
 protected:
  WindowLayoutList* Layouts() { return app->currentLayouts; }
  frRect PlatformRect(frWindow* w) {
    INT32 r[4] = {};
    w->platformWindow->vtbl->GetBounds(w->platformWindow, r);
    return frRectFromInts(r);
  }
};

struct RecordCase {
  UINT32 flags;
  BOOL resizeable, visible;
};

TEST_F(frDockTest, TheFirstWindowOfAKindRecordsItsBounds) {
  const RecordCase cases[] = {
      // clang-format off
      {0x00, FALSE, TRUE},
      {0x02, TRUE,  TRUE},
      {0x04, TRUE,  TRUE},
      {0x20, FALSE, TRUE},
      {0xA0, FALSE, FALSE},
      // clang-format on
  };
  INT32 key = 0;
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.flags);
    auto* w = new frDock(frameWindow, frRect{30, 40, 230, 140}, c.flags, MakeTag("tDok"), ++key);
    const WindowLayout* r = Layouts()->Find(MakeTag("tDok"), key);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bounds[0], 30);
    EXPECT_EQ(r->bounds[1], 40);
    EXPECT_EQ(r->bounds[2], 230);
    EXPECT_EQ(r->bounds[3], 140);
    EXPECT_EQ(r->resizeable != 0, c.resizeable != 0);
    EXPECT_EQ(r->visible != 0, c.visible != 0);
    EXPECT_EQ(w->layoutKind, MakeTag("tDok"));
    EXPECT_EQ(w->layoutKey, key);
    const frRect local = w->GetBounds();
    EXPECT_EQ(local.left, 0);
    EXPECT_EQ(local.top, 0);
    EXPECT_EQ(local.right, 200);
    EXPECT_EQ(local.bottom, 100);
    w->Destroy(1);
  }
}

TEST_F(frDockTest, ALaterWindowOpensAtTheSavedPlace) {
  const INT32 saved[4] = {60, 70, 360, 270};
  Layouts()->Set(MakeTag("tDok"), 7, saved, TRUE, TRUE);
  auto* w = new frDock(frameWindow, frRect{0, 0, 100, 100}, 0x2, MakeTag("tDok"), 7);
  const frRect r = PlatformRect(w);
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right, 360);
  EXPECT_EQ(r.bottom, 270);
  EXPECT_EQ(w->GetBounds().right, 300);
  // A floating palette is placed the same way, in a kind-3 window.
  auto* f = new frFloat(frameWindow, frRect{0, 0, 50, 50}, 0x2, MakeTag("tFlt"), 0);
  EXPECT_EQ(f->platformWindow->kind, 3);
  EXPECT_EQ(w->platformWindow->kind, 2);
  EXPECT_NE(Layouts()->Find(MakeTag("tFlt"), 0), nullptr);
  f->Destroy(1);
  w->Destroy(1);
}

TEST_F(frDockTest, WithoutAKindOrWithFlag0x40NothingIsRecorded) {
  const INT32 before = Layouts()->Count();
  auto* a = new frDock(frameWindow, frRect{0, 0, 100, 100}, 0, 0, 0);
  auto* b = new frDock(frameWindow, frRect{0, 0, 100, 100}, 0x40, MakeTag("tDok"), 9);
  EXPECT_EQ(Layouts()->Count(), before);
  EXPECT_EQ(a->creationFlags & 0x40, 0x40);
  EXPECT_EQ(b->layoutKind, 0u);
  b->Destroy(1);
  a->Destroy(1);
}

}  // namespace
