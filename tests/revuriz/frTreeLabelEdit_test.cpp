// In-place label editing driven as a user drives it: a double click opens
// the edit over the label, grown by the margins and kept left of the
// scroll bar; typed text with Return commits; Escape cancels; Tab and
// Shift+Tab move to the next and previous editable labels, making them
// visible; a click elsewhere commits; deleting the edited entry cancels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/frApp.h"
#include "framework/osWinSvc.h"
#include "tests/revuriz/TreeInputFixture.h"

namespace {

class frTreeLabelEdit : public TreeInputFixture {
 protected:
  // `count` flat entries E00, E01, ...
  void Fill(INT32 count) {
    for (INT32 i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "E%02d", i);
      tree->Add(nullptr, name);
    }
    Paint();
  }
  frRect Row(frTreeEntry* e) {
    frRect r{};
    EXPECT_TRUE(tree->GetEntryRect(e, &r));
    return r;
  }
  // The edit's rectangle for a label from x to the right edge on the row.
  frRect Grown(INT32 left, INT32 top, INT32 right) {
    return frRect{left - 4, top - 3, right + 3, top + RowHeight() + 3};
  }
  INT32 ScrollBarWidth() {
    INT32 w = 0, h = 0;
    svc->Ops()->GetScrollBarSizes(svc, &w, &h);
    return w;
  }
};

void ExpectEditRect(const frRect& got, const frRect& want) {
  EXPECT_EQ(got.left, want.left);
  EXPECT_EQ(got.top, want.top);
  EXPECT_EQ(got.right, want.right);
  EXPECT_EQ(got.bottom, want.bottom);
}

TEST_F(frTreeLabelEdit, ADoubleClickOpensTheEditOverTheLabelGrown) {
  struct Case {
    INT32 entries;
    bool tall;  // content taller than the client: the scroll bar's width is kept free
  };
  for (const Case& c : {Case{3, false}, Case{40, true}}) {
    SCOPED_TRACE(c.entries);
    tree->Clear();
    Fill(c.entries);
    ASSERT_EQ(tree->GetContentHeight() > tree->GetClientHeight(), c.tall);
    frTreeEntry* e = Entry("E01");
    DoubleClick(LabelPoint(e));
    ASSERT_NE(tree->labelEdit, nullptr);
    EXPECT_EQ(tree->editedEntry, e);
    EXPECT_EQ(EditText(), "E01");
    const INT32 client = tree->GetClientWidth();
    // Labels start at 2 with the default flags; the row reaches the client
    // width, and the grown edge is cut back to it (less the bar).
    ExpectEditRect(EditRect(), frRect{-2, Row(e).top - 3, client - (c.tall ? ScrollBarWidth() : 0),
                                      Row(e).top + RowHeight() + 3});
    ExpectEditRect(tree->editRect, frRect{2, Row(e).top, Row(e).right, Row(e).top + RowHeight()});
    Key(VK_ESCAPE);
    EXPECT_EQ(tree->labelEdit, nullptr);
  }
}

TEST_F(frTreeLabelEdit, ReturnCommitsTheTypedTextAndEscapeCancels) {
  struct Case {
    INT32 vk;
    const char* label;
    INT32 commits;
  };
  const Case cases[] = {{VK_RETURN, "Zed", 1}, {VK_ESCAPE, "E01", 0}};
  for (const Case& c : cases) {
    tree->Clear();
    tree->commits = 0;
    Fill(3);
    DoubleClick(LabelPoint(Entry("E01")));
    ASSERT_NE(tree->labelEdit, nullptr);
    Type("Zed");  // the whole text was selected: typing replaces it
    EXPECT_EQ(EditText(), "Zed");
    Key(c.vk);
    EXPECT_EQ(tree->labelEdit, nullptr) << c.vk;
    EXPECT_EQ(tree->editedEntry, nullptr);
    EXPECT_EQ(tree->commits, c.commits);
    EXPECT_EQ(Labels(kIterAll), (std::vector<std::string>{"E00", c.label, "E02"}));
    EXPECT_TRUE(tree->HasFocus()) << "the focus goes back to the tree";
  }
}

TEST_F(frTreeLabelEdit, TabAndShiftTabMoveToTheNextAndPreviousEditableLabels) {
  frTreeEntry* a = tree->Add(nullptr, "A");
  tree->Add(a, "hidden");  // A stays collapsed: Tab passes over its child
  tree->Add(nullptr, "B");
  tree->Add(nullptr, "C");
  Paint();
  DoubleClick(LabelPoint(Entry("A")));
  ASSERT_NE(tree->labelEdit, nullptr);
  const frRect first = tree->editRect;
  Type("A2");
  Key(VK_TAB);
  // A committed, the edit on B over its row with the same edges.
  ASSERT_NE(tree->labelEdit, nullptr);
  EXPECT_EQ(tree->editedEntry, Entry("B"));
  EXPECT_EQ(EditText(), "B");
  ExpectEditRect(tree->editRect,
                 frRect{first.left, Row(Entry("B")).top, first.right, Row(Entry("B")).bottom});
  Key(VK_TAB);
  EXPECT_EQ(tree->editedEntry, Entry("C"));
  Key(VK_TAB);  // nothing after C: the edit stays
  EXPECT_EQ(tree->editedEntry, Entry("C"));
  Type("C2");
  Key(VK_TAB, true);
  EXPECT_EQ(tree->editedEntry, Entry("B"));
  Key(VK_TAB, true);
  EXPECT_EQ(tree->editedEntry, Entry("A2"));
  Key(VK_TAB, true);  // never to the hidden root
  EXPECT_EQ(tree->editedEntry, Entry("A2"));
  Key(VK_ESCAPE);
  EXPECT_EQ(Labels(kIterAll), (std::vector<std::string>{"A2", "hidden", "B", "C2"}));
  EXPECT_EQ(tree->commits, 4);
}

