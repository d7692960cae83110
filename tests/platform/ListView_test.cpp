// The list view in its report view: the messages' answers over a table of
// steps, single selection with its change notices, the click on an item's
// icon or label as the breakpoint dialog hit-tests it, keys, both scroll
// bars, and the rows drawn with their icons, selection band and header.
#include "platform/win/ListView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/Resources.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "support/InjectedClicks.h"
#include "support/TestPictures.h"

namespace {

struct LvNotice {
  uint32_t code;
  int32_t item;
  uint32_t newState, oldState;
  LPARAM data;
  POINT point;
  uint16_t key;
};
std::vector<LvNotice> g_lvHeard;

LRESULT LvParentProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_NOTIFY) return DefWindowProcA(window, message, wParam, lParam);
  const auto* h = reinterpret_cast<const NMHDR*>(lParam);
  LvNotice n{h->code, -9, 0, 0, 0, {0, 0}, 0};
  if (h->code == LVN_ITEMCHANGED) {
    const auto* v = reinterpret_cast<const NMLISTVIEW*>(lParam);
    n = LvNotice{h->code, v->iItem, v->uNewState, v->uOldState, v->lParam, v->ptAction, 0};
  } else if (h->code == NM_CLICK || h->code == NM_DBLCLK) {
    const auto* a = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
    n = LvNotice{h->code, a->iItem, 0, 0, a->lParam, a->ptAction, 0};
  } else if (h->code == LVN_KEYDOWN) {
    n.key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
  }
  g_lvHeard.push_back(n);
  return 0;
}

uint32_t LvPixel(COLORREF c) { return platform::GdiPixelTo32(platform::GdiPixelOf(c, 32), 32) & 0xFFFFFF; }

uint32_t LvViewPixel(const platform::WindowPixelsView& v, int32_t x, int32_t y) {
  return *reinterpret_cast<const uint32_t*>(v.bits + y * v.rowBytes + x * 4) & 0xFFFFFF;
}

class ListViewTest : public testing::Test {
 protected:
  ListViewTest() {
    const INITCOMMONCONTROLSEX request{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    EXPECT_EQ(InitCommonControlsEx(&request), 1);
    WNDCLASSA c{};
    c.lpfnWndProc = LvParentProc;
    c.lpszClassName = "ListViewTestParent";
    RegisterClassA(&c);
    g_lvHeard.clear();
    parent_ = CreateWindowExA(0, "ListViewTestParent", "parent", WS_POPUP | WS_VISIBLE, 100, 100, 320, 240, 0,
                              0, 0, nullptr);
  }
  ~ListViewTest() override {
    DestroyWindow(parent_);
    UnregisterClassA("ListViewTestParent", 0);
    if (images_) ImageList_Destroy(images_);
    platform::InputReset();
  }
  // The breakpoint dialog's list: report view, single selection, no header,
  // a small image list of the empty (0) and ticked (1) box, one column.
  HWND MakeDialogList(int32_t height = 120) {
    list_ = CreateWindowExA(0, WC_LISTVIEWA, "",
                            WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER, 10, 10,
                            200, height, parent_, 1006, 0, nullptr);
    images_ = ImageList_Create(16, 16, ILC_COLOR4 | ILC_MASK, 2, 2);
    ImageList_AddIcon(images_, LoadIconA(0, MAKEINTRESOURCEA(142)));
    ImageList_AddIcon(images_, LoadIconA(0, MAKEINTRESOURCEA(141)));
    EXPECT_EQ(SendMessageA(list_, LVM_SETIMAGELIST, LVSIL_SMALL, static_cast<LPARAM>(images_)), 0);
    Column(0, "Breakpoint", 200);
    return list_;
  }
  LRESULT Column(int32_t at, const char* title, int32_t width) {
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    c.fmt = LVCFMT_LEFT;
    c.cx = width;
    c.pszText = const_cast<char*>(title);
    return SendMessageA(list_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&c));
  }
  LRESULT Insert(int32_t at, const char* text, int32_t image = 0, LPARAM data = 0) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = at;
    item.pszText = const_cast<char*>(text);
    item.iImage = image;
    item.lParam = data;
    return SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  platform::ListViewShown Shown() {
    platform::ListViewShown shown;
    EXPECT_TRUE(platform::ReadListView(list_, &shown));
    return shown;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const auto& i : Shown().items) out.push_back(i.text);
    return out;
  }
  void Select(int32_t index, bool on = true) {
    LVITEMA item{};
    item.state = on ? LVIS_SELECTED : 0;
    item.stateMask = LVIS_SELECTED;
    SendMessageA(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  LRESULT Selected() { return SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED); }
  // A press and release at a client point of the list.
  void ClickAt(int32_t x, int32_t y) {
    POINT origin{0, 0};
    ClientToScreen(list_, &origin);
    InjectClickAt(origin, x, y);
  }
  HWND parent_ = 0;
  HWND list_ = 0;
  HIMAGELIST images_ = 0;
};

