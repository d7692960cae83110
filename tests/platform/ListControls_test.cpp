// The "LISTBOX" and "COMBOBOX" controls: entries sorted, inserted, read
// back (texts of any length) and searched; a list driven by clicks, double
// clicks and keys with the notifications its parent hears; a combo box's
// drop-down list opened, moved through and closed by mouse and keys, read
// back through the driver; a drop-down box's edit field; the open list
// drawn (looked at as a PNG).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/ComboBox.h"
#include "platform/win/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/ListBox.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "support/InjectedClicks.h"
#include "support/TestPictures.h"

namespace {

struct Heard {
  int32_t id;
  uint32_t code;
  bool operator==(const Heard&) const = default;
};
std::vector<Heard> g_listHeard;
int32_t g_listOtherPresses = 0;

LRESULT ListParentProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    g_listHeard.push_back({static_cast<int32_t>(wParam & 0xFFFF), static_cast<uint32_t>(wParam >> 16)});
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT ListOtherProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) ++g_listOtherPresses;
  return DefWindowProcA(window, message, wParam, lParam);
}

class ListControlsTest : public testing::Test {
 protected:
  ListControlsTest() {
    WNDCLASSA c{};
    c.lpfnWndProc = ListParentProc;
    c.lpszClassName = "ListTestParent";
    c.hbrBackground = COLOR_BTNFACE + 1;
    RegisterClassA(&c);
    c.lpfnWndProc = ListOtherProc;
    c.lpszClassName = "ListTestOther";
    RegisterClassA(&c);
    g_listHeard.clear();
    g_listOtherPresses = 0;
    // A frameless shown parent whose client area starts at screen (100, 100).
    parent_ = CreateWindowExA(0, "ListTestParent", "parent", WS_POPUP | WS_VISIBLE, 100, 100, 320, 240, 0, 0,
                              0, nullptr);
  }
  ~ListControlsTest() override {
    DestroyWindow(parent_);
    UnregisterClassA("ListTestParent", 0);
    UnregisterClassA("ListTestOther", 0);
    platform::InputReset();
  }
  HWND Make(const char* className, uint32_t style, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                           static_cast<uint32_t>(id), 0, nullptr);
  }
  static void Add(HWND control, uint32_t message, std::initializer_list<const char*> texts) {
    for (const char* t : texts) SendMessageA(control, message, 0, reinterpret_cast<LPARAM>(t));
  }
  static platform::ListControlShown Read(HWND control) {
    platform::ListControlShown shown;
    EXPECT_TRUE(platform::ReadListControl(control, &shown));
    return shown;
  }
  static void Key(int32_t key, bool alt = false) {
    platform::InjectKey(key, true, alt);
    DrainMessages();
    platform::InjectKey(key, false, alt);
    DrainMessages();
  }
  // A click at the middle of a rectangle in screen coordinates.
  static void ClickScreen(const RECT& r, bool twice = false) {
    InjectClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 0, 0);
    if (twice) InjectClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 0, 0);
  }
  static RECT ScreenRectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
  }
  // The rows' height in the system font.
  int32_t RowHeight() {
    const HWND probe = Make("LISTBOX", 0, 1, 0, 0, 10, 10);
    const auto height = static_cast<int32_t>(SendMessageA(probe, LB_GETITEMHEIGHT, 0, 0));
    DestroyWindow(probe);
    return height;
  }
  HWND parent_ = 0;
};

