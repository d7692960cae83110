// The list and combo boxes in a dialog, driven as a user drives them:
// clicks and keys injected at the controls' screen points, the messages
// run through the loop, the selection read back and the notices the
// dialog heard; the operations' edges (texts cut to the buffer, searches
// by exact bytes, data of a bad index) and the stored selection following
// what the control reports.
#include "framework/frListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/frComboBox.h"
#include "framework/frDialog.h"
#include "framework/frDialogScript.h"
#include "framework/frFrameWindow.h"
#include "framework/frOsButton.h"
#include "generic/ptr32.h"
#include "platform/win/ComboBox.h"
#include "platform/win/Input.h"
#include "platform/win/WindowPlace.h"
#include "tests/revuriz/RevurizFixture.h"
#include "tests/support/TestPictures.h"

namespace {

// A dialog that records the item number of each control that told it.
class ListsDialog : public frDialog {
 public:
  using frDialog::frDialog;
  void OnItem(frEvent* event) override {
    frTag* sender = FromLowWord<frTag>(event->value);
    auto* control = sender && sender->IsKindOf(kTagWidg) ? static_cast<frWidget*>(sender) : nullptr;
    notices.push_back(control ? control->controlId : 0);
    frDialog::OnItem(event);
  }
  std::vector<INT32> notices;
};

void ListsKey(INT32 key, bool alt = false) {
  platform::InjectKey(key, true, alt);
  platform::InjectKey(key, false, alt);
}

class ListsTest : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    app->pumpWait = FALSE;
    platform::InputReset();
    ClearFrameworkDialogScript();
    SetFrameworkDialogScript(TRUE);
  }
  void TearDown() override {
    ClearFrameworkDialogScript();
    RevurizFixture::TearDown();
    platform::InputReset();
  }
  // A dialog with a list (item 1), a drop-down list (2), an editable combo
  // box (3) and the default OK button (4).
  struct Built {
    ListsDialog* dialog;
    frListBox* list;
    frComboBox* dropList;
    frComboBox* editable;
    frOsButton* ok;
  };
  Built Build(BOOL modal) {
    Built b{};
    b.dialog = new ListsDialog(frRect{40, 40, 340, 240}, modal, 0);
    b.list = new frListBox(b.dialog, frRect{5, 5, 120, 125}, FALSE);
    b.list->controlId = 1;
    b.dropList = new frComboBox(b.dialog, frRect{130, 5, 250, 25}, 120, FALSE);
    b.dropList->controlId = 2;
    b.editable = new frComboBox(b.dialog, frRect{130, 140, 250, 160}, 100, TRUE);
    b.editable->controlId = 3;
    b.ok = new frOsButton(b.dialog, frRect{5, 150, 65, 170}, "OK", TRUE);
    b.ok->controlId = 4;
    for (const CHAR* t : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}) {
      b.list->AddString(t, 0);
      b.dropList->AddString(t, 0);
      b.editable->AddString(t, 0);
    }
    return b;
  }
  static HWND Native(frWindow* w) { return w->platformWindow ? w->platformWindow->window : 0; }
  // A click (or two) at the middle of a screen rectangle, then the loop.
  void ClickAt(const RECT& r, INT32 times = 1) {
    const INT32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    for (INT32 i = 0; i < times; ++i) {
      platform::InjectMouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
      platform::InjectMouse(WM_LBUTTONUP, x, y, 0);
    }
    Pump();
  }
  void ClickEntry(frWindow* control, INT32 index, INT32 times = 1) {
    RECT r{};
    ASSERT_TRUE(platform::ListEntryScreenRect(Native(control), index, &r)) << index;
    ClickAt(r, times);
  }
  void ClickControl(frWindow* control) {
    RECT r{};
    GetWindowRect(Native(control), &r);
    ClickAt(r);
  }
  void Press(INT32 key, bool alt = false) {
    ListsKey(key, alt);
    Pump();
  }
  BOOL Dropped(frWindow* combo) { return SendMessageA(Native(combo), CB_GETDROPPEDSTATE, 0, 0) != 0; }
};

