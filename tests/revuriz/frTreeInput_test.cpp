// The tree driven as a user drives it: presses with Shift, Ctrl and Alt,
// double clicks and keys injected through the driver, the selection, the
// expansion, the scroll position and the owner's notices read back; a
// framework drag over the tree; the anchor and the click record of a
// deleted subtree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "framework/frApp.h"
#include "framework/osPlatformWindow.h"
#include "tests/revuriz/TreeInputFixture.h"

namespace {

using Names = std::vector<std::string>;

// Each test fills the tree itself, since the flags it wants must be set first. The helpers are
// public because the case tables call them through a frTreeInput pointer, which a test's own
// derived class could not do with protected members.
class frTreeInput : public TreeInputFixture {
 public:
  // A (A1 (A1a, A1b), A2), B (B1), C, then `fillers` flat entries F00...
  void Fill(INT32 fillers) {
    frTreeEntry* a = tree->Add(nullptr, "A");
    frTreeEntry* a1 = tree->Add(a, "A1");
    AddAll(a1, {"A1a", "A1b"});
    tree->Add(a, "A2");
    frTreeEntry* b = tree->Add(nullptr, "B");
    tree->Add(b, "B1");
    tree->Add(nullptr, "C");
    for (INT32 i = 0; i < fillers; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d", i);
      tree->Add(nullptr, name);
    }
    Paint();
  }
  // Expands the entry as a user's click on its box would, without a box.
  void Open(const std::string& label) {
    // The guard matters because ToggleExpand would collapse an entry that is already open. An
    // unknown label does nothing here and shows up later as a failed expectation.
    frTreeEntry* e = Entry(label);
    if (e && !e->IsExpanded()) tree->ToggleExpand(e);
    Paint();
  }
  // Page keys keep one row of overlap: with a client of 200 and rows of 16, a page is 184.
  INT32 Page() { return tree->GetClientHeight() - RowHeight(); }
  // Zero when the content fits the client, so the scroll position can never be expected below the
  // top.
  INT32 MaxScroll() { return std::max(0, tree->GetContentHeight() - tree->GetClientHeight()); }
  // A notice carries the low word of its sender, so notices from other controls in the panel are
  // left out of the count.
  UINT32 NoticeCount() {
    UINT32 n = 0;
    for (UINT32 v : panel->Notices())
      if (v == LowWord(tree)) ++n;
    return n;
  }
};

TEST_F(frTreeInput, UserInputTable) {
  // One run on a freshly filled tree. flagsOn is added to the default flags, then flagsOff is
  // removed, so a flag named in both ends up off. The two name lists are compared whole: an extra
  // selected or expanded entry fails the case as a missing one does.
  struct Case {
    const char* name;
    INT32 flagsOn, flagsOff;
    INT32 fillers;
    std::function<void(frTreeInput*)> steps;
    Names selected;
    Names expanded;
    INT32 origin;  // -1: not checked; -2: the largest scroll position
  };
  // Captures the label, not the entry: the table is built before the tree is filled, and every
  // case makes new entries, so the lookup has to wait until the step runs.
  auto click = [](const char* l, UINT32 keys = 0) {
    return [l, keys](frTreeInput* t) { t->Click(t->Entry(l), keys); };
  };
  auto key = [](INT32 vk) { return [vk](frTreeInput* t) { t->Key(vk); }; };
  // Copies the steps into the returned function, because the parameter is gone by the time the
  // case runs.
  auto seq = [](std::vector<std::function<void(frTreeInput*)>> steps) {
    return [steps](frTreeInput* t) {
      for (auto& s : steps) s(t);
    };
  };
  auto open = [](const char* l) { return [l](frTreeInput* t) { t->Open(l); }; };
  // Below the last row of a short tree.
  auto clickEmpty = [](UINT32 keys) {
    // Four pixels above the client's bottom edge is empty only while the rows end higher up, so
    // this belongs in cases without fillers.
    return [keys](frTreeInput* t) { t->Click(frPoint{40, t->tree->GetClientHeight() - 4}, keys); };
  };
  // Expected names stand in tree order, not in the order of the clicks. In the Ctrl case the
  // selection goes A, then A C, then A B C, and the last click takes A out again: B, C, although C
  // was chosen before B. In the first case the shown rows are A, A1, A2, B, C; A1a and A1b are
  // left out because A1 is still collapsed.
  const Case cases[] = {
      {"Shift-click above the anchor: the shown rows between, not hidden children", 0, 0, 0,
       seq({open("A"), click("C"), click("A", MK_SHIFT)}), Names{"A", "A1", "A2", "B", "C"}, Names{"A"}, -1},
      {"Shift-click below the anchor", 0, 0, 0, seq({open("A"), click("A1"), click("B", MK_SHIFT)}),
       Names{"A1", "A2", "B"}, Names{"A"}, -1},
      {"Shift without multiple selection is a plain click", 0, kTreeMultiSelect, 0,
       seq({click("C"), click("A", MK_SHIFT)}), Names{"A"}, Names{}, -1},
      {"0x100 switches multiple selection off", kTreeNoMultiSelect, 0, 0,
       seq({click("C"), click("A", MK_CONTROL)}), Names{"A"}, Names{}, -1},
      {"Ctrl-click adds and toggles", 0, 0, 0,
       seq({click("A"), click("C", MK_CONTROL), click("B", MK_CONTROL), click("A", MK_CONTROL)}),
       Names{"B", "C"}, Names{}, -1},
      {"a plain click on one of several selected keeps it alone on release", 0, 0, 0,
       seq({click("A"), click("C", MK_CONTROL), click("C")}), Names{"C"}, Names{}, -1},
      {"Ctrl-click on empty space keeps the selection", 0, 0, 0,
       seq({click("A"), click("C", MK_CONTROL), clickEmpty(MK_CONTROL)}), Names{"A", "C"}, Names{}, -1},
      {"a plain click on empty space clears it", 0, 0, 0,
       seq({click("A"), click("C", MK_CONTROL), clickEmpty(0)}), Names{}, Names{}, -1},
      {"End scrolls to the last page, the selection stays", 0, 0, 30, seq({click("B"), key(VK_END)}),
       Names{"B"}, Names{}, -2},
      {"Home scrolls back to the top", 0, 0, 30, seq({click("B"), key(VK_END), key(VK_HOME)}), Names{"B"},
       Names{}, 0},
      {"Up at the first entry stays there: never the hidden root", 0, 0, 0, seq({click("A"), key(VK_UP)}),
       Names{"A"}, Names{}, -1},
      {"Down without a selection selects the first entry", 0, 0, 0, key(VK_DOWN), Names{"A"}, Names{}, -1},
      {"Up without a selection selects nothing", 0, 0, 0, key(VK_UP), Names{}, Names{}, -1},
      {"Down walks the shown rows", 0, 0, 0, seq({open("A"), click("A1"), key(VK_DOWN), key(VK_DOWN)}),
       Names{"B"}, Names{"A"}, -1},
      {"Up from a top-level entry into an expanded one's last child", 0, 0, 0,
       seq({open("A"), click("B"), key(VK_UP)}), Names{"A2"}, Names{"A"}, -1},
      {"Left on a collapsed top-level entry does nothing", 0, 0, 0, seq({click("B"), key(VK_LEFT)}),
       Names{"B"}, Names{}, -1},
      {"Left on a child selects its parent", 0, 0, 0, seq({open("A"), click("A2"), key(VK_LEFT)}), Names{"A"},
       Names{"A"}, -1},
      {"Left on an expanded entry collapses it", 0, 0, 0, seq({open("A"), click("A"), key(VK_LEFT)}),
       Names{"A"}, Names{}, -1},
      {"Right expands", 0, 0, 0, seq({click("B"), key(VK_RIGHT)}), Names{"B"}, Names{"B"}, -1},
      {"Right on an entry without children does nothing", 0, 0, 0, seq({click("C"), key(VK_RIGHT)}),
       Names{"C"}, Names{}, -1},
      {"collapsing collapses the grandchildren too", 0, 0, 0,
       seq({open("A"), open("A1"), click("A"), key(VK_LEFT)}), Names{"A"}, Names{}, -1},
      {"expanding again shows only the children", 0, 0, 0,
       seq({open("A"), open("A1"), click("A"), key(VK_LEFT), key(VK_RIGHT)}), Names{"A"}, Names{"A"}, -1},
  };
  // The cases share one tree, so whatever a case leaves behind is undone here: its entries, its
  // flags and its scroll position, which the End case leaves at the far end. The flags are set
  // before the entries are added.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree->Clear();
    tree->treeFlags = (kTreeDefaultFlags | c.flagsOn) & ~c.flagsOff;
    tree->SetOrigin(frPoint{0, 0});
    Fill(c.fillers);
    c.steps(this);
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_EQ(Expanded(), c.expanded);
    // Without the check for a positive range, an End key that did nothing would pass whenever all
    // rows fit, as both sides would then be 0.
    if (c.origin == -2) {
      EXPECT_GT(MaxScroll(), 0);
      EXPECT_EQ(tree->GetOrigin().y, MaxScroll());
    } else if (c.origin >= 0) {
      EXPECT_EQ(tree->GetOrigin().y, c.origin);
    }
  }
}