// Each step's answer, then the texts and the selection mark after it.
TEST_F(ListViewTest, ItemMessagesKeepTextsAndTheMark) {
  MakeDialogList();
  struct Step {
    const char* name;
    char op;  // 'i' insert, 'd' delete, 'a' delete all, 'm' set mark
    int32_t index;
    const char* text;
    LRESULT answer;
    std::vector<std::string> texts;
    int32_t mark;
  };
  const Step steps[] = {
      {"first", 'i', 0, "{Clicker.ksc}.12", 0, {"{Clicker.ksc}.12"}, -1},
      {"past the end appends", 'i', 7, "{Clicker.ksc}.30", 1, {"{Clicker.ksc}.12", "{Clicker.ksc}.30"}, -1},
      {"negative refused", 'i', -1, "x", -1, {"{Clicker.ksc}.12", "{Clicker.ksc}.30"}, -1},
      {"mark the second", 'm', 1, nullptr, -1, {"{Clicker.ksc}.12", "{Clicker.ksc}.30"}, 1},
      {"insert before moves it",
       'i',
       0,
       "{a.ksc}.1",
       0,
       {"{a.ksc}.1", "{Clicker.ksc}.12", "{Clicker.ksc}.30"},
       2},
      {"delete before moves it", 'd', 0, nullptr, 1, {"{Clicker.ksc}.12", "{Clicker.ksc}.30"}, 1},
      {"bad delete", 'd', 2, nullptr, 0, {"{Clicker.ksc}.12", "{Clicker.ksc}.30"}, 1},
      {"delete the marked one", 'd', 1, nullptr, 1, {"{Clicker.ksc}.12"}, -1},
      {"mark again answers the one before", 'm', 0, nullptr, -1, {"{Clicker.ksc}.12"}, 0},
      {"delete all", 'a', 0, nullptr, 1, {}, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    LRESULT answer = 0;
    if (s.op == 'i') answer = Insert(s.index, s.text);
    if (s.op == 'd') answer = SendMessageA(list_, LVM_DELETEITEM, static_cast<WPARAM>(s.index), 0);
    if (s.op == 'a') answer = SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
    if (s.op == 'm') answer = SendMessageA(list_, LVM_SETSELECTIONMARK, 0, s.index);
    EXPECT_EQ(answer, s.answer);
    EXPECT_EQ(Texts(), s.texts);
    EXPECT_EQ(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(s.texts.size()));
    EXPECT_EQ(SendMessageA(list_, LVM_GETSELECTIONMARK, 0, 0), s.mark);
  }
}

TEST_F(ListViewTest, ItemFieldsAreSetAndReadBack) {
  MakeDialogList();
  Insert(0, "{Clicker.ksc}.12", 1, 7);
  char buffer[8] = "xxxxxxx";
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
  item.pszText = buffer;
  item.cchTextMax = 5;
  item.stateMask = LVIS_SELECTED;
  ASSERT_EQ(SendMessageA(list_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 1);
  EXPECT_STREQ(buffer, "{Cli");
  EXPECT_EQ(buffer[5], 'x');
  EXPECT_EQ(item.iImage, 1);
  EXPECT_EQ(item.lParam, 7);
  EXPECT_EQ(item.state, 0u);
  // The check box flipped, as the dialog does on a click at the left.
  LVITEMA set{};
  set.mask = LVIF_IMAGE;
  set.iImage = 0;
  EXPECT_EQ(SendMessageA(list_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set)), 1);
  EXPECT_EQ(Shown().items[0].image, 0);
  set.mask = LVIF_TEXT;
  set.pszText = const_cast<char*>("{Clicker.ksc}.13");
  SendMessageA(list_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set));
  char whole[32] = {};
  LVITEMA text{};
  text.pszText = whole;
  text.cchTextMax = sizeof whole;
  EXPECT_EQ(SendMessageA(list_, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&text)), 16);
  EXPECT_STREQ(whole, "{Clicker.ksc}.13");
  // Refused: another column, an item not there.
  set.iSubItem = 1;
  EXPECT_EQ(SendMessageA(list_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set)), 0);
  item.iItem = 1;
  EXPECT_EQ(SendMessageA(list_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 0);
  EXPECT_EQ(SendMessageA(list_, LVM_GETITEMTEXTA, 3, reinterpret_cast<LPARAM>(&text)), 0);
  EXPECT_EQ(SendMessageA(list_, LVM_GETIMAGELIST, LVSIL_SMALL, 0), static_cast<LRESULT>(images_));
}

