// The number fields of the controls dialog, typed into through the driver:
// what the user typed is read as a number and shown in the field's own form
// once the focus leaves (Tab), with the value read back; SetValue's forms
// with the real field's precision clamped, and texts past the types'
// ranges saturating.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

#include "framework/frDialog.h"
#include "framework/frFrameWindow.h"
#include "framework/frIntEdit.h"
#include "framework/frRealEdit.h"
#include "platform/win/Input.h"
#include "tests/revuriz/RevurizFixture.h"

namespace {

constexpr UINT32 kControlsDialog = 4601;  // tests/data/revuriz/ControlsDialog.krc
constexpr INT32 kRealItem = 6;
constexpr INT32 kIntItem = 7;

// FLT_MAX written out in full: 2^128 - 2^104.
constexpr const char* kFloatMaxDigits = "340282346638528859811704183484516925440";

std::string FieldText(frWindow* w) {
  CHAR text[256] = {};
  GetWindowTextA(w->platformWindow->window, text, sizeof text);
  return text;
}

void PressTab() {
  platform::InjectKey(VK_TAB, true);
  platform::InjectKey(VK_TAB, false);
}

class NumberFieldTest : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    app->pumpWait = FALSE;
  }
  frDialog* Open() {
    auto* d = new frDialog(kControlsDialog, FALSE, 0);
    d->Show(TRUE);
    d->Activate();
    return d;
  }
  frWindow* Focused() { return app->GetFrameWindow()->GetFocusWindow(); }
};

TEST_F(NumberFieldTest, TypedTextIsShownInTheFieldsFormAfterTab) {
  struct Case {
    const char* name;
    INT32 item;
    INT32 precision;  // of the real field
    const char* typed;
    std::string shown;
    double value;
  };
  const Case cases[] = {
      {"real, a letter after", kRealItem, 4, "2.25x", "2.2500", 2.25},
      {"real, precision 0", kRealItem, 0, "2.25", "2", 2.0},
      {"real, exponent", kRealItem, 2, " -1.5e2z", "-150.00", -150.0},
      {"real, no digits", kRealItem, 4, "abc", "0.0000", 0.0},
      {"real, past the float range", kRealItem, 1, "1e39", std::string(kFloatMaxDigits) + ".0", FLT_MAX},
      {"real, below it", kRealItem, 1, "-9e99999", "-" + std::string(kFloatMaxDigits) + ".0", -FLT_MAX},
      {"whole, letters after", kIntItem, 4, "-12ab", "-12", -12},
      {"whole, blanks and a plus", kIntItem, 4, "   +7", "7", 7},
      {"whole, no digits", kIntItem, 4, "abc", "0", 0},
      {"whole, past the range", kIntItem, 4, "99999999999", "2147483647", INT_MAX},
      {"whole, below it", kIntItem, 4, "-2147483649", "-2147483648", INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frDialog* d = Open();
    auto* real = static_cast<frRealEdit*>(d->FindChild(kRealItem));
    auto* whole = static_cast<frIntEdit*>(d->FindChild(kIntItem));
    ASSERT_TRUE(real && real->IsKindOf(kTagRealEdit));
    ASSERT_TRUE(whole && whole->IsKindOf(kTagIntEdit));
    real->precision = c.precision;
    // The dialog gives the focus to its first edit field, the real one;
    // Tab moves it on to the whole-number field.
    ASSERT_EQ(Focused(), real);
    if (c.item == kIntItem) {
      PressTab();
      Pump();
    }
    frWindow* field = d->FindChild(c.item);
    ASSERT_EQ(Focused(), field);
    platform::InjectText(c.typed);
    Pump();
    EXPECT_EQ(FieldText(field), c.typed);  // keys reach the field unchanged
    PressTab();
    Pump();
    EXPECT_NE(Focused(), field);
    EXPECT_EQ(FieldText(field), c.shown);
    if (c.item == kRealItem)
      EXPECT_FLOAT_EQ(real->GetValue(), static_cast<float>(c.value));
    else
      EXPECT_EQ(whole->GetValue(), static_cast<INT32>(c.value));
    d->Close();
  }
}

// SetValue's text: four decimals by default; a precision written outside 0
// to 9 is taken as the nearest of them; the text never overruns.
TEST_F(NumberFieldTest, SetValueFormsAndThePrecisionClamped) {
  frDialog* d = Open();
  auto* real = static_cast<frRealEdit*>(d->FindChild(kRealItem));
  auto* whole = static_cast<frIntEdit*>(d->FindChild(kIntItem));
  struct Case {
    INT32 precision;
    float value;
    std::string shown;
  };
  const Case cases[] = {
      {4, 1.5f, "1.5000"},
      {0, 2.25f, "2"},
      {12, 1.5f, "1.500000000"},
      {-3, 1.25f, "1"},
      {9, -FLT_MAX, "-" + std::string(kFloatMaxDigits) + ".000000000"},
      {INT_MIN, 0.5f, "0"},
      {INT_MAX, 0.0f, "0.000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.precision);
    real->precision = c.precision;
    real->SetValue(c.value);
    EXPECT_EQ(FieldText(real), c.shown);
  }
  CHAR cut[16];
  frFormatRealText(-FLT_MAX, 9, cut, sizeof cut);
  EXPECT_EQ(std::string(cut), std::string("-") + std::string(kFloatMaxDigits).substr(0, 14));
  whole->SetValue(INT_MIN);
  EXPECT_EQ(FieldText(whole), "-2147483648");
  EXPECT_EQ(whole->GetValue(), INT_MIN);
  d->Close();
}

}  // namespace
