// The tree view: its messages' answers over one table of steps, the
// expansion question with its answer (and children added while it is
// asked), the caret moved by code, mouse and keys with the notices the
// parent hears, scrolling, and the rows drawn with their lines, buttons
// and caret.
#include "platform/win/TreeView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "support/InjectedClicks.h"
#include "support/TestPictures.h"

namespace {

struct TreeNotice {
  uint32_t code;
  uint32_t action;
  HTREEITEM oldItem;
  HTREEITEM newItem;
  LPARAM newData;
};
std::vector<TreeNotice> g_treeHeard;
LRESULT g_treeExpandAnswer = 0;
std::function<void(HTREEITEM)> g_treeOnExpanding;

LRESULT TreeParentProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_NOTIFY) return DefWindowProcA(window, message, wParam, lParam);
  const auto* h = reinterpret_cast<const NMHDR*>(lParam);
  TreeNotice n{h->code, 0, nullptr, nullptr, 0};
  if (h->code == TVN_ITEMEXPANDINGA || h->code == TVN_ITEMEXPANDEDA || h->code == TVN_SELCHANGEDA) {
    const auto* t = reinterpret_cast<const NMTREEVIEWA*>(lParam);
    n = TreeNotice{h->code, t->action, t->itemOld.hItem, t->itemNew.hItem, t->itemNew.lParam};
  }
  g_treeHeard.push_back(n);
  if (h->code == TVN_ITEMEXPANDINGA) {
    const auto* t = reinterpret_cast<const NMTREEVIEWA*>(lParam);
    if (g_treeOnExpanding && t->action == TVE_EXPAND) g_treeOnExpanding(t->itemNew.hItem);
    return g_treeExpandAnswer;
  }
  return 0;
}

uint32_t TvPixel(COLORREF c) { return platform::GdiPixelTo32(platform::GdiPixelOf(c, 32), 32) & 0xFFFFFF; }

uint32_t TvViewPixel(const platform::WindowPixelsView& v, int32_t x, int32_t y) {
  return *reinterpret_cast<const uint32_t*>(v.bits + y * v.rowBytes + x * 4) & 0xFFFFFF;
}

