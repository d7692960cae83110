// The select type dialogs (263 "Select Task Type", 243 "Select Behavior
// Script") fill their own sorted list: the engine classes of the base class,
// then the host's script sources whose class derives from it, each name
// once, the first selected; OK, a double click and Cancel end them.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/objects/uArray.h"
#include "framework/frListBox.h"
#include "platform/win/Input.h"
#include "platform/win/ListBox.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "revuriz/SmallDialogs.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/support/TestPictures.h"

namespace {

// Checks the select type dialogs by giving the host a known set of script classes, building a
// dialog for a base class and reading its list box back. SetScripts has to run before a dialog is
// constructed, as the tests read the list straight after the constructor. The first test covers
// which names are listed and in what order, the second the resources' texts and list style, and
// the third how the dialog ends. The last two run the dialog modally through a queued answer,
// whose whileOpen step looks at or drives the open window.
struct SelectTypeScript {
  const char* name;
  const char* super;
};

class SelectTypeDialogTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder_ = AsBuilderHost(host);
    // A fatal failure in SetUp makes googletest skip the test body, so the tests may use builder_
    // unchecked.
    ASSERT_NE(builder_, nullptr);
  }
  // The host's script sources become exactly these (class, superclass).
  void SetScripts(const std::vector<SelectTypeScript>& scripts) {
    // A reference to the host's own pointer, so every assignment to list below changes what the
    // host sees.
    uArray*& list = builder_->scriptSources;
    // The old array is given up before its pointer is cleared; the new entries then go into a
    // fresh array instead of being added to earlier ones.
    if (list) list->vtbl->Release(list);
    list = nullptr;
    for (const SelectTypeScript& s : scripts) {
      // Zeroed first, and each copy stops one byte short of its field, so every string stays
      // terminated even when a name is cut.
      ScriptSourceEntry e{};
      std::strncpy(e.className, s.name, sizeof e.className - 1);
      std::strncpy(e.superName, s.super, sizeof e.superName - 1);
      const std::string path = std::string("K:\\Scripts\\") + s.name + ".ksc";
      std::strncpy(e.path, path.c_str(), sizeof e.path - 1);
      // Made at the first entry, so an empty vector leaves the host with a null list.
      if (!list) list = NewArray(uArrayClassDesc(), builder_->pool, kScriptSourceGrowth, sizeof e, 0);
      ASSERT_NE(list, nullptr);
      // The array to go on with is the one AddElem returns, so it must be stored back; null counts
      // as failure.
      list = list->AddElem(&e, nullptr);
      ASSERT_NE(list, nullptr);
    }
  }
  // The tag is checked before the cast, so a missing item or one of another class gives null and
  // not a wrongly typed pointer.
  static frListBox* List(SelectObjectDialog* dialog) {
    frWindow* w = dialog->FindChild(kSmallDialogListItem);
    return w && w->IsKindOf(kTagFlst) ? static_cast<frListBox*>(w) : nullptr;
  }
  static std::vector<std::string> Names(SelectObjectDialog* dialog) {
    std::vector<std::string> names;
    frListBox* list = List(dialog);
    // A null list ends the loop at once and yields no names.
    for (INT32 i = 0; list && i < list->GetCount(); ++i) {
      CHAR name[kSelectObjectNameBytes] = {};
      list->GetString(i, name, sizeof name);
      names.emplace_back(name);
    }
    return names;
  }
  static std::string ItemText(frDialog* dialog, INT32 item) {
    CHAR text[256] = {};
    frWindow* w = dialog->FindChild(item);
    if (w && w->platformWindow) GetWindowTextA(w->platformWindow->window, text, sizeof text);
    return text;
  }

  BuilderHost* builder_ = nullptr;
};