std::string LongText(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(ListControlsTest, EntriesSortInsertReadAndSearch) {
  for (const uint32_t style : {LBS_SORT, 0u}) {
    SCOPED_TRACE(style ? "sorted" : "unsorted");
    const HWND list = Make("LISTBOX", style | WS_VSCROLL, 5, 10, 10, 150, 100);
    Add(list, LB_ADDSTRING, {"pear", "Apple", "banana", "apple", "Cherry"});
    const std::vector<std::string> sorted{"Apple", "apple", "banana", "Cherry", "pear"};
    const std::vector<std::string> asAdded{"pear", "Apple", "banana", "apple", "Cherry"};
    EXPECT_EQ(Read(list).entries, style ? sorted : asAdded);
    // LB_INSERTSTRING puts an entry at its index whatever the style.
    EXPECT_EQ(SendMessageA(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("zebra")), 1);
    EXPECT_EQ(SendMessageA(list, LB_INSERTSTRING, 99, reinterpret_cast<LPARAM>("x")), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("end")),
              6);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 7);
    // Data per entry; a bad index answers LB_ERR.
    EXPECT_EQ(SendMessageA(list, LB_SETITEMDATA, 2, 0xCAFEF00D), 0);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 2, 0), static_cast<LRESULT>(0xCAFEF00D));
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(-1), 0), LB_ERR);
    // Searches: prefix and exact, letters without case, from the entry
    // after the start round to the first. Sorted: Apple zebra apple banana
    // Cherry pear end; unsorted: pear zebra Apple banana apple Cherry end.
    const auto find = [&](uint32_t message, int32_t after, const char* text) {
      return SendMessageA(list, message, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text));
    };
    const LRESULT first = style ? 0 : 2, second = style ? 2 : 4;
    EXPECT_EQ(find(LB_FINDSTRINGEXACT, -1, "APPLE"), first);
    EXPECT_EQ(find(LB_FINDSTRINGEXACT, static_cast<int32_t>(first), "APPLE"), second);
    EXPECT_EQ(find(LB_FINDSTRINGEXACT, 5, "APPLE"), first);
    EXPECT_EQ(find(LB_FINDSTRING, -1, "ch"), style ? 4 : 5);
    EXPECT_EQ(find(LB_FINDSTRINGEXACT, -1, "app"), LB_ERR);
    EXPECT_EQ(find(LB_FINDSTRING, -1, "app"), first);
    EXPECT_EQ(find(LB_FINDSTRING, -1, "kiwi"), LB_ERR);
    // Delete, then reset.
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 6);
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 6, 0), LB_ERR);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
    DestroyWindow(list);
  }
}

TEST_F(ListControlsTest, TextsOfAnyLengthAndManySortedEntries) {
  const HWND list = Make("LISTBOX", LBS_SORT, 5, 10, 10, 150, 100);
  const std::string long1 = LongText(300), long2 = "B" + LongText(1000);
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(long2.c_str()));
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(long1.c_str()));
  EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 0, 0), 300);
  std::vector<char> buffer(1002, '#');
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer.data())), 1001);
  EXPECT_EQ(std::string(buffer.data()), long2);
  // Thousands of entries in random order come out in order: the blocks
  // split and the search finds each place.
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  uint32_t seed = 12345;
  std::vector<std::string> names;
  for (int32_t i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    names.push_back("n" + std::to_string(seed % 100000));
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names.back().c_str()));
    char got[32] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(got));
    ASSERT_EQ(names.back(), got);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(Read(list).entries, names);
}

// Random adds, inserts, deletes and searches against a plain vector: the
// blocks split and empty, the remembered block goes stale, and the texts,
// places and answers stay those of the vector.
TEST_F(ListControlsTest, RandomOperationsMatchAPlainVector) {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  const auto before = [&](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return fold(x) < fold(y); });
  };
  uint32_t seed = 99;
  const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (const uint32_t style : {LBS_SORT, 0u}) {
    SCOPED_TRACE(style ? "sorted" : "unsorted");
    const HWND list = Make("LISTBOX", style, 5, 10, 10, 150, 100);
    std::vector<std::string> model;
    for (int32_t step = 0; step < 3000; ++step) {
      const uint32_t op = next() % 10;
      const std::string text = (next() % 2 ? "n" : "N") + std::to_string(next() % 400);
      const auto lp = reinterpret_cast<LPARAM>(text.c_str());
      if (op < 6) {
        if (style) {
          const auto at = std::upper_bound(model.begin(), model.end(), text, before);
          ASSERT_EQ(SendMessageA(list, LB_ADDSTRING, 0, lp), at - model.begin());
          model.insert(at, text);
        } else {
          const auto index = static_cast<int32_t>(next() % (model.size() + 1));
          ASSERT_EQ(SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(index), lp), index);
          model.insert(model.begin() + index, text);
        }
      } else if (op < 8 && !model.empty()) {
        const auto index = static_cast<int32_t>(next() % model.size());
        ASSERT_EQ(SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0),
                  static_cast<LRESULT>(model.size() - 1));
        model.erase(model.begin() + index);
      } else if (!model.empty()) {
        // A search from after an entry, round to the start.
        const bool exact = op == 8;
        const auto after = static_cast<int32_t>(next() % model.size());
        LRESULT want = LB_ERR;
        for (size_t k = 1; k <= model.size() && want == LB_ERR; ++k) {
          const size_t i = (static_cast<size_t>(after) + k) % model.size();
          const std::string& m = model[i];
          const bool match = m.size() >= text.size() && (!exact || m.size() == text.size()) &&
                             std::equal(text.begin(), text.end(), m.begin(),
                                        [&](char x, char y) { return fold(x) == fold(y); });
          if (match) want = static_cast<LRESULT>(i);
        }
        ASSERT_EQ(
            SendMessageA(list, exact ? LB_FINDSTRINGEXACT : LB_FINDSTRING, static_cast<WPARAM>(after), lp),
            want);
      }
      if (!model.empty()) {
        const auto index = static_cast<int32_t>(next() % model.size());
        char got[16] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(got));
        ASSERT_EQ(model[static_cast<size_t>(index)], got) << "step " << step;
      }
    }
    EXPECT_EQ(Read(list).entries, model);
    DestroyWindow(list);
  }
}