class TreeViewTest : public testing::Test {
 protected:
  TreeViewTest() {
    const INITCOMMONCONTROLSEX request{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES};
    EXPECT_EQ(InitCommonControlsEx(&request), 1);
    WNDCLASSA c{};
    c.lpfnWndProc = TreeParentProc;
    c.lpszClassName = "TreeViewTestParent";
    RegisterClassA(&c);
    g_treeHeard.clear();
    g_treeExpandAnswer = 0;
    g_treeOnExpanding = nullptr;
    parent_ = CreateWindowExA(0, "TreeViewTestParent", "parent", WS_POPUP | WS_VISIBLE, 100, 100, 300, 240, 0,
                              0, 0, nullptr);
  }
  ~TreeViewTest() override {
    DestroyWindow(parent_);
    UnregisterClassA("TreeViewTestParent", 0);
    g_treeOnExpanding = nullptr;
    platform::InputReset();
  }
  // The data tree's styles: buttons, lines, lines at the root, no dragging.
  HWND Make(int32_t height = 200, uint32_t styles = 0x17) {
    tree_ = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | styles, 10, 10, 200, height, parent_,
                            7, 0, nullptr);
    return tree_;
  }
  HTREEITEM Add(HTREEITEM parent, const char* text, LPARAM data = 0, HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCTA request{};
    request.hParent = parent;
    request.hInsertAfter = after;
    request.item.mask = TVIF_TEXT | TVIF_PARAM;
    request.item.pszText = const_cast<char*>(text);
    request.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&request)));
  }
  HTREEITEM Next(uint32_t which, HTREEITEM item = nullptr) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree_, TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(item)));
  }
  std::string Text(HTREEITEM item) {
    char buffer[64] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = sizeof buffer;
    return SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)) ? buffer : "<none>";
  }
  std::vector<std::string> Children(HTREEITEM parent) {
    std::vector<std::string> out;
    for (HTREEITEM c = Next(TVGN_CHILD, parent); c; c = Next(TVGN_NEXT, c)) out.push_back(Text(c));
    return out;
  }
  LRESULT Expand(HTREEITEM item, uint32_t action) {
    return SendMessageA(tree_, TVM_EXPAND, action, reinterpret_cast<LPARAM>(item));
  }
  platform::TreeViewShown Shown() {
    platform::TreeViewShown shown;
    EXPECT_TRUE(platform::ReadTreeView(tree_, &shown));
    return shown;
  }
  std::vector<std::string> RowTexts() {
    std::vector<std::string> out;
    for (const auto& r : Shown().rows) out.push_back(r.text);
    return out;
  }
  std::vector<uint32_t> Codes() {
    std::vector<uint32_t> out;
    for (const TreeNotice& n : g_treeHeard) out.push_back(n.code);
    return out;
  }
  void ClickLabel(HTREEITEM item, bool twice = false) {
    for (const auto& r : Shown().rows)
      if (r.item == item) {
        InjectClickAt(POINT{0, 0}, r.screenLabel.left + 3, (r.screenLabel.top + r.screenLabel.bottom) / 2);
        if (twice)
          InjectClickAt(POINT{0, 0}, r.screenLabel.left + 3, (r.screenLabel.top + r.screenLabel.bottom) / 2);
        return;
      }
    ADD_FAILURE() << "no row";
  }
  void ClickButton(HTREEITEM item) {
    for (const auto& r : Shown().rows)
      if (r.item == item) {
        InjectClickAt(POINT{0, 0}, r.screenLabel.left - 10, (r.screenLabel.top + r.screenLabel.bottom) / 2);
        return;
      }
    ADD_FAILURE() << "no row";
  }
  HWND parent_ = 0;
  HWND tree_ = 0;
};

// Insertion places, the walk between items, the count and deletion, each
// step followed by the root's and "b"'s children.
TEST_F(TreeViewTest, InsertWalkAndDeleteKeepTheShape) {
  ASSERT_NE(Make(), 0u);
  const HTREEITEM b = Add(TVI_ROOT, "b", 2);
  const HTREEITEM d = Add(nullptr, "d", 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Add(TVI_ROOT, "a", 1, TVI_FIRST) != nullptr, true);
  EXPECT_NE(Add(TVI_ROOT, "C", 3, TVI_SORT), nullptr);  // letters compared without case
  EXPECT_NE(Add(TVI_ROOT, "e", 5, d), nullptr);         // after a sibling
  EXPECT_EQ(Children(nullptr), (std::vector<std::string>{"a", "b", "C", "d", "e"}));
  const HTREEITEM b1 = Add(b, "b1");
  Add(b, "b2");
  EXPECT_EQ(Add(b, "x", 0, d), nullptr);  // "d" is no child of "b"
  EXPECT_EQ(Add(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(0x7770)), "x"), nullptr);
  EXPECT_EQ(SendMessageA(tree_, TVM_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(Children(b), (std::vector<std::string>{"b1", "b2"}));
  struct Walk {
    uint32_t which;
    HTREEITEM from;
    const char* expected;
  };
  const Walk walks[] = {
      {TVGN_ROOT, nullptr, "a"},       {TVGN_CHILD, TVI_ROOT, "a"}, {TVGN_CHILD, b, "b1"},
      {TVGN_NEXT, b1, "b2"},           {TVGN_PARENT, b1, "b"},      {TVGN_PARENT, b, "<none>"},
      {TVGN_PREVIOUS, b, "a"},         {TVGN_NEXT, d, "e"},         {TVGN_FIRSTVISIBLE, nullptr, "a"},
      {TVGN_CARET, nullptr, "<none>"},
  };
  for (const Walk& w : walks) EXPECT_EQ(Text(Next(w.which, w.from)), w.expected) << w.which;
  // Deleting "b" takes its children; its handles name nothing afterwards,
  // even once new items are made.
  EXPECT_EQ(SendMessageA(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b)), 1);
  EXPECT_EQ(SendMessageA(tree_, TVM_GETCOUNT, 0, 0), 4);
  Add(TVI_ROOT, "f");
  EXPECT_EQ(Text(b1), "<none>");
  EXPECT_EQ(SendMessageA(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b)), 0);
  EXPECT_EQ(Next(TVGN_CHILD, b), nullptr);
  EXPECT_EQ(Children(nullptr), (std::vector<std::string>{"a", "C", "d", "e", "f"}));
  EXPECT_EQ(SendMessageA(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)), 1);
  EXPECT_EQ(SendMessageA(tree_, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Next(TVGN_ROOT), nullptr);
}

