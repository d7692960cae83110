// Menus and accelerators: a menu resource written by krc read back whole,
// items addressed by command and by position, the messages a bar click,
// Alt, F10 and Alt with a letter send on the way into a menu, the driver's
// choices, and the matching rules of accelerator tables.
#include "platform/win/Menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/Accelerators.h"
#include "platform/win/Input.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace {

constexpr uint16_t kMenuId = 9101;
constexpr uint16_t kAccelId = 9136;
constexpr int32_t kVkF10 = VK_F1 + 9;
constexpr int32_t kVkF4 = VK_F1 + 3;
constexpr int32_t kVkF5 = VK_F1 + 4;

struct Seen {
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;

// Records the menu messages and leaves everything to the default procedure.
LRESULT MenuTestProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_SYSCOMMAND:
    case WM_COMMAND:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      g_seen.push_back(Seen{message, wParam, lParam});
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

std::string Text(HMENU menu, uint32_t item, uint32_t flags) {
  char text[64];
  GetMenuStringA(menu, item, text, sizeof(text), flags);
  return text;
}

class MenusTest : public testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    platform::InputReset();
    WNDCLASSA c{};
    c.lpfnWndProc = MenuTestProc;
    c.lpszClassName = "MenusTestWindow";
    RegisterClassA(&c);
    window_ = CreateWindowExA(0, "MenusTestWindow", "Menus", 0, 100, 100, 300, 200, 0, 0, 0, nullptr);
    ASSERT_NE(window_, 0u);
    bar_ = LoadMenuA(0, MAKEINTRESOURCEA(kMenuId));
    ASSERT_NE(bar_, 0u);
    ASSERT_TRUE(SetMenu(window_, bar_));
  }
  void TearDown() override {
    platform::CancelMenu();
    DestroyWindow(window_);
    UnregisterClassA("MenusTestWindow", 0);
    platform::InputReset();
  }
  // Dispatches every waiting message as a program's loop does.
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  std::vector<Seen> Taken() {
    std::vector<Seen> seen;
    seen.swap(g_seen);
    return seen;
  }
  HWND window_ = 0;
  HMENU bar_ = 0;
};