// Steps: 'c' a click on entry n (the digit after it), 'd' a double click
// on entry n, 'v' Down, '^' Up, 'e' End, 'h' Home, 'n' Page Down.
struct ListCase {
  const char* name;
  uint32_t style;
  const char* steps;
  int32_t selected;
  std::vector<uint16_t> codes;  // LBN_SELCHANGE and LBN_DBLCLK heard, in order
};

TEST_F(ListControlsTest, ClicksAndKeysSelectAndTellTheParent) {
  const ListCase cases[] = {
      {"click, notify", LBS_NOTIFY, "c2", 2, {LBN_SELCHANGE}},
      {"click, quiet", 0, "c2", 2, {}},
      {"double click", LBS_NOTIFY, "d3", 3, {LBN_SELCHANGE, LBN_DBLCLK}},
      {"Down from none, Down, Up", LBS_NOTIFY, "vv^", 0, {LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}},
      {"End, Home", LBS_NOTIFY, "eh", 0, {LBN_SELCHANGE, LBN_SELCHANGE}},
      {"Page Down moves a page less one", 0, "c0n", 4, {}},
      {"Up at the top stays", LBS_NOTIFY, "c0^", 0, {LBN_SELCHANGE}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_listHeard.clear();
    // Five whole rows show.
    const HWND list = Make("LISTBOX", c.style | WS_VSCROLL, 9, 10, 10, 150, 5 * RowHeight());
    for (int32_t i = 0; i < 12; ++i)
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("entry " + std::to_string(i)).c_str()));
    SetFocus(list);
    g_listHeard.clear();
    for (const char* s = c.steps; *s; ++s) {
      if (*s == 'c' || *s == 'd') {
        RECT row{};
        ASSERT_TRUE(platform::ListEntryScreenRect(list, s[1] - '0', &row));
        ClickScreen(row, *s == 'd');
        ++s;
      }
      if (*s == 'v') Key(VK_DOWN);
      if (*s == '^') Key(VK_UP);
      if (*s == 'e') Key(VK_END);
      if (*s == 'h') Key(VK_HOME);
      if (*s == 'n') Key(VK_NEXT);
    }
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), c.selected);
    std::vector<uint16_t> codes;
    for (const Heard& h : g_listHeard)
      if (h.code == LBN_SELCHANGE || h.code == LBN_DBLCLK) codes.push_back(static_cast<uint16_t>(h.code));
    EXPECT_EQ(codes, c.codes);
    for (const Heard& h : g_listHeard) EXPECT_EQ(h.id, 9);
    DestroyWindow(list);
  }
}