TEST_F(TreeViewTest, ItemFieldsAreSetAndReadBack) {
  Make();
  const HTREEITEM a = Add(TVI_ROOT, "alpha", 11);
  char buffer[8] = "xxxxxxx";
  TVITEMA it{};
  it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE;
  it.hItem = a;
  it.pszText = buffer;
  it.cchTextMax = 4;
  it.stateMask = 0xFF;
  ASSERT_EQ(SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)), 1);
  EXPECT_STREQ(buffer, "alp");
  EXPECT_EQ(buffer[4], 'x');
  EXPECT_EQ(it.lParam, 11);
  EXPECT_EQ(it.cChildren, 0);
  EXPECT_EQ(it.state, 0u);
  // A new text and data, and a button without children.
  TVITEMA set{};
  set.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  set.hItem = a;
  set.pszText = const_cast<char*>("beta");
  set.lParam = 12;
  set.cChildren = 1;
  EXPECT_EQ(SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set)), 1);
  EXPECT_EQ(Text(a), "beta");
  EXPECT_TRUE(Shown().rows[0].button);
  EXPECT_EQ(Shown().textSets, 1u);
  it.mask = TVIF_PARAM | TVIF_CHILDREN;
  SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(it.lParam, 12);
  EXPECT_EQ(it.cChildren, 1);
  // The caret's state is its own: TVM_SETITEMA does not select.
  set.mask = TVIF_STATE;
  set.state = TVIS_SELECTED | TVIS_BOLD;
  set.stateMask = TVIS_SELECTED | TVIS_BOLD;
  SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set));
  it.mask = TVIF_STATE;
  SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(it.state, TVIS_BOLD);
  SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
  SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(it.state, TVIS_BOLD | TVIS_SELECTED);
  // Unknown handles are refused.
  it.hItem = reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(0x12345));
  EXPECT_EQ(SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)), 0);
  set.hItem = nullptr;
  EXPECT_EQ(SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set)), 0);
}

