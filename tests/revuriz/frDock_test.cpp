// Docked windows and palettes in the layout lists, as one table: a window
// whose kind and key have a saved layout opens there (kept inside the
// frame, cascading past windows of its kind at the same corner; only the
// position when the record is not resizeable); without one it opens at the
// given bounds and records them with Resizeable from flags 2 and 4 and
// Visible unless flags 0x20 and 0x80 are both set; without a kind or with
// flag 0x40 nothing is read or recorded. Closing stores the bounds and
// Visible 0 for a kept window and touches nothing otherwise. Local bounds
// start at (0, 0); the platform window carries the position.
#include "framework/frDock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/WindowLayout.h"
#include "framework/frApp.h"
#include "framework/frFloat.h"
#include "framework/osPlatformWindow.h"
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

struct DockSavedRecord {
  BOOL present;
  INT32 bounds[4];
  BOOL resizeable;
};

struct DockLayoutCase {
  const char* what;
  BOOL palette;
  UINT32 flags;
  BOOL withKind;
  DockSavedRecord saved;     // the record of (kind, key) before the window opens
  INT32 openBefore;          // windows of the kind already open, cascading from the saved corner
  frRect given;              // the bounds given at construction
  INT32 expected[4];         // where the platform window opens
  BOOL recorded;             // a record of (kind, key) exists after opening
  BOOL resizeable, visible;  // ... with these values, when it was made by the opening
};

