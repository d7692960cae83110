// Tracked popup menus: items built with their data and column breaks read
// back from the open popup with their columns and screen rectangles, and
// the user's input (clicks, keys, a press outside) as the test driver
// injects it while the popup shows, with the answers and messages it gives.
#include "platform/win/PopupMenus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/Input.h"
#include "platform/win/MenuItemInfo.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "tests/support/PopupMenuDriver.h"

namespace {

std::vector<uint32_t> g_popupSeen;  // the menu messages the owner got

LRESULT PopupOwnerProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITMENUPOPUP:
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_COMMAND:
    case WM_LBUTTONDOWN:
      g_popupSeen.push_back(message);
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// One item as InsertMenuItemA makes it: a text with an id and data, or a
// separator; grey, or starting a column.
struct BuiltItem {
  const char* text;  // null for a separator
  uint32_t id;
  bool grey;
  bool newColumn;
};

HMENU BuildMenu(const std::vector<BuiltItem>& items) {
  const HMENU menu = CreatePopupMenu();
  for (size_t i = 0; i < items.size(); ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID | MIIM_DATA | MIIM_STATE;
    info.fType = (items[i].text ? MFT_STRING : MFT_SEPARATOR) | (items[i].newColumn ? MFT_MENUBREAK : 0);
    info.fState = items[i].grey ? MFS_GRAYED : 0;
    info.wID = items[i].id;
    info.dwItemData = 1000 + static_cast<uint32_t>(i);
    info.dwTypeData = const_cast<char*>(items[i].text ? items[i].text : "");
    EXPECT_TRUE(InsertMenuItemA(menu, static_cast<uint32_t>(i), 1, &info));
  }
  return menu;
}

class PopupMenusTest : public testing::Test {
 protected:
  void SetUp() override {
    g_popupSeen.clear();
    platform::InputReset();
    WNDCLASSA c{};
    c.lpfnWndProc = PopupOwnerProc;
    c.lpszClassName = "PopupOwnerWindow";
    RegisterClassA(&c);
    window_ =
        CreateWindowExA(0, "PopupOwnerWindow", "Owner", WS_VISIBLE, 100, 100, 300, 200, 0, 0, 0, nullptr);
    ASSERT_NE(window_, 0u);
  }
  void TearDown() override {
    DestroyWindow(window_);
    UnregisterClassA("PopupOwnerWindow", 0);
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    }
    platform::InputReset();
  }
  HWND window_ = 0;
};

TEST_F(PopupMenusTest, ItemsReadBackWithDataTypeAndText) {
  const HMENU menu =
      BuildMenu({{"One", 1, false, false}, {nullptr, 0, false, false}, {"Two", 2, true, true}});
  // Inserted before position 1: the separator moves down.
  MENUITEMINFOA insert{};
  insert.fMask = MIIM_STRING | MIIM_ID | MIIM_DATA;
  insert.wID = 7;
  insert.dwItemData = 77;
  insert.dwTypeData = const_cast<char*>("Seven");
  ASSERT_TRUE(InsertMenuItemA(menu, 1, 1, &insert));
  struct Expected {
    uint32_t position;
    uint32_t type, state, id, data;
    const char* text;
  };
  const Expected expected[] = {
      // position  type                          state        id  data  text
      {0, MFT_STRING, 0, 1, 1000, "One"},
      {1, MFT_STRING, 0, 7, 77, "Seven"},
      {2, MFT_SEPARATOR, 0, 0, 1001, ""},
      {3, MFT_STRING | MFT_MENUBREAK, MFS_GRAYED, 2, 1002, "Two"},
  };
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.position);
    char text[8] = "x";
    MENUITEMINFOA info{};
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfoA(menu, e.position, 1, &info));
    EXPECT_EQ(info.fType, e.type);
    EXPECT_EQ(info.fState, e.state);
    EXPECT_EQ(info.wID, e.id);
    EXPECT_EQ(info.dwItemData, e.data);
    EXPECT_STREQ(text, e.text);
    EXPECT_EQ(info.cch, std::string(e.text).size());
  }
  // By command: the data changes, the rest stays.
  MENUITEMINFOA change{};
  change.fMask = MIIM_DATA;
  change.dwItemData = 5;
  ASSERT_TRUE(SetMenuItemInfoA(menu, 2, 0, &change));
  MENUITEMINFOA read{};
  read.fMask = MIIM_DATA | MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoA(menu, 3, 1, &read));
  EXPECT_EQ(read.dwItemData, 5u);
  EXPECT_EQ(read.fState, MFS_GRAYED);
  EXPECT_FALSE(SetMenuItemInfoA(menu, 99, 0, &change));
  EXPECT_FALSE(GetMenuItemInfoA(menu, 4, 1, &read));
  DestroyMenu(menu);
}