// The data tree's way: a row with a placeholder child, filled while the
// parent is asked. A nonzero answer keeps the row closed; asked in code
// the parent hears only the first expansion, by the user every one.
TEST_F(TreeViewTest, ExpansionAsksTheParentWhoMayFillOrRefuse) {
  Make();
  const HTREEITEM obj = Add(TVI_ROOT, "this <Clicker>", 100);
  const HTREEITEM placeholder = Add(obj, "<unavailable>", 0);
  const HTREEITEM leaf = Add(TVI_ROOT, "now: 3", 101);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"this <Clicker>", "now: 3"}));

  g_treeExpandAnswer = 1;
  EXPECT_EQ(Expand(obj, TVE_EXPAND), 0);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{TVN_ITEMEXPANDINGA}));
  EXPECT_EQ(g_treeHeard[0].action, TVE_EXPAND);
  EXPECT_EQ(g_treeHeard[0].newItem, obj);
  EXPECT_EQ(g_treeHeard[0].newData, 100);
  EXPECT_FALSE(Shown().rows[0].expanded);

  g_treeExpandAnswer = 0;
  g_treeHeard.clear();
  g_treeOnExpanding = [&](HTREEITEM item) {
    TVITEMA set{};
    set.mask = TVIF_TEXT;
    set.hItem = Next(TVGN_CHILD, item);
    set.pszText = const_cast<char*>("spin: 0x00401000 <Track>");
    SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set));
    Add(item, "stopped: FALSE");
  };
  EXPECT_EQ(Expand(obj, TVE_EXPAND), 1);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}));
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"this <Clicker>", "spin: 0x00401000 <Track>",
                                                  "stopped: FALSE", "now: 3"}));
  EXPECT_EQ(Text(placeholder), "spin: 0x00401000 <Track>");
  EXPECT_EQ(Expand(obj, TVE_EXPAND), 1);  // already open: nothing told
  EXPECT_EQ(Expand(obj, TVE_COLLAPSE), 1);
  EXPECT_EQ(Expand(obj, TVE_COLLAPSE), 0);
  EXPECT_EQ(Expand(obj, TVE_EXPAND), 1);
  EXPECT_EQ(g_treeHeard.size(), 2u);       // once expanded, code is not asked about
  EXPECT_EQ(Expand(leaf, TVE_EXPAND), 0);  // nothing to open

  // The user's press on the button closes and opens, told each time; the
  // second press comes at once, so as a double click, which toggles too.
  g_treeOnExpanding = nullptr;
  g_treeHeard.clear();
  ClickButton(obj);
  EXPECT_FALSE(Shown().rows[0].expanded);
  ClickButton(obj);
  EXPECT_TRUE(Shown().rows[0].expanded);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA, NM_CLICK,
                                            TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA, NM_DBLCLK}));
  EXPECT_EQ(g_treeHeard[0].action, TVE_COLLAPSE);
  EXPECT_EQ(g_treeHeard[3].action, TVE_EXPAND);

  // A collapse-reset drops the children and asks again next time.
  EXPECT_EQ(Expand(obj, TVE_COLLAPSE | TVE_COLLAPSERESET), 1);
  EXPECT_EQ(Children(obj), std::vector<std::string>{});
  EXPECT_EQ(Text(placeholder), "<none>");
}