TEST_F(ListControlsTest, TheSelectionScrollsIntoViewAndSetCurSelAnswers) {
  const HWND list = Make("LISTBOX", LBS_NOTIFY | WS_VSCROLL, 9, 10, 10, 150, 100);
  for (int32_t i = 0; i < 30; ++i)
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("row " + std::to_string(i)).c_str()));
  SetFocus(list);
  Key(VK_END);
  const platform::ListControlShown shown = Read(list);
  const int32_t page = (shown.listScreen.bottom - shown.listScreen.top) / shown.rowHeight;
  EXPECT_EQ(shown.selected, 29);
  EXPECT_EQ(shown.top, 30 - page);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 30 - page);
  // LB_SETCURSEL tells nothing; clearing answers LB_ERR, as does an index
  // past the end, which clears too.
  g_listHeard.clear();
  EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 3, 0), 3);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 3);
  EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
  SendMessageA(list, LB_SETCURSEL, 3, 0);
  EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 30, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_TRUE(g_listHeard.empty());
  // Deleting an entry before the selection keeps it on its entry.
  SendMessageA(list, LB_SETCURSEL, 5, 0);
  SendMessageA(list, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 4);
  DestroyWindow(list);
}

std::vector<uint16_t> ComboCodes() {
  std::vector<uint16_t> codes;
  for (const Heard& h : g_listHeard)
    if (h.code == CBN_SELCHANGE || h.code == CBN_CLOSEUP || h.code == CBN_DROPDOWN)
      codes.push_back(static_cast<uint16_t>(h.code));
  return codes;
}

TEST_F(ListControlsTest, ADropDownListOpensMovesAndCloses) {
  const HWND combo = Make("COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 4, 10, 10, 120, 120);
  Add(combo, CB_ADDSTRING, {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"});
  // The box takes its field's height; the height it was made with is the list's.
  const RECT box = ScreenRectOf(combo);
  EXPECT_LT(box.bottom - box.top, 30);
  EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
  // A click opens it, lit on the selection, below the box.
  ClickScreen(box);
  platform::ListControlShown shown = Read(combo);
  EXPECT_TRUE(shown.dropped);
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
  EXPECT_EQ(shown.highlighted, 1);
  EXPECT_EQ(shown.listScreen.top, box.bottom + 1);
  EXPECT_LE(shown.listScreen.bottom, box.top + 120 + 1);
  const HWND popup = shown.listWindow;
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_EQ(GetFocus(), combo);
  EXPECT_EQ(ComboCodes(), (std::vector<uint16_t>{CBN_DROPDOWN}));
  // Down twice moves the light only.
  g_listHeard.clear();
  Key(VK_DOWN);
  Key(VK_DOWN);
  shown = Read(combo);
  EXPECT_EQ(shown.highlighted, 3);
  EXPECT_EQ(shown.selected, 1);
  EXPECT_TRUE(g_listHeard.empty());
  // A click on the lit entry chooses it: one change, then the close.
  RECT row{};
  ASSERT_TRUE(platform::ListEntryScreenRect(combo, 3, &row));
  ClickScreen(row);
  shown = Read(combo);
  EXPECT_FALSE(shown.dropped);
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_EQ(shown.selected, 3);
  EXPECT_EQ(shown.editText, "four");
  EXPECT_EQ(ComboCodes(), (std::vector<uint16_t>{CBN_SELCHANGE, CBN_CLOSEUP}));
  EXPECT_EQ(GetCapture(), 0u);
  // Closed, Down selects at once.
  g_listHeard.clear();
  Key(VK_DOWN);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 4);
  EXPECT_EQ(ComboCodes(), (std::vector<uint16_t>{CBN_SELCHANGE}));
  // Alt+Down opens, Down and Return choose; F4 opens, Down and Escape
  // close unchanged.
  g_listHeard.clear();
  Key(VK_DOWN, true);
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 5);
  Key(VK_F4);
  Key(VK_END);
  Key(VK_ESCAPE);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 5);
  EXPECT_EQ(ComboCodes(),
            (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP, CBN_DROPDOWN, CBN_CLOSEUP}));
  // More entries than rows: a click on the scroll bar's lower arrow
  // scrolls the open list a row and leaves it open.
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  SendMessageA(combo, CB_SHOWDROPDOWN, 1, 0);
  shown = Read(combo);
  ASSERT_LT(static_cast<size_t>((shown.listScreen.bottom - shown.listScreen.top) / shown.rowHeight),
            shown.entries.size());
  EXPECT_EQ(shown.top, 0);
  InjectClickAt(
      POINT{shown.listScreen.right + GetSystemMetrics(SM_CXVSCROLL) / 2, shown.listScreen.bottom - 4}, 0, 0);
  shown = Read(combo);
  EXPECT_TRUE(shown.dropped);
  EXPECT_EQ(shown.top, 1);
  EXPECT_EQ(shown.selected, 0);
  SendMessageA(combo, CB_SETCURSEL, 5, 0);
  // CB_SHOWDROPDOWN opens and closes unchanged.
  Key(VK_HOME);
  SendMessageA(combo, CB_SHOWDROPDOWN, 0, 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 5);
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
  DestroyWindow(combo);
}