TEST_F(PopupMenusTest, TheOpenPopupShowsItsColumnsAtThePoint) {
  std::vector<BuiltItem> items;
  std::vector<std::string> texts;
  for (int i = 0; i < 7; ++i) texts.push_back("Item " + std::to_string(i));
  for (int i = 0; i < 7; ++i)
    items.push_back({texts[static_cast<size_t>(i)].c_str(), 10u + i, false, i == 3 || i == 6});
  const HMENU menu = BuildMenu(items);
  platform::MenuShown shown;
  RECT place{};
  platform::WhilePopupMenuOpen([&] {
    shown = ShownPopup();
    GetWindowRect(shown.window, &place);
    TapPopupKey(VK_ESCAPE);
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 160, 0, window_, nullptr), 0);
  ASSERT_EQ(shown.items.size(), 7u);
  EXPECT_EQ(shown.owner, window_);
  const int32_t columns[7] = {0, 0, 0, 1, 1, 1, 2};
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const platform::MenuItemShown& item = shown.items[i];
    EXPECT_EQ(item.column, columns[i]);
    EXPECT_EQ(item.data, 1000 + i);
    EXPECT_EQ(item.text, texts[i]);
    // Each column's first row is at the top; later columns lie to the right.
    const platform::MenuItemShown& first = shown.items[i == 6 ? 6 : i < 3 ? 0 : 3];
    if (&first != &item) {
      EXPECT_GT(item.screen.top, first.screen.top);
    }
    if (i > 0 && columns[i] != columns[i - 1]) {
      EXPECT_EQ(item.screen.top, shown.items[0].screen.top);
      EXPECT_GE(item.screen.left, shown.items[i - 1].screen.right);
    }
  }
  // The popup's top-left corner is the point, the rows inside its border.
  EXPECT_EQ(place.left, 150);
  EXPECT_EQ(place.top, 160);
  EXPECT_GT(shown.items[0].screen.left, 150);
  EXPECT_LT(shown.items[0].screen.left, 160);
  EXPECT_FALSE(platform::OpenMenuShown(nullptr)) << "the popup closed with the track";
  DestroyMenu(menu);
}

// What the user does while the popup shows, and what the track answers.
enum class Act { Click, RightClick, Key, PressOutside, Nothing };
struct Step {
  Act act;
  int32_t value;  // the item's position, or the key
};

