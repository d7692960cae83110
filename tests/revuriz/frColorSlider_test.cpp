// The colour channel slider: ranges by mode, the value from RGB and HSV,
// the value at a point and the thumb's x (the thumb ends at r - 38, picking
// at r - 33), clicks and drags telling the owner of a change, and each
// mode's letter, ramp, thumb and label against colors_ref.py's pictures.
#include "framework/frColorSlider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/revuriz/GoldenPixels.h"
#include "tests/revuriz/PanelInput.h"

namespace {

class frColorSliderTest : public PanelInputFixture {
 protected:
  // 240 x 30 at (10, 10): the ramp's frame spans 20 ... 205.
  static constexpr frRect kBounds{10, 10, 250, 40};
  static constexpr INT32 kW = 240, kH = 30;

  frColorSlider* Make(INT32 mode) {
    auto* s = new frColorSlider(panel, kBounds, mode);
    s->Draw();
    Pump();
    return s;
  }
  size_t NoticesFrom(frColorSlider* s) {
    size_t n = 0;
    for (UINT32 v : panel->Notices()) n += v == LowWord(s);
    return n;
  }
};

TEST_F(frColorSliderTest, ModesSetTheRangeAndStartAtZero) {
  const INT32 maxima[7] = {255, 255, 255, 255, 360, 100, 100};
  for (INT32 m = 0; m < 7; ++m) {
    frColorSlider* s = Make(m);
    EXPECT_EQ(s->minimum, 0);
    EXPECT_EQ(s->maximum, maxima[m]) << m;
    EXPECT_EQ(s->GetChild(), nullptr) << m;  // value 0
    EXPECT_TRUE(s->IsKindOf(kTagColorSlider));
    s->Destroy(1);
  }
}

TEST_F(frColorSliderTest, ChannelsFromRgbAndHsv) {
  struct Case {
    INT32 mode;
    INT32 value, first, second;  // after SetFromRGB (30, 60, 91) then SetFromHSV (200, 40, 70)
  };
  const Case cases[] = {
      {kColorSliderGrey, 60, 0, 0},     {kColorSliderRed, 30, 60, 91},  {kColorSliderGreen, 60, 30, 91},
      {kColorSliderBlue, 91, 30, 60},   {kColorSliderHue, 200, 40, 70}, {kColorSliderSaturation, 40, 200, 70},
      {kColorSliderValue, 70, 200, 40},
  };
  const UINT8 rgb[3] = {30, 60, 91};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    frColorSlider* s = Make(c.mode);
    s->SetFromRGB(rgb);
    s->SetFromHSV(200, 40, 70);
    EXPECT_EQ(s->GetValue(), c.value);
    EXPECT_EQ(s->other1, c.first);
    EXPECT_EQ(s->other2, c.second);
    s->Destroy(1);
  }
  // SetGrey reaches the grey slider alone; SetMode keeps the value.
  frColorSlider* grey = Make(kColorSliderGrey);
  frColorSlider* red = Make(kColorSliderRed);
  grey->SetGrey(77);
  red->SetGrey(77);
  EXPECT_EQ(grey->GetValue(), 77);
  EXPECT_EQ(red->GetValue(), 0);
  grey->SetMode(kColorSliderHue);
  EXPECT_EQ(grey->GetValue(), 77);
  EXPECT_EQ(grey->maximum, 360);
}

TEST_F(frColorSliderTest, RgbLeavesAHueSliderAsItWas) {
  frColorSlider* hue = Make(kColorSliderHue);
  hue->SetFromHSV(120, 50, 50);
  Pump();
  const std::vector<UINT32> before = PixelsOf(kBounds);
  const UINT8 rgb[3] = {30, 60, 91};
  hue->SetFromRGB(rgb);
  Pump();
  EXPECT_EQ(hue->GetValue(), 120);
  EXPECT_EQ(hue->other1, 50);
  EXPECT_EQ(PixelsOf(kBounds), before);
}

TEST_F(frColorSliderTest, ThumbEndsAtRMinus38PickingAtRMinus33) {
  frColorSlider* s = Make(kColorSliderRed);
  const frRect local{0, 0, kW, kH};
  struct Case {
    INT32 x, value;
  };
  // s = 23, picking width r - s - 33 = 184.
  const Case cases[] = {{-10, 0},       {23, 0},  {115, 255 * 92 / 184}, {kW - 34, 255 * 183 / 184},
                        {kW - 33, 255}, {kW, 255}};
  for (const Case& c : cases) EXPECT_EQ(s->ValueFromX(c.x, local), c.value) << c.x;
  const frRect track{23, 0, kW - 38, kH};
  EXPECT_EQ(s->XFromValue(0, track), 23);
  EXPECT_EQ(s->XFromValue(255, track), kW - 38);
  s->SetFromHSV(0, 0, 0);  // no change: red mode ignores it
  const UINT8 rgb[3] = {255, 0, 0};
  s->SetFromRGB(rgb);
  EXPECT_EQ(s->lastThumb, kW - 38);
  // Too narrow: no ramp, no thumb, every x picks 0.
  frColorSlider* narrow = new frColorSlider(panel, frRect{10, 50, 65, 80}, kColorSliderBlue);
  EXPECT_EQ(narrow->ValueFromX(40, frRect{0, 0, 55, 30}), 0);
  narrow->SetFromRGB(rgb);
  EXPECT_EQ(narrow->lastThumb, -1);
}

TEST_F(frColorSliderTest, ClicksAndDragsSetTheValueAndTellTheOwnerOfAChange) {
  frColorSlider* s = Make(kColorSliderGreen);
  const frRect local{0, 0, kW, kH};
  panel->events.clear();
  Down(kBounds.left + 100, kBounds.top + 5);
  EXPECT_EQ(s->GetValue(), s->ValueFromX(100, local));
  EXPECT_EQ(NoticesFrom(s), 1u);
  MoveHeld(kBounds.left + 150, kBounds.top + 5);
  EXPECT_EQ(s->GetValue(), s->ValueFromX(150, local));
  EXPECT_EQ(NoticesFrom(s), 2u);
  Up(kBounds.left + 150, kBounds.top + 5);  // no change: no notice
  EXPECT_EQ(NoticesFrom(s), 2u);
  EXPECT_EQ(s->lastThumb, s->XFromValue(s->GetValue(), frRect{23, 0, kW - 38, kH}));
}

// Each mode at a value, with its other channels, against the reference:
// letter, ramp, thumb and label ("360" and the degree sign, "50%", "128 ").
TEST_F(frColorSliderTest, EachModeMatchesTheReference) {
  struct Case {
    INT32 mode;
    INT32 value, first, second;
    const char* name;
  };
  const Case cases[] = {
      {kColorSliderGrey, 100, 0, 0, "colorslider_grey"},
      {kColorSliderRed, 128, 60, 200, "colorslider_red"},
      {kColorSliderGreen, 255, 30, 90, "colorslider_green"},
      {kColorSliderBlue, 0, 250, 10, "colorslider_blue"},
      {kColorSliderHue, 360, 80, 90, "colorslider_hue"},
      {kColorSliderSaturation, 50, 200, 100, "colorslider_saturation"},
      {kColorSliderValue, 75, 300, 60, "colorslider_value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frColorSlider* s = Make(c.mode);
    s->SetValue(c.value);
    s->other1 = c.first;
    s->other2 = c.second;
    s->lastThumb = -1;
    s->Draw();
    Pump();
    EXPECT_EQ(DiffersFromGolden(c.name, kW, kH, PixelsOf(kBounds)), 0);
    s->Destroy(1);
  }
}

}  // namespace
