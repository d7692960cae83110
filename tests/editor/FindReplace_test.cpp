// The component's Find, Find Next and Replace: the search over a document
// (direction, wrapping, letter case, whole words) and the two dialogs as a
// user answers them; Replace All is one undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editor/SrceditView.h"
#include "editor/component/FindDialog.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "tests/editor/EditorFixture.h"
#include "tests/editor/EditorProgram.h"

namespace {

TEST(SourceSearch, FindsInEitherDirectionAndWrapsOnce) {
  CLineStoreDoc doc("alpha Beta\nbeta_x beta\n\nALPHA");
  struct Case {
    const char* text;
    bool matchCase, wholeWord, down;
    CSourcePos from;
    bool found;
    CSourcePos start;
  };
  const Case cases[] = {
      // text     case   word   down   from    found  start
      {"beta", false, false, true, {0, 0}, true, {0, 6}},    // any case
      {"beta", true, false, true, {0, 0}, true, {1, 0}},     // letter case kept
      {"beta", false, true, true, {0, 7}, true, {1, 7}},     // beta_x is no whole word
      {"alpha", false, false, true, {3, 1}, true, {0, 0}},   // past the end: wraps to the top
      {"alpha", false, false, true, {0, 1}, true, {3, 0}},   // a match at the start is passed
      {"alpha", true, false, true, {0, 1}, true, {0, 0}},    // the only match, reached after the wrap
      {"beta", false, false, false, {1, 7}, true, {1, 0}},   // upward: the last match before
      {"beta", false, false, false, {0, 6}, true, {1, 7}},   // upward past the top: wraps to the end
      {"gamma", false, false, true, {0, 0}, false, {0, 0}},  // nowhere
      {"", false, false, true, {0, 0}, false, {0, 0}},       // nothing to look for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.down ? " down" : " up"));
    CSourceSearch search{c.text, "", c.matchCase, c.wholeWord, c.down};
    CSourcePos start{-1, -1}, end{-1, -1};
    ASSERT_EQ(FindInDocument(doc, search, c.from, &start, &end), c.found);
    if (!c.found) continue;
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, (CSourcePos{c.start.line, c.start.col + static_cast<int32_t>(search.text.size())}));
  }
}

class FindDialogs : public SourceViewTest {
 protected:
  FindDialogs() {
    LastSearch() = CSourceSearch{};
    platform::ClearDialogs();
    platform::ClearMessageBoxes();
  }
  ~FindDialogs() override {
    LastSearch() = CSourceSearch{};
    platform::ClearDialogs();
    platform::ClearMessageBoxes();
  }
  std::string Selected() { return view_->GetSelectedText(); }
};

TEST_F(FindDialogs, FindSelectsTheMatchAndFindNextWrapsAtTheEnd) {
  CLineStoreDoc doc("one two\ntwo three\nfour two");
  Open(doc);
  view_->SetCaret({1, 0});
  platform::QueueDialogAnswer({kFindDialog, IDOK, {{kFindMatchCase, BST_CHECKED}}, {{kFindWhat, "two"}}});
  SendMessageA(view_->m_hWnd, WM_COMMAND, kSourceCmdFind, 0);
  ASSERT_EQ(platform::DialogsShown().size(), 1u);
  EXPECT_EQ(platform::DialogsShown()[0].caption, "Find");
  EXPECT_EQ(platform::DialogsShown()[0].result, IDOK);  // a match closes it
  EXPECT_EQ(view_->GetAnchor(), (CSourcePos{1, 0}));
  EXPECT_EQ(view_->GetCaret(), (CSourcePos{1, 3}));
  SendMessageA(view_->m_hWnd, WM_COMMAND, kSourceCmdFindNext, 0);
  EXPECT_EQ(view_->GetAnchor(), (CSourcePos{2, 5}));
  SendMessageA(view_->m_hWnd, WM_COMMAND, kSourceCmdFindNext, 0);
  EXPECT_EQ(view_->GetAnchor(), (CSourcePos{0, 4}));  // around the end
  EXPECT_EQ(Selected(), "two");
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  // Upward, from the selection's start; the dialog opens with the selection.
  platform::QueueDialogAnswer({kFindDialog, IDOK, {{kFindUp, BST_CHECKED}, {kFindDown, BST_UNCHECKED}}});
  SendMessageA(view_->m_hWnd, WM_COMMAND, kSourceCmdFind, 0);
  const auto& items = platform::DialogsShown().back().items;
  const auto what = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.id == kFindWhat; });
  ASSERT_NE(what, items.end());
  EXPECT_EQ(what->endText, "two");
  EXPECT_EQ(view_->GetAnchor(), (CSourcePos{2, 5}));
  EXPECT_TRUE(doc.All() == "one two\ntwo three\nfour two");
}