TEST_F(ListControlsTest, APressElsewhereClosesTheListAndGoesOn) {
  const HWND combo = Make("COMBOBOX", CBS_DROPDOWNLIST, 4, 10, 10, 120, 100);
  const HWND other = CreateWindowExA(0, "ListTestOther", "", WS_CHILD | WS_VISIBLE, 200, 150, 100, 50,
                                     parent_, 0, 0, nullptr);
  Add(combo, CB_ADDSTRING, {"alpha", "beta", "gamma"});
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  ClickScreen(ScreenRectOf(combo));
  Key(VK_DOWN);
  g_listHeard.clear();
  ClickScreen(ScreenRectOf(other));
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(ComboCodes(), (std::vector<uint16_t>{CBN_CLOSEUP}));
  EXPECT_EQ(g_listOtherPresses, 1);
  // A press on the box itself only closes the list.
  ClickScreen(ScreenRectOf(combo));
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
  ClickScreen(ScreenRectOf(combo));
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(g_listOtherPresses, 1);
  // Just right of the open list, over the parent: closed as well.
  ClickScreen(ScreenRectOf(combo));
  ASSERT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
  const RECT list = Read(combo).listScreen;
  InjectClickAt(POINT{list.right + 6, list.top + 3}, 0, 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
  DestroyWindow(other);
  DestroyWindow(combo);
}

TEST_F(ListControlsTest, ADropDownBoxShowsItsChoiceInItsEditField) {
  const HWND combo = Make("COMBOBOX", CBS_DROPDOWN, 4, 10, 10, 120, 100);
  const HWND edit = GetWindow(combo, GW_CHILD);
  ASSERT_NE(edit, 0u);
  EXPECT_EQ(GetDlgCtrlID(edit), kComboEditId);
  char name[16] = {};
  GetClassNameA(edit, name, sizeof name);
  EXPECT_STREQ(name, "EDIT");
  Add(combo, CB_ADDSTRING, {"red", "green", "blue"});
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(Read(combo).editText, "green");
  // The focus goes on to the edit field; Down there selects the next entry.
  SetFocus(combo);
  EXPECT_EQ(GetFocus(), edit);
  g_listHeard.clear();
  Key(VK_DOWN);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
  char text[16] = {};
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "blue");
  EXPECT_EQ(ComboCodes(), (std::vector<uint16_t>{CBN_SELCHANGE}));
  // The chosen text stands selected; typed after it (End moves the caret
  // there: closed, the box leaves End to the field) it reaches the box's text.
  Key(VK_END);
  platform::InjectText("!");
  DrainMessages();
  EXPECT_EQ(Read(combo).editText, "blue!");
  // A click on the button opens the list.
  const RECT box = ScreenRectOf(combo);
  InjectClickAt(POINT{box.right - 5, (box.top + box.bottom) / 2}, 0, 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
  Key(VK_UP);
  Key(VK_RETURN);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Read(combo).editText, "green");
  DestroyWindow(combo);
}

uint32_t ListPixel(COLORREF c) { return platform::GdiPixelTo32(platform::GdiPixelOf(c, 32), 32) & 0xFFFFFF; }

uint32_t ListViewPixel(const platform::WindowPixelsView& v, int32_t x, int32_t y) {
  return reinterpret_cast<const uint32_t*>(v.bits + y * v.rowBytes)[x] & 0xFFFFFF;
}

// The first column of the row at `y` holding the text's colour, -1 for none.
int32_t FirstInkColumn(HWND list, int32_t y) {
  UpdateWindow(list);
  platform::WindowPixelsView v{};
  if (!WindowPixels(list, &v)) return -1;
  const uint32_t ink = ListPixel(GetSysColor(COLOR_WINDOWTEXT));
  for (int32_t x = 0; x < v.width; ++x)
    if (ListViewPixel(v, x, y) == ink) return x;
  return -1;
}