TEST_F(frTreeInput, PageKeysMoveByTheClientHeightLessOneRow) {
  Fill(40);
  // The selected entry is there to show that paging moves the view and leaves the selection alone.
  Click(Entry("B"));
  struct Step {
    INT32 vk;
    std::function<INT32(frTreeInput*)> origin;
  };
  // Positions follow on from one another, so the order counts. With a client of 200 and rows of
  // 16, the 43 shown rows are 688 high and the largest position is 488: the steps give 184, 368,
  // 184, 0 and 0. The minimum covers a client so tall that the second page would overshoot the
  // end.
  const Step steps[] = {
      {VK_NEXT, [](frTreeInput* t) { return t->Page(); }},
      {VK_NEXT, [](frTreeInput* t) { return std::min(2 * t->Page(), t->MaxScroll()); }},
      {VK_PRIOR, [](frTreeInput* t) { return std::min(2 * t->Page(), t->MaxScroll()) - t->Page(); }},
      {VK_PRIOR, [](frTreeInput*) { return 0; }},
      {VK_PRIOR, [](frTreeInput*) { return 0; }},  // limited at the top
  };
  for (const Step& s : steps) {
    Key(s.vk);
    EXPECT_EQ(tree->GetOrigin().y, s.origin(this)) << s.vk;
    EXPECT_EQ(Selected(), Names{"B"});
  }
  // Page Down at the end stays at the largest position.
  for (INT32 i = 0; i < 10; ++i) Key(VK_NEXT);
  // Ten pages are more than enough from the top: in the same example 10 * 184 is 1840, against a
  // largest position of 488.
  EXPECT_EQ(tree->GetOrigin().y, MaxScroll());
}

