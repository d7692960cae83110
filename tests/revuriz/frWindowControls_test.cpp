// A window's controls by item number: FindChild and CountItems over nested
// panes, Tab and Shift+Tab through CycleFocus, a push button's state, the
// separator beside a control (pixels against tests/revuriz/separator_pixels.py)
// and bitmap buttons sized by their bitmap.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/kernel/osSupSvc.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frPushButton.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/revuriz/PlatformWindowFixture.h"
#include "tests/revuriz/WindowOpsFixture.h"

namespace {

// Tests here put their controls under dock through Add and find them again by item number.
// Controls are created with new and handed a parent; the cycle test alone destroys its own,
// because its table rows share one dock.
class frWindowControlsTest : public WindowOpsFixture {
 protected:
  // A control at a row of its own.
  TestWidget* Add(frLink* parent, INT32 item, BOOL canFocus = TRUE, BOOL enabled = TRUE) {
    // Rows are 24 pixels apart and 20 high, so neighbours never touch: the first control has top
    // 10, the second 34. The separator test depends on these numbers.
    const INT32 top = 10 + 24 * static_cast<INT32>(made++);
    return new TestWidget(parent, frRect{10, top, 110, top + 20}, item, canFocus, enabled);
  }
  // Looks at items 1 to 9 only, and through FindChild, so where a number is used twice just the
  // control FindChild returns is asked. 0 stands for no focus among them.
  INT32 FocusedItem() {
    for (INT32 n = 1; n <= 9; ++n)
      if (frWindow* c = dock->FindChild(n); c && c->HasFocus()) return n;
    return 0;
  }
  frEvent Key(BOOL shift) {
    frEvent e{};
    e.type = frKEY;
    e.value = K_TAB;
    e.modifiers = shift ? static_cast<UINT32>(M_SHIFT) : 0u;
    return e;
  }
  // Controls added so far, which picks the next row; the cycle test sets it back for each table
  // row.
  UINT32 made = 0;
};

TEST_F(frWindowControlsTest, ControlsAreFoundDepthFirstThroughPanesAndCounted) {
  // A pane that is no control holds items 2 and 3; item 4 lies inside
  // control 3; a later control numbered 2 as well is not the one found.
  auto* pane = new frWindow(dock, frRect{200, 0, 400, 200}, 0);
  TestWidget* one = Add(dock, 1);
  TestWidget* two = Add(pane, 2);
  TestWidget* three = Add(pane, 3);
  TestWidget* four = Add(three, 4);
  EXPECT_EQ(dock->FindChild(1), one);
  EXPECT_EQ(dock->FindChild(2), two);
  EXPECT_EQ(dock->FindChild(3), three);
  EXPECT_EQ(dock->FindChild(4), four);
  EXPECT_EQ(dock->FindChild(5), nullptr);
  // 0 is no item number, although a pane that is no control hangs in the tree.
  EXPECT_EQ(dock->FindChild(0), nullptr);
  // Controls at every depth count, the window asked does not: dock has 1 to 4, pane has 2, 3 and
  // the 4 inside 3, and item 4 has nothing below it.
  EXPECT_EQ(dock->CountItems(), 4);
  EXPECT_EQ(pane->CountItems(), 3);
  EXPECT_EQ(four->CountItems(), 0);
}

// One row: the controls (item number, takes the focus, enabled), the item
// focused before (0: none), Shift held, the item focused after.
struct CycleCase {
  const char* name;
  std::vector<std::array<INT32, 3>> controls;
  INT32 focused;
  BOOL shift;
  // Equal to focused when the key must change nothing.
  INT32 expected;
};

TEST_F(frWindowControlsTest, TabAndShiftTabFollowTheItemNumbers) {
  // Tab follows the numbers, not the order of creation or the nearest higher number: with 1, 2 and
  // 4, Tab from 2 lands on 1 and does not jump the gap to 4. Controls numbered from 1 without gaps
  // are therefore what a full cycle needs.
  const CycleCase cases[] = {
      // clang-format off
      {"Shift+Tab from the first: the last",          {{1,1,1},{2,1,1},{3,1,1},{4,1,1}}, 1, TRUE,  4},
      {"Shift+Tab skips a disabled last",             {{1,1,1},{2,1,1},{3,1,1},{4,1,0}}, 1, TRUE,  3},
      {"Shift+Tab skips an unfocusable one",          {{1,1,1},{2,1,1},{3,0,1},{4,1,0}}, 1, TRUE,  2},
      {"Tab with no focus: the first",                {{1,1,1},{2,1,1},{3,1,1}},         0, FALSE, 1},
      {"Shift+Tab with no focus: the last",           {{1,1,1},{2,1,1},{3,1,1}},         0, TRUE,  3},
      {"Tab goes to the next",                        {{1,1,1},{2,1,1},{3,1,1}},         1, FALSE, 2},
      {"Tab from the last wraps to the first",        {{1,1,1},{2,1,1},{3,1,1}},         3, FALSE, 1},
      {"no item 3: Tab from 2 continues at 1",        {{1,1,1},{2,1,1},{4,1,1}},         2, FALSE, 1},
      {"disabled and unfocusable ones are skipped",   {{1,1,1},{2,0,1},{3,1,0},{4,1,1}}, 1, FALSE, 4},
      {"no other control takes it: no change",        {{1,0,1},{2,1,1},{3,1,0}},         2, FALSE, 2},
      {"no control at the start number: nothing",     {{1,1,1},{2,1,1},{5,1,1}},         0, FALSE, 0},
      // Item 3 twice, after a gap: the walk from the second 3 never meets
      // its start again, and ends all the same.
      {"a start beyond a gap ends the walk",          {{1,0,1},{3,1,1},{3,1,1}},         0, FALSE, 0},
      // clang-format on
  };
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(c.name);
    made = 0;
    std::vector<TestWidget*> controls;
    for (const auto& [item, canFocus, enabled] : c.controls)
      controls.push_back(Add(dock, item, canFocus, enabled));
    if (c.focused) dock->FindChild(c.focused)->SetFocus();
    ASSERT_EQ(FocusedItem(), c.focused);
    // Read after the SetFocus above, which sends a notice of its own, so that the comparison below
    // covers CycleFocus alone.
    const INT32 notices = dock->Count(frNOTIFY);
    frEvent key = Key(c.shift);
    dock->CycleFocus(&key);
    EXPECT_EQ(FocusedItem(), c.expected);
    // Only a control that newly took the focus has a quiet state to check; rows that end at 0 or
    // where they began have none.
    if (c.expected != c.focused && c.expected) {
      auto* now = static_cast<TestWidget*>(dock->FindChild(c.expected));
      // Quiet while it took the focus, not afterwards; no notice came.
      EXPECT_TRUE(now->quietWhileFocusing);
      EXPECT_EQ(now->controlFlags & kWidgetQuiet, 0);
      EXPECT_EQ(dock->Count(frNOTIFY), notices);
    }
    // The focus leaves the controls before they are destroyed, so the next row starts with none
    // focused and can use the same numbers again.
    frameWindow->SetFocusWindow(frameWindow);
    for (TestWidget* w : controls) w->Destroy(1);
  }
}