TEST_F(FindDialogs, ATextNowhereIsToldAndTheDialogStays) {
  CLineStoreDoc doc("one two");
  Open(doc);
  // Find Next without a search opens the Find dialog.
  platform::QueueDialogAnswer({kFindDialog, IDOK, {}, {{kFindWhat, "three"}}});
  SendMessageA(view_->m_hWnd, WM_COMMAND, kSourceCmdFindNext, 0);
  ASSERT_EQ(platform::DialogsShown().size(), 1u);
  EXPECT_EQ(platform::DialogsShown()[0].result, IDCANCEL);  // still open after Find Next: cancelled
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text, "Cannot find the text \"three\".");
  EXPECT_FALSE(view_->HasSelection());
}

TEST_F(FindDialogs, ReplaceStepsThroughMatchesAndReplaceAllIsOneUndoStep) {
  CLineStoreDoc doc("a.x = x;\nxx x\nfox");
  Open(doc);
  // Find Next selects the first whole word "x"; Replace puts "y" there and
  // selects the next; Replace again.
  platform::QueueDialogAnswer({kReplaceDialog,
                               IDCANCEL,
                               {{kFindWholeWord, BST_CHECKED}},
                               {{kFindWhat, "x"}, {kReplaceWith, "y"}},
                               {IDOK, kReplaceOne, kReplaceOne}});
  SendMessageA(view_->m_hWnd, WM_COMMAND, kSourceCmdReplace, 0);
  EXPECT_EQ(doc.All(), "a.y = y;\nxx x\nfox");
  EXPECT_EQ(view_->GetAnchor(), (CSourcePos{1, 3}));
  view_->OnEditUndo();
  EXPECT_EQ(doc.All(), "a.y = x;\nxx x\nfox");
  view_->OnEditRedo();
  // Replace All: every "x" in any word, longer text, one step.
  platform::QueueDialogAnswer({kReplaceDialog,
                               IDCANCEL,
                               {{kFindWholeWord, BST_UNCHECKED}},
                               {{kFindWhat, "X"}, {kReplaceWith, "<x>"}},
                               {kReplaceAll}});
  SendMessageA(view_->m_hWnd, WM_COMMAND, kSourceCmdReplace, 0);
  EXPECT_EQ(doc.All(), "a.y = y;\n<x><x> <x>\nfo<x>");
  view_->OnEditUndo();
  EXPECT_EQ(doc.All(), "a.y = y;\nxx x\nfox");
  view_->OnEditRedo();
  EXPECT_EQ(doc.All(), "a.y = y;\n<x><x> <x>\nfo<x>");
  // Nothing left to replace: told, nothing changes.
  platform::QueueDialogAnswer({kReplaceDialog, IDCANCEL, {}, {{kFindWhat, "zz"}}, {kReplaceAll}});
  SendMessageA(view_->m_hWnd, WM_COMMAND, kSourceCmdReplace, 0);
  EXPECT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(doc.All(), "a.y = y;\n<x><x> <x>\nfo<x>");
}

// In the program the commands come from the menu, the keys and the toolbar
// to the active view: F3 opens Find, the toolbar's bookmark buttons mark.
using EditorFind = EditorProgram;

TEST_F(EditorFind, TheFrameHandsTheCommandsToTheActiveView) {
  LastSearch() = CSourceSearch{};
  platform::ClearDialogs();
  const std::string script = MakeFile("a.ksc", "int32 a;\r\nint32 b;\r\n");
  ASSERT_TRUE(Start("\"" + script + "\""));
  auto* view = dynamic_cast<CSrceditView*>(Frame()->MDIGetActive()->GetActiveView());
  ASSERT_NE(view, nullptr);
  platform::QueueDialogAnswer({kFindDialog, IDOK, {}, {{kFindWhat, "b;"}}});
  view->SetFocus();
  PostMessageA(view->m_hWnd, WM_KEYDOWN, VK_F3, 0);
  Pump();
  ASSERT_EQ(platform::DialogsShown().size(), 1u);
  EXPECT_EQ(view->GetSelectedText(), "b;");
  // The focus given back to the frame, as a person's dialog ends, reaches the view.
  SetFocus(Frame()->m_hWnd);
  EXPECT_EQ(GetFocus(), view->m_hWnd);
  SendMessageA(Frame()->m_hWnd, WM_COMMAND, kSourceCmdToggleBookmark, 0);
  EXPECT_TRUE(view->GetSourceDoc()->Bookmarks().IsMarked(1));
  LastSearch() = CSourceSearch{};
  platform::ClearDialogs();
}

}  // namespace