// A parent that deletes the item it is asked about is not a fault.
TEST_F(TreeViewTest, ItemDeletedWhileAskedIsNotOpened) {
  Make();
  const HTREEITEM obj = Add(TVI_ROOT, "obj");
  Add(obj, "child");
  g_treeOnExpanding = [&](HTREEITEM item) {
    SendMessageA(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
  };
  EXPECT_EQ(Expand(obj, TVE_EXPAND), 0);
  EXPECT_EQ(SendMessageA(tree_, TVM_GETCOUNT, 0, 0), 0);
}

// The caret by code, mouse and keys: each change told once with its cause.
TEST_F(TreeViewTest, CaretMovesByCodeMouseAndKeys) {
  Make();
  const HTREEITEM a = Add(TVI_ROOT, "a");
  const HTREEITEM a1 = Add(a, "a1");
  const HTREEITEM b = Add(TVI_ROOT, "b");
  // Selecting a hidden child opens its parent.
  EXPECT_EQ(SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a1)), 1);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"a", "a1", "b"}));
  EXPECT_EQ(Next(TVGN_CARET), a1);
  ASSERT_EQ(g_treeHeard.back().code, TVN_SELCHANGEDA);
  EXPECT_EQ(g_treeHeard.back().action, TVC_UNKNOWN);
  EXPECT_EQ(g_treeHeard.back().oldItem, nullptr);
  EXPECT_EQ(g_treeHeard.back().newItem, a1);
  // Closing the parent moves the caret up to it.
  EXPECT_EQ(Expand(a, TVE_COLLAPSE), 1);
  EXPECT_EQ(Next(TVGN_CARET), a);
  g_treeHeard.clear();
  ClickLabel(b);
  EXPECT_EQ(GetFocus(), tree_);
  EXPECT_EQ(Next(TVGN_CARET), b);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{TVN_SELCHANGEDA, NM_CLICK}));
  EXPECT_EQ(g_treeHeard[0].action, TVC_BYMOUSE);
  EXPECT_EQ(g_treeHeard[0].oldItem, a);

  struct Step {
    int32_t key;
    HTREEITEM caret;
    std::vector<std::string> rows;
  };
  const Step steps[] = {
      {VK_UP, a, {"a", "b"}},           {VK_UP, a, {"a", "b"}},  // at the top
      {VK_RIGHT, a, {"a", "a1", "b"}},                           // opens
      {VK_RIGHT, a1, {"a", "a1", "b"}},                          // to the first child
      {VK_LEFT, a, {"a", "a1", "b"}},                            // to the parent
      {VK_LEFT, a, {"a", "b"}},                                  // closes
      {VK_ADD, a, {"a", "a1", "b"}},    {VK_SUBTRACT, a, {"a", "b"}},
      {VK_DOWN, b, {"a", "b"}},         {VK_DOWN, b, {"a", "b"}},  // at the end
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    InjectKeyStroke(s.key);
    EXPECT_EQ(Next(TVGN_CARET), s.caret);
    EXPECT_EQ(RowTexts(), s.rows);
  }
  g_treeHeard.clear();
  InjectKeyStroke(VK_RETURN);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{NM_RETURN}));
  // A double click on a label tells NM_DBLCLK and opens the item.
  g_treeHeard.clear();
  ClickLabel(a, true);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{TVN_SELCHANGEDA, NM_CLICK, NM_DBLCLK, TVN_ITEMEXPANDINGA,
                                            TVN_ITEMEXPANDEDA}));
  EXPECT_TRUE(Shown().rows[0].expanded);
  // Deleting the caret leaves none.
  SendMessageA(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a));
  EXPECT_EQ(Next(TVGN_CARET), nullptr);
}