// One selection at a time; each item's change told once with its states.
TEST_F(ListViewTest, SingleSelectionTellsEachChange) {
  MakeDialogList();
  for (int32_t i = 0; i < 3; ++i) Insert(i, "item", 0, 100 + i);
  EXPECT_EQ(Selected(), -1);
  Select(1);
  EXPECT_EQ(Selected(), 1);
  ASSERT_EQ(g_lvHeard.size(), 1u);
  EXPECT_EQ(g_lvHeard[0].code, LVN_ITEMCHANGED);
  EXPECT_EQ(g_lvHeard[0].item, 1);
  EXPECT_EQ(g_lvHeard[0].newState, LVIS_SELECTED);
  EXPECT_EQ(g_lvHeard[0].oldState, 0u);
  EXPECT_EQ(g_lvHeard[0].data, 101);
  g_lvHeard.clear();
  Select(2);
  EXPECT_EQ(Selected(), 2);
  EXPECT_EQ(SendMessageA(list_, LVM_GETNEXTITEM, 2, LVNI_SELECTED), -1);
  ASSERT_EQ(g_lvHeard.size(), 2u);  // in item order: 1 cleared, 2 selected
  EXPECT_EQ(g_lvHeard[0].item, 1);
  EXPECT_EQ(g_lvHeard[0].newState, 0u);
  EXPECT_EQ(g_lvHeard[1].item, 2);
  g_lvHeard.clear();
  Select(2);  // no change: nothing told
  EXPECT_TRUE(g_lvHeard.empty());
  Select(-1, false);
  EXPECT_EQ(Selected(), -1);
  EXPECT_EQ(SendMessageA(list_, LVM_GETITEMSTATE, 2, LVIS_SELECTED), 0);
  EXPECT_EQ(SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_ALL), 0);
  EXPECT_EQ(SendMessageA(list_, LVM_GETNEXTITEM, 0, LVNI_ALL), 1);
}

