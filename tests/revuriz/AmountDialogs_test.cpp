// The one-value dialogs through the driver: each of the four templates
// with its caption and class, the value shown by SetValue, and the value
// typed kept when OK or Cancel ends the dialog with its item number.
#include "revuriz/model/AmountDialogs.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/frRealEdit.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/DialogPicture.h"

namespace {

class AmountDialogsTest : public BuilderAppFixture {};

TEST_F(AmountDialogsTest, EachDialogAsksForOneRealValue) {
  struct Case {
    UINT32 id;
    const char* caption;
    UINT32 tag;
  };
  const Case cases[] = {
      {kSetAmountDialogId, "Set Amount", kTagSetAmountDialog},
      {kRenderQualityDialogId, "Render Quality", kTagRealValueDialog},
      {kTicksPerSecondDialogId, "Ticks Per Second", kTagRealValueDialog},
      {kSecondsToInsertDialogId, "Seconds to Insert", kTagRealValueDialog},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    for (INT32 button : {1, 2}) {
      OneValueDialog* dialog = c.tag == kTagSetAmountDialog
                                   ? static_cast<OneValueDialog*>(new SetAmountDialog(c.id))
                                   : new RealValueDialog(c.id);
      CHAR caption[64] = {};
      dialog->GetText(caption, sizeof caption);
      EXPECT_STREQ(caption, c.caption);
      EXPECT_EQ(dialog->GetTag(), c.tag);
      frWindow* field = dialog->FindChild(kOneValueFieldItem);
      ASSERT_TRUE(field && field->IsKindOf(kTagRealEdit));
      dialog->SetValue(4.0f);
      EXPECT_EQ(static_cast<frRealEdit*>(field)->GetValue(), 4.0f);
      EXPECT_EQ(dialog->value, 4.0f);
      frDialogAnswer answer{static_cast<INT32>(c.id), button, {}, {{kOneValueFieldItem, "2.5"}}};
      // The Set Amount dialog as a person sees it, kept as a picture.
      if (c.id == kSetAmountDialogId && button == 1)
        answer.whileOpen = [](frDialog* d) {
          EXPECT_TRUE(SaveDialogPicture(d->platformWindow->window, "revuriz", "set-amount-dialog"));
        };
      QueueFrameworkDialogAnswer(answer);
      EXPECT_EQ(dialog->RunModal(nullptr), button);
      EXPECT_EQ(dialog->value, 2.5f);
      delete dialog;
    }
  }
}

}  // namespace
