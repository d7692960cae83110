// Buttons: the push button's modes, flash and combined drawing, the native
// check box, radio button and push button, and which buttons take the
// focus on Tab.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/kernel/osSupSvc.h"
#include "core/kernel/taskSvc.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frCheckBox.h"
#include "framework/frOsButton.h"
#include "framework/frPushButton.h"
#include "framework/frRadioButton.h"
#include "platform/Clock.h"
#include "platform/win/MultimediaTimer.h"
#include "tests/revuriz/ControlsFixture.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/support/TestPictures.h"

namespace {

// The bitmaps' pixels as make_button_bitmaps.py writes them.
UINT32 NormalPixel(INT32 x, INT32 y) {
  // Four bands of four rows each, crossed by a black diagonal: (2, 5) lies in band 5 / 4 = 1 and
  // is green, (5, 5) is 0. Only rows 0 to 15 have a band.
  static const UINT32 bands[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  return x == y ? 0 : bands[y / 4];
}
// A checkerboard of 4 x 4 blocks: (1, 2) gives 0 + 0, even, so yellow; (5, 2) gives 1 + 0, odd, so
// magenta.
UINT32 PressedPixel(INT32 x, INT32 y) { return (x / 4 + y / 4) % 2 == 0 ? 0xFFFF00 : 0xFF00FF; }

class frButtonTest : public ControlsFixture {
 protected:
  static constexpr frRect kButton{20, 20, 36, 36};  // 16 x 16, the bitmaps' size

  // Lists the bitmap row by row from the top, the order in which PixelsOf is compared with it.
  std::vector<UINT32> Expected(UINT32 (*pixel)(INT32, INT32)) {
    std::vector<UINT32> out;
    for (INT32 y = 0; y < 16; ++y)
      for (INT32 x = 0; x < 16; ++x) out.push_back(pixel(x, y));
    return out;
  }
  // Moves time on by n task ticks. The clock goes first, since the timers run after it only fire
  // for time that has already passed; the task service's own timers come last.
  void Tick(INT32 n) {
    platform::AdvanceFakeClock(static_cast<UINT32>(n) * taskTickMs);
    platform::RunDueTimers();
    taskSvc* tasks = host->GetTask();
    tasks->Ops()->RunTimers(tasks);
  }
  // A native mouse message of the control, handed to it as the event road does.
  static frEvent Native(frWindow* control, INT32 type, UINT32 message, INT32 x, INT32 y) {
    // The native message travels in osEvent as window, message, wParam and lParam. The button flag
    // is set only for the press, because at the release the button is no longer down.
    frEvent e = Mouse(type, x, y);
    e.osEvent[0] = static_cast<UINT32>(control->platformWindow->window);
    e.osEvent[1] = message;
    e.osEvent[2] = message == WM_LBUTTONDOWN ? MK_LBUTTON : 0;
    e.osEvent[3] = static_cast<UINT32>(MAKELPARAM(x, y));
    return e;
  }
  // A click on the native control's client point (5, 5).
  static void Click(frWindow* control) {
    // Both halves are needed: the press alone isn't yet a click, and the release completes it.
    frEvent down = Native(control, frCLICK, WM_LBUTTONDOWN, 5, 5);
    control->HandleEvent(&down);
    frEvent up = Native(control, frUNCLICK, WM_LBUTTONUP, 5, 5);
    control->HandleEvent(&up);
  }
};

TEST_F(frButtonTest, PushButtonModesTable) {
  // c: press on it; u: release on it; U: release outside; d: drag off; D:
  // drag back on; 0: SetValue (0).
  struct Case {
    const char* name;
    INT32 mode;
    const char* steps;
    std::vector<INT32> values;  // after each step
    INT32 notices;
  };
  // The value after a press shows the pressed look, not yet the outcome. A toggle that is on reads
  // 1 while pressed again and 0 only at the release. A release outside changes nothing for good
  // and sends no notice, while dragging off and back on still counts as a click.
  const Case cases[] = {
      {"toggle on, then off", kPushToggle, "cucu", {1, 1, 1, 0}, 2},
      {"momentary", kPushMomentary, "cu", {1, 0}, 1},
      {"momentary dragged off, released outside", kPushMomentary, "cdU", {1, 0, 0}, 0},
      {"momentary dragged off and back", kPushMomentary, "cdDu", {1, 0, 1, 0}, 1},
      {"toggle released outside", kPushToggle, "cdU", {1, 0, 0}, 0},
      {"latch stays until SetValue (0)", kPushLatch, "cucu0", {1, 1, 1, 1, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The panel's events outlast the row's button, so they are cleared to count only this row's
    // notices.
    panel->events.clear();
    auto* b = new frPushButton(panel, kButton, kNormalBitmap, kPressedBitmap, c.mode);
    std::vector<INT32> values;
    for (const char* s = c.steps; *s; ++s) {
      frEvent e{};
      // The button covers 20 to 35 both ways, so (25, 25) and (30, 30) are on it and (200, 150) is
      // off it.
      switch (*s) {
        case 'c':
          e = Mouse(frCLICK, 25, 25);
          break;
        case 'u':
          e = Mouse(frUNCLICK, 25, 25);
          break;
        case 'U':
          e = Mouse(frUNCLICK, 200, 150);
          break;
        case 'd':
          e = Mouse(frDRAG, 200, 150);
          break;
        case 'D':
          e = Mouse(frDRAG, 30, 30);
          break;
        default:
          break;
      }
      // Setting the value isn't an event. All the other steps must be answered with 1, even a drag
      // or release outside the button, as it holds the mouse from the press on.
      if (*s == '0')
        b->SetValue(0);
      else
        EXPECT_EQ(b->HandleEvent(&e), 1) << *s;
      values.push_back(b->GetValue());
    }
    EXPECT_EQ(values, c.values);
    // The notices must match in number and each must carry this button's low word, so one from
    // another sender fails as well.
    EXPECT_EQ(panel->Notices(), std::vector<UINT32>(static_cast<size_t>(c.notices), LowWord(b)));
    b->Destroy(1);
  }
}

TEST_F(frButtonTest, DrawsThePressedBitmapWhileItsValueIsSetAndNothingForBitmapZero) {
  auto* b = new frPushButton(panel, kButton, kNormalBitmap, kPressedBitmap, kPushToggle);
  b->Draw();
  EXPECT_EQ(PixelsOf(kButton), Expected(NormalPixel));
  // SetValue repaints the button by itself, with no call to Draw.
  b->SetValue(1);
  EXPECT_EQ(PixelsOf(kButton), Expected(PressedPixel));
  // Bitmap 0 leaves the pixels as they are.
  b->SetBitmaps(0, 0);
  b->SetValue(0);
  EXPECT_EQ(PixelsOf(kButton), Expected(PressedPixel));
  // Stretched to a larger rectangle: each bitmap pixel covers 2 x 2.
  auto* big = new frPushButton(panel, frRect{100, 20, 132, 52}, kNormalBitmap, kPressedBitmap, 0);
  big->Draw();
  const std::vector<UINT32> px = PixelsOf(frRect{100, 20, 132, 52});
  for (INT32 y = 0; y < 32; ++y)
    for (INT32 x = 0; x < 32; ++x) ASSERT_EQ(px[static_cast<size_t>(y * 32 + x)], NormalPixel(x / 2, y / 2));
}

TEST_F(frButtonTest, FlashShowsTheOtherBitmapAndRepaintsAfterEightTicks) {
  auto* b = new frPushButton(panel, kButton, kNormalBitmap, kPressedBitmap, kPushMomentary);
  b->Draw();
  b->Flash();
  EXPECT_EQ(PixelsOf(kButton), Expected(PressedPixel));
  // One tick short of the flash's length, so the other bitmap must still be showing.
  Tick(7);
  EXPECT_EQ(PixelsOf(kButton), Expected(PressedPixel));
  Tick(1);
  EXPECT_EQ(PixelsOf(kButton), Expected(NormalPixel));
  // The handle goes back to 0 once the timer has run, so no old handle stays in the button.
  EXPECT_EQ(b->flashTimer, 0u);
}

// The flash's timer once fired after its button was gone: the button's end
// removes it.
TEST_F(frButtonTest, AButtonGoneBeforeItsFlashEndsLeavesNoTimer) {
  auto* b = new frPushButton(panel, kButton, kNormalBitmap, kPressedBitmap, kPushMomentary);
  b->Flash();
  // Read before the button is destroyed, as the field goes away with it.
  const taskHandle id = b->flashTimer;
  taskSvc* tasks = host->GetTask();
  ASSERT_NE(tasks->Ops()->GetTask(tasks, id), nullptr);
  b->Destroy(1);
  EXPECT_EQ(tasks->Ops()->GetTask(tasks, id), nullptr);
  // Runs past the moment when the flash would have ended, now that its button no longer exists.
  Tick(8);
}

TEST_F(frButtonTest, CombinedDrawingAndsTheBitmapWithTheWindowsPixels) {
  // A background of 4 x 4 blocks in many colours under the button.
  osDevice* context = panel->GetDrawContext();
  ASSERT_NE(context, nullptr);
  for (INT32 y = 0; y < 8; ++y)
    for (INT32 x = 0; x < 8; ++x) {
      // The casts let the sums wrap at 256: for x = 7 and y = 7 the first one is 259 + 77 = 336,
      // stored as 80.
      const ctColor colour{static_cast<UINT8>(x * 37 + y * 11), static_cast<UINT8>(0xF0 - x * 29),
                           static_cast<UINT8>(y * 33 + 7), 0};
      // Blocks start every 4 pixels from 12, so the grid covers 12 to 43 both ways and surrounds
      // the button at 20 to 35.
      const INT32 r[4] = {12 + x * 4, 12 + y * 4, 12 + x * 4 + 3, 12 + y * 4 + 3};
      context->vtbl->PaintRect(context, r, &colour);
    }
  panel->ReleaseDrawContext(context);
  INT32 w = 0, h = 0;
  // Taken after the blocks are painted and before the button exists, since the combined drawing is
  // compared with what lay under it.
  const std::vector<UINT32> before = Pixels(&w, &h);

  auto* b = new frPushButton(panel, kButton, kNormalBitmap, kPressedBitmap, kPushMomentary);
  b->SetPressed(TRUE);  // draws at once, combined
  const std::vector<UINT32> after = Pixels(&w, &h);
  SaveTestPicture("revuriz", "push_button_combined", w, h, after);
  for (INT32 y = 0; y < 16; ++y)
    for (INT32 x = 0; x < 16; ++x) {
      const size_t i = static_cast<size_t>((20 + y) * w + 20 + x);
      // It is the normal bitmap that is combined, although the button is pressed and has a pressed
      // one. White pixels leave the window as it was, the black diagonal stays black, and each
      // coloured band keeps just its own colour channel.
      ASSERT_EQ(after[i], before[i] & NormalPixel(x, y)) << x << "," << y;
    }

  // The same against the script, with the bitmap file itself.
  if (PythonAvailable()) {
    // The script reads the bitmap file itself, so this check doesn't rest on NormalPixel. Where
    // Python isn't available the loop above decides alone.
    const std::string dir = ::testing::TempDir();
    ASSERT_TRUE(WritePpm(dir + "combined_before.ppm", w, h, before));
    ASSERT_TRUE(WritePpm(dir + "combined_after.ppm", w, h, after));
    const std::string here = KEMRA_REVURIZ_TESTS;
    const std::string command = "python3 " + here + "/revuriz/combined_and.py " + dir +
                                "combined_before.ppm " + dir + "combined_after.ppm " + here +
                                "/data/revuriz/button_normal.dib 20 20";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

TEST_F(frButtonTest, CheckBoxWithoutTheThirdStateNeverReportsTwo) {
  struct Case {
    const char* name;
    BOOL threeState;
    BOOL allowThird;
    std::vector<INT32> values;  // after each of four clicks
  };
  // With the third state a click goes on from 1 to 2 and then to 0; once it is taken away 1 is
  // followed by 0, although the box was made with three states.
  const Case cases[] = {
      {"two-state", FALSE, FALSE, {1, 0, 1, 0}},
      {"three-state", TRUE, TRUE, {1, 2, 0, 1}},
      {"three-state, third state taken away", TRUE, FALSE, {1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel->events.clear();
    auto* box = new frCheckBox(panel, frRect{20, 60, 120, 80}, "Box", c.threeState);
    ASSERT_NE(box->NativeWindow(), 0u);
    EXPECT_EQ(box->thirdStateAllowed, c.threeState);
    if (!c.allowThird) box->SetThirdStateAllowed(FALSE);
    std::vector<INT32> values;
    for (INT32 i = 0; i < 4; ++i) {
      Click(box);
      values.push_back(box->GetValue());
      // After each click the value the box reports and the state the native control shows must
      // agree.
      EXPECT_EQ(box->GetNativeCheck(), values.back());
    }
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(panel->Notices().size(), 4u);
    box->Destroy(1);
  }
}

TEST_F(frButtonTest, CheckBoxSetValueAndTakingTheThirdStateAway) {
  auto* box = new frCheckBox(panel, frRect{20, 60, 120, 80}, "Box", TRUE);
  box->SetValue(2);
  EXPECT_EQ(box->GetNativeCheck(), 2);
  box->SetThirdStateAllowed(FALSE);
  // A box that stands at 2 when the third state is taken away falls back to checked, not to clear.
  EXPECT_EQ(box->GetValue(), 1);
  EXPECT_EQ(box->GetNativeCheck(), 1);
  box->SetValue(2);  // not allowed: shown checked
  EXPECT_EQ(box->GetNativeCheck(), 1);
  box->SetValue(0);
  EXPECT_EQ(box->GetNativeCheck(), 0);
  // A two-state box shows 2 as checked even when the third state is allowed.
  auto* two = new frCheckBox(panel, frRect{20, 90, 120, 110}, "Two", FALSE);
  two->SetThirdStateAllowed(TRUE);
  two->SetValue(2);
  EXPECT_EQ(two->GetNativeCheck(), 1);
  // Values set by the program send no notice; the panel hears only of the user's clicks.
  EXPECT_TRUE(panel->Notices().empty());
}

TEST_F(frButtonTest, RadioButtonValueIsTheNativeCheckState) {
  auto* radio = new frRadioButton(panel, frRect{20, 60, 120, 80}, "Radio");
  ASSERT_NE(radio->NativeWindow(), 0u);
  Click(radio);
  EXPECT_EQ(radio->GetValue(), 1);
  EXPECT_EQ(panel->Notices(), std::vector<UINT32>{LowWord(radio)});
  Click(radio);  // an automatic radio button stays checked
  EXPECT_EQ(panel->Notices().size(), 1u);
  // A click can't clear the button, but SetValue can, and GetValue follows the native state.
  radio->SetValue(0);
  EXPECT_EQ(radio->GetNativeCheck(), 0);
  EXPECT_EQ(radio->GetValue(), 0);
}

TEST_F(frButtonTest, NativePushButtonTellsItsOwnerOncePerClickAndKey) {
  auto* ok = new frOsButton(panel, frRect{20, 60, 100, 84}, "OK", TRUE);
  auto* other = new frOsButton(panel, frRect{20, 90, 100, 114}, "Other", FALSE);
  // The last constructor argument marks the OK button, both in the control flags and as the native
  // default button.
  EXPECT_EQ(ok->controlFlags, kWidgetOk);
  EXPECT_EQ(other->controlFlags, 0);
  // The button type is a number in the low bits of the style and not a flag of its own, so it has
  // to be masked out before comparing.
  EXPECT_EQ(GetWindowLongA(ok->NativeWindow(), GWL_STYLE) & BS_TYPEMASK,
            static_cast<INT32>(BS_DEFPUSHBUTTON));
  Click(other);
  EXPECT_EQ(panel->Notices(), std::vector<UINT32>{LowWord(other)});
  // Drops the notice of the click, so the key press must bring exactly one of its own.
  panel->events.clear();
  // The key is handed over with the focus on the button, as the user would have it.
  other->SetFocus();
  ASSERT_TRUE(other->HasFocus());
  frEvent space{};
  space.type = frKEY;
  space.value = 0x20;
  EXPECT_EQ(other->HandleEvent(&space), 1);
  EXPECT_EQ(panel->Notices(), std::vector<UINT32>{LowWord(other)});
}

TEST_F(frButtonTest, WhichControlsTabStopsAt) {
  struct Case {
    const char* name;
    frWindow* control;
    BOOL canFocus;
  };
  // A plain widget can take the focus and a plain button can't; among the button kinds here the
  // native push button is the exception that can.
  const Case cases[] = {
      {"widget", new frWidget(panel, frRect{0, 0, 10, 10}, 0), TRUE},
      {"button", new frButton(panel, frRect{0, 0, 10, 10}, 0), FALSE},
      {"push button", new frPushButton(panel, frRect{0, 0, 10, 10}, 0, 0, 0), FALSE},
      {"native push button", new frOsButton(panel, frRect{0, 20, 50, 40}, "B", FALSE), TRUE},
      {"radio button", new frRadioButton(panel, frRect{0, 40, 50, 60}, "R"), FALSE},
      {"check box", new frCheckBox(panel, frRect{0, 60, 50, 80}, "C", FALSE), FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.control->CanFocus(), c.canFocus) << c.name;
}

}  // namespace