// The breakpoint dialog's click: the press point hit-tests to the item's
// icon (the leftmost 16 pixels) or label; the parent hears NM_CLICK with the
// item and the point. Keys tell LVN_KEYDOWN first.
TEST_F(ListViewTest, ClicksAndKeysSelectAndTell) {
  MakeDialogList();
  for (int32_t i = 0; i < 3; ++i) Insert(i, "{Clicker.ksc}.12", 1, 100 + i);
  const int32_t h = Shown().rowHeight;
  EXPECT_EQ(h, 18);  // the 16-pixel images and 2
  struct Hit {
    POINT pt;
    int32_t item;
    uint32_t flags;
  };
  const Hit hits[] = {
      {{0, 1}, 0, LVHT_ONITEMICON},        {{15, h + 5}, 1, LVHT_ONITEMICON},
      {{16, h + 5}, -1, LVHT_NOWHERE},     {{18, h + 5}, 1, LVHT_ONITEMLABEL},
      {{199, 2 * h}, 2, LVHT_ONITEMLABEL}, {{50, 3 * h + 1}, -1, LVHT_NOWHERE},
      {{50, -1}, -1, LVHT_ABOVE},
  };
  for (const Hit& t : hits) {
    LVHITTESTINFO info{t.pt, 0, 0, 0};
    EXPECT_EQ(SendMessageA(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), t.item)
        << t.pt.x << "," << t.pt.y;
    EXPECT_EQ(info.flags, t.flags) << t.pt.x << "," << t.pt.y;
  }
  ClickAt(5, h + 5);
  EXPECT_EQ(GetFocus(), list_);
  EXPECT_EQ(Selected(), 1);
  EXPECT_EQ(SendMessageA(list_, LVM_GETSELECTIONMARK, 0, 0), 1);
  ASSERT_FALSE(g_lvHeard.empty());
  const LvNotice click = g_lvHeard.back();
  EXPECT_EQ(click.code, NM_CLICK);
  EXPECT_EQ(click.item, 1);
  EXPECT_EQ(click.data, 101);
  EXPECT_EQ(click.point.x, 5);
  EXPECT_EQ(click.point.y, h + 5);
  // Below the rows: the selection goes, the click is told on no item.
  g_lvHeard.clear();
  ClickAt(50, 5 * h);
  EXPECT_EQ(Selected(), -1);
  ASSERT_EQ(g_lvHeard.size(), 2u);
  EXPECT_EQ(g_lvHeard[0].code, LVN_ITEMCHANGED);
  EXPECT_EQ(g_lvHeard[1].code, NM_CLICK);
  EXPECT_EQ(g_lvHeard[1].item, -1);
  // A quick second press on a label is a double click.
  g_lvHeard.clear();
  ClickAt(40, 2 * h + 3);
  ClickAt(40, 2 * h + 3);
  EXPECT_EQ(g_lvHeard.back().code, NM_DBLCLK);
  EXPECT_EQ(g_lvHeard.back().item, 2);
  g_lvHeard.clear();
  InjectKeyStroke(VK_UP);
  EXPECT_EQ(Selected(), 1);
  ASSERT_GE(g_lvHeard.size(), 1u);
  EXPECT_EQ(g_lvHeard[0].code, LVN_KEYDOWN);
  EXPECT_EQ(g_lvHeard[0].key, VK_UP);
  InjectKeyStroke(VK_END);
  EXPECT_EQ(Selected(), 2);
  EXPECT_EQ(SendMessageA(list_, LVM_GETSELECTIONMARK, 0, 0), 2);
  InjectKeyStroke(VK_HOME);
  EXPECT_EQ(Selected(), 0);
}

