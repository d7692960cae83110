// The grid control through a user's input: columns and content height, the
// arrow keys, clicks with and without Shift and Ctrl, presses and releases
// on a selection, clicks and drags below the last cell, Return, the
// in-place editor's keys, the anchor and edited entry after removals, the
// position index against a plain list, cells past 16-bit coordinates, and
// its picture against grid_ref.py's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/kernel/osSupSvc.h"
#include "framework/frCellEditor.h"
#include "framework/frEdit.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/ControlsFixture.h"
#include "tests/revuriz/GoldenPicture.h"
#include "tests/support/ColourGrid.h"
#include "tests/support/InjectedClicks.h"

namespace {

using Indices = std::vector<INT32>;
using GridLog = std::vector<std::string>;

// The colours of grid_ref.py's cells, in order; later entries repeat them.
constexpr uint32_t kPalette[] = {0xE04040, 0x40A040, 0x4060E0, 0xE0C020, 0x20C0C0, 0xC040C0, 0x808080};

// Repeats the palette by remainder, so an entry's colour follows from its index alone: seven
// colours make entry 40003 the colour at 40003 % 7 = 5. Tests compare pixels against this without
// keeping the colours they handed out.
uint32_t PaletteColour(INT32 i) {
  return kPalette[static_cast<size_t>(i) % (sizeof kPalette / sizeof kPalette[0])];
}

// Drives one grid at a time through injected input. Make sets both bounds and grid, and the point,
// click and selection helpers read them, so it has to run before any of those. A test that needs
// another grid destroys the current one first, because Make just overwrites the pointer.
class frGridInput : public ControlsFixture {
 public:
  void SetUp() override {
    ControlsFixture::SetUp();
    platform::InputReset();
  }
  void TearDown() override {
    platform::InputReset();
    ControlsFixture::TearDown();
  }

  // The width that holds `cells` cells beside the margins and a scroll bar.
  static INT32 WidthFor(double cells) {
    // The cast drops any fraction of a pixel. Callers pass a half cell on purpose: 3.5 leaves
    // three whole columns and a remainder, so the tests show that the column count rounds down.
    return static_cast<INT32>(2 * kGridDefaultMargin + frScrollBarWidth() + cells * kGridDefaultCell);
  }
  // A grid of `count` palette-coloured entries at (10, 10) in the panel.
  ColourGrid* Make(INT32 options, INT32 count, INT32 width = WidthFor(3.5), INT32 height = 150) {
    // Kept in the panel's client coordinates, for ScreenOf and for picking the grid's pixels out
    // of the panel.
    bounds = frRect{10, 10, 10 + width, 10 + height};
    grid = new ColourGrid(panel, bounds);
    // Set before the entries and the first paint, so the whole life of the grid's content runs
    // under the options of the test.
    grid->options = options;
    for (INT32 i = 0; i < count; ++i)
      grid->AppendEntry(new frGridEntry(ColourGrid::ObjectOf(PaletteColour(i)), 0));
    // Painting is part of making the grid: drawing is what sets contentHeight, which scrolling and
    // the first test rely on.
    Paint();
    return grid;
  }
  void Paint() {
    grid->Refresh();
    grid->UpdateNow();
    DrainMessages();
  }
  // Walks the grid by position, so the result is in ascending order whatever the order of the
  // clicks; expected lists are written sorted for that reason.
  Indices Selected() {
    Indices out;
    for (INT32 i = 0; i < grid->GetCount(); ++i)
      if (grid->IsSelected(grid->EntryAt(i))) out.push_back(i);
    return out;
  }
  size_t Notices() { return panel->Notices().size(); }