// Steps: 'c' a click on the entry of the digit after it, 'd' a double
// click there, 'o' a click on the box, 'v' Down, 'n' notify-on-selection
// set. The control is the list ('l') or the drop-down list ('p').
struct ListsCase {
  const char* what;
  char control;
  const char* steps;
  INT32 selected;              // the stored selection afterwards
  std::vector<INT32> notices;  // the items that told the dialog
  BOOL dropped;
};

TEST_F(ListsTest, ActionsStateAndNotifications) {
  const ListsCase cases[] = {
      {"list click without notify-on-selection", 'l', "c2", 2, {}, FALSE},
      {"list click with notify-on-selection", 'l', "nc2", 2, {1}, FALSE},
      {"double click always tells", 'l', "d3", 3, {1}, FALSE},
      {"double click with notify-on-selection", 'l', "nd3", 3, {1, 1}, FALSE},
      {"Down in a list", 'l', "nc1v", 2, {1, 1}, FALSE},
      {"a click opens the drop-down list", 'p', "o", -1, {}, TRUE},
      {"Down twice in the open list tells nothing", 'p', "ovv", -1, {}, TRUE},
      {"a click on the lit entry closes it with one notice", 'p', "ovvc1", 1, {2}, FALSE},
      {"Down on the closed box tells at once", 'p', "v", 0, {2}, FALSE},
  };
  for (const ListsCase& c : cases) {
    SCOPED_TRACE(c.what);
    Built b = Build(FALSE);
    b.dialog->Show(TRUE);
    b.dialog->Activate();
    frWidget* control = c.control == 'l' ? static_cast<frWidget*>(b.list) : b.dropList;
    control->SetFocus();
    Pump();
    b.dialog->notices.clear();
    for (const char* s = c.steps; *s; ++s) {
      switch (*s) {
        case 'n':
          b.list->notifyOnSelection = TRUE;
          break;
        case 'o':
          ClickControl(control);
          break;
        case 'v':
          Press(VK_DOWN);
          break;
        case 'c':
        case 'd':
          ClickEntry(control, s[1] - '0', *s == 'd' ? 2 : 1);
          ++s;
          break;
        default:
          break;
      }
    }
    const INT32 selected = c.control == 'l' ? b.list->curSel : b.dropList->curSel;
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(b.dialog->notices, c.notices);
    EXPECT_EQ(control == b.dropList && Dropped(b.dropList), c.dropped);
    b.dialog->Close();
  }
}

TEST_F(ListsTest, ReturnInAClosedComboBoxEndsTheDialogAsOk) {
  for (const BOOL editable : {FALSE, TRUE}) {
    SCOPED_TRACE(editable ? "editable, the key in its field" : "drop-down list");
    Built b = Build(TRUE);
    frComboBox* combo = editable ? b.editable : b.dropList;
    BOOL droppedAfterAltDown = FALSE;
    INT32 chosen = -2;
    frDialogAnswer answer{0, 0};
    answer.whileOpen = [&](frDialog*) {
      combo->SetFocus();
      Pump();
      // Open, Return chooses in the list and leaves the dialog running.
      Press(VK_DOWN, true);
      droppedAfterAltDown = Dropped(combo);
      Press(VK_DOWN);
      Press(VK_RETURN);
      chosen = combo->curSel;
      ListsKey(VK_RETURN);
    };
    // The controls go when the dialog ends: their id is read before.
    const INT32 comboId = combo->controlId;
    QueueFrameworkDialogAnswer(answer);
    EXPECT_EQ(b.dialog->RunModal(nullptr), 1);
    EXPECT_TRUE(droppedAfterAltDown);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(b.dialog->notices, (std::vector<INT32>{comboId, 4}));
    delete b.dialog;
  }
}

