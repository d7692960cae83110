// The slider: the replacement of a dialog item, the thumb at the value
// (clamped to the track, the value not), drags that repeat an x, the
// owner's notices on release and on Return or Tab in the field, narrow
// tracks and a zero range, and its track and thumb against slider_ref.py's
// picture.
#include "framework/frSlider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/frDialog.h"
#include "framework/frRealEdit.h"
#include "tests/revuriz/GoldenPixels.h"
#include "tests/revuriz/PanelInput.h"

namespace {

constexpr UINT32 kSliderDialogId = 4701;

class frSliderTest : public PanelInputFixture {
 protected:
  // The panel's slider: 200 x 24 at (10, 10).
  static constexpr frRect kBounds{10, 10, 210, 34};

  frSlider* Make(float value, float minimum, float maximum, const frRect& r = kBounds) {
    auto* s = new frSlider(panel, r, value, minimum, maximum);
    s->Draw();
    Pump();
    return s;
  }
  // The thumb's x at the track's left and right ends.
  static INT32 LeftEnd() { return 3; }
  static INT32 RightEnd(frSlider* s) { return 200 - s->fieldWidth - 8; }
  // A panel point at the slider's local x, on its track.
  void PressAt(INT32 x) { Down(kBounds.left + x, kBounds.top + 8); }
  void DragTo(INT32 x) { MoveHeld(kBounds.left + x, kBounds.top + 8); }
  void ReleaseAt(INT32 x) { Up(kBounds.left + x, kBounds.top + 8); }
  // The panel's notices from the slider.
  size_t NoticesFrom(frSlider* s) {
    size_t n = 0;
    for (UINT32 v : panel->Notices()) n += v == LowWord(s);
    return n;
  }
  // Types into the value field: the slider's focus goes to the field,
  // which selects its whole text, and the typing replaces it.
  void TypeIntoField(frSlider* s, const char* text) {
    SetFocus(frame);
    s->SetFocus();
    Type(text);
  }
  // The field shows four decimals: the value read back is that close.
  static constexpr float kShown = 5e-5f;
};

TEST_F(frSliderTest, ReplacesADialogItemAndAnswersToItsNumber) {
  auto* dialog = new frDialog(kSliderDialogId, FALSE, 0);
  frWindow* item = dialog->FindChild(11);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->IsKindOf(kTagWidg));
  const frRect bounds = item->GetBounds();
  frSlider* slider = ReplaceWithSlider(static_cast<frWidget*>(item), 1.0f, 1.0f, 100.0f);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(dialog->FindChild(11), slider);
  EXPECT_EQ(slider->GetId(), 11);
  EXPECT_EQ(slider->GetBounds().left, bounds.left);
  EXPECT_EQ(slider->GetBounds().right, bounds.right);
  EXPECT_EQ(slider->Parent(), static_cast<frLink*>(dialog));
  EXPECT_EQ(slider->GetValue(), 1.0f);
  slider->Draw();
  EXPECT_EQ(slider->lastThumb, LeftEnd());
  dialog->Close();
}

TEST_F(frSliderTest, LayoutInTheSmallFont) {
  frSlider* s = Make(0.0f, 0.0f, 1.0f);
  ASSERT_NE(s->valueField, nullptr);
  // Field width: "XXXX" in Arial 8 (DejaVu Sans at 10 pixels) + 12.
  EXPECT_GT(s->fieldWidth, 12);
  const frRect f = s->valueField->GetBounds();
  const INT32 tw = s->fieldWidth - 12;
  EXPECT_EQ(f.left, 200 - (tw + 6) - 8);
  EXPECT_EQ(f.right, 202);
  EXPECT_EQ(s->valueField->precision, 4);
  EXPECT_EQ(s->valueField->fontFace, 1u);
  EXPECT_EQ(s->valueField->fontPoints, 8);
}

TEST_F(frSliderTest, ATypedValuePastTheMaximumStaysAndTheThumbEndsAtTheRight) {
  frSlider* s = Make(10.0f, 0.0f, 200.0f);
  panel->events.clear();
  TypeIntoField(s, "250");
  Key(VK_RETURN);
  EXPECT_EQ(s->GetValue(), 250.0f);
  EXPECT_GE(NoticesFrom(s), 1u);  // Return in the field tells the owner
  s->Draw();
  EXPECT_EQ(s->lastThumb, RightEnd(s));
  // Tab tells it too.
  const size_t before = NoticesFrom(s);
  TypeIntoField(s, "20");
  Key(VK_TAB);
  EXPECT_EQ(s->GetValue(), 20.0f);
  EXPECT_GT(NoticesFrom(s), before);
}