TEST_F(frTreeInput, AltClickOnABoxExpandsTheSubtreeAndAPlainOneOnlyTheEntry) {
  struct Case {
    bool alt;
    Names expanded;
  };
  // Both cases click the same box of a collapsed A; only Alt also opens A1 beneath it.
  const Case cases[] = {{false, Names{"A"}}, {true, Names{"A", "A1"}}};
  for (const Case& c : cases) {
    tree->Clear();
    tree->treeFlags = kTreeDefaultFlags | kTreeBoxes;
    Fill(0);
    // The box of a top-level entry: 9 x 9 at x = 6, four above the middle.
    frRect r{};
    ASSERT_TRUE(tree->GetEntryRect(Entry("A"), &r));
    // x = 10 is the middle of a box covering 6 to 14, and half a row down is its middle line. Alt
    // is passed apart from the key flags because a mouse message's MK_ flags have no bit for it.
    Click(frPoint{10, r.top + RowHeight() / 2}, 0, c.alt);
    EXPECT_EQ(Expanded(), c.expanded) << c.alt;
    EXPECT_EQ(Selected(), Names{}) << "a box click selects nothing";
    // A second click on the box collapses everything below.
    Click(frPoint{10, r.top + RowHeight() / 2});
    // This click is made without Alt, yet after the Alt case it must close A1 as well as A.
    EXPECT_EQ(Expanded(), Names{});
  }
}

