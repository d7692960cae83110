// The selection list view through a user's input: row texts by option bits,
// clicks with and without Ctrl, clicks below the rows, rows without an
// object, the editor's keys and its row after the owner replaced the
// entries, rows past 16-bit coordinates, and its picture against
// listview_ref.py's.
#include "framework/frListView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/frEdit.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/ControlsFixture.h"
#include "tests/revuriz/GoldenPicture.h"
#include "tests/support/InjectedClicks.h"
#include "tests/support/NamedFrameObject.h"

namespace {

using ListNames = std::vector<std::string>;

// Arial 9 points: ascent 12, descent 3, no leading; a row is 12 + 3 + 2
// high and its baseline 3 + 2 above its bottom.
constexpr INT32 kListRow = 17;
constexpr INT32 kListBaselineOffset = 5;

// A list view that records its editor's moves and ends.
class RecordingListView : public frListView {
 public:
  RecordingListView(frLink* parent, const frRect& bounds) : frListView(parent, bounds, 0) {}
  void EditPrevious() override { log.push_back("previous"); }
  void EditNext() override { log.push_back("next"); }
  BOOL EndLabelEdit(BOOL cancel) override {
    if (editor) log.push_back(cancel ? "cancel" : "end");
    return frListView::EndLabelEdit(cancel);
  }
  ListNames log;
};

class frListViewInput : public ControlsFixture {
 public:
  void SetUp() override {
    ControlsFixture::SetUp();
    platform::InputReset();
  }
  void TearDown() override {
    if (view) view->Destroy(1);
    view = nullptr;
    for (NamedFrameObject* o : objects) NamedFrameObject::Free(o);
    platform::InputReset();
    ControlsFixture::TearDown();
  }

  RecordingListView* Make(INT32 options, INT32 height = 120) {
    bounds = frRect{10, 10, 210, 10 + height};
    view = new RecordingListView(panel, bounds);
    if (options != kListDefaultOptions) view->options = options;
    view->SetFont(nullptr, 1, 0, 9);
    return view;
  }
  NamedFrameObject* Object(const std::string& name) {
    objects.push_back(NamedFrameObject::Make(name));
    return objects.back();
  }
  // Appends a row (a null object: a row that is not shown).
  frSelect* Add(frObject* object, INT32 kind, INT32 index) {
    if (!last) last = view->Rows();
    while (last->Next()) last = last->Next();
    auto* row = new frSelect(last);
    last = row;
    row->SetEntry(SelectKey{object, kind, index, 0, 0});
    return row;
  }
  // Rows "Box 0" to "Box n-1": vertices of objects named Box.
  void Fill(INT32 n) {
    NamedFrameObject* box = Object("Box");
    for (INT32 i = 0; i < n; ++i) Add(box, kPartVertex, i);
  }
  void Paint() {
    view->Refresh();
    view->UpdateNow();
    DrainMessages();
  }
  // The indices of the selected rows, in order.
  std::vector<INT32> Selected() {
    std::vector<INT32> out;
    for (frSelect* r = view->Rows()->Next(); r; r = r->Next())
      if (view->IsSelected(r)) out.push_back(r->entry.index);
    return out;
  }
  POINT ScreenOf(frPoint content) {
    const frPoint o = view->GetOrigin();
    POINT p{bounds.left + content.x - o.x, bounds.top + content.y - o.y};
    ClientToScreen(panel->Native(), &p);
    return p;
  }
  frPoint RowPoint(frSelect* row) {
    frRect r{};
    EXPECT_TRUE(view->GetRowRect(row, &r));
    return frPoint{20, r.top + kListRow / 2};
  }
  void Click(frPoint p, UINT32 keys = 0) {
    const POINT s = ScreenOf(p);
    if (keys & MK_CONTROL) platform::InputSetKey(VK_CONTROL, true);
    if (keys & MK_SHIFT) platform::InputSetKey(VK_SHIFT, true);
    platform::InjectMouse(WM_LBUTTONDOWN, s.x, s.y, keys | MK_LBUTTON);
    DrainMessages();
    platform::InjectMouse(WM_LBUTTONUP, s.x, s.y, keys);
    DrainMessages();
    if (keys & MK_CONTROL) platform::InputSetKey(VK_CONTROL, false);
    if (keys & MK_SHIFT) platform::InputSetKey(VK_SHIFT, false);
    platform::AdvanceFakeClock(2000);
  }
  void Click(INT32 row, UINT32 keys = 0) { Click(RowPoint(view->Rows()->GetAt(row)), keys); }
  void Key(INT32 vk, bool shift = false) { InjectKeyStroke(vk, shift); }
  size_t Notices() { return panel->Notices().size(); }