TEST_F(frSliderTest, DragsAtOneXSetTheValueOnceAClickThereAgain) {
  frSlider* s = Make(0.0f, 0.0f, 100.0f);
  panel->events.clear();
  const INT32 width = 200 - s->fieldWidth - 6;
  const INT32 x = 3 + width / 2;
  const float atX = s->ValueFromX(x);
  PressAt(20);
  EXPECT_NEAR(s->GetValue(), s->ValueFromX(20), kShown);
  DragTo(x);
  EXPECT_NEAR(s->GetValue(), atX, kShown);
  EXPECT_EQ(frSliderLastDragX(), x);
  EXPECT_EQ(NoticesFrom(s), 0u);  // not told before the release
  s->valueField->SetValue(7.0f);
  DragTo(x);
  EXPECT_EQ(s->GetValue(), 7.0f);  // the same x again: no change
  ReleaseAt(x);
  EXPECT_EQ(NoticesFrom(s), 1u);
  platform::AdvanceFakeClock(2000);
  PressAt(x);
  EXPECT_NEAR(s->GetValue(), atX, kShown);  // a click at that x sets it again
  ReleaseAt(x);
  EXPECT_EQ(NoticesFrom(s), 2u);
}

TEST_F(frSliderTest, TheValueFollowsThePointClampedToTheTrack) {
  frSlider* s = Make(0.0f, -10.0f, 10.0f);
  const INT32 width = 200 - s->fieldWidth - 6;
  struct Case {
    INT32 x;
    float value;
  };
  const Case cases[] = {{-40, -10.0f}, {3, -10.0f}, {3 + width, 10.0f}, {199, 10.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(s->ValueFromX(c.x), c.value) << c.x;
  EXPECT_FLOAT_EQ(s->ValueFromX(3 + width / 4), -10.0f + 20.0f * static_cast<float>(width / 4) / width);
}

// A track under 7 pixels divided by a width of zero or less, and a zero
// range divided the thumb's fraction by zero: both give the minimum.
TEST_F(frSliderTest, NarrowTracksAndAZeroRangeGiveTheMinimum) {
  frSlider* probe = Make(0.0f, 0.0f, 1.0f);
  const INT32 fw = probe->fieldWidth;
  probe->Destroy(1);
  for (INT32 extra : {-4, 0, 3, 6}) {
    SCOPED_TRACE(extra);
    frSlider* s = Make(3.0f, 2.0f, 9.0f, frRect{10, 40, 10 + fw + extra, 64});
    for (INT32 x : {-5, 0, 2, 3, 4, 8, 40}) EXPECT_EQ(s->ValueFromX(x), 2.0f) << x;
    s->Destroy(1);
  }
  frSlider* flat = Make(5.0f, 5.0f, 5.0f);
  EXPECT_EQ(flat->lastThumb, LeftEnd());
  flat->SetValue(9.0f);
  flat->Draw();
  EXPECT_EQ(flat->lastThumb, LeftEnd());
}

TEST_F(frSliderTest, WithoutAFieldTheValueIsZero) {
  frSlider* s = Make(4.0f, 0.0f, 10.0f);
  s->valueField->Destroy(1);
  s->valueField = nullptr;
  EXPECT_EQ(s->GetValue(), 0.0f);
  s->SetValue(3.0f);
  EXPECT_EQ(s->GetValue(), 0.0f);
  EXPECT_FALSE(s->HasFocus());
}

TEST_F(frSliderTest, FocusGoesToTheField) {
  frSlider* s = Make(4.0f, 0.0f, 10.0f);
  s->SetFocus();
  EXPECT_TRUE(s->valueField->HasFocus());
  EXPECT_TRUE(s->HasFocus());
}

// The track and thumb of a slider at a quarter of its range, against the
// picture slider_ref.py draws from the slider's geometry.
TEST_F(frSliderTest, TrackAndThumbMatchTheReference) {
  frSlider* s = Make(25.0f, 0.0f, 100.0f);
  s->Draw();
  Pump();
  // The track's part, left of the value field.
  const INT32 w = s->valueField->GetBounds().left, h = 24;
  const std::vector<UINT32> got =
      PixelsOf(frRect{kBounds.left, kBounds.top, kBounds.left + w, kBounds.top + h});
  EXPECT_EQ(DiffersFromGolden("slider", w, h, got), 0);
}

}  // namespace