// The error list's shape: no header, one column 1000 pixels wide: both
// bars once the rows and the column pass the client area.
TEST_F(ListViewTest, RowsAndColumnsBeyondTheClientScroll) {
  list_ = CreateWindowExA(0, WC_LISTVIEWA, "",
                          WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS, 10, 10,
                          200, 100, parent_, 1028, 0, nullptr);
  Column(0, "", 1000);
  EXPECT_TRUE(GetWindowLongA(list_, GWL_STYLE) & WS_HSCROLL);
  EXPECT_FALSE(GetWindowLongA(list_, GWL_STYLE) & WS_VSCROLL);
  SendMessageA(list_, WM_SETREDRAW, 0, 0);
  for (int32_t i = 0; i < 40; ++i) Insert(i, ("error: a.ksc(" + std::to_string(i + 1) + ") no").c_str());
  EXPECT_FALSE(GetWindowLongA(list_, GWL_STYLE) & WS_VSCROLL);  // held off
  SendMessageA(list_, WM_SETREDRAW, 1, 0);
  EXPECT_TRUE(GetWindowLongA(list_, GWL_STYLE) & WS_VSCROLL);
  const int32_t h = Shown().rowHeight;
  RECT client{};
  GetClientRect(list_, &client);
  const int32_t page = client.bottom / h;
  EXPECT_EQ(SendMessageA(list_, LVM_ENSUREVISIBLE, 30, 0), 1);
  EXPECT_EQ(Shown().top, 30 - page + 1);
  RECT r{LVIR_LABEL, 0, 0, 0};
  ASSERT_EQ(SendMessageA(list_, LVM_GETITEMRECT, 30, reinterpret_cast<LPARAM>(&r)), 1);
  EXPECT_EQ(r.top, (page - 1) * h);
  EXPECT_EQ(r.left, 0);  // no images: the label from the left
  EXPECT_EQ(r.right, 1000);
  SendMessageA(list_, WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(Shown().scrollX, 10);
  SendMessageA(list_, WM_HSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(Shown().scrollX, 1000 - client.right);
  SendMessageA(list_, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(Shown().top, 0);
  r = RECT{LVIR_BOUNDS, 0, 0, 0};
  SendMessageA(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, client.right - 1000);
  SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_FALSE(GetWindowLongA(list_, GWL_STYLE) & WS_VSCROLL);
}

// The dialog's list with the ticked and the empty box at each row's left
// and the selection band, and a list with its header drawn.
TEST_F(ListViewTest, DrawnWithIconsBandAndHeader) {
  MakeDialogList(80);
  Insert(0, "{Clicker.ksc}.12", 1);
  Insert(1, "{Clicker.ksc}.30", 0);
  SetFocus(list_);
  Select(1);
  const HWND dialogList = list_;
  list_ = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 100, 200, 80, parent_,
                          9, 0, nullptr);
  Column(0, "Name", 120);
  Column(1, "Line", 60);
  Insert(0, "Clicker.ksc");
  UpdateWindow(dialogList);
  UpdateWindow(list_);
  const uint32_t grey = 0x808080, black = 0, white = 0xFFFFFF, window = LvPixel(GetSysColor(COLOR_WINDOW)),
                 highlight = LvPixel(GetSysColor(COLOR_HIGHLIGHT)),
                 face = LvPixel(GetSysColor(COLOR_BTNFACE));
  platform::WindowPixelsView v{};
  ASSERT_TRUE(WindowPixels(dialogList, &v));
  // Row 0 at y 0 to 17, its 16-pixel icon at (0, 1): the ring left
  // transparent, the box's grey frame, the tick.
  EXPECT_EQ(LvViewPixel(v, 0, 1), window);
  EXPECT_EQ(LvViewPixel(v, 1, 2), grey);
  EXPECT_EQ(LvViewPixel(v, 4, 1 + 8), black);
  EXPECT_EQ(LvViewPixel(v, 8, 1 + 12), white);
  // Row 1: the empty box, and the band from x 18 to the column's right.
  EXPECT_EQ(LvViewPixel(v, 4, 18 + 1 + 8), white);
  EXPECT_EQ(LvViewPixel(v, 1, 18 + 2), grey);
  EXPECT_EQ(LvViewPixel(v, 17, 18 + 1), window);
  EXPECT_EQ(LvViewPixel(v, 18, 18 + 1), highlight);
  EXPECT_EQ(LvViewPixel(v, 199, 18 + 16), highlight);
  EXPECT_EQ(LvViewPixel(v, 18, 36), window);
  EXPECT_EQ(LvViewPixel(v, 18, 1), window);  // row 0 is not selected
  std::vector<uint32_t> picture(200 * 170, LvPixel(GetSysColor(COLOR_BTNFACE)));
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) picture[static_cast<size_t>(y) * 200 + x] = LvViewPixel(v, x, y);
  ASSERT_TRUE(WindowPixels(list_, &v));
  // The header: a raised box per column, the face inside.
  EXPECT_EQ(LvViewPixel(v, 0, 0), LvPixel(GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_EQ(LvViewPixel(v, 119, 5), LvPixel(GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(LvViewPixel(v, 100, 3), face);
  EXPECT_EQ(LvViewPixel(v, 190, 3), face);
  const int32_t header = Shown().rowsScreen.top - 200;
  EXPECT_GT(header, 6);
  EXPECT_EQ(LvViewPixel(v, 100, header + 1), window);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x)
      picture[static_cast<size_t>(90 + y) * 200 + x] = LvViewPixel(v, x, y);
  SaveTestPicture("common_controls", "list_view", 200, 170, picture);
}

}  // namespace