TEST_F(ListsTest, TheEditableBoxShowsTheChosenTextAndReadsItBack) {
  Built b = Build(FALSE);
  b.dialog->Show(TRUE);
  b.dialog->Activate();
  b.editable->SetCurSel(2);
  CHAR text[32] = {};
  b.editable->GetEditText(text, sizeof text);
  EXPECT_STREQ(text, "gamma");
  EXPECT_EQ(b.editable->GetEditTextLength(), 5);
  b.editable->SetEditText("typed");
  b.editable->GetEditText(text, 4);
  EXPECT_STREQ(text, "typ");
  EXPECT_TRUE(b.dialog->notices.empty());
  b.dialog->Close();
}

TEST_F(ListsTest, OperationsAtTheirEdges) {
  Built b = Build(FALSE);
  for (frWidget* w : {static_cast<frWidget*>(b.list), static_cast<frWidget*>(b.dropList)}) {
    const BOOL isList = w == b.list;
    SCOPED_TRACE(isList ? "list" : "combo");
    const auto add = [&](const CHAR* t, UINT32 d) {
      return isList ? b.list->AddString(t, d) : b.dropList->AddString(t, d);
    };
    const auto find = [&](const CHAR* t) {
      return isList ? b.list->FindItemText(t) : b.dropList->FindString(t);
    };
    const auto get = [&](INT32 i, CHAR* buffer, INT32 size) {
      isList ? b.list->GetString(i, buffer, size) : b.dropList->GetString(i, buffer, size);
    };
    const auto data = [&](INT32 i) { return isList ? b.list->GetItemData(i) : b.dropList->GetItemData(i); };
    EXPECT_EQ(add("Alphabets", 77), 8);
    EXPECT_EQ(add("alphabets", 78), 9);
    // Only the exact bytes count.
    EXPECT_EQ(find("ALPHABETS"), -1);
    EXPECT_EQ(find("alphabets"), 9);
    EXPECT_EQ(find("Alphabets"), 8);
    EXPECT_EQ(find("alphabet"), -1);
    EXPECT_EQ(find("zeta"), 5);
    // Cut to the buffer and terminated.
    CHAR small[4] = {'#', '#', '#', '#'};
    get(8, small, 4);
    EXPECT_STREQ(small, "Alp");
    CHAR none[8] = {'#'};
    get(99, none, sizeof none);
    EXPECT_STREQ(none, "");
    // Data, and 0 for a bad index.
    EXPECT_EQ(data(9), 78u);
    EXPECT_EQ(data(99), 0u);
    EXPECT_EQ(data(-1), 0u);
    // Entry texts longer than 255 characters are read bounded, and found
    // by their whole text.
    std::string longText(300, 'x');
    longText += "end";
    EXPECT_EQ(add(longText.c_str(), 5), 10);
    std::vector<CHAR> buffer(256, '#');
    get(10, buffer.data(), 256);
    EXPECT_EQ(std::string(buffer.data()), std::string(255, 'x'));
    EXPECT_EQ(find(longText.c_str()), 10);
    EXPECT_EQ(find(std::string(255, 'x').c_str()), -1);
    EXPECT_EQ(isList ? b.list->GetCount() : b.dropList->GetCount(), 11);
  }
  EXPECT_EQ(b.list->GetTextLength(10), 303);
  EXPECT_EQ(b.list->GetTextLength(11), -1);
  EXPECT_EQ(b.list->InsertString(99, "x", 0), -1);
  EXPECT_EQ(b.dropList->InsertString(0, "first", 9), 0);
  EXPECT_EQ(b.dropList->GetItemData(0), 9u);
  EXPECT_TRUE(b.list->CanFocus());
  EXPECT_TRUE(b.dropList->CanFocus());
  EXPECT_TRUE(b.list->IsKindOf(kTagWidg));
  EXPECT_EQ(b.dropList->GetTag(), MakeTag("fpop"));
  b.dialog->Close();
}

