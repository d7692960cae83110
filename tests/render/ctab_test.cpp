// The colour-table service: its factory, the HSV and RGB conversions, and the
// colour dialog with the process's custom colours.
#include "core/render/ctab.h"

#include <gtest/gtest.h>

#include <array>

#include "core/kernel/spConfiguration.h"
#include "core/kernel/spInstance.h"
#include "platform/win/CommonDialogs.h"
#include "support/TestWinSvc.h"

namespace {

using Rgb = std::array<UINT8, 3>;

constexpr COLORREF kWhite = 0x00FFFFFF;

// A whole host of the authoring configuration, whose colour table the tests
// call; AddWindows gives it the test window-system service.
class CtabTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::ClearColorDialogs();
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    svc_ = host_->GetCtab();
    ASSERT_NE(svc_, nullptr);
  }
  void TearDown() override {
    if (host_) host_->vtbl->Release(host_);
    platform::ClearColorDialogs();
  }

  osWinSvc* AddWindows() {
    void* windows = nullptr;
    EXPECT_EQ(CreateTestWinSvc(host_, &windows), 0);
    host_->SetService(spSvcOSWIN, windows);
    return static_cast<osWinSvc*>(windows);
  }
  BOOL Choose(ctColor* colour) { return svc_->Ops()->ChooseColor(svc_, colour); }

  spInstance* host_ = nullptr;
  ctab* svc_ = nullptr;
};

TEST_F(CtabTest, AuthoringHostMakesTheBareServiceAtThirteen) {
  EXPECT_EQ(DefaultFactoryTable().factory[spSvcCTAB], &CreateCtab);
  EXPECT_EQ(svc_->vtbl.get(), ctab::Methods());
  EXPECT_EQ(svc_->refCount, 1u);
  EXPECT_EQ(svc_->component.get(), nullptr);
  EXPECT_EQ(spService::GetInst(svc_), host_);
}

// --- HSV to RGB -------------------------------------------------------------

TEST_F(CtabTest, HsvToRgbTable) {
  struct Case {
    INT32 hue, saturation, value;
    Rgb rgb;
  };
  // clang-format off
  const Case cases[] = {
      // hue  sat  val   red  green blue
      // numpy rows (tests/render/hsv_expectations.py)
      {   0, 100, 100, {255,   0,   0}},  // red
      { 120, 100,  50, {  0, 127,   0}},  // half green
      {  60, 100, 100, {255, 255,   0}},  // yellow
      { 240,  50, 100, {127, 127, 255}},  // light blue
      {   0,   0,  50, {127, 127, 127}},  // grey
      {  77,   0, 100, {255, 255, 255}},  // white: no saturation, hue ignored
      {  30, 100, 100, {255, 127,   0}},  // sector 0, halfway
      {  90, 100, 100, {127, 255,   0}},  // sector 1
      { 150, 100, 100, {  0, 255, 127}},  // sector 2
      { 200,  75,  80, { 50, 153, 203}},  // sector 3
      { 270,  60,  90, {160,  91, 229}},  // sector 4
      { 330, 100, 100, {255,   0, 127}},  // sector 5
      { 359, 100, 100, {255,   0,   4}},  // last degree
      { 765,  80,  60, {152, 122,  30}},  // 765 is 45 degrees; 0.6 x 255 is 152.99998 in single floats
      {  17,  33,  67, {170, 130, 114}},
      { 100, 100,   0, {  0,   0,   0}},  // black
      // end of numpy rows
  };
  // clang-format on
  for (const Case& c : cases) {
    UINT8 out[4] = {1, 2, 3, 0xAA};
    svc_->Ops()->HsvToRgb(svc_, c.hue, c.saturation, c.value, out);
    EXPECT_EQ((Rgb{out[0], out[1], out[2]}), c.rgb) << c.hue << " " << c.saturation << " " << c.value;
    EXPECT_EQ(out[3], 0xAA) << "only three bytes are written";
  }
}

// A negative hue has no sector: the output keeps what it held, also for -1
// to -59 degrees, whose truncated sector would be 0. A whole negative turn is
// 0 degrees.
TEST_F(CtabTest, HsvToRgbNegativeHueWritesNothing) {
  for (INT32 hue : {-1, -30, -59, -60, -300, -361, INT32_MIN}) {
    UINT8 out[3] = {11, 22, 33};
    svc_->Ops()->HsvToRgb(svc_, hue, 100, 100, out);
    EXPECT_EQ((Rgb{out[0], out[1], out[2]}), (Rgb{11, 22, 33})) << hue;
  }
  UINT8 out[3] = {11, 22, 33};
  svc_->Ops()->HsvToRgb(svc_, -720, 100, 100, out);
  EXPECT_EQ((Rgb{out[0], out[1], out[2]}), (Rgb{255, 0, 0}));
}

// --- RGB to HSV -------------------------------------------------------------