TEST_F(ListControlsTest, TabsMoveTextToTheStops) {
  // A tab first: the text starts at the stop (every 32 dialog units by
  // default, or the one spacing given, in quarters of the average width).
  const HWND probe = Make("LISTBOX", 0, 1, 0, 0, 10, 10);
  HDC dc = GetDC(probe);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(probe, dc);
  DestroyWindow(probe);
  const int32_t average = tm.tmAveCharWidth;
  struct Case {
    const char* what;
    uint32_t style;
    std::vector<int32_t> stops;
    int32_t stopPixels;  // where the text may start at the earliest
  };
  const Case cases[] = {
      {"default stops", LBS_USETABSTOPS, {}, 32 * average / 4},
      {"one spacing", LBS_USETABSTOPS, {64}, 64 * average / 4},
      {"two stops", LBS_USETABSTOPS, {48, 80}, 48 * average / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HWND list = Make("LISTBOX", c.style, 2, 0, 0, 300, 60);
    if (!c.stops.empty()) {
      EXPECT_EQ(SendMessageA(list, LB_SETTABSTOPS, c.stops.size(), reinterpret_cast<LPARAM>(c.stops.data())),
                1);
    }
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\tMMM"));
    const int32_t row = static_cast<int32_t>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    const int32_t first = FirstInkColumn(list, row / 2);
    EXPECT_GE(first, 2 + c.stopPixels);
    EXPECT_LE(first, 2 + c.stopPixels + average);
    DestroyWindow(list);
  }
  // Without LBS_USETABSTOPS the text is not moved to a stop.
  const HWND plain = Make("LISTBOX", 0, 3, 0, 0, 300, 60);
  SendMessageA(plain, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\tMMM"));
  EXPECT_LT(FirstInkColumn(plain, 6), 32 * average / 4);
  DestroyWindow(plain);
}

TEST_F(ListControlsTest, AnOpenListIsDrawn) {
  const HWND list = Make("LISTBOX", LBS_NOTIFY | WS_VSCROLL, 3, 10, 60, 140, 90);
  for (const char* t : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessageA(list, LB_SETCURSEL, 2, 0);
  const HWND combo = Make("COMBOBOX", CBS_DROPDOWNLIST, 4, 170, 10, 130, 110);
  Add(combo, CB_ADDSTRING, {"Circle", "Square", "Triangle", "Hexagon"});
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  ClickScreen(ScreenRectOf(combo));
  Key(VK_DOWN);
  const platform::ListControlShown shown = Read(combo);
  ASSERT_TRUE(shown.dropped);
  for (HWND w : {list, combo, shown.listWindow}) UpdateWindow(w);
  platform::WindowPixelsView v{};
  // The list's selected row and the open list's lit row in the highlight.
  const uint32_t lit = ListPixel(GetSysColor(COLOR_HIGHLIGHT));
  ASSERT_TRUE(WindowPixels(shown.listWindow, &v));
  EXPECT_EQ(ListViewPixel(v, v.width - 4, 1 + shown.rowHeight + shown.rowHeight / 2), lit);
  EXPECT_NE(ListViewPixel(v, v.width - 4, 1 + shown.rowHeight / 2), lit);
  // The parent and the open list for a person to look at.
  std::vector<uint32_t> picture(320 * 240, ListPixel(GetSysColor(COLOR_BTNFACE)));
  for (HWND w : {list, combo, shown.listWindow}) {
    const RECT r = ScreenRectOf(w);
    ASSERT_TRUE(WindowPixels(w, &v));
    for (int32_t y = 0; y < v.height; ++y)
      for (int32_t x = 0; x < v.width; ++x) {
        const int32_t px = r.left - 100 + x, py = r.top - 100 + y;
        if (px >= 0 && px < 320 && py >= 0 && py < 240)
          picture[static_cast<size_t>(py) * 320 + px] = ListViewPixel(v, x, y);
      }
  }
  SaveTestPicture("lists", "open-combo", 320, 240, picture);
  Key(VK_ESCAPE);
  DestroyWindow(combo);
  DestroyWindow(list);
}

}  // namespace
