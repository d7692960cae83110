// The controls dialog (tests/data/revuriz/ControlsDialog.krc) built by the
// template parser: each item's class by its number, the number fields'
// first texts, the progress bar's range, the lists filled from the init
// data in order (the sorted list sorted) up to the record of an id that no
// item has; and the dialog as a picture for a person to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/frComboBox.h"
#include "framework/frDialog.h"
#include "framework/frIntEdit.h"
#include "framework/frListBox.h"
#include "framework/frOsButton.h"
#include "framework/frProgress.h"
#include "framework/frRealEdit.h"
#include "framework/frTabs.h"
#include "platform/win/CommonControls.h"
#include "platform/win/ListBox.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/DialogPicture.h"
#include "tests/revuriz/RevurizFixture.h"

namespace {

constexpr UINT32 kControlsDialogId = 4601;

class ControlsDialogTest : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    app->pumpWait = FALSE;
    dialog = new frDialog(kControlsDialogId, FALSE, 0);
  }
  void TearDown() override {
    if (dialog) dialog->Close();
    RevurizFixture::TearDown();
  }
  HWND NativeOf(INT32 item) {
    frWindow* w = dialog->FindChild(item);
    return w && w->platformWindow ? w->platformWindow->window : 0;
  }
  platform::ListControlShown Shown(INT32 item) {
    platform::ListControlShown shown;
    EXPECT_TRUE(platform::ReadListControl(NativeOf(item), &shown)) << item;
    return shown;
  }
  frDialog* dialog = nullptr;
};

TEST_F(ControlsDialogTest, ItemsMakeTheirClasses) {
  const UINT32 tags[] = {kTagFlst,     kTagFpop,    kTagFpop, kTagTabs, kTagProgress,
                         kTagRealEdit, kTagIntEdit, kTagFosb, kTagFosb};
  for (INT32 item = 1; item <= 9; ++item) {
    frWindow* w = dialog->FindChild(item);
    ASSERT_NE(w, nullptr) << item;
    EXPECT_TRUE(w->IsKindOf(tags[item - 1])) << item;
    EXPECT_EQ(static_cast<frWidget*>(w)->controlId, item);
  }
  EXPECT_EQ(dialog->FindChild(10), nullptr);
  EXPECT_TRUE(static_cast<frComboBox*>(dialog->FindChild(2))->editable);
  EXPECT_FALSE(static_cast<frComboBox*>(dialog->FindChild(3))->editable);
  EXPECT_EQ(static_cast<frWidget*>(dialog->FindChild(8))->controlFlags & kWidgetOk, kWidgetOk);
  EXPECT_EQ(static_cast<frWidget*>(dialog->FindChild(9))->controlFlags & kWidgetCancel, kWidgetCancel);
  // The number fields show 0 in their own forms.
  CHAR text[32] = {};
  dialog->FindChild(6)->GetText(text, sizeof text);
  EXPECT_STREQ(text, "0.0000");
  dialog->FindChild(7)->GetText(text, sizeof text);
  EXPECT_STREQ(text, "0");
  // The progress bar runs 0 to 100 from 0; the tabs start empty.
  EXPECT_EQ(SendMessageA(NativeOf(5), PBM_GETRANGE, 1, 0), 0);
  EXPECT_EQ(SendMessageA(NativeOf(5), PBM_GETRANGE, 0, 0), 100);
  EXPECT_EQ(static_cast<frProgress*>(dialog->FindChild(5))->GetPos(), 0);
  EXPECT_EQ(static_cast<frTabs*>(dialog->FindChild(4))->GetCount(), 0);
}

TEST_F(ControlsDialogTest, InitDataFillsTheListsUpToAnUnknownId) {
  const platform::ListControlShown list = Shown(1);
  EXPECT_EQ(list.entries, (std::vector<std::string>{"apple", "mango", "pear"}));
  EXPECT_EQ(list.data, (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(list.selected, -1);
  // "never" follows the record of id 77 and is not added.
  EXPECT_EQ(Shown(2).entries, (std::vector<std::string>{"red", "blue"}));
  EXPECT_EQ(Shown(3).entries, (std::vector<std::string>{"small", "large"}));
  auto* combo = static_cast<frComboBox*>(dialog->FindChild(2));
  EXPECT_EQ(combo->FindString("never"), -1);
  EXPECT_EQ(combo->FindString("blue"), 1);
}

// Not a check: the dialog with a tab strip and a progress bar filled in,
// for a person to look at (KEMRA_PNG_DIR, or the test's temporary folder).
TEST_F(ControlsDialogTest, PictureForALook) {
  auto* tabs = static_cast<frTabs*>(dialog->FindChild(4));
  tabs->AddTab("General", 1);
  tabs->AddTab("Units", 2);
  tabs->SetCurSel(1);
  static_cast<frProgress*>(dialog->FindChild(5))->SetPos(60);
  static_cast<frListBox*>(dialog->FindChild(1))->SetCurSel(1);
  static_cast<frComboBox*>(dialog->FindChild(3))->SetCurSel(0);
  static_cast<frRealEdit*>(dialog->FindChild(6))->SetValue(2.25f);
  static_cast<frIntEdit*>(dialog->FindChild(7))->SetValue(-12);
  dialog->Show(TRUE);
  Pump();
  EXPECT_TRUE(SaveDialogPicture(dialog->platformWindow->window, "controls_dialog", "controls_dialog"));
}

}  // namespace