// Clearing answers -1 by definition: the stored copy follows what the
// control then reports, so the next event tells nothing false.
TEST_F(ListsTest, TheStoredSelectionIsWhatTheControlReports) {
  Built b = Build(FALSE);
  b.dialog->Show(TRUE);
  b.dialog->Activate();
  b.list->notifyOnSelection = TRUE;
  b.list->SetCurSel(3);
  b.dropList->SetCurSel(3);
  EXPECT_EQ(b.list->curSel, 3);
  b.list->SetCurSel(-1);
  b.dropList->SetCurSel(-1);
  EXPECT_EQ(b.list->curSel, -1);
  EXPECT_EQ(b.dropList->curSel, -1);
  b.list->SetCurSel(40);  // past the end: the list clears
  EXPECT_EQ(b.list->curSel, -1);
  b.list->SetCurSel(2);
  b.list->DeleteString(2);
  EXPECT_EQ(b.list->curSel, -1);
  // A drop-down list's text selects its entry.
  b.dropList->SetEditText("delta");
  EXPECT_EQ(b.dropList->curSel, 3);
  b.dropList->SetCurSel(1);
  b.dropList->Reset();
  EXPECT_EQ(b.dropList->curSel, -1);
  // A rollover over each reaches the controls with their own messages:
  // nothing changed, nothing is told.
  RECT r{};
  GetWindowRect(Native(b.list), &r);
  platform::InjectMouse(WM_MOUSEMOVE, r.left + 5, r.top + 5, 0);
  GetWindowRect(Native(b.dropList), &r);
  platform::InjectMouse(WM_MOUSEMOVE, r.left + 5, r.top + 5, 0);
  Pump();
  EXPECT_TRUE(b.dialog->notices.empty());
  b.dialog->Close();
}

TEST_F(ListsTest, AnOpenDropDownListIsDrawn) {
  Built b = Build(FALSE);
  b.dialog->Show(TRUE);
  b.dialog->Activate();
  b.list->SetCurSel(1);
  b.dropList->SetCurSel(0);
  b.editable->SetCurSel(4);
  b.dropList->SetFocus();
  Pump();
  Press(VK_F4);
  Press(VK_DOWN);
  Press(VK_DOWN);
  platform::ListControlShown shown;
  ASSERT_TRUE(platform::ReadListControl(Native(b.dropList), &shown));
  ASSERT_TRUE(shown.dropped);
  EXPECT_EQ(shown.highlighted, 2);
  // The dialog and the open list over it, for a person to look at.
  RECT dialogRect{};
  GetWindowRect(Native(b.dialog), &dialogRect);
  const INT32 width = dialogRect.right - dialogRect.left, height = dialogRect.bottom - dialogRect.top + 40;
  std::vector<UINT32> picture(static_cast<size_t>(width * height), 0x808080);
  // The dialog's pixels hold its controls; the open list is a window of its own.
  const auto paste = [&](HWND w, bool client) {
    UpdateWindow(w);
    RECT r{};
    GetWindowRect(w, &r);
    if (client) {
      POINT origin{0, 0};
      ClientToScreen(w, &origin);
      r.left = origin.x;
      r.top = origin.y;
    }
    platform::WindowPixelsView v{};
    if (!platform::WindowPixels(w, &v)) return;
    for (INT32 y = 0; y < v.height; ++y)
      for (INT32 x = 0; x < v.width; ++x) {
        const INT32 px = r.left - dialogRect.left + x, py = r.top - dialogRect.top + y;
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        picture[static_cast<size_t>(py * width + px)] =
            reinterpret_cast<const UINT32*>(v.bits + y * v.rowBytes)[x] & 0xFFFFFF;
      }
  };
  paste(Native(b.dialog), true);
  paste(shown.listWindow, false);
  SaveTestPicture("lists", "dialog-open-combo", width, height, picture);
  Press(VK_ESCAPE);
  EXPECT_FALSE(Dropped(b.dropList));
  EXPECT_EQ(b.dropList->curSel, 0);
  b.dialog->Close();
}

}  // namespace