TEST_F(frTreeInput, ReturnOpensTheSelectedEntriesOnlyWithItsFlag) {
  for (bool flag : {true, false}) {
    tree->Clear();
    // The record of opened entries is emptied apart from the tree, so that the second round does
    // not see the first one's names.
    tree->opened.clear();
    // Only the one flag is taken away: the Ctrl-click below still needs multiple selection from
    // the defaults to hold B and C together.
    tree->treeFlags = flag ? kTreeDefaultFlags : kTreeDefaultFlags & ~kTreeReturnOpens;
    Fill(0);
    Click(Entry("B"));
    Click(Entry("C"), MK_CONTROL);
    Key(VK_RETURN);
    // Opening hits the entry's icon place: the base tree toggles it.
    EXPECT_EQ(tree->opened, flag ? (Names{"B", "C"}) : Names{}) << flag;
    // Both entries are opened, but C has no children to show, so only B ends up expanded.
    EXPECT_EQ(Expanded(), flag ? (Names{"B"}) : Names{}) << flag;
  }
}

TEST_F(frTreeInput, ClicksAndDoubleClicksNotifyTheOwnerByTheFlags) {
  // On an editable label a double click opens the label edit, which is not what is counted here.
  tree->editable = false;
  struct Case {
    INT32 flags;
    UINT32 afterClick, afterDouble;
  };
  // afterDouble includes the earlier single click. With both flags: one notice for the click on C,
  // one for the first press on B and one for the double click, 3 in all. With clicks alone the
  // last one drops out, leaving 2.
  const Case cases[] = {
      {kTreeNotifyClick | kTreeNotifyDouble, 1, 3},  // the double click's first press is a click
      {kTreeNotifyDouble, 0, 1},
      {kTreeNotifyClick, 1, 2},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    tree->Clear();
    tree->treeFlags = c.flags;
    Fill(0);
    // Emptied after filling, so that only notices caused by the clicks are counted.
    panel->events.clear();
    Click(Entry("C"));
    EXPECT_EQ(NoticeCount(), c.afterClick) << c.flags;
    DoubleClick(LabelPoint(Entry("B")));
    EXPECT_EQ(NoticeCount(), c.afterDouble) << c.flags;
  }
}

TEST_F(frTreeInput, AFrameworkDragOverTheTreeShowsTheRefusedDropCursor) {
  Fill(0);
  osSupSvc* sup = host->GetOsSup();
  ASSERT_NE(sup, nullptr);
  // A drag starts in the panel and crosses the tree's row C; the release
  // drops there.
  const frPoint c = LabelPoint(Entry("C"));
  // Injected mouse positions are screen coordinates, so the panel point is converted first, as
  // ScreenOf does for points in the tree.
  POINT start{250, 150};
  ClientToScreen(panel->Native(), &start);
  platform::InjectMouse(WM_LBUTTONDOWN, start.x, start.y, MK_LBUTTON);
  DrainMessages();
  osPlatformWindowBeginDragDrop(panel->platformWindow, 7);
  // Sets a known shape after the drag has begun, so that the value read below must come from the
  // move over the tree.
  sup->Ops()->SetCursorShape(sup, kCursorArrow);
  const POINT over = ScreenOf(c.x, c.y);
  platform::InjectMouse(WM_MOUSEMOVE, over.x, over.y, MK_LBUTTON);
  DrainMessages();
  // Read before the release, while the drag is still over the row.
  EXPECT_EQ(sup->cursorShape, 5);
  platform::InjectMouse(WM_LBUTTONUP, over.x, over.y, 0);
  DrainMessages();
  EXPECT_EQ(tree->dropped, Names{"C"});
  EXPECT_EQ(tree->dropExits, 1) << "the base drop ends as a drop exit";
}