// The counterpart to the cycle test: a direct SetFocus is not quiet and brings dock exactly one
// frNOTIFY, which shows that the unchanged count there is due to the quiet flag.
TEST_F(frWindowControlsTest, AControlTakingTheFocusOutsideTheCycleNotifies) {
  TestWidget* one = Add(dock, 1);
  const INT32 notices = dock->Count(frNOTIFY);
  one->SetFocus();
  EXPECT_FALSE(one->quietWhileFocusing);
  EXPECT_EQ(dock->Count(frNOTIFY), notices + 1);
}

TEST_F(frWindowControlsTest, NoControlsNoChange) {
  frEvent key = Key(FALSE);
  dock->CycleFocus(&key);
  EXPECT_EQ(FocusedItem(), 0);
}

TEST_F(frWindowControlsTest, TheSeparatorIsWhiteBesideTheControlAndBlackOneFurther) {
  Add(dock, 1);
  TestWidget* control = Add(dock, 7);  // (10, 34, 110, 54) in the document
  // Pending painting is done before the first picture, so that it does not show up as a difference
  // in the second.
  Pump();
  INT32 w = 0, h = 0;
  const std::vector<UINT32> before = WindowImage(DockWindow(), &w, &h, 0xFFFFFF);
  osDevice* dc = dock->GetDrawContext();
  ASSERT_NE(dc, nullptr);
  const ctColor red{0xFF, 0, 0, 0};
  dc->vtbl->ForeColor(dc, &red, nullptr);
  const INT32 offset = 3;
  dock->DrawSeparator(dc, 7, offset);
  // ForeColor hands back the colour it replaces through its last argument. DrawSeparator paints in
  // white and black, so finding red here means it restored the caller's colour; the zeroed start
  // value could not pass for it.
  ctColor restored{};
  dc->vtbl->ForeColor(dc, &red, &restored);
  EXPECT_EQ(restored.red, 0xFF);
  EXPECT_EQ(restored.green, 0);
  dock->DrawSeparator(dc, 8, offset);  // no such control: nothing
  dock->ReleaseDrawContext(dc);
  const std::vector<UINT32> after = WindowImage(DockWindow(), &w, &h, 0xFFFFFF);

  const frRect r = control->GetWindowRect();
  // The pictures are indexed with these coordinates, so the control must lie exactly where Add
  // placed it.
  ASSERT_EQ(r.left, 10);
  ASSERT_EQ(r.top, 34);
  // With right 110 and offset 3, the white column is 113 and the black one 114, over rows 34 to
  // 53.
  const INT32 x = r.right + offset;
  for (INT32 y = r.top; y < r.bottom; ++y) {
    EXPECT_EQ(after[y * w + x], 0xFFFFFFu) << y;
    EXPECT_EQ(after[y * w + x + 1], 0u) << y;
  }
  // The lines end with the control: row 33 above the white column and row 54 below the black one
  // keep their old pixels.
  EXPECT_EQ(after[(r.top - 1) * w + x], before[(r.top - 1) * w + x]);
  EXPECT_EQ(after[r.bottom * w + x + 1], before[r.bottom * w + x + 1]);

  // The script is a second check and runs only where the shell finds python3; the comparisons
  // above hold without it.
  if (std::system("command -v python3 > /dev/null") == 0) {
    const std::string dir = ::testing::TempDir();
    ASSERT_TRUE(WritePpm(dir + "separator_before.ppm", w, h, before));
    ASSERT_TRUE(WritePpm(dir + "separator_after.ppm", w, h, after));
    const std::string script = KEMRA_TEST_DATA "/../revuriz/separator_pixels.py ";
    const std::string command = "python3 " + script + dir + "separator_before.ppm " + dir +
                                "separator_after.ppm " + std::to_string(r.left) + " " +
                                std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                                std::to_string(r.bottom) + " " + std::to_string(offset);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

TEST_F(frWindowControlsTest, ABitmapButtonTakesItsBitmapsSizeCommandAndTip) {
  frWindow* made = CreateBitmapButton(dock, frRect{30, 40, 0, 0}, 40110, kOpsNormalBitmap, kOpsPressedBitmap,
                                      kOpsTipString);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->IsKindOf(kTagPush));
  auto* button = static_cast<frPushButton*>(made);
  // The rectangle passed in gives only the corner. Width and height come from the bitmap, 15 by 15
  // here: 30 + 15 = 45 and 40 + 15 = 55.
  const frRect b = button->GetBounds();
  EXPECT_EQ(b.left, 30);
  EXPECT_EQ(b.top, 40);
  EXPECT_EQ(b.right, 45);
  EXPECT_EQ(b.bottom, 55);
  EXPECT_EQ(button->controlId, 40110);
  EXPECT_EQ(button->mode, kPushMomentary);
  EXPECT_EQ(button->normalBitmap, kOpsNormalBitmap);
  EXPECT_EQ(button->pressedBitmap, kOpsPressedBitmap);
  CHAR tip[64] = {};
  button->GetTipText(tip, sizeof tip);
  EXPECT_STREQ(tip, "Pin the palette");
  EXPECT_EQ(dock->FindChild(40110), button);
}

TEST_F(frWindowControlsTest, AButtonStateSetsBitmapsEnablingAndPressing) {
  frWindow* made = CreateBitmapButton(dock, frRect{30, 40, 0, 0}, 5, kOpsNormalBitmap, kOpsPressedBitmap, 0);
  auto* button = static_cast<frPushButton*>(made);
  constexpr UINT32 kDisabled = 9405;
  // With the second argument FALSE both slots take the last bitmap, and the normal and pressed
  // ones given are not used. The third argument goes to combined whether or not the button is
  // enabled.
  dock->SetButtonState(5, FALSE, TRUE, kOpsNormalBitmap, kOpsPressedBitmap, kDisabled);
  EXPECT_EQ(button->normalBitmap, kDisabled);
  EXPECT_EQ(button->pressedBitmap, kDisabled);
  EXPECT_FALSE(button->IsEnabled());
  EXPECT_TRUE(button->combined);
  // Normal and pressed are swapped against the creation call, so values merely left over from it
  // would fail.
  dock->SetButtonState(5, TRUE, FALSE, kOpsPressedBitmap, kOpsNormalBitmap, kDisabled);
  EXPECT_EQ(button->normalBitmap, kOpsPressedBitmap);
  EXPECT_EQ(button->pressedBitmap, kOpsNormalBitmap);
  EXPECT_TRUE(button->IsEnabled());
  EXPECT_FALSE(button->combined);
  // A control that is no push button, and a missing item: nothing.
  TestWidget* other = Add(dock, 6);
  // Item 6 exists but is of another kind, so the call must leave even its enabled state alone.
  dock->SetButtonState(6, FALSE, TRUE, 1, 2, 3);
  EXPECT_TRUE(other->IsEnabled());
  dock->SetButtonState(99, FALSE, TRUE, 1, 2, 3);
}

}  // namespace
