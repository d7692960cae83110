// Automatic scrolling during a drag, on the fake clock: a step when the
// mouse lies less than 16 pixels inside an edge, none at 16, never beyond
// the content, at most ten a second for all windows together, and an
// eighth of the view's height as the step when none is set.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "tests/revuriz/WindowOpsFixture.h"

namespace {

class frWindowAutoScrollTest : public WindowOpsFixture {
 protected:
  void SetUp() override {
    WindowOpsFixture::SetUp();
    // Well past the last automatic scroll of any earlier test: the time is
    // the program's, the clock each test's.
    platform::AdvanceFakeClock(60000);
    // A 200 x 96 pane at (10, 10) of the document over 1000 x 1000 pixels
    // of content, with both bars.
    pane = new frWindow(dock, frRect{10, 10, 210, 106}, osFlagVScroll | osFlagHScroll);
    pane->SetContentSize(1000, 1000);
  }
  // A drag event at (x, y) from the pane's top-left corner after ms of the
  // clock; the pane's origin afterwards.
  frPoint DragAt(INT32 x, INT32 y, UINT32 ms = 200, frWindow* window = nullptr) {
    platform::AdvanceFakeClock(ms);
    frWindow* w = window ? window : pane;
    const frRect r = w->GetWindowRect();
    frEvent e{};
    e.type = frDRAG;
    e.mouseX = static_cast<INT16>(r.left + x);
    e.mouseY = static_cast<INT16>(r.top + y);
    w->AutoScroll(&e);
    return w->GetOrigin();
  }
  frWindow* pane = nullptr;
};

struct AutoScrollCase {
  const char* name;
  INT32 step;        // the window's scroll step (0: height / 8 = 12)
  frPoint start;     // origin before
  INT32 x, y;        // the mouse from the view's top-left corner
  frPoint expected;  // origin after
};

TEST_F(frWindowAutoScrollTest, AStepNearAnEdgeHeldInsideTheContent) {
  const AutoScrollCase cases[] = {
      // clang-format off
      {"15 inside the top: up",             0, {100, 100},  50,  15, {100,  88}},
      {"16 inside the top: none",           0, {100, 100},  50,  16, {100, 100}},
      {"15 inside the bottom: down",        0, {100, 100},  50,  81, {100, 112}},
      {"16 inside the bottom: none",        0, {100, 100},  50,  80, {100, 100}},
      {"15 inside the left: left",          0, {100, 100},  15,  50, { 88, 100}},
      {"15 inside the right: right",        0, {100, 100}, 185,  50, {112, 100}},
      {"16 inside the right: none",         0, {100, 100}, 184,  50, {100, 100}},
      {"a corner: both",                    0, {100, 100},   5,   5, { 88,  88}},
      {"on the edge itself: none",          0, {100, 100},   0,   0, {100, 100}},
      {"outside: none",                     0, {100, 100},  50,  -4, {100, 100}},
      {"a step of its own",                 5, {100, 100},  50,  90, {100, 105}},
      {"not below 0",                       0, {  5,   5},   3,   3, {  0,   0}},
      {"not beyond the content",            0, {795, 900}, 199,  95, {800, 904}},
      // clang-format on
  };
  for (const AutoScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    pane->scrollStep = c.step;
    pane->SetOrigin(c.start);
    pane->UpdateScrollBars();
    const frPoint got = DragAt(c.x, c.y);
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
  }
}

TEST_F(frWindowAutoScrollTest, AtMostTenScrollsASecondForAllWindows) {
  pane->SetOrigin(frPoint{0, 100});
  pane->UpdateScrollBars();
  EXPECT_EQ(DragAt(50, 90).y, 112);
  EXPECT_EQ(DragAt(50, 90, 50).y, 112);  // 50 ms later
  EXPECT_EQ(DragAt(50, 90, 49).y, 112);  // 99 ms after the scroll
  EXPECT_EQ(DragAt(50, 90, 2).y, 124);   // 101 ms
  // A call in the middle that gets past the clock counts too.
  EXPECT_EQ(DragAt(100, 50).y, 124);
  EXPECT_EQ(DragAt(50, 90, 50).y, 124);
  // Another window with bars shares the one time.
  auto* other = new frWindow(dock, frRect{10, 150, 210, 246}, osFlagVScroll);
  other->SetContentSize(200, 1000);
  EXPECT_EQ(DragAt(50, 90, 150).y, 136);
  EXPECT_EQ(DragAt(50, 90, 50, other).y, 0);
  EXPECT_EQ(DragAt(50, 90, 60, other).y, 12);
}

TEST_F(frWindowAutoScrollTest, WithoutBarsOrRoomNothingScrolls) {
  // No bar flags: nothing, and the clock is not taken.
  auto* plain = new frWindow(dock, frRect{10, 150, 210, 246}, 0);
  plain->SetContentSize(1000, 1000);
  EXPECT_EQ(DragAt(50, 90, 200, plain).y, 0);
  EXPECT_EQ(DragAt(50, 90, 0).y, 12);
  // Content no larger than the view: nothing along that axis.
  pane->SetContentSize(200, 96);
  pane->SetOrigin(frPoint{0, 0});
  EXPECT_EQ(DragAt(195, 90).x, 0);
  EXPECT_EQ(DragAt(195, 90).y, 0);
}

}  // namespace