TEST_F(MenusTest, ResourceReadsBackAsWritten) {
  ASSERT_EQ(GetMenuItemCount(bar_), 3);
  EXPECT_EQ(Text(bar_, 0, MF_BYPOSITION), "&File");
  EXPECT_EQ(GetMenuItemID(bar_, 0), 0xFFFFFFFFu);  // a sub-menu
  EXPECT_TRUE(GetMenuState(bar_, 2, MF_BYPOSITION) & MF_GRAYED);
  const HMENU file = GetSubMenu(bar_, 0);
  ASSERT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(GetMenuItemID(file, 0), 40001u);
  EXPECT_EQ(Text(file, 0, MF_BYPOSITION), "&New\tCtrl+N");
  EXPECT_EQ(GetMenuItemID(file, 1), 0u);  // the separator
  EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(file, 3), 40017u);
  const HMENU recent = GetSubMenu(file, 2);
  ASSERT_NE(recent, 0u);
  EXPECT_EQ(GetMenuItemCount(recent), 2);
  EXPECT_EQ(GetMenuState(recent, 33502, MF_BYCOMMAND), MF_CHECKED);
  const HMENU edit = GetSubMenu(bar_, 1);
  EXPECT_EQ(GetMenuState(edit, 0, MF_BYPOSITION), MF_GRAYED);
  EXPECT_EQ(GetMenuState(edit, 1, MF_BYPOSITION), MF_CHECKED);
  // Items by command are found through the sub-menus, from the bar down.
  EXPECT_EQ(Text(bar_, 33501, MF_BYCOMMAND), "One");
  EXPECT_EQ(GetMenuStringA(bar_, 40017, nullptr, 0, MF_BYCOMMAND), 5);
  EXPECT_EQ(GetMenuState(bar_, 12345, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_EQ(LoadMenuA(0, MAKEINTRESOURCEA(9999)), 0u);
  // Damaged resources load as nothing.
  EXPECT_EQ(LoadMenuA(0, MAKEINTRESOURCEA(9102)), 0u);
  EXPECT_EQ(LoadMenuA(0, MAKEINTRESOURCEA(9103)), 0u);
  EXPECT_EQ(LoadAcceleratorsA(0, MAKEINTRESOURCEA(9104)), 0u);
}

TEST_F(MenusTest, ItemsChangeByCommandAndPosition) {
  const HMENU file = GetSubMenu(bar_, 0);
  EXPECT_EQ(EnableMenuItem(bar_, 33501, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(bar_, 33501, MF_BYCOMMAND | MF_ENABLED), static_cast<int32_t>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(file, 9, MF_BYPOSITION | MF_GRAYED), -1);
  EXPECT_EQ(CheckMenuItem(file, 0, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(bar_, 40001, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(bar_, 1, MF_BYCOMMAND), 0xFFFFFFFFu);

  // Insert before a command (in its own sub-menu) and by position; modify keeps the place.
  ASSERT_TRUE(InsertMenuA(bar_, 40017, MF_BYCOMMAND, 40002, "&Open"));
  EXPECT_EQ(GetMenuItemID(file, 3), 40002u);
  ASSERT_TRUE(InsertMenuA(file, 99, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  EXPECT_EQ(GetMenuItemCount(file), 6);
  ASSERT_TRUE(ModifyMenuA(file, 40002, MF_BYCOMMAND | MF_GRAYED, 40003, "&Close"));
  EXPECT_EQ(GetMenuItemID(file, 3), 40003u);
  EXPECT_EQ(Text(file, 3, MF_BYPOSITION), "&Close");
  EXPECT_EQ(GetMenuState(file, 3, MF_BYPOSITION), MF_GRAYED);

  // RemoveMenu keeps the sub-menu it takes out; DeleteMenu destroys it.
  const HMENU recent = GetSubMenu(file, 2);
  ASSERT_TRUE(RemoveMenu(file, 2, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(recent));
  ASSERT_TRUE(AppendMenuA(file, MF_POPUP, recent, "Recent"));
  ASSERT_TRUE(DeleteMenu(file, GetMenuItemCount(file) - 1, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(recent));
  EXPECT_TRUE(DeleteMenu(bar_, 40003, MF_BYCOMMAND));
  EXPECT_FALSE(DeleteMenu(bar_, 40003, MF_BYCOMMAND));
  EXPECT_FALSE(AppendMenuA(file, MF_POPUP, recent, "gone"));  // no such sub-menu any more

  // A window's bar; the system menu is made once.
  EXPECT_EQ(GetMenu(window_), bar_);
  const HMENU system = GetSystemMenu(window_, 0);
  EXPECT_EQ(GetSystemMenu(window_, 0), system);
  EXPECT_EQ(GetMenuItemID(system, GetMenuItemCount(system) - 1), SC_CLOSE);
  EXPECT_TRUE(DrawMenuBar(window_));
}

TEST_F(MenusTest, AltF10LetterAndBarClickOpenThePopup) {
  struct Row {
    const char* name;
    void (*input)(HWND);
    int32_t barPosition;
    WPARAM command;
    LPARAM commandParam;
  };
  const Row rows[] = {
      {"Alt",
       [](HWND w) {
         platform::PostKeyMessage(w, VK_MENU, true, true);
         platform::PostKeyMessage(w, VK_MENU, false, true);
       },
       0, SC_KEYMENU, 0},
      {"F10",
       [](HWND w) {
         PostMessageA(w, WM_SYSKEYDOWN, kVkF10, 1);
         PostMessageA(w, WM_SYSKEYUP, kVkF10, static_cast<LPARAM>(0xC0000001u));
       },
       0, SC_KEYMENU, 0},
      {"Alt+E",
       [](HWND w) {
         platform::PostKeyMessage(w, VK_MENU, true, true);
         platform::PostKeyMessage(w, 'E', true, true);
         platform::PostKeyMessage(w, 'E', false, true);
         platform::PostKeyMessage(w, VK_MENU, false, true);
       },
       1, SC_KEYMENU, 'e'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.input(window_);
    Pump();
    std::vector<Seen> seen = Taken();
    // The input's own key messages come first; from the system command on
    // the order is fixed.
    size_t at = 0;
    while (at < seen.size() && seen[at].message != WM_SYSCOMMAND) ++at;
    ASSERT_LT(at, seen.size());
    const HMENU sub = GetSubMenu(bar_, row.barPosition);
    const std::vector<Seen> expected = {
        {WM_SYSCOMMAND, row.command, row.commandParam},
        {WM_ENTERMENULOOP, 0, 0},
        {WM_INITMENU, bar_, 0},
        {WM_INITMENUPOPUP, sub, row.barPosition},
    };
    EXPECT_EQ(std::vector<Seen>(seen.begin() + static_cast<std::ptrdiff_t>(at), seen.end()), expected);
    platform::MenuShown shown;
    ASSERT_TRUE(platform::OpenMenuShown(&shown));
    EXPECT_EQ(shown.owner, window_);
    EXPECT_EQ(shown.menu, sub);
    EXPECT_EQ(shown.barPosition, row.barPosition);
    EXPECT_EQ(shown.highlighted, 0);  // opened from the keyboard: the first item lit
    EXPECT_TRUE(IsWindowVisible(shown.window));
    platform::CancelMenu();
    EXPECT_FALSE(IsWindow(shown.window));
    Pump();
    EXPECT_EQ(Taken(), (std::vector<Seen>{{WM_EXITMENULOOP, 0, 0}}));
  }

  // A press on the bar's second item, at its screen point.
  RECT place{};
  GetWindowRect(window_, &place);
  POINT client{0, 0};
  ClientToScreen(window_, &client);
  int32_t x = client.x;
  while (x < client.x + 300 &&
         platform::MenuBarItemAt(window_, POINT{x - place.left, client.y - 10 - place.top}) != 1)
    ++x;
  ASSERT_LT(x, client.x + 300);
  const LPARAM point = MAKELPARAM(x, client.y - 10);
  SendMessageA(window_, WM_NCLBUTTONDOWN, HTMENU, point);
  EXPECT_EQ(Taken(), (std::vector<Seen>{{WM_SYSCOMMAND, SC_MOUSEMENU, point},
                                        {WM_ENTERMENULOOP, 0, 0},
                                        {WM_INITMENU, bar_, 0},
                                        {WM_INITMENUPOPUP, GetSubMenu(bar_, 1), 1}}));
  platform::MenuShown shown;
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  EXPECT_EQ(shown.highlighted, -1);
}

TEST_F(MenusTest, DriverChoosesOrCancels) {
  ASSERT_TRUE(platform::OpenMenuBarPopup(window_, 1));
  platform::MenuShown shown;
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  ASSERT_EQ(shown.items.size(), 2u);
  EXPECT_EQ(shown.items[0].id, 40010u);
  EXPECT_EQ(shown.items[0].text, "&Undo\tCtrl+Z");
  EXPECT_FALSE(shown.items[0].enabled);
  EXPECT_FALSE(shown.items[0].checked);
  EXPECT_TRUE(shown.items[1].enabled);
  EXPECT_TRUE(shown.items[1].checked);
  // The popup shows its items: some pixels are text, not all background.
  platform::WindowPixelsView pixels{};
  ASSERT_TRUE(platform::WindowPixels(shown.window, &pixels));
  ASSERT_NE(pixels.bits, nullptr);
  int32_t dark = 0;  // text and the lower edge are drawn darker than the face
  for (int32_t y = 0; y < pixels.height; ++y)
    for (int32_t x = 0; x < pixels.width; ++x) {
      uint32_t p;
      std::memcpy(&p, pixels.bits + y * pixels.rowBytes + x * 4, 4);
      dark += (p & 0xFF) < 100 ? 1 : 0;
    }
  EXPECT_GT(dark, 40);

  // A greyed item and an unknown id are refused and the popup stays.
  EXPECT_FALSE(platform::ChooseMenuItem(40010));
  EXPECT_FALSE(platform::ChooseMenuItem(77));
  EXPECT_TRUE(platform::OpenMenuShown(nullptr));
  Taken();
  ASSERT_TRUE(platform::ChooseMenuItem(40200));
  EXPECT_FALSE(platform::OpenMenuShown(nullptr));
  EXPECT_FALSE(IsWindow(shown.window));
  Pump();
  // The command is posted after the menu closed, its high word 0 (a menu).
  EXPECT_EQ(Taken(), (std::vector<Seen>{{WM_EXITMENULOOP, 0, 0}, {WM_COMMAND, 40200, 0}}));

  // Cancel: no command.
  ASSERT_TRUE(platform::OpenMenuBarPopup(window_, 0));
  platform::CancelMenu();
  Pump();
  for (const Seen& s : Taken()) EXPECT_NE(s.message, static_cast<uint32_t>(WM_COMMAND));
  EXPECT_FALSE(platform::ChooseMenuItem(40001));
  // A position past the bar opens nothing.
  EXPECT_FALSE(platform::OpenMenuBarPopup(window_, 7));
}

TEST_F(MenusTest, InjectedClicksOnTheBarAndAnItem) {
  ShowWindow(window_, SW_SHOW);
  RECT place{};
  GetWindowRect(window_, &place);
  POINT client{0, 0};
  ClientToScreen(window_, &client);
  // A press on the bar's first item: the window answers HTMENU, the press
  // opens the popup.
  const int32_t barY = client.y - platform::kMenuBarHeight / 2;
  ASSERT_EQ(platform::InjectMouse(WM_LBUTTONDOWN, client.x + 8, barY, MK_LBUTTON), window_);
  Pump();
  platform::MenuShown shown;
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  EXPECT_EQ(shown.barPosition, 0);
  platform::InjectMouse(WM_LBUTTONUP, client.x + 8, barY, 0);
  Pump();
  EXPECT_TRUE(platform::OpenMenuShown(nullptr));
  // A click on Exit in the popup chooses it; a greyed item would not.
  RECT exit{};
  ASSERT_TRUE(platform::MenuItemScreenRect(40017, &exit));
  const int32_t x = (exit.left + exit.right) / 2, y = (exit.top + exit.bottom) / 2;
  EXPECT_EQ(platform::InjectMouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON), shown.window);
  platform::InjectMouse(WM_LBUTTONUP, x, y, 0);
  Taken();
  Pump();
  EXPECT_FALSE(platform::OpenMenuShown(nullptr));
  EXPECT_EQ(Taken(), (std::vector<Seen>{{WM_EXITMENULOOP, 0, 0}, {WM_COMMAND, 40017, 0}}));
}

TEST_F(MenusTest, KeysInThePopupMoveChooseAndLeave) {
  // Down to the first enabled item of File (New), Enter chooses it.
  ASSERT_TRUE(platform::OpenMenuBarPopup(window_, 0));
  platform::MenuShown shown;
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  SendMessageA(shown.window, WM_KEYDOWN, VK_DOWN, 0);
  SendMessageA(shown.window, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(platform::OpenMenuShown(nullptr));
  Pump();
  EXPECT_EQ(Taken().back(), (Seen{WM_COMMAND, 40001, 0}));

  // Right moves to the next bar menu; a letter chooses its item.
  ASSERT_TRUE(platform::OpenMenuBarPopup(window_, 0));
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  SendMessageA(shown.window, WM_KEYDOWN, VK_RIGHT, 0);
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  EXPECT_EQ(shown.barPosition, 1);
  Taken();
  SendMessageA(shown.window, WM_CHAR, 's', 0);
  Pump();
  EXPECT_EQ(Taken(), (std::vector<Seen>{{WM_EXITMENULOOP, 0, 0}, {WM_COMMAND, 40200, 0}}));

  // A sub-menu opens to the side; Escape closes it alone, then the menu.
  ASSERT_TRUE(platform::OpenMenuBarPopup(window_, 0));
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  const HWND first = shown.window;
  SendMessageA(first, WM_CHAR, 'r', 0);
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  EXPECT_NE(shown.window, first);
  EXPECT_EQ(shown.items.size(), 2u);
  SendMessageA(shown.window, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  EXPECT_EQ(shown.window, first);
  SendMessageA(first, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(platform::OpenMenuShown(nullptr));
}

// Accelerators: what each key message does with the test table.
TEST_F(MenusTest, AcceleratorsMatchKeysExactly) {
  const HACCEL table = LoadAcceleratorsA(0, MAKEINTRESOURCEA(kAccelId));
  ASSERT_NE(table, 0u);
  EXPECT_EQ(LoadAcceleratorsA(0, MAKEINTRESOURCEA(kAccelId)), table);  // loaded once
  ASSERT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 6);
  ACCEL entries[6];
  ASSERT_EQ(CopyAcceleratorTableA(table, entries, 6), 6);
  EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FCONTROL);
  EXPECT_EQ(entries[0].key, 'N');
  EXPECT_EQ(entries[0].cmd, 40001);
  EXPECT_EQ(entries[1].fVirt, FVIRTKEY | FALT | FSHIFT);
  EXPECT_EQ(entries[1].key, kVkF4);
  EXPECT_EQ(entries[3].fVirt, 0);
  EXPECT_EQ(entries[3].key, 26);  // "^Z"

  struct Case {
    const char* name;
    std::vector<int32_t> held;
    uint32_t message;
    WPARAM key;
    uint32_t command;  // 0: not translated
  };
  const Case cases[] = {
      {"Ctrl+N", {VK_CONTROL}, WM_KEYDOWN, 'N', 40001},
      {"N alone", {}, WM_KEYDOWN, 'N', 0},
      {"Ctrl+Shift+N: modifiers must match", {VK_CONTROL, VK_SHIFT}, WM_KEYDOWN, 'N', 0},
      {"Ctrl+N going up", {VK_CONTROL}, WM_KEYUP, 'N', 0},
      {"Alt+Shift+F4", {VK_MENU, VK_SHIFT}, WM_SYSKEYDOWN, static_cast<WPARAM>(kVkF4), 40017},
      {"Alt+F4", {VK_MENU}, WM_SYSKEYDOWN, static_cast<WPARAM>(kVkF4), 0},
      {"F5", {}, WM_KEYDOWN, static_cast<WPARAM>(kVkF5), 40200},
      {"character a", {}, WM_CHAR, 'a', 40109},
      {"character A", {}, WM_CHAR, 'A', 0},
      {"key A is no character", {}, WM_KEYDOWN, 'A', 0},
      {"Alt+x", {VK_MENU}, WM_SYSCHAR, 'x', 40109},
      {"x without Alt", {}, WM_CHAR, 'x', 0},
      {"Ctrl+Z as a character, greyed in the menu", {VK_CONTROL}, WM_CHAR, 26, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::InputReset();
    for (int32_t key : c.held) platform::InputSetKey(key, true);
    Taken();
    const MSG msg{window_, c.message, c.key, 1, 0, {0, 0}};
    const int32_t translated = TranslateAcceleratorA(window_, table, &msg);
    std::vector<Seen> commands;
    for (const Seen& s : Taken())
      if (s.message == WM_COMMAND) commands.push_back(s);
    if (c.command) {
      EXPECT_EQ(translated, 1);
      // An accelerator's command carries 1 in the high word.
      EXPECT_EQ(commands, (std::vector<Seen>{{WM_COMMAND, (WPARAM{1} << 16) | c.command, 0}}));
    } else {
      EXPECT_EQ(commands.size(), 0u);
    }
  }
  platform::InputReset();
  // Ctrl+Z matched, the key taken, yet its greyed item sent no command;
  // the menu was asked first.
  platform::InputSetKey(VK_CONTROL, true);
  Taken();
  const MSG undo{window_, WM_CHAR, 26, 1, 0, {0, 0}};
  EXPECT_EQ(TranslateAcceleratorA(window_, table, &undo), 1);
  EXPECT_EQ(Taken(), (std::vector<Seen>{{WM_INITMENU, bar_, 0}, {WM_INITMENUPOPUP, GetSubMenu(bar_, 1), 1}}));
  platform::InputReset();

  EXPECT_EQ(DestroyAcceleratorTable(table), 1);
  EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 6);  // loaded twice: still there
  EXPECT_EQ(DestroyAcceleratorTable(table), 1);
  EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 0);
  EXPECT_EQ(DestroyAcceleratorTable(table), 0);
  EXPECT_EQ(LoadAcceleratorsA(0, MAKEINTRESOURCEA(9999)), 0u);
}

TEST_F(MenusTest, MadeTablesCopyTheirEntries) {
  ACCEL entries[2] = {{FVIRTKEY | FCONTROL, 'S', 40003}, {FVIRTKEY, VK_DELETE, 40015}};
  const HACCEL table = CreateAcceleratorTableA(entries, 2);
  ASSERT_NE(table, 0u);
  entries[0].cmd = 1;  // the table keeps its own copy
  ACCEL out[4] = {};
  EXPECT_EQ(CopyAcceleratorTableA(table, out, 1), 1);
  EXPECT_EQ(out[0].cmd, 40003);
  EXPECT_EQ(out[1].cmd, 0);
  EXPECT_EQ(CreateAcceleratorTableA(entries, 0), 0u);
  EXPECT_EQ(CreateAcceleratorTableA(nullptr, 2), 0u);
  // A key the window's menu does not hold still sends its command.
  const MSG del{window_, WM_KEYDOWN, static_cast<WPARAM>(VK_DELETE), 1, 0, {0, 0}};
  Taken();
  EXPECT_EQ(TranslateAcceleratorA(window_, table, &del), 1);
  EXPECT_EQ(Taken(), (std::vector<Seen>{{WM_COMMAND, (WPARAM{1} << 16) | 40015, 0}}));
  // A disabled window (a modal dialog is up) takes the key without a command.
  EnableWindow(window_, 0);
  EXPECT_EQ(TranslateAcceleratorA(window_, table, &del), 1);
  EXPECT_EQ(Taken(), std::vector<Seen>{});
  EnableWindow(window_, 1);
  EXPECT_EQ(DestroyAcceleratorTable(table), 1);
  EXPECT_EQ(TranslateAcceleratorA(window_, table, &del), 0);
}

}  // namespace