TEST_F(frDockTest, LayoutsAsOneTable) {
  const UINT32 kind = MakeTag("tDok");
  const frRect given{30, 40, 230, 140};
  // clang-format off
  const DockLayoutCase cases[] = {
    {"no record, flags 0",              FALSE, 0x00, TRUE,  {}, 0, given, {30, 40, 230, 140}, TRUE, FALSE, TRUE},
    {"no record, resizable (2)",        FALSE, 0x02, TRUE,  {}, 0, given, {30, 40, 230, 140}, TRUE, TRUE,  TRUE},
    {"no record, flag 4",               FALSE, 0x04, TRUE,  {}, 0, given, {30, 40, 230, 140}, TRUE, TRUE,  TRUE},
    {"no record, hidden (0x20)",        FALSE, 0x20, TRUE,  {}, 0, given, {30, 40, 230, 140}, TRUE, FALSE, TRUE},
    {"no record, 0x20 and 0x80",        FALSE, 0xA0, TRUE,  {}, 0, given, {30, 40, 230, 140}, TRUE, FALSE, FALSE},
    {"no record, a palette",            TRUE,  0x02, TRUE,  {}, 0, given, {30, 40, 230, 140}, TRUE, TRUE,  TRUE},
    {"saved, resizeable",               FALSE, 0x02, TRUE,  {TRUE, {60, 70, 360, 270}, TRUE},  0, given, {60, 70, 360, 270}, TRUE, FALSE, FALSE},
    {"saved, position only",            FALSE, 0x00, TRUE,  {TRUE, {60, 70, 360, 270}, FALSE}, 0, given, {60, 70, 260, 170}, TRUE, FALSE, FALSE},
    {"saved, a palette",                TRUE,  0x00, TRUE,  {TRUE, {60, 70, 360, 270}, TRUE},  0, given, {60, 70, 360, 270}, TRUE, FALSE, FALSE},
    {"saved, kept inside the frame",    FALSE, 0x02, TRUE,  {TRUE, {-50, 0, 150, 100}, TRUE},  0, given, {5, 20, 205, 120}, TRUE, FALSE, FALSE},
    {"saved, one of its kind there",    FALSE, 0x02, TRUE,  {TRUE, {60, 70, 360, 270}, TRUE},  1, given, {70, 90, 370, 290}, TRUE, FALSE, FALSE},
    {"saved, two of its kind there",    FALSE, 0x02, TRUE,  {TRUE, {60, 70, 360, 270}, TRUE},  2, given, {80, 110, 380, 310}, TRUE, FALSE, FALSE},
    {"flag 0x40 ignores the record",    FALSE, 0x42, TRUE,  {TRUE, {60, 70, 360, 270}, TRUE},  0, given, {30, 40, 230, 140}, TRUE, FALSE, FALSE},
    {"flag 0x40 records nothing",       FALSE, 0x40, TRUE,  {}, 0, given, {30, 40, 230, 140}, FALSE, FALSE, FALSE},
    {"no kind records nothing",         TRUE,  0x00, FALSE, {}, 0, given, {30, 40, 230, 140}, FALSE, FALSE, FALSE},
  };
  // clang-format on
  INT32 key = 0;
  for (const DockLayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    ++key;
    if (c.saved.present) Layouts()->Set(kind, key, c.saved.bounds, c.saved.resizeable, TRUE);
    // Windows of the kind (other keys) at the saved corner and each
    // cascaded corner after it.
    std::vector<frDock*> before;
    for (INT32 i = 0; i < c.openBefore; ++i) {
      const INT32 x = c.saved.bounds[0] + 10 * i, y = c.saved.bounds[1] + 20 * i;
      before.push_back(new frDock(frameWindow, frRect{x, y, x + 50, y + 50}, 0x40 | 0x2, 0, 0));
      before.back()->layoutKind = kind;  // of the kind, yet not kept
      before.back()->layoutKey = 1000 + i;
    }
    const INT32 recordsBefore = Layouts()->Count();
    WindowLayout savedCopy{};
    if (const WindowLayout* r = Layouts()->Find(kind, key)) savedCopy = *r;

    const UINT32 useKind = c.withKind ? kind : 0;
    frDock* w = c.palette ? new frFloat(frameWindow, c.given, c.flags, useKind, key)
                          : new frDock(frameWindow, c.given, c.flags, useKind, key);
    ASSERT_NE(w->platformWindow.get(), nullptr);
    EXPECT_EQ(w->platformWindow->kind, c.palette ? 3 : 2);
    const frRect at = PlatformRect(w);
    EXPECT_EQ(at.left, c.expected[0]);
    EXPECT_EQ(at.top, c.expected[1]);
    EXPECT_EQ(at.right, c.expected[2]);
    EXPECT_EQ(at.bottom, c.expected[3]);
    const frRect local = w->GetBounds();
    EXPECT_EQ(local.left, 0);
    EXPECT_EQ(local.top, 0);
    EXPECT_EQ(local.right, at.right - at.left);
    EXPECT_EQ(local.bottom, at.bottom - at.top);

    const BOOL kept = c.withKind && !(c.flags & 0x40);
    EXPECT_EQ(w->layoutKind, kept ? kind : 0u);
    EXPECT_EQ(w->layoutKey, kept ? key : 0);
    EXPECT_EQ(w->creationFlags & 0x40, kept ? 0u : 0x40u);
    const WindowLayout* r = Layouts()->Find(kind, key);
    ASSERT_EQ(r != nullptr, c.recorded != 0);
    if (r && !c.saved.present) {
      // Made by the opening: the given bounds and the flags' values.
      EXPECT_EQ(Layouts()->Count(), recordsBefore + 1);
      EXPECT_EQ(r->bounds[0], c.given.left);
      EXPECT_EQ(r->bounds[1], c.given.top);
      EXPECT_EQ(r->bounds[2], c.given.right);
      EXPECT_EQ(r->bounds[3], c.given.bottom);
      EXPECT_EQ(r->resizeable != 0, c.resizeable != 0);
      EXPECT_EQ(r->visible != 0, c.visible != 0);
    } else {
      // A saved record is read, never rewritten, by the opening.
      EXPECT_EQ(Layouts()->Count(), recordsBefore);
      if (r) {
        EXPECT_EQ(0, memcmp(r, &savedCopy, sizeof savedCopy));
      }
    }

    // Closing: a kept window stores where it is and Visible 0.
    w->Close();
    const WindowLayout* after = Layouts()->Find(kind, key);
    if (kept) {
      ASSERT_NE(after, nullptr);
      EXPECT_EQ(after->bounds[0], c.expected[0]);
      EXPECT_EQ(after->bounds[1], c.expected[1]);
      EXPECT_EQ(after->bounds[2], c.expected[2]);
      EXPECT_EQ(after->bounds[3], c.expected[3]);
      EXPECT_EQ(after->visible, 0);
    } else if (after) {
      EXPECT_EQ(0, memcmp(after, &savedCopy, sizeof savedCopy));
    }
    EXPECT_EQ(Layouts()->Count(), recordsBefore + (kept && !c.saved.present ? 1 : 0));
    for (frDock* b : before) b->Destroy(1);
  }
}

}  // namespace