TEST_F(SelectTypeDialogTest, ListsEngineClassesThenScriptClassesOnceSorted) {
  // Patrol derives from BeTask through an engine class, Sentry through
  // another script; Spinner is a geometry; CharacterTask is also the name
  // of an engine task class.
  SetScripts({{"Patrol", "CharacterTask"},
              {"Sentry", "Patrol"},
              {"Spinner", "Geometry"},
              {"CharacterTask", "BeTask"},
              {"Wander", "NoSuchTask"},
              {"Jitter", "BeScript"}});
  struct Case {
    const char* what;
    UINT32 dialogId;
    const char* base;
    // Names that must appear in this order; others may stand between them, so the engine can have
    // more classes of the base.
    std::vector<std::string> listed;  // in the list's order
    std::vector<std::string> absent;
  };
  // Sentry is reached through Patrol and CharacterTask to BeTask, so a script deriving through
  // another script is listed too. Wander's superclass leads nowhere near BeTask, so it shows up
  // only under NoSuchTask.
  const Case cases[] = {
      {"task types",
       kSelectTaskTypeDialogId,
       "BeTask",
       {"BeTask", "CharacterTask", "Patrol", "Sentry"},
       {"Spinner", "Wander", "Jitter"}},
      {"behaviour scripts",
       kSelectBehaviorScriptDialogId,
       "BeScript",
       {"BeScript", "Jitter"},
       {"BeTask", "Patrol", "Spinner"}},
      {"a base the class table lacks lists script classes alone",
       kSelectTaskTypeDialogId,
       "NoSuchTask",
       {"Wander"},
       {"BeTask", "CharacterTask", "Patrol"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* dialog = new SelectObjectDialog(c.dialogId, c.base);
    EXPECT_STREQ(dialog->className, c.base);
    const std::vector<std::string> names = Names(dialog);
    // Each name once, in the sorted list's order.
    for (size_t i = 0; i < names.size(); ++i)
      for (size_t j = i + 1; j < names.size(); ++j) {
        // Strictly less for every pair proves both rules at once: the order ignores case, and two
        // equal names would compare as 0 and fail.
        EXPECT_LT(strcasecmp(names[i].c_str(), names[j].c_str()), 0) << names[i] << " " << names[j];
      }
    // Position of the last name found. Each following name must not lie before it, so finding
    // BeTask at 0 and Patrol at 5 passes, while Sentry at 3 after that would fail.
    size_t at = 0;
    for (const std::string& name : c.listed) {
      const auto found = std::find(names.begin(), names.end(), name);
      ASSERT_NE(found, names.end()) << name;
      EXPECT_GE(static_cast<size_t>(found - names.begin()), at) << name;
      at = static_cast<size_t>(found - names.begin());
    }
    for (const std::string& name : c.absent)
      EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(List(dialog)->GetCurSel(), 0);
    delete dialog;
  }
  // An unknown base lists exactly its script classes.
  auto* dialog = new SelectObjectDialog(kSelectTaskTypeDialogId, "NoSuchTask");
  // The whole list can be compared here because no engine class adds names to it.
  EXPECT_EQ(Names(dialog), std::vector<std::string>{"Wander"});
  delete dialog;
}

TEST_F(SelectTypeDialogTest, ResourcesCarryTheirCaptionsLabelsAndSortedList) {
  SetScripts({{"Zigzag", "BeScript"}, {"Amble", "BeScript"}});
  struct Case {
    UINT32 dialogId;
    const char* base;
    const char* caption;
    const char* label;
    const char* picture;
  };
  const Case cases[] = {
      {kSelectTaskTypeDialogId, "BeTask", "Select Task Type",
       "Select a type for the new task:", "select_task_type"},
      {kSelectBehaviorScriptDialogId, "BeScript", "Select Behavior Script",
       "Select a Script For Behavior Track:", "select_behavior_script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    ClearFrameworkDialogScript();
    auto* dialog = new SelectObjectDialog(c.dialogId, c.base);
    EXPECT_TRUE(dialog->IsKindOf(kTagSelectObjectDialog));
    EXPECT_EQ(ItemText(dialog, 3), c.label);
    frListBox* list = List(dialog);
    ASSERT_NE(list, nullptr);
    const LONG style = GetWindowLongA(list->platformWindow->window, GWL_STYLE);
    // Both bits must be set; testing for a nonzero result would pass with one of them.
    EXPECT_EQ(style & 0x3, 0x3);  // notify, sort
    std::string caption;
    // Button 2 is Cancel, so RunModal gives 0 below whatever is selected.
    frDialogAnswer answer{static_cast<INT32>(c.dialogId), 2};
    // The caption and the picture are taken while the dialog is open, as its window is gone once
    // RunModal returns.
    answer.whileOpen = [&](frDialog* d) {
      CHAR text[128] = {};
      GetWindowTextA(d->platformWindow->window, text, sizeof text);
      caption = text;
      INT32 w = 0, h = 0;
      const std::vector<UINT32> pixels = WindowRgbPixels(d->platformWindow->window, &w, &h);
      if (!pixels.empty()) SaveTestPicture("revuriz", c.picture, w, h, pixels);
    };
    QueueFrameworkDialogAnswer(answer);
    EXPECT_EQ(dialog->RunModal(nullptr), 0);
    EXPECT_EQ(caption, c.caption);
    delete dialog;
  }
}

TEST_F(SelectTypeDialogTest, EndsWithTheChosenNameOrZero) {
  SetScripts({{"Amble", "BeScript"}, {"Zigzag", "BeScript"}});
  struct Case {
    const char* what;
    const char* base;
    // The marker is -2 because -1 is a real value here: it clears the selection.
    INT32 select;  // -2: leave the first selected
    // 1 is OK and 2 is Cancel; 0 presses neither, for the row that ends by a double click.
    INT32 button;
    BOOL doubleClick;
    INT32 result;
    const char* chosen;
  };
  // With base BeScript the sorted list is Amble, BeScript, Zigzag at 0, 1 and 2. Selecting 2
  // therefore gives Zigzag, and the double click on row 1 gives the base class itself.
  const Case cases[] = {
      {"OK takes the first", "BeScript", -2, 1, FALSE, 1, "Amble"},
      {"OK takes the one selected", "BeScript", 2, 1, FALSE, 1, "Zigzag"},
      {"a double click takes it", "BeScript", 1, 0, TRUE, 1, "BeScript"},
      {"OK with nothing selected", "BeScript", -1, 1, FALSE, 0, ""},
      {"Cancel", "BeScript", -2, 2, FALSE, 0, ""},
      {"an empty list ends with 0 on OK", "NoSuchScript", -2, 1, FALSE, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFrameworkDialogScript();
    auto* dialog = new SelectObjectDialog(kSelectBehaviorScriptDialogId, c.base);
    frListBox* list = List(dialog);
    ASSERT_NE(list, nullptr);
    if (std::strcmp(c.base, "NoSuchScript") == 0) {
      EXPECT_EQ(list->GetCount(), 0);
      EXPECT_EQ(list->GetCurSel(), -1);
    }
    HWND focus = 0;
    const HWND listWindow = list->platformWindow->window;  // the controls go when the dialog ends
    frDialogAnswer answer{kSelectBehaviorScriptDialogId, c.button};
    answer.whileOpen = [&](frDialog* d) {
      // Taken before any selection or click, so it shows where the dialog put the focus by itself.
      focus = GetFocus();
      if (c.select != -2) list->SetCurSel(c.select);
      if (c.doubleClick) {
        const frRect r = d->FindChild(kSmallDialogListItem)->GetScreenRect();
        const INT32 rowHeight = static_cast<INT32>(SendMessageA(listWindow, LB_GETITEMHEIGHT, 0, 0));
        // Aims at the middle of the row, counted from the top of an unscrolled list. With rows 16
        // high and row 1, y is top + 16 + 8 + 1 = top + 25, inside the second row's 16 to 31.
        const INT32 x = r.left + 10, y = r.top + rowHeight * c.select + rowHeight / 2 + 1;
        platform::InjectMouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        platform::InjectMouse(WM_LBUTTONUP, x, y, 0);
        // Windows reports a double click as down, up, double click, up, the second press arriving
        // as WM_LBUTTONDBLCLK; the same four messages are injected in that order.
        platform::InjectMouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
        platform::InjectMouse(WM_LBUTTONUP, x, y, 0);
      }
    };
    QueueFrameworkDialogAnswer(answer);
    EXPECT_EQ(dialog->RunModal(nullptr), c.result);
    // The name is a member of the dialog, so it is read before the delete. Rows that end with 0
    // expect it empty, even when a row was selected at Cancel.
    EXPECT_STREQ(dialog->chosenName, c.chosen);
    EXPECT_EQ(focus, listWindow);
    delete dialog;
  }
}

}  // namespace