TEST_F(PopupMenusTest, InputChoosesMovesOrDismisses) {
  // Column 0: One (1), Two (2, grey), a separator, Three (3); column 1: Four (4), Five (5).
  const std::vector<BuiltItem> items = {{"One", 1, false, false},   {"Two", 2, true, false},
                                        {nullptr, 0, false, false}, {"Three", 3, false, false},
                                        {"Four", 4, false, true},   {"Five", 5, false, false}};
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t lit;  // HiliteMenuItem before the track, -1 none
    std::vector<Step> steps;
    int32_t answer;
  };
  const Case cases[] = {
      {"a click on an item", TPM_RETURNCMD, -1, {{Act::Click, 3}}, 3},
      {"a grey item does nothing", TPM_RETURNCMD, -1, {{Act::Click, 1}, {Act::Key, VK_ESCAPE}}, 0},
      {"a separator does nothing", TPM_RETURNCMD, -1, {{Act::Click, 2}, {Act::Key, VK_ESCAPE}}, 0},
      {"Escape", TPM_RETURNCMD, -1, {{Act::Key, VK_ESCAPE}}, 0},
      {"Down from none lights the first", TPM_RETURNCMD, -1, {{Act::Key, VK_DOWN}, {Act::Key, VK_RETURN}}, 1},
      {"Down skips the separator",
       TPM_RETURNCMD,
       -1,
       {{Act::Key, VK_DOWN}, {Act::Key, VK_DOWN}, {Act::Key, VK_DOWN}, {Act::Key, VK_RETURN}},
       3},
      {"Return on a grey item",
       TPM_RETURNCMD,
       -1,
       {{Act::Key, VK_DOWN}, {Act::Key, VK_DOWN}, {Act::Key, VK_RETURN}, {Act::Key, VK_ESCAPE}},
       0},
      {"Up wraps to the last", TPM_RETURNCMD, -1, {{Act::Key, VK_UP}, {Act::Key, VK_RETURN}}, 5},
      {"Right to the next column's row", TPM_RETURNCMD, 3, {{Act::Key, VK_RIGHT}, {Act::Key, VK_RETURN}}, 5},
      {"Left back", TPM_RETURNCMD, 4, {{Act::Key, VK_LEFT}, {Act::Key, VK_RETURN}}, 1},
      {"the lit item starts lit", TPM_RETURNCMD, 4, {{Act::Key, VK_RETURN}}, 4},
      {"a press outside", TPM_RETURNCMD, -1, {{Act::PressOutside, 0}}, 0},
      {"the secondary button with TPM_RIGHTBUTTON",
       TPM_RETURNCMD | TPM_RIGHTBUTTON,
       -1,
       {{Act::RightClick, 0}},
       1},
      {"the secondary button without", TPM_RETURNCMD, -1, {{Act::RightClick, 0}, {Act::Key, VK_ESCAPE}}, 0},
      {"without TPM_RETURNCMD the answer is 1", 0, -1, {{Act::Click, 4}}, 1},
      {"nobody to answer", TPM_RETURNCMD, -1, {{Act::Nothing, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HMENU menu = BuildMenu(items);
    if (c.lit >= 0) {
      ASSERT_TRUE(HiliteMenuItem(window_, menu, static_cast<uint32_t>(c.lit), MF_BYPOSITION | MF_HILITE));
    }
    g_popupSeen.clear();
    int32_t litWhenShown = -2;
    platform::WhilePopupMenuOpen([&] {
      const platform::MenuShown shown = ShownPopup();
      litWhenShown = shown.highlighted;
      EXPECT_TRUE(platform::OpenMenuIsTracked());
      for (const Step& s : c.steps) {
        switch (s.act) {
          case Act::Click:
          case Act::RightClick:
            ClickPopupItem(shown.items[static_cast<size_t>(s.value)].screen, s.act == Act::RightClick);
            break;
          case Act::Key:
            TapPopupKey(s.value);
            break;
          case Act::PressOutside:
            ClickPopupAt(POINT{350, 250});
            break;
          case Act::Nothing:
            break;
        }
      }
    });
    EXPECT_EQ(TrackPopupMenu(menu, c.flags, 140, 130, 0, window_, nullptr), c.answer);
    EXPECT_EQ(litWhenShown, c.lit);
    EXPECT_FALSE(platform::OpenMenuShown(nullptr));
    // The menu messages of a track without TPM_NONOTIFY; a press outside
    // is spent on closing the popup, and the choice is posted only without
    // TPM_RETURNCMD.
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    std::vector<uint32_t> expected = {WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP};
    if (!(c.flags & TPM_RETURNCMD)) expected.push_back(WM_COMMAND);
    EXPECT_EQ(g_popupSeen, expected);
    DestroyMenu(menu);
  }
}

TEST_F(PopupMenusTest, NoNotifySendsTheOwnerNothingAndTheScriptedAnswerShowsNoPopup) {
  const HMENU menu = BuildMenu({{"One", 1, false, false}, {"Two", 2, false, false}});
  platform::WhilePopupMenuOpen([] { TapPopupKey(VK_RETURN); });  // nothing lit: Return does nothing
  platform::WhilePopupMenuOpen([] { TapPopupKey(VK_DOWN); });
  platform::WhilePopupMenuOpen([] { TapPopupKey(VK_RETURN); });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 140, 130, 0, window_, nullptr), 1);
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_TRUE(g_popupSeen.empty());
  // A queued answer is taken at once; the steps wait for a popup that shows.
  bool stepRan = false;
  platform::WhilePopupMenuOpen([&] {
    stepRan = true;
    TapPopupKey(VK_ESCAPE);
  });
  platform::QueuePopupMenuAnswer(2);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 140, 130, 0, window_, nullptr), 2);
  EXPECT_FALSE(stepRan);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 140, 130, 0, window_, nullptr), 0);
  EXPECT_TRUE(stepRan);
  EXPECT_EQ(TrackPopupMenu(0x7FFFFF, TPM_RETURNCMD, 140, 130, 0, window_, nullptr), 0) << "no such menu";
  DestroyMenu(menu);
}

}  // namespace