TEST_F(CtabTest, RgbToHsvTable) {
  struct Case {
    Rgb rgb;
    INT32 hue, saturation, value;
  };
  // clang-format off
  const Case cases[] = {
      //  red  green blue    hue  sat  val
      {{255, 255, 255},        0,   0, 100},
      {{  0,   0,   0},        0,   0,   0},  // black: no division by max
      {{255,   0, 128},      330, 100, 100},  // -30 (truncated) + 360
      {{  0,   0, 255},      240, 100, 100},
      {{  0, 255,   0},      120, 100, 100},
      {{128,  64,   0},       30, 100,  50},
      {{200,  50, 100},      340,  75,  78},  // red the maximum, hue below 0
      {{ 10,  20,  30},      210,  66,  11},  // blue the maximum, hue below 240
      {{255, 255,   0},       60, 100, 100},  // red and green tie: red's rule
      {{  0, 255, 255},      180, 100, 100},  // green and blue tie: green's rule
      {{255, 254, 254},        0,   0, 100},  // saturation truncated to 0: hue 0
  };
  // clang-format on
  for (const Case& c : cases) {
    INT32 hue = -1, saturation = -1, value = -1;
    svc_->Ops()->RgbToHsv(svc_, c.rgb.data(), &hue, &saturation, &value);
    EXPECT_EQ(hue, c.hue) << +c.rgb[0] << "," << +c.rgb[1] << "," << +c.rgb[2];
    EXPECT_EQ(saturation, c.saturation) << +c.rgb[0] << "," << +c.rgb[1] << "," << +c.rgb[2];
    EXPECT_EQ(value, c.value) << +c.rgb[0] << "," << +c.rgb[1] << "," << +c.rgb[2];
  }
}

TEST_F(CtabTest, ReadPalettePictureFindsNoPicture) {
  UINT8 palette[16] = {};
  EXPECT_FALSE(svc_->Ops()->ReadPalettePicture(svc_, "C:\\pictures\\palette.bmp", palette));
}

// --- The colour dialog ------------------------------------------------------

TEST_F(CtabTest, ChooseColorWithoutWindowServiceShowsNothing) {
  ctColor colour{10, 20, 30, 40};
  platform::QueueColorDialogAnswer({true, RGB(1, 2, 3), false, {}});
  EXPECT_EQ(Choose(&colour), 0);
  EXPECT_TRUE(platform::ColorDialogsShown().empty());
  EXPECT_EQ(colour.red, 10);
  EXPECT_EQ(colour.green, 20);
  EXPECT_EQ(colour.blue, 30);
  EXPECT_EQ(colour.alpha, 40);
}

TEST_F(CtabTest, ChooseColorOpensFullDialogOwnedByTheMainWindow) {
  osWinSvc* windows = AddWindows();
  ASSERT_NE(windows->frameWindow, 0u);
  ctColor colour{10, 20, 30, 40};
  EXPECT_EQ(Choose(&colour), 0);  // no answer queued: cancelled
  ASSERT_EQ(platform::ColorDialogsShown().size(), 1u);
  const platform::ColorDialogShown& shown = platform::ColorDialogsShown()[0];
  EXPECT_EQ(shown.owner, windows->frameWindow);
  EXPECT_EQ(shown.flags, CC_FULLOPEN | CC_RGBINIT);
  EXPECT_EQ(shown.start, RGB(10, 20, 30));
  EXPECT_EQ(colour.red, 10);  // cancelled: unchanged
  EXPECT_EQ(colour.green, 20);
  EXPECT_EQ(colour.blue, 30);
  EXPECT_EQ(colour.alpha, 40);
}

TEST_F(CtabTest, ChooseColorOkWritesRgbAndKeepsAlpha) {
  AddWindows();
  ctColor colour{10, 20, 30, 40};
  platform::QueueColorDialogAnswer({true, RGB(200, 150, 100), false, {}});
  EXPECT_EQ(Choose(&colour), 1);
  EXPECT_EQ(colour.red, 200);
  EXPECT_EQ(colour.green, 150);
  EXPECT_EQ(colour.blue, 100);
  EXPECT_EQ(colour.alpha, 40);
}

// The custom colours belong to the process: they start white, and what the
// user made of them in one dialog is what the next one starts with, in any
// host. The test leaves them white again.
TEST_F(CtabTest, ChooseColorKeepsCustomColoursBetweenDialogs) {
  AddWindows();
  platform::ColorDialogAnswer changed{true, RGB(1, 2, 3), true, {}};
  for (UINT32 i = 0; i < 16; ++i) changed.custom[i] = RGB(static_cast<UINT8>(i * 16), 0, 0xFF);
  platform::ColorDialogAnswer white{true, RGB(1, 2, 3), true, {}};
  for (COLORREF& c : white.custom) c = kWhite;
  struct Restore {
    ctab*& svc;
    const platform::ColorDialogAnswer& white;
    ~Restore() {
      ctColor scratch{};
      platform::QueueColorDialogAnswer(white);
      if (svc) svc->Ops()->ChooseColor(svc, &scratch);
    }
  } restore{svc_, white};

  ctColor colour{};
  platform::QueueColorDialogAnswer(changed);
  EXPECT_EQ(Choose(&colour), 1);  // the user changed the custom colours
  EXPECT_EQ(Choose(&colour), 0);  // the next dialog starts with them
  host_->vtbl->Release(host_);    // and so does one of another host
  svc_ = nullptr;
  host_ = spInstance::Create();
  ASSERT_TRUE(host_->Init());
  svc_ = host_->GetCtab();
  AddWindows();
  EXPECT_EQ(Choose(&colour), 0);

  const auto& shown = platform::ColorDialogsShown();
  ASSERT_EQ(shown.size(), 3u);
  for (UINT32 i = 0; i < 16; ++i) {
    EXPECT_EQ(shown[0].custom[i], kWhite) << i;
    EXPECT_EQ(shown[1].custom[i], changed.custom[i]) << i;
    EXPECT_EQ(shown[2].custom[i], changed.custom[i]) << i;
  }
}

}  // namespace