TEST_F(frTreeInput, ADragFromAnEntryReportsTheClickedEntryAndTheLatestPoint) {
  Fill(0);
  const frPoint b = LabelPoint(Entry("B"));
  const frPoint c = LabelPoint(Entry("C"));
  const POINT from = ScreenOf(b.x, b.y);
  // Three pixels off the label point, so that the reported x belongs to the move and not merely to
  // the entry's usual click point.
  const POINT to = ScreenOf(c.x + 3, c.y);
  platform::InjectMouse(WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
  DrainMessages();
  platform::InjectMouse(WM_MOUSEMOVE, to.x, to.y, MK_LBUTTON);
  DrainMessages();
  platform::InjectMouse(WM_LBUTTONUP, to.x, to.y, 0);
  DrainMessages();
  EXPECT_EQ(tree->dragged, Names{"B"}) << "the click record's entry, not the one under the mouse";
  EXPECT_EQ(tree->dragPoint.x, c.x + 3);
  EXPECT_EQ(tree->dragPoint.y, c.y);
  EXPECT_EQ(tree->dragEvent.type, frDRAG);
  // A drag that started on empty space has no click record.
  tree->dragged.clear();
  const POINT empty = ScreenOf(40, tree->GetClientHeight() - 4);
  // Moves the fake clock on, so that the next press cannot pair with the earlier one as a double
  // click.
  platform::AdvanceFakeClock(2000);
  platform::InjectMouse(WM_LBUTTONDOWN, empty.x, empty.y, MK_LBUTTON);
  platform::InjectMouse(WM_MOUSEMOVE, to.x, to.y, MK_LBUTTON);
  platform::InjectMouse(WM_LBUTTONUP, to.x, to.y, 0);
  DrainMessages();
  // The mouse ends over C, so an entry taken from under the mouse would show up here.
  EXPECT_EQ(tree->dragged, Names{});
}

TEST_F(frTreeInput, ShiftClickWithACollapsedAnchorStartsAtItsShownAncestor) {
  Fill(0);
  Open("A");
  Open("A1");
  Click(Entry("A1b"));
  // The anchor's parents collapse: A stands for it.
  tree->ToggleExpand(Entry("A"));
  Paint();
  Click(Entry("C"), MK_SHIFT);
  // Selected() also reports entries hidden under a collapsed parent. The shown rows are A, B and
  // C, all in the range, and A1b keeps its place between A and B in tree order.
  EXPECT_EQ(Selected(), (Names{"A", "A1b", "B", "C"}))
      << "the range runs from A; A1b stays selected from its own click";
}

TEST_F(frTreeInput, DeletingASubtreeForgetsItsAnchorAndClickRecord) {
  Fill(0);
  Open("A");
  Click(Entry("A2"));
  // Both records must point at A2 first, or the null checks below would prove nothing. The
  // deletion is then made on its parent, so the tree has to notice that the recorded entry lies
  // inside the deleted subtree.
  ASSERT_EQ(tree->anchor, Entry("A2"));
  ASSERT_EQ(tree->clickHit.entry, Entry("A2"));
  tree->DeleteEntry(Entry("A"));
  EXPECT_EQ(tree->anchor, nullptr);
  EXPECT_EQ(tree->clickHit.entry, nullptr);
  // A Shift-click now has no anchor: it selects nothing new, and the
  // clicked entry becomes the anchor.
  Paint();
  Click(Entry("C"), MK_SHIFT);
  EXPECT_EQ(Selected(), Names{});
  EXPECT_EQ(tree->anchor, Entry("C"));
}

TEST_F(frTreeInput, DetachingForgetsTheAnchor) {
  Fill(0);
  Click(Entry("B"));
  ASSERT_EQ(tree->anchor, Entry("B"));
  // Fetched before detaching, because afterwards the root no longer leads to the entries.
  frTreeEntry* first = tree->root->FirstChildEntry();
  tree->DetachAll();
  // The entries are still alive at this point, so it is the detaching itself, not a deletion, that
  // must drop both pointers.
  EXPECT_EQ(tree->anchor, nullptr);
  EXPECT_EQ(tree->clickHit.entry, nullptr);
  // Detached entries no longer belong to the tree, so the test deletes the chain itself.
  frLink::DeleteChain(first);
}

}  // namespace