// More rows than the height: the bar shows and the view follows the caret.
TEST_F(TreeViewTest, RowsBeyondTheHeightScroll) {
  Make(100);
  EXPECT_FALSE(GetWindowLongA(tree_, GWL_STYLE) & WS_VSCROLL);
  std::vector<HTREEITEM> items;
  for (int32_t i = 0; i < 30; ++i) items.push_back(Add(TVI_ROOT, ("row " + std::to_string(i)).c_str()));
  EXPECT_TRUE(GetWindowLongA(tree_, GWL_STYLE) & WS_VSCROLL);
  const int32_t page = 100 / Shown().rowHeight;
  EXPECT_EQ(SendMessageA(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(items[20])), 1);
  EXPECT_EQ(Shown().top, 20 - page + 1);
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items[static_cast<size_t>(20 - page + 1)]);
  EXPECT_EQ(GetScrollPos(tree_, SB_VERT), 20 - page + 1);
  EXPECT_EQ(SendMessageA(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(items[20])), 0);  // in view
  SendMessageA(tree_, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(items[3]));
  EXPECT_EQ(Shown().top, 3);
  SendMessageA(tree_, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(Shown().top, 30 - page);
  SendMessageA(tree_, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(Shown().top, 30 - page);
  SendMessageA(tree_, WM_VSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(Shown().top, 30 - 2 * page);
  // The caret moved by a key is brought into view.
  SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items[0]));
  EXPECT_EQ(Shown().top, 0);
  SetFocus(tree_);
  for (int32_t i = 0; i < page; ++i) InjectKeyStroke(VK_DOWN);
  EXPECT_EQ(Shown().top, 1);
  // Hit tests of the rows and outside them.
  TVHITTESTINFO hit{{30, Shown().rowHeight + 2}, 0, nullptr};
  EXPECT_EQ(SendMessageA(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)),
            reinterpret_cast<LRESULT>(items[2]));
  EXPECT_EQ(hit.flags, TVHT_ONITEMLABEL);
  hit.pt = POINT{5, 2};
  SendMessageA(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  EXPECT_EQ(hit.flags, TVHT_ONITEMINDENT);  // no button: no children
  hit.pt = POINT{5, -3};
  EXPECT_EQ(SendMessageA(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0);
  EXPECT_EQ(hit.flags, TVHT_ABOVE);
  // All deleted: no bar.
  SendMessageA(tree_, TVM_DELETEITEM, 0, 0);
  EXPECT_FALSE(GetWindowLongA(tree_, GWL_STYLE) & WS_VSCROLL);
}

// The plain style: the closed button's plus, the open one's minus, the
// lines, and the caret's label band while the tree has the focus.
TEST_F(TreeViewTest, DrawnWithLinesButtonsAndTheCaretBand) {
  Make();
  const HTREEITEM a = Add(TVI_ROOT, "this <Clicker>");
  Add(a, "spin: 0x00401000 <Track>");
  const HTREEITEM s2 = Add(a, "stopped: FALSE");
  const HTREEITEM n = Add(TVI_ROOT, "now: 3");
  Add(n, "<unavailable>");
  Expand(a, TVE_EXPAND);
  SetFocus(tree_);
  SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(s2));
  UpdateWindow(tree_);
  const platform::TreeViewShown shown = Shown();
  const int32_t h = shown.rowHeight;
  platform::WindowPixelsView v{};
  ASSERT_TRUE(WindowPixels(tree_, &v));
  const uint32_t window = TvPixel(GetSysColor(COLOR_WINDOW)), shadow = TvPixel(GetSysColor(COLOR_BTNSHADOW)),
                 text = TvPixel(GetSysColor(COLOR_WINDOWTEXT)),
                 highlight = TvPixel(GetSysColor(COLOR_HIGHLIGHT));
  // Row 0 (open): a minus at (9, h / 2) in its box, no upright.
  const int32_t cy0 = h / 2, cy3 = 3 * h + h / 2;
  EXPECT_EQ(TvViewPixel(v, 5, cy0), shadow);  // the box's left edge
  EXPECT_EQ(TvViewPixel(v, 9, cy0), text);
  EXPECT_EQ(TvViewPixel(v, 7, cy0), text);
  EXPECT_EQ(TvViewPixel(v, 9, cy0 - 2), window);
  // Row 3 (closed): a plus.
  EXPECT_EQ(TvViewPixel(v, 9, cy3 - 2), text);
  EXPECT_EQ(TvViewPixel(v, 11, cy3), text);
  // The root line joins rows 0 and 3 through the cell of the root level.
  EXPECT_EQ(TvViewPixel(v, 9, 2 * h + 1), shadow);
  // The children's lines in the second cell, and the horizontal stub.
  EXPECT_EQ(TvViewPixel(v, 19 + 9, h + 1), shadow);
  EXPECT_EQ(TvViewPixel(v, 19 + 15, h + h / 2), shadow);
  // Below the last child of "a", no line in its cell.
  EXPECT_EQ(TvViewPixel(v, 19 + 9, 3 * h - 2), window);
  // The caret's band: from the label's left, filled with the highlight.
  const RECT band = shown.rows[2].screenLabel;
  RECT win{};
  GetWindowRect(tree_, &win);
  EXPECT_EQ(band.left - win.left, 38);
  EXPECT_EQ(TvViewPixel(v, 38, 2 * h + 1), highlight);
  EXPECT_EQ(TvViewPixel(v, band.right - win.left - 1, 2 * h + 1), highlight);
  EXPECT_EQ(TvViewPixel(v, band.right - win.left, 2 * h + 1), window);
  EXPECT_EQ(TvViewPixel(v, 37, 2 * h + 1), window);
  std::vector<uint32_t> picture;
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) picture.push_back(TvViewPixel(v, x, y));
  SaveTestPicture("common_controls", "tree_view", v.width, v.height, picture);
}

}  // namespace