  frRect bounds{};
  RecordingListView* view = nullptr;
  frSelect* last = nullptr;  // the last row added
  std::vector<NamedFrameObject*> objects;
};

TEST_F(frListViewInput, RowTextsFollowTheOptionBits) {
  struct Case {
    INT32 options;
    INT32 kind;
    const char* text;
  };
  const Case cases[] = {
      {0x02 | 0x08, kPartVertex, "name 3"},
      {0x04, kPartVertex, "Vert "},
      {0x02 | 0x04 | 0x08, kPartFace, "name Poly 3"},
      {0x02, kPartKey, "name "},
      {0x08, kPartObject, "3"},
      {0x04 | 0x08, kPartEdge, " 3"},
      {0x04, kPartCurve, "Curve "},
      {0, kPartVertex, ""},
  };
  frListView* bare = frListViewInWindow(panel);
  EXPECT_EQ(bare->options, 0x50) << "in a window";
  EXPECT_EQ(bare->platformWindow.get(), nullptr);
  EXPECT_EQ(bare->GetTag(), kTagSlvw);
  bare->Destroy(1);
  Make(kListDefaultOptions);
  EXPECT_EQ(view->options, 0x5F);
  frSelect* row = Add(Object("name"), kPartVertex, 3);
  for (const Case& c : cases) {
    view->options = c.options;
    SelectKey key = row->entry;
    key.kind = c.kind;
    row->SetEntry(key);
    EXPECT_EQ(view->RowText(row), c.text) << c.options << " " << c.kind;
  }
}

TEST_F(frListViewInput, ClicksSelectRowsAndCtrlTogglesOne) {
  Make(kListDefaultOptions);
  Fill(5);
  Paint();
  Click(1);
  EXPECT_EQ(Selected(), (std::vector<INT32>{1}));
  Click(3, MK_CONTROL);
  Click(4, MK_CONTROL);
  EXPECT_EQ(Selected(), (std::vector<INT32>{1, 3, 4}));
  panel->events.clear();
  Click(3, MK_CONTROL);
  EXPECT_EQ(Selected(), (std::vector<INT32>{1, 4})) << "Ctrl on a selected row deselects only it";
  EXPECT_EQ(Notices(), 1u) << "with one notification";
  Click(2);
  EXPECT_EQ(Selected(), (std::vector<INT32>{2})) << "a plain click selects only its row";
  Click(0, MK_CONTROL);
  panel->events.clear();
  Click(frPoint{20, 5 * kListRow + 10});
  EXPECT_EQ(Selected(), (std::vector<INT32>{})) << "a click below the rows deselects all";
  EXPECT_EQ(Notices(), 1u);
  // Without multiple selection Ctrl selects one row.
  view->options = kListShowName | kListNotifySelect;
  Click(1);
  Click(3, MK_CONTROL);
  EXPECT_EQ(Selected(), (std::vector<INT32>{3}));
  // A double click opens a row, notifying with option 0x20.
  view->options |= kListNotifyOpen;
  panel->events.clear();
  const POINT s = ScreenOf(RowPoint(view->Rows()->GetAt(2)));
  for (INT32 i = 0; i < 2; ++i) {
    platform::InjectMouse(WM_LBUTTONDOWN, s.x, s.y, MK_LBUTTON);
    platform::InjectMouse(WM_LBUTTONUP, s.x, s.y, 0);
    DrainMessages();
    platform::AdvanceFakeClock(50);
  }
  EXPECT_EQ(Notices(), 2u) << "the first click and the opening (the second press is the double click)";
}

TEST_F(frListViewInput, ARowWithoutAnObjectTakesNoHeightAndIsNeverHit) {
  Make(kListDefaultOptions);
  frSelect* a = Add(Object("A"), kPartObject, 1);
  frSelect* hidden = Add(nullptr, kPartObject, 2);
  frSelect* b = Add(Object("B"), kPartObject, 3);
  Paint();
  EXPECT_EQ(view->GetContentHeight(), 2 * kListRow);
  EXPECT_EQ(view->contentHeight, 2 * kListRow);
  frRect r{};
  EXPECT_FALSE(view->GetRowRect(hidden, &r));
  ASSERT_TRUE(view->GetRowRect(b, &r));
  EXPECT_EQ(r.top, kListRow);
  Click(frPoint{20, kListRow + 3});
  EXPECT_EQ(Selected(), (std::vector<INT32>{3}));
  EXPECT_EQ(view->GetSingleSelection(), b);
  // Selected by hand, the hidden row counts nowhere.
  view->SetRowSelected(hidden, TRUE);
  EXPECT_EQ(view->CountSelected(), 1);
  EXPECT_EQ(view->GetFirstSelected(), b);
  // Given an object, it shows: the rows below it move down.
  hidden->SetEntry(SelectKey{a->entry.object, kPartVertex, 2, 0, 0});
  ASSERT_TRUE(view->GetRowRect(b, &r));
  EXPECT_EQ(r.top, 2 * kListRow);
  EXPECT_EQ(view->FindRow(SelectKey{a->entry.object, kPartVertex, 2, 0, 0}), hidden);
}

TEST_F(frListViewInput, TheEditorsKeysAndItsRowAfterTheEntriesAreReplaced) {
  Make(kListDefaultOptions);
  Fill(4);
  Paint();
  frSelect* row = view->Rows()->GetAt(1);
  frRect r{};
  ASSERT_TRUE(view->GetRowRect(row, &r));
  view->EditLabel(row, frRect{2, r.top, 80, r.bottom}, "Box");
  ASSERT_NE(view->editor, nullptr);
  EXPECT_EQ(view->editor->passOn, 0);
  const frRect b = view->editor->GetBounds();
  EXPECT_EQ(b.left, -2);
  EXPECT_EQ(b.top, r.top - 3);
  EXPECT_EQ(b.right, 83);
  Key(VK_ESCAPE);
  EXPECT_NE(view->editor, nullptr) << "Escape leaves the editor open";
  Key(VK_TAB);
  Key(VK_TAB, true);
  EXPECT_EQ(view->log, (ListNames{"next", "previous"}));
  Key(VK_RETURN);
  EXPECT_EQ(view->editor, nullptr);
  EXPECT_EQ(view->log.back(), "end");
  // The owner replaces the entries while a row is edited: the view forgets
  // the row (its node is gone), the editor stays until it is ended.
  view->EditLabel(row, frRect{2, r.top, 80, r.bottom}, "Box");
  ASSERT_EQ(view->editedRow, row);
  view->Rows()->Clear();
  last = nullptr;
  Fill(2);
  Paint();
  EXPECT_EQ(view->editedRow, nullptr);
  EXPECT_NE(view->editor, nullptr);
  view->log.clear();
  Click(0);
  EXPECT_EQ(view->log, (ListNames{"end"})) << "a click ends the edit first";
  EXPECT_EQ(Selected(), (std::vector<INT32>{0}));
}

std::string ListViewGolden(const std::string& name) {
  return std::string(KEMRA_TEST_DATA) + "/revuriz/listview/" + name + ".png";
}

// 10,000 rows reach past 16-bit coordinates: the last rows are drawn where
// they lie (listview_ref.py's far_end), lines and the selected row's fill
// included, and a click there hits the right row.
TEST_F(frListViewInput, RowsPast16BitCoordinatesAreDrawnAndHit) {
  Make(kListDefaultOptions, 100);
  Fill(10000);
  Paint();
  ASSERT_EQ(view->GetContentHeight(), 10000 * kListRow);
  frSelect* last = view->Rows()->GetAt(9999);
  frSelect* near = view->Rows()->GetAt(9997);
  view->SetRowSelected(near, TRUE);
  view->ScrollToRow(last);
  Paint();
  const INT32 top = view->GetOrigin().y;
  EXPECT_EQ(top, 10000 * kListRow - 100) << "scrolled to the end";
  const std::vector<UINT32> pixels = PixelsOf(bounds);
  const INT32 width = bounds.right - bounds.left;
  ExpectGoldenPicture(pixels, width, bounds.bottom - bounds.top, ListViewGolden("far_end"), "frListView",
                      "far_end");
  frRect r{};
  ASSERT_TRUE(view->GetRowRect(near, &r));
  // The selected row's fill at its right end, its line just above the next row.
  EXPECT_EQ(pixels[static_cast<size_t>((r.top + 1 - top) * width + width - 3)], 0xC0C0C0u);
  ASSERT_TRUE(view->GetRowRect(last, &r));
  EXPECT_EQ(pixels[static_cast<size_t>((r.bottom - 1 - top) * width + width - 3)], 0xA0A0A0u);
  EXPECT_EQ(pixels[static_cast<size_t>((r.top + 2 - top) * width + width - 3)], 0xFFFFFFu);
  Click(RowPoint(last));
  EXPECT_EQ(Selected(), (std::vector<INT32>{9999}));
}

// listview_ref.py's picture: five rows of a 160 x 100 view with lines,
// names, kinds and indices; the third row selected.
TEST_F(frListViewInput, ThePictureMatchesTheReference) {
  Make(kListDefaultOptions, 100);
  view->SetBounds(frRect{10, 10, 170, 110});
  bounds = frRect{10, 10, 170, 110};
  NamedFrameObject* box = Object("Box");
  NamedFrameObject* wing = Object("Wing1");
  Add(box, kPartObject, -1);
  Add(box, kPartVertex, 0);
  Add(box, kPartVertex, 12);
  Add(wing, kPartFace, 7);
  Add(wing, kPartKey, 3);
  Paint();
  Click(2);
  Paint();
  ExpectGoldenPicture(PixelsOf(bounds), bounds.right - bounds.left, bounds.bottom - bounds.top,
                      ListViewGolden("rows"), "frListView", "rows");
}

}  // namespace