  // A content point on the screen.
  POINT ScreenOf(frPoint content) {
    // Content coordinates lose the scroll origin and gain the grid's place in the panel before the
    // conversion to the screen. With an origin y of 200 and bounds.top 10, content y 230 is panel
    // y 40.
    const frPoint o = grid->GetOrigin();
    POINT p{bounds.left + content.x - o.x, bounds.top + content.y - o.y};
    ClientToScreen(panel->Native(), &p);
    return p;
  }
  // The middle of entry i's cell (content coordinates).
  frPoint CellPoint(INT32 i) {
    const frRect r = grid->GetCellRect(i);
    return frPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The mouse message carries its own Shift and Ctrl bits, apart from the keyboard state. Down and
  // Up set both, so the two agree whichever one the handler asks.
  void HoldKeys(UINT32 keys, bool down) {
    if (keys & MK_SHIFT) platform::InputSetKey(VK_SHIFT, down);
    if (keys & MK_CONTROL) platform::InputSetKey(VK_CONTROL, down);
  }
  void Down(frPoint p, UINT32 keys = 0) {
    const POINT s = ScreenOf(p);
    HoldKeys(keys, true);
    platform::InjectMouse(WM_LBUTTONDOWN, s.x, s.y, keys | MK_LBUTTON);
    // The message is handled while draining, so the keys must stay held until this returns;
    // letting go earlier would turn a Shift-click into a plain one for code that reads the
    // keyboard.
    DrainMessages();
    HoldKeys(keys, false);
  }
  void Up(frPoint p, UINT32 keys = 0) {
    const POINT s = ScreenOf(p);
    HoldKeys(keys, true);
    // Unlike Down, the bits leave out MK_LBUTTON, since the button is already up when this message
    // arrives.
    platform::InjectMouse(WM_LBUTTONUP, s.x, s.y, keys);
    DrainMessages();
    HoldKeys(keys, false);
    // Moves the clock well on, so that the next press on the same cell starts a new click and not
    // a double click. The double click case has to take most of this back.
    platform::AdvanceFakeClock(2000);
  }
  void Click(frPoint p, UINT32 keys = 0) {
    Down(p, keys);
    Up(p, keys);
  }
  void Click(INT32 entry, UINT32 keys = 0) { Click(CellPoint(entry), keys); }
  void Key(INT32 vk, bool shift = false) { InjectKeyStroke(vk, shift); }
  // Opens the editor over entry i's cell.
  void Edit(INT32 i) {
    // Calls the grid directly instead of clicking, so the selection and the anchor stay as they
    // were.
    grid->EditLabel(grid->EntryAt(i), grid->GetCellRect(i), "Cell");
    DrainMessages();
  }

  frRect bounds{};
  ColourGrid* grid = nullptr;
};

TEST_F(frGridInput, ColumnsAndContentHeightFollowTheWidth) {
  Make(kGridDefaultOptions, 7);
  EXPECT_EQ(grid->GetColumns(), 3) << "a width for 3.5 cells";
  EXPECT_EQ(grid->GetContentHeight(), 3 * kGridDefaultCell)
      << "seven entries in three columns are three rows";
  EXPECT_EQ(grid->contentHeight, 3 * kGridDefaultCell) << "drawing set the content size";
  // Entry 4 in three columns is row 1, column 1. The left edge therefore includes the margin and
  // one cell, while the top is one cell with no margin above it.
  const frRect r = grid->GetCellRect(4);
  EXPECT_EQ(r.left, kGridDefaultMargin + kGridDefaultCell);
  EXPECT_EQ(r.top, kGridDefaultCell);
  EXPECT_EQ(r.right - r.left, kGridDefaultCell);
  const frRect none = grid->GetCellRect(-1);
  // The four sides are joined with OR, so a single nonzero side is enough to fail.
  EXPECT_EQ(none.left | none.top | none.right | none.bottom, 0);
  frGridHit right{};
  right.entry = grid->EntryAt(4);
  // The comparison is strict: one pixel past the middle drops after entry 4, giving 5, and exactly
  // the middle, tried next, still drops before it, giving 4.
  right.point = frPoint{r.left + kGridDefaultCell / 2 + 1, r.top + 2};
  EXPECT_EQ(grid->GetDropIndex(&right), 5) << "right of the cell's middle drops after it";
  right.point.x = r.left + kGridDefaultCell / 2;
  EXPECT_EQ(grid->GetDropIndex(&right), 4);
  // A size of zero is raised to one in each direction, so a cell keeps some extent.
  grid->SetCellSize(0, 0);
  EXPECT_EQ(grid->cellWidth, 1);
  EXPECT_EQ(grid->cellHeight, 1);
  grid->Destroy(1);
  // Made as the content of a window: no platform window of its own, the
  // same defaults.
  frGrid* bare = frGridInWindow(panel);
  EXPECT_EQ(bare->platformWindow.get(), nullptr);
  EXPECT_EQ(bare->GetTag(), kTagGrid);
  EXPECT_TRUE(bare->IsKindOf(kTagWidg));
  EXPECT_EQ(bare->options, 5);
  // One sum checks three fields: a width of 20, a height of 20 and a margin of 4 give 20 * 100 +
  // 20 * 10 + 4 = 2204.
  EXPECT_EQ(bare->cellWidth * 100 + bare->cellHeight * 10 + bare->margin, 2000 + 200 + 4);
  EXPECT_EQ(bare->repaintCounter, 1);
  bare->Destroy(1);
  Make(kGridDefaultOptions, 7, WidthFor(0.5));
  // Half a cell would round down to no column at all; the count stops at one, and the seven
  // entries become seven rows.
  EXPECT_EQ(grid->GetColumns(), 1) << "narrower than a cell";
  EXPECT_EQ(grid->GetContentHeight(), 7 * kGridDefaultCell);
}

// Seven entries in three columns (rows 0-2, 3-5, 6), options as given; each
// case starts from a fresh grid, acts as a user would and reads back the
// selection, the hooks' log and the owner's notices.
struct GridCase {
  const char* what;
  // The cases compare by bits: 5 is the usual value, 1 lacks the bit that allows several selected
  // entries, and 7 adds 2, with which opening an entry also notifies.
  INT32 options;
  std::function<void(frGridInput*)> act;
  Indices selected;
  // Compared as a whole, so an empty list also states that none of the logged hooks ran.
  GridLog log;
  size_t notices;  // after the act; -1: not checked
};

TEST_F(frGridInput, SelectionKeysAndClicks) {
  // The largest size_t, which is what the -1 of the notices field converts to; no real count
  // reaches it.
  constexpr size_t kAny = static_cast<size_t>(-1);
  const std::vector<GridCase> cases = {
      {"Right at a row's end selects the next row's first",
       5,
       [](frGridInput* t) { t->Click(2), t->Key(VK_RIGHT); },
       {3},
       {},
       1},
      {"Left at a row's start selects the previous row's last",
       5,
       [](frGridInput* t) { t->Click(3), t->Key(VK_LEFT); },
       {2},
       {},
       1},
      {"Down on the last row does nothing",
       5,
       [](frGridInput* t) { t->Click(6), t->Key(VK_DOWN); },
       {6},
       {},
       1},
      {"Down where the next row has no cell does nothing",
       5,
       [](frGridInput* t) { t->Click(4), t->Key(VK_DOWN); },
       {4},
       {},
       1},
      {"Up on the first row selects the first entry",
       5,
       [](frGridInput* t) { t->Click(2), t->Key(VK_UP); },
       {0},
       {},
       1},
      {"Down moves a row", 5, [](frGridInput* t) { t->Click(1), t->Key(VK_DOWN); }, {4}, {}, 1},
      {"keys without a selection change nothing", 5, [](frGridInput* t) { t->Key(VK_DOWN); }, {}, {}, 0},
      {"a click below the last cell deselects all and notifies",
       5,
       [](frGridInput* t) {
         // Each click here notifies once: select 0, add 1, then clear both, which makes three. The
         // last point is five pixels under the third row.
         t->Click(0), t->Click(1, MK_CONTROL);
         t->Click(frPoint{kGridDefaultMargin + 30, 3 * kGridDefaultCell + 5});
       },
       {},
       {},
       3},
      {"with Ctrl held a click below the cells keeps the selection",
       5,
       [](frGridInput* t) {
         // Only this first click notifies; the Ctrl-click that changes nothing adds no notice,
         // hence one in total.
         t->Click(0);
         t->Click(frPoint{kGridDefaultMargin + 30, 3 * kGridDefaultCell + 5}, MK_CONTROL);
       },
       {0},
       {},
       1},
      {"pressing one of several selected keeps them",
       5,
       [](frGridInput* t) { t->Click(0), t->Click(2, MK_SHIFT), t->Down(t->CellPoint(1)); },
       {0, 1, 2},
       {},
       3},
      {"releasing leaves the pressed one",
       5,
       [](frGridInput* t) { t->Click(0), t->Click(2, MK_SHIFT), t->Click(1); },
       {1},
       {},
       3},
      {"Shift-click without an anchor selects nothing",
       5,
       [](frGridInput* t) { t->Click(2, MK_SHIFT); },
       {},
       {},
       1},
      {"Shift-click selects the range from the anchor, back too",
       5,
       [](frGridInput* t) { t->Click(5), t->Click(1, MK_SHIFT); },
       {1, 2, 3, 4, 5},
       {},
       2},
      {"Ctrl-click toggles and keeps the others",
       5,
       [](frGridInput* t) { t->Click(0), t->Click(3, MK_CONTROL), t->Click(0, MK_CONTROL); },
       {3},
       {},
       3},
      {"without multiple selection Shift and Ctrl select one",
       1,
       [](frGridInput* t) { t->Click(0), t->Click(3, MK_CONTROL), t->Click(5, MK_SHIFT); },
       {5},
       {},
       3},
      {"Return opens the selected entry, notifying with option 2",
       7,
       [](frGridInput* t) { t->Click(4), t->Key(VK_RETURN); },
       {4},
       {"open 4"},
       2},
      {"a double click opens",
       5,
       [](frGridInput* t) {
         t->Down(t->CellPoint(3)), t->Up(t->CellPoint(3));
         // Up has just moved the clock by 2000, so taking back 1950 leaves 50 between the two
         // presses, close enough for a double click.
         platform::AdvanceFakeClock(-1950);
         t->Down(t->CellPoint(3)), t->Up(t->CellPoint(3));
       },
       {3},
       {"open 3"},
       kAny},
      {"a secondary click below the cells is a context click",
       5,
       [](frGridInput* t) {
         t->Click(0);
         const POINT s = t->ScreenOf(frPoint{kGridDefaultMargin + 30, 3 * kGridDefaultCell + 5});
         platform::InjectMouse(WM_RBUTTONDOWN, s.x, s.y, MK_RBUTTON);
         DrainMessages();
         platform::InjectMouse(WM_RBUTTONUP, s.x, s.y, 0);
         DrainMessages();
       },
       {0},
       {"context"},
       1},
      {"a drag from a cell hands the pressed entry on",
       5,
       [](frGridInput* t) {
         // The pointer ends over entry 5, yet the log must name entry 1: the grid hands on what
         // was under the press, and the release over 5 does not select it.
         t->Down(t->CellPoint(1));
         const POINT to = t->ScreenOf(t->CellPoint(5));
         platform::InjectMouse(WM_MOUSEMOVE, to.x, to.y, MK_LBUTTON);
         DrainMessages();
         t->Up(t->CellPoint(5));
       },
       {1},
       {"drag 1"},
       1},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.options, 7);
    // Cleared after Make, so that nothing raised while the grid was built counts towards the
    // case's notices.
    panel->events.clear();
    c.act(this);
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_EQ(grid->log, c.log);
    if (c.notices != kAny) {
      EXPECT_EQ(Notices(), c.notices);
    }
    grid->Destroy(1);
    grid = nullptr;
    // Some cases end with a key or with a press that has no release and so skip the clock step in
    // Up. Without this one, the next case's first click could pair with their last press.
    platform::AdvanceFakeClock(2000);
  }
}

TEST_F(frGridInput, AFrameworkDragBelowTheLastCellReachesTheLastEntry) {
  Make(kGridDefaultOptions, 7);
  osSupSvc* sup = host->GetOsSup();
  ASSERT_NE(sup, nullptr);
  // Right of the grid, on the panel itself, so the grid gets no press of its own and the empty
  // selection at the end speaks for the drop alone.
  POINT start{250, 150};
  ClientToScreen(panel->Native(), &start);
  platform::InjectMouse(WM_LBUTTONDOWN, start.x, start.y, MK_LBUTTON);
  DrainMessages();
  osPlatformWindowBeginDragDrop(panel->platformWindow, 7);
  // Starts from a known other shape, so the drop cursor checked below can only come from the move
  // over the grid.
  sup->Ops()->SetCursorShape(sup, kCursorArrow);
  // Below the last row, in the middle column: no cell there.
  const POINT over = ScreenOf(frPoint{CellPoint(1).x, 3 * kGridDefaultCell + 10});
  platform::InjectMouse(WM_MOUSEMOVE, over.x, over.y, MK_LBUTTON);
  DrainMessages();
  EXPECT_EQ(sup->cursorShape, kCursorDrop);
  platform::InjectMouse(WM_LBUTTONUP, over.x, over.y, 0);
  DrainMessages();
  // Stops the test here if nothing was logged, since front and back of an empty vector are
  // undefined. Only the two ends are checked, so the number of "over" calls between them is left
  // open.
  ASSERT_FALSE(grid->log.empty());
  EXPECT_EQ(grid->log.front(), "over 6");
  EXPECT_EQ(grid->log.back(), "drop 6");
  EXPECT_TRUE(Selected().empty()) << "a drop selects nothing";
}

TEST_F(frGridInput, TheEditorsKeys) {
  struct Case {
    INT32 key;
    bool shift;
    GridLog log;
    bool open;
  };
  const Case cases[] = {
      {VK_RETURN, false, {"end"}, false},
      {VK_ESCAPE, false, {"cancel"}, false},
      {VK_TAB, false, {"next"}, true},
      {VK_TAB, true, {"previous"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Make(kGridDefaultOptions, 7);
    Edit(4);
    ASSERT_NE(grid->editor, nullptr);
    EXPECT_EQ(grid->editedEntry, grid->EntryAt(4));
    EXPECT_EQ(grid->editor->passOn, 0) << "the editor passes no commands on";
    // The editor grows past the cell: 4 left, 3 up, right and down.
    const frRect cell = grid->GetCellRect(4);
    // Compared directly with the cell's content rectangle, which holds because the seven entries
    // fit the view and the grid is not scrolled.
    const frRect b = grid->editor->GetBounds();
    EXPECT_EQ(b.left, cell.left - 4);
    EXPECT_EQ(b.top, cell.top - 3);
    EXPECT_EQ(b.right, cell.right + 3);
    EXPECT_EQ(b.bottom, cell.bottom + 3);
    Key(c.key, c.shift);
    // The log was not cleared after Edit, so this also requires that opening the editor logs
    // nothing.
    EXPECT_EQ(grid->log, c.log);
    EXPECT_EQ(grid->editor != nullptr, c.open);
    grid->Destroy(1);
    grid = nullptr;
  }
}

TEST_F(frGridInput, TheEditorStopsAtTheScrollBarAndAClickClosesItFirst) {
  Make(kGridDefaultOptions, 7);
  const INT32 limit = grid->GetViewWidth() - frScrollBarWidth();
  // The cell ends 30 past the limit and the editor would grow 3 further; its right edge is cut
  // back to the limit.
  grid->EditLabel(grid->EntryAt(2), frRect{limit - 10, 0, limit + 30, 20}, "x");
  ASSERT_NE(grid->editor, nullptr);
  EXPECT_EQ(grid->editor->GetBounds().right, limit);
  // Closed before the log is cleared, so that this ending does not mix with what the next steps
  // log.
  grid->EndLabelEdit(TRUE);
  grid->log.clear();
  // Growing 4 to the left only brings the left edge to limit + 6, still beyond the limit, so no
  // width remains and no editor is made.
  grid->EditLabel(grid->EntryAt(2), frRect{limit + 10, 0, limit + 30, 20}, "x");
  EXPECT_EQ(grid->editor, nullptr) << "nothing is left of the rectangle";
  Edit(0);
  grid->log.clear();
  // Entry 5 lies clear of the editor over entry 0, which reaches just 3 past its cell, so the
  // press lands on the grid and not in the editor.
  Click(5);
  EXPECT_EQ(grid->log, GridLog{"end"});
  EXPECT_EQ(Selected(), Indices{5}) << "the click goes on once the editor closed";
}

// The anchor and the edited entry must not outlive their entries.
TEST_F(frGridInput, RemovingOrClearingForgetsTheAnchorAndTheEditedEntry) {
  Make(kGridDefaultOptions, 7);
  Click(2);
  grid->RemoveEntry(grid->EntryAt(2));
  EXPECT_EQ(grid->anchor, nullptr);
  EXPECT_EQ(grid->GetCount(), 6);
  Click(4, MK_SHIFT);
  EXPECT_EQ(Selected(), Indices{}) << "no anchor: the range selects nothing";
  Edit(3);
  grid->log.clear();
  // Removing the edited entry must cancel rather than end the edit: the log shows "cancel", and no
  // "end" is reported for an entry that is going away.
  grid->RemoveEntry(grid->EntryAt(3));
  EXPECT_EQ(grid->editor, nullptr);
  EXPECT_EQ(grid->editedEntry, nullptr);
  EXPECT_EQ(grid->log, GridLog{"cancel"});
  // Sets an anchor again, so Clear has both an anchor and an edited entry to forget.
  Click(1);
  Edit(1);
  grid->Clear();
  EXPECT_EQ(grid->anchor, nullptr);
  EXPECT_EQ(grid->editor, nullptr);
  EXPECT_EQ(grid->editedEntry, nullptr);
  EXPECT_EQ(grid->GetCount(), 0);
  EXPECT_EQ(grid->GetFirstSelected(), nullptr);
}

// Random adds, appends and removals against a plain list: positions, cells,
// the first and single selection and the count agree after every step.
TEST_F(frGridInput, ThePositionIndexAgreesWithAPlainList) {
  Make(kGridMultiSelect, 0);
  std::vector<frGridEntry*> model;
  // The fixed seed gives the same sequence in every run, so a failing step can be reproduced.
  std::mt19937 rng(7);
  for (INT32 step = 0; step < 600; ++step) {
    // Out of ten picks, three add at the front, four append, two remove and one selects. Additions
    // outweigh removals, so the list grows by about half an entry per step; on an empty list the
    // last three picks do nothing.
    const uint32_t pick = rng() % 10;
    if (pick < 3) {
      // One in four arrives with its selected flag already set, so the grid must count a selection
      // it did not make itself.
      auto* e = new frGridEntry(nullptr, (rng() % 4 == 0) ? kGridEntrySelected : 0);
      grid->AddEntry(e);
      // AddEntry puts the entry first, which shifts every position by one; this is the change that
      // would expose a stale position index.
      model.insert(model.begin(), e);
    } else if (pick < 7) {
      auto* e = new frGridEntry(nullptr, 0);
      grid->AppendEntry(e);
      model.push_back(e);
    } else if (pick < 9 && !model.empty()) {
      const size_t at = rng() % model.size();
      grid->RemoveEntry(model[at]);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (!model.empty()) {
      grid->SetSelected(model[rng() % model.size()], TRUE, TRUE);
    }
    ASSERT_EQ(grid->GetCount(), static_cast<INT32>(model.size()));
    const size_t probe = model.empty() ? 0 : rng() % model.size();
    if (!model.empty()) {
      EXPECT_EQ(grid->IndexOf(model[probe]), static_cast<INT32>(probe));
      EXPECT_EQ(grid->EntryAt(static_cast<INT32>(probe)), model[probe]);
      // Row and column are the quotient and remainder of the position: with three columns,
      // position 7 is row 2, column 1.
      const INT32 columns = grid->GetColumns();
      EXPECT_EQ(grid->EntryAtCell(static_cast<INT32>(probe) / columns, static_cast<INT32>(probe) % columns),
                model[probe]);
    }
    // The expected selection is read from the entries' own flags in list order. The model does not
    // predict what SetSelected does to other entries; it checks that the grid's answers agree with
    // the flags.
    frGridEntry* first = nullptr;
    INT32 selected = 0;
    for (frGridEntry* e : model)
      if (e->flags & kGridEntrySelected) {
        if (!first) first = e;
        ++selected;
      }
    EXPECT_EQ(grid->GetFirstSelected(), first);
    EXPECT_EQ(grid->CountSelected(), selected);
    EXPECT_EQ(grid->GetSingleSelection(), selected == 1 ? first : nullptr);
  }
  // The two ends differ: a negative index gives the first entry, while an index equal to the count
  // gives null.
  EXPECT_EQ(grid->EntryAt(-3), model.empty() ? nullptr : model.front());
  EXPECT_EQ(grid->EntryAt(static_cast<INT32>(model.size())), nullptr);
  // Lives on the stack and is not handed to the grid; looking it up must give -1, not a position.
  frGridEntry stranger(nullptr, 0);
  EXPECT_EQ(grid->IndexOf(&stranger), -1);
}

std::string GridGolden(const std::string& name) {
  return std::string(KEMRA_TEST_DATA) + "/revuriz/grid/" + name + ".png";
}

// grid_ref.py's picture: ten entries in a 3.5-cell grid 100 high, entries 1
// and 5 selected.
TEST_F(frGridInput, ThePictureMatchesTheReference) {
  Make(kGridDefaultOptions, 10, WidthFor(3.5), 100);
  Click(1);
  Click(5, MK_CONTROL);
  // Draws the new selection before the pixels are read.
  Paint();
  const frRect area{bounds.left, bounds.top, bounds.right, bounds.bottom};
  // The view's width less the scroll bar the grid keeps room for.
  ExpectGoldenPicture(PixelsOf(area), area.right - area.left, area.bottom - area.top, GridGolden("selected"),
                      "frGrid", "selected");
}

// 50,000 cells in three columns reach past 16-bit coordinates: the end of
// the grid is drawn where it lies (grid_ref.py's far_end) and a click there hits the right cell.
TEST_F(frGridInput, CellsPast16BitCoordinatesAreDrawnAndHit) {
  Make(kGridDefaultOptions, 0, WidthFor(3.5), 100);
  // Held at 0 while the entries go in, then put back to 1, the value a new grid starts with,
  // before anything is painted.
  grid->repaintCounter = 0;
  for (INT32 i = 0; i < 50000; ++i)
    grid->AppendEntry(new frGridEntry(ColourGrid::ObjectOf(PaletteColour(i)), 0));
  grid->repaintCounter = 1;
  // 50,000 / 3 rounds up to 16,667 rows. The last row, 16,666, holds just entries 49998 and 49999.
  ASSERT_EQ(grid->GetContentHeight(), 16667 * kGridDefaultCell);
  frGridEntry* last = grid->EntryAt(49999);
  grid->ScrollToEntry(last);
  Paint();
  const INT32 top = grid->GetOrigin().y;
  EXPECT_EQ(top, grid->GetContentHeight() - 100) << "scrolled to the end";
  // Each cell's middle pixel shows its colour.
  const std::vector<UINT32> pixels = PixelsOf(bounds);
  const INT32 width = bounds.right - bounds.left;
  ExpectGoldenPicture(pixels, width, bounds.bottom - bounds.top, GridGolden("far_end"), "frGrid", "far_end");
  for (INT32 i = 49990; i < 50000; ++i) {
    const frPoint p = CellPoint(i);
    const INT32 y = p.y - top;
    // Keeps the index inside the picture: y is now relative to the view, whose height is 100.
    if (y < 0 || y >= 100) continue;
    EXPECT_EQ(pixels[static_cast<size_t>(y * width + p.x)], PaletteColour(i)) << "cell " << i;
  }
  Click(49998);
  EXPECT_EQ(Selected(), Indices{49998});
  // One row up is three entries back, in the same column: 49998 becomes 49995.
  Key(VK_UP);
  EXPECT_EQ(Selected(), Indices{49995});
  // A far cell out of view is scrolled to by the keys.
  grid->SetSelected(grid->EntryAt(40000), FALSE, FALSE);
  Key(VK_DOWN);
  EXPECT_EQ(Selected(), Indices{40003});
  const frRect cell = grid->GetCellRect(40003);
  EXPECT_EQ(grid->GetOrigin().y, cell.top - 50) << "the cell's top less half the view";
  // The earlier pixels show the end of the grid, so it is painted and read again at the new
  // origin.
  Paint();
  const std::vector<UINT32> after = PixelsOf(bounds);
  const frPoint p = CellPoint(40003);
  EXPECT_EQ(after[static_cast<size_t>((p.y - grid->GetOrigin().y) * width + p.x)], PaletteColour(40003));
  // The selected cell's frame: its top-left corner is black.
  EXPECT_EQ(after[static_cast<size_t>((cell.top - grid->GetOrigin().y) * width + cell.left)], 0u);
}

}  // namespace