TEST_F(frTreeLabelEdit, TabMakesTheNextLabelVisibleBeforeOpeningAndShiftTabAfter) {
  Fill(40);
  const INT32 rh = RowHeight();
  const INT32 client = tree->GetClientHeight();
  // The last whole row on the first page.
  const INT32 lastWhole = client / rh - 1;
  char name[16];
  std::snprintf(name, sizeof name, "E%02d", lastWhole);
  DoubleClick(LabelPoint(Entry(name)));
  ASSERT_NE(tree->labelEdit, nullptr);
  Key(VK_TAB);
  std::snprintf(name, sizeof name, "E%02d", lastWhole + 1);
  ASSERT_EQ(tree->editedEntry, Entry(name));
  // Scrolled so that the row's top lies half a client height down, and the
  // edit opened over the row where it now is.
  const INT32 top = (lastWhole + 1) * rh;
  EXPECT_EQ(tree->GetOrigin().y, top - client / 2);
  EXPECT_EQ(EditRect().top, top - 3);
  Key(VK_ESCAPE);

  // From the top row of the last page back up: opened, then made visible.
  Key(VK_END);
  const INT32 origin = tree->GetOrigin().y;
  const INT32 firstShown = (origin + rh - 1) / rh;  // the first whole row
  std::snprintf(name, sizeof name, "E%02d", firstShown);
  DoubleClick(frPoint{10, firstShown * rh + rh / 2});
  ASSERT_EQ(tree->editedEntry, Entry(name));
  Key(VK_TAB, true);
  Key(VK_TAB, true);
  std::snprintf(name, sizeof name, "E%02d", firstShown - 2);
  ASSERT_EQ(tree->editedEntry, Entry(name));
  EXPECT_LT(tree->GetOrigin().y, origin);
  EXPECT_LE(tree->GetOrigin().y, (firstShown - 2) * rh);
}

// Whether the frame tells the window losing the focus (LoseFocus), as the
// edit's end of editing needs.
struct FocusProbe : frWindow {
  explicit FocusProbe(frLink* parent) : frWindow(parent, frRect{0, 0, 10, 10}, 0) {}
  void LoseFocus(frWindow*) override { lost = true; }
  bool lost = false;
};

TEST_F(frTreeLabelEdit, AClickElsewhereCommits) {
  auto* probe = new FocusProbe(panel);
  probe->SetFocus();
  tree->SetFocus();
  const bool told = probe->lost;
  probe->Destroy(1);
  if (!told) GTEST_SKIP() << "the frame window does not tell the old focus window yet";
  Fill(3);
  DoubleClick(LabelPoint(Entry("E01")));
  ASSERT_NE(tree->labelEdit, nullptr);
  Type("Q");
  Click(LabelPoint(Entry("E02")));
  EXPECT_EQ(tree->labelEdit, nullptr);
  EXPECT_EQ(Labels(kIterAll), (std::vector<std::string>{"E00", "Q", "E02"}));
  EXPECT_EQ(tree->commits, 1);
}

TEST_F(frTreeLabelEdit, TheEditLosingTheFocusCommits) {
  Fill(3);
  DoubleClick(LabelPoint(Entry("E01")));
  ASSERT_NE(tree->labelEdit, nullptr);
  Type("Q");
  // What the frame tells the edit when another window takes the focus.
  tree->labelEdit->LoseFocus(panel);
  EXPECT_EQ(tree->labelEdit, nullptr);
  EXPECT_EQ(Labels(kIterAll), (std::vector<std::string>{"E00", "Q", "E02"}));
  EXPECT_EQ(tree->commits, 1);
}

TEST_F(frTreeLabelEdit, AnEditThatRefusesToCommitIsCancelledWhenTheFocusLeavesTheTree) {
  struct Case {
    bool toTree;
    bool stillOpen;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    tree->Clear();
    tree->refuseCommit = true;
    Fill(3);
    Click(LabelPoint(Entry("E00")));
    DoubleClick(LabelPoint(Entry("E01")));
    ASSERT_NE(tree->labelEdit, nullptr);
    tree->labelEdit->LoseFocus(c.toTree ? static_cast<frWindow*>(tree) : panel);
    EXPECT_EQ(tree->labelEdit != nullptr, c.stillOpen) << c.toTree;
    EXPECT_EQ(tree->commits, 0);
    // Deselecting needs the edit to end first: an edit that stays keeps the
    // selection.
    tree->DeselectAll();
    EXPECT_EQ(Selected(), c.stillOpen ? std::vector<std::string>{"E01"} : std::vector<std::string>{});
    tree->refuseCommit = false;
    tree->EndLabelEdit(TRUE);
  }
}

TEST_F(frTreeLabelEdit, DeletingTheEditedEntryCancelsTheEdit) {
  Fill(3);
  DoubleClick(LabelPoint(Entry("E01")));
  ASSERT_NE(tree->labelEdit, nullptr);
  Type("Q");
  tree->DeleteEntry(Entry("E01"));
  EXPECT_EQ(tree->labelEdit, nullptr);
  EXPECT_EQ(tree->editedEntry, nullptr);
  EXPECT_EQ(tree->commits, 0);
  EXPECT_EQ(Labels(kIterAll), (std::vector<std::string>{"E00", "E02"}));
}

TEST_F(frTreeLabelEdit, AnEditThatDoesNotFitIsNotOpened) {
  Fill(3);
  tree->EditLabel(Entry("E01"), frRect{400, 0, 420, 15}, "x");
  EXPECT_EQ(tree->labelEdit, nullptr);
  EXPECT_EQ(tree->editedEntry, nullptr);
}

}  // namespace
