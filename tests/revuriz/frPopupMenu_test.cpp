// Popup menus as the user meets them: a built chooser in columns of 30
// (one column on Windows 98), answered by clicks and keys injected at the
// open popup; a command menu greyed, enabled by its target's queries and
// its choice delivered; the failures that answer nothing chosen; and the
// Window menu's list of open windows.
#include "frame/frPopupMenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "framework/frMenuItem.h"
#include "framework/frWindowMenu.h"
#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/WindowOpsFixture.h"
#include "tests/support/PopupMenuDriver.h"
#include "tests/support/TestPictures.h"

namespace {

// Sub-menu 0 of menu 9401 (frWindowOps_test.krc): Alpha 41001, a sub-menu
// More with Beta 41002 and Gamma 41003, a separator, Delta 41004; string
// 9404 is "Pin the palette".
constexpr INT32 kContextMenu = 9401;
constexpr UINT32 kPinString = 9404;
// No string may be given this id: the test of missing strings counts on the lookup failing.
constexpr UINT32 kMissingString = 9499;

// A target that enables the commands it is given and records the commands
// that reach it.
struct ChoiceTarget : frWindow {
  explicit ChoiceTarget(frLink* parent) : frWindow(parent, frRect{0, 0, 50, 50}, 0) {}
  // Answers the two menu events itself and leaves every other event to the base window. A query is
  // recorded before it is answered, so the record also holds the commands that stay grey.
  INT32 HandleEvent(frEvent* event) override {
    if (event->type == frMENUINIT) {
      auto* item = FromLowWord<frMenuItem>(event->value);
      asked.insert(item->id);
      // An item is only ever enabled here, never disabled, so one that ends up grey was greyed by
      // the menu code before the query.
      if (enabled.count(item->id)) item->Enable(TRUE);
      return 1;
    }
    if (event->type == frMENU) {
      commands.push_back(static_cast<INT32>(event->value));
      return 1;
    }
    return frWindow::HandleEvent(event);
  }
  // Filled by the test before the menu is updated or tracked; an id not in it is left as the query
  // brought it.
  std::set<INT32> enabled;
  std::set<INT32> asked;
  // A list and not a set, so a command delivered twice would show.
  std::vector<INT32> commands;
};

// Writes the open popup's pixels for a person to look at.
void SavePopupPicture(HWND popup, const std::string& name) {
  platform::WindowPixelsView v{};
  ASSERT_TRUE(platform::WindowFramePixels(popup, &v));
  ASSERT_NE(v.bits, nullptr);
  std::vector<uint32_t> pixels(static_cast<size_t>(v.width) * v.height);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      // Source rows lie rowBytes apart with four bytes to a pixel, blue first. They are packed as
      // red, green, blue from the high byte down, and the fourth byte is dropped.
      const uint8_t* s = v.bits + static_cast<size_t>(y) * v.rowBytes + x * 4;
      pixels[static_cast<size_t>(y) * v.width + x] = (s[2] << 16) | (s[1] << 8) | s[0];
    }
  EXPECT_TRUE(SaveTestPicture("menus", name, v.width, v.height, pixels));
}

// Tests queue a callback with WhilePopupMenuOpen and then call Track or TrackContextMenu; the
// callback runs while the popup is up and clicks or types to end it. The checks follow once the
// call has returned. The target is a child of the dock and stands for the window that receives
// commands.
class frPopupMenuTest : public WindowOpsFixture {
 protected:
  void SetUp() override {
    WindowOpsFixture::SetUp();
    platform::InputReset();
    target = new ChoiceTarget(dock);
    // The column test overwrites this value in the host's own record, so it is kept here and put
    // back in TearDown.
    savedOs = host->GetSysInfo()->os;
  }
  void TearDown() override {
    host->GetSysInfo()->os = savedOs;
    // A test that stopped early may leave a popup open or a callback waiting. The callbacks
    // capture the test's locals by reference, so none may outlive the test.
    platform::CancelMenu();
    platform::ClearPopupMenuDriver();
    WindowOpsFixture::TearDown();
    platform::InputReset();
  }
  ChoiceTarget* target = nullptr;
  INT32 savedOs = 0;
};

TEST_F(frPopupMenuTest, SixtyFiveItemsShowInColumnsOfThirtyUnlessWindows98) {
  struct Case {
    INT32 os;
    INT32 columns;
  };
  const Case cases[] = {{spOSWin2000, 3}, {spOSWin98, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os);
    // Set before the menu is built, so that both the adding and the showing of items see the
    // system under test.
    host->GetSysInfo()->os = c.os;
    frPopupMenu menu(host, DockWindow(), 0, 0);
    ASSERT_NE(menu.GetMenu(), 0u);
    std::vector<std::string> texts;
    for (INT32 i = 0; i < 65; ++i) {
      texts.push_back("Choice " + std::to_string(i));
      // AddItem answers the new item's position. The data is 500 plus that position, which lets
      // the chosen item be recognised below.
      ASSERT_EQ(menu.AddItem(texts.back().c_str(), 500u + static_cast<UINT32>(i)), i);
    }
    EXPECT_EQ(menu.GetCount(), 65);
    platform::MenuShown shown;
    RECT place{};
    // Queued before Track. It copies the layout and the popup's place out to the locals, because
    // the popup is gone by the time Track returns.
    platform::WhilePopupMenuOpen([&] {
      shown = ShownPopup();
      GetWindowRect(shown.window, &place);
      if (c.columns == 3) SavePopupPicture(shown.window, "popup_columns");
      // The second column's first item.
      for (const platform::MenuItemShown& item : shown.items)
        if (item.column == 1) {
          ClickPopupItem(item.screen);
          return;
        }
      TapPopupKey(VK_ESCAPE);
    });
    const INT32 chosen = menu.Track(10, 12);
    ASSERT_EQ(shown.items.size(), 65u);
    std::vector<INT32> starts;  // the position each column starts at
    for (size_t i = 0; i < shown.items.size(); ++i) {
      EXPECT_EQ(shown.items[i].id, i + 1) << "an added item's id is its position + 1";
      EXPECT_EQ(shown.items[i].text, texts[i]);
      // Columns count from 0, so an item opens a new one when its column number has reached the
      // number of starts. Item 30 is in column 1 while one start is known, so 30 is added; item 31
      // then finds two and adds nothing.
      if (static_cast<INT32>(starts.size()) <= shown.items[i].column) starts.push_back(static_cast<INT32>(i));
    }
    EXPECT_EQ(static_cast<INT32>(starts.size()), c.columns);
    // The popup opens at the point of the window's client area.
    POINT at{10, 12};
    ClientToScreen(DockWindow(), &at);
    EXPECT_EQ(place.left, at.x);
    EXPECT_LE(place.top, at.y) << "a popup taller than the room below the point moves up";
    if (c.columns == 3) {
      EXPECT_EQ(starts, (std::vector<INT32>{0, 30, 60}));
      // The clicked item has id 31 and Track answers its position, 30, whose data is 500 + 30.
      EXPECT_EQ(chosen, 30);
      EXPECT_EQ(menu.GetItemData(chosen), 530u);
    } else {
      EXPECT_EQ(chosen, -1);
    }
    menu.Destroy();
    // The handle was recorded while the popup was open; it must no longer name a menu after
    // Destroy.
    EXPECT_FALSE(IsMenu(shown.menu));
  }
}

TEST_F(frPopupMenuTest, ABuiltMenuAnswersThePositionOrMinusOne) {
  struct Case {
    const char* name;
    INT32 preselected;
    INT32 clickAt;  // -1: Return
    std::vector<INT32> keys;
    INT32 answer;
  };
  const Case cases[] = {
      {"Escape", -1, -1, {VK_ESCAPE}, -1},
      {"the first item", -1, 0, {}, 0},
      {"Return on the preselected item", 2, -1, {VK_RETURN}, 2},
      {"Down from the preselected item", 0, -1, {VK_DOWN, VK_RETURN}, 2},  // the separator is passed over
      {"a disabled item", -1, 3, {VK_ESCAPE}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frPopupMenu menu(host, DockWindow(), 0, 0);
    EXPECT_EQ(menu.AddItem("Red", 11), 0);
    EXPECT_EQ(menu.AddSeparator(), 1);
    EXPECT_EQ(menu.AddItemFromResource(kPinString, 13), 2);
    EXPECT_EQ(menu.AddItem("Grey", 14), 3);
    // Position 3 is greyed for the last case: the click on it must leave the popup open, so that
    // the Escape after it is what closes the menu with -1.
    menu.EnableItem(3, FALSE);
    menu.CheckItem(0, TRUE);
    // Neither a position nor the -1 for no item, so a callback that never ran fails the check
    // below.
    INT32 lit = -2;
    platform::WhilePopupMenuOpen([&] {
      const platform::MenuShown shown = ShownPopup();
      lit = shown.highlighted;
      // Checked, a separator, lit and grey: for a person to look at.
      if (c.preselected == 2) SavePopupPicture(shown.window, "popup_states");
      // The click comes before the keys, an order the disabled item's case depends on.
      if (c.clickAt >= 0) ClickPopupItem(shown.items[static_cast<size_t>(c.clickAt)].screen);
      for (INT32 key : c.keys) TapPopupKey(key);
    });
    EXPECT_EQ(menu.Track(20, 20, c.preselected), c.answer);
    EXPECT_EQ(lit, c.preselected) << "the preselected item shows lit";
    menu.Destroy();
  }
}

TEST_F(frPopupMenuTest, ItemsByPositionAndTheirEdges) {
  frPopupMenu menu(host, DockWindow(), 0, 0);
  EXPECT_EQ(menu.AddItemFromResource(kMissingString, 1), -1) << "a missing string adds nothing";
  EXPECT_EQ(menu.GetCount(), 0);
  EXPECT_EQ(menu.AddItemFromResource(kPinString, 42), 0);
  EXPECT_EQ(menu.AddItem("Second", 43), 1);
  // Eight bytes hold seven characters and the terminator, so "Pin the palette" is cut after "Pin
  // the".
  CHAR text[8] = "x";
  menu.GetItemText(0, text, sizeof text);
  EXPECT_STREQ(text, "Pin the") << "cut to the buffer";
  // One below the first position, one just past the last of the two items, and one far outside.
  for (INT32 bad : {-1, 2, 100}) {
    SCOPED_TRACE(bad);
    // Refilled each time, so that a call which leaves the buffer alone is told apart from one that
    // empties it.
    std::strcpy(text, "x");
    menu.GetItemText(bad, text, sizeof text);
    EXPECT_STREQ(text, "");
    menu.EnableItem(bad, FALSE);
    menu.CheckItem(bad, TRUE);
  }
  EXPECT_EQ(menu.GetItemData(1), 43u);
  EXPECT_EQ(menu.GetItemData(-1), 0u);
  EXPECT_EQ(menu.GetItemData(2), 0u);
  menu.CheckItem(1, TRUE);
  menu.EnableItem(0, FALSE);
  // The state is masked to the two flags under test, and each item must carry only its own: item 1
  // checked but not grey, item 0 grey but not checked.
  EXPECT_EQ(GetMenuState(menu.GetMenu(), 1, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED), MF_CHECKED);
  EXPECT_EQ(GetMenuState(menu.GetMenu(), 0, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED), MF_GRAYED);
  EXPECT_EQ(GetMenuItemCount(menu.GetMenu()), 2) << "nothing outside the items changed";
  menu.Destroy();
  EXPECT_EQ(menu.GetCount(), 0);
}

TEST_F(frPopupMenuTest, ALoadedMenuIsGreyedThenEnabledByItsTarget) {
  target->enabled = {41004};
  frPopupMenu menu(host, DockWindow(), kContextMenu, 0);
  ASSERT_NE(menu.GetMenu(), 0u);
  // Every item enabled and checked beforehand.
  for (INT32 i = 0; i < menu.GetCount(); ++i) {
    // The opposite of what UpdateItems should leave, so the grey items and the missing check marks
    // below must be its work. The loop reaches the top level only, not the items inside More.
    menu.EnableItem(i, TRUE);
    menu.CheckItem(i, TRUE);
  }
  menu.UpdateItems(target);
  // The items inside the sub-menu are asked about too, while More itself and the separator bring
  // no query.
  EXPECT_EQ(target->asked, (std::set<INT32>{41001, 41002, 41003, 41004}));
  const HMENU more = GetSubMenu(menu.GetMenu(), 1);
  struct Expected {
    HMENU menu;
    UINT32 position;
    UINT32 state;
  };
  // Alpha, Beta, Gamma and Delta in turn. Delta's expected state is 0: enabled by the target, and
  // its earlier check mark taken away.
  for (const Expected& e : {Expected{menu.GetMenu(), 0, MF_GRAYED}, Expected{more, 0, MF_GRAYED},
                            Expected{more, 1, MF_GRAYED}, Expected{menu.GetMenu(), 3, 0}}) {
    SCOPED_TRACE(e.position);
    EXPECT_EQ(GetMenuState(e.menu, e.position, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED), e.state);
  }
  // Shown: only Delta is enabled; a click on it answers its command.
  std::vector<bool> enabled;
  platform::WhilePopupMenuOpen([&] {
    const platform::MenuShown shown = ShownPopup();
    for (const platform::MenuItemShown& item : shown.items) enabled.push_back(item.enabled);
    // A click on a grey item leaves the popup open, so the click on Delta after it still finds
    // something to hit.
    ClickPopupItem(shown.items[0].screen);  // greyed: nothing
    ClickPopupItem(shown.items[3].screen);
  });
  // A loaded menu answers the chosen item's command id, where a built one answers its position.
  EXPECT_EQ(menu.Track(5, 5), 41004);
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, true})) << "Alpha, More, the separator, Delta";
  menu.Destroy();
}

TEST_F(frPopupMenuTest, TheContextMenusChoiceReachesTheTargetAsACommand) {
  target->enabled = {41001};
  platform::WhilePopupMenuOpen([] { ClickPopupItem(ShownPopup().items[0].screen); });
  // Returns only after the popup has closed, so the command has already reached the target when
  // the next line looks.
  dock->TrackContextMenu(target, frPoint{8, 9}, kContextMenu, 0);
  EXPECT_EQ(target->commands, (std::vector<INT32>{41001}));
  EXPECT_EQ(CurrentPopupMenu(), nullptr);
  // Dismissed: nothing arrives.
  platform::WhilePopupMenuOpen([] { TapPopupKey(VK_ESCAPE); });
  dock->TrackContextMenu(target, frPoint{8, 9}, kContextMenu, 0);
  // Still the one command from the first popup.
  EXPECT_EQ(target->commands.size(), 1u);
}

TEST_F(frPopupMenuTest, AnUnloadableMenuTracksAsNothingChosen) {
  const UINT32 tracks = platform::PopupMenuTracks();
  // Two ways to fail: with 0 the menu id itself does not exist, with 7 the menu exists but has no
  // sub-menu at that position.
  for (INT32 sub : {0, 7}) {
    frPopupMenu menu(host, DockWindow(), sub ? kContextMenu : 9499, sub);
    EXPECT_EQ(menu.GetMenu(), 0u);
    EXPECT_EQ(menu.GetCount(), 0);
    menu.UpdateItems(target);
    // The answer is 0, not the -1 of a dismissed built menu. No callback is queued to close a
    // popup, because none may open.
    EXPECT_EQ(menu.Track(1, 1), 0);
    EXPECT_EQ(menu.AddItem("x", 1), -1);
    menu.Destroy();
  }
  // The count of popups tracked by the platform has not moved, so Track returned without opening
  // one.
  EXPECT_EQ(platform::PopupMenuTracks(), tracks);
  EXPECT_TRUE(target->asked.empty());
}

// The Window menu, opened on the frame's bar as a click would.
class frWindowListTest : public frPopupMenuTest {
 protected:
  void SetUp() override {
    frPopupMenuTest::SetUp();
    // The fixture's own document is not listed.
    dock->stateFlags &= ~kWinStateInitial;
    target->stateFlags &= ~kWinStateInitial;
  }
  // The Window menu's items after the fixed ones, as it opens.
  std::vector<platform::MenuItemShown> OpenWindowMenu() {
    // Leaves the menu open on return: the caller must choose an item or cancel it before opening
    // it again.
    const HMENU bar = GetMenu(frame);
    EXPECT_NE(bar, 0u);
    // The Window menu is the last but one on the bar, so its position is counted from the end.
    EXPECT_TRUE(platform::OpenMenuBarPopup(frame, GetMenuItemCount(bar) - 2));
    platform::MenuShown shown = ShownPopup();
    EXPECT_GE(shown.items.size(), 2u);
    EXPECT_EQ(shown.items[0].id, 40109u) << "Tile stays first";
    EXPECT_EQ(shown.items[1].id, 40110u);
    return std::vector<platform::MenuItemShown>(shown.items.begin() + 2, shown.items.end());
  }
  // Runs until the queue is empty, so that messages caused by the menu choice are handled before
  // the test looks at the window.
  void PumpAll() {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
};

TEST_F(frWindowListTest, OpenWindowsAreListedOnceAndChoosingOneShowsIt) {
  // Made in this order; each new window becomes the frame's first child.
  const char* titles[] = {"Alpha", "", "Gamma"};
  std::vector<frDock*> docs;
  for (const char* title : titles) {
    docs.push_back(new frDock(frameWindow, frRect{30, 30, 200, 150}, 0, 0, 0));
    docs.back()->SetText(title);
  }
  // Hidden, so that its becoming visible can only come from choosing it in the menu; a hidden
  // window is still listed.
  docs[1]->Show(FALSE);
  // The second opening shows that the list is rebuilt and not added to: still three entries with
  // the same ids.
  for (INT32 round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::vector<platform::MenuItemShown> listed = OpenWindowMenu();
    ASSERT_EQ(listed.size(), 3u) << "each window once";
    // The order is that of creation, the reverse of the frame's child order. The number after
    // Untitled counts untitled windows and not places in the list, so the second entry is
    // Untitled1.
    const char* expected[] = {"Alpha", "Untitled1", "Gamma"};
    for (size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].text, expected[i]);
      EXPECT_EQ(listed[i].id, kCmdWindowFirst + i);
    }
    if (round == 0) {
      // The second id belongs to the hidden, untitled window.
      EXPECT_TRUE(platform::ChooseMenuItem(kCmdWindowFirst + 1));
      PumpAll();
      EXPECT_TRUE(IsWindowVisible(docs[1]->platformWindow->window)) << "the untitled window is shown";
    } else {
      platform::CancelMenu();
    }
  }
  for (frDock* d : docs) d->Destroy(1);
  const std::vector<platform::MenuItemShown> after = OpenWindowMenu();
  EXPECT_TRUE(after.empty()) << "closed windows leave the list";
  platform::CancelMenu();
}

TEST_F(frWindowListTest, AtMost201WindowsAreListed) {
  std::vector<frWindow*> windows;
  // Four windows more than the list has room for, all without a title.
  for (INT32 i = 0; i < 205; ++i) windows.push_back(new frWindow(frameWindow, frRect{0, 0, 10, 10}, 0));
  const std::vector<platform::MenuItemShown> listed = OpenWindowMenu();
  ASSERT_EQ(listed.size(), 201u);
  EXPECT_EQ(listed.front().id, kCmdWindowFirst);
  // The last entry takes the last id of the range, so first and last ids are 200 apart.
  EXPECT_EQ(listed.back().id, kCmdWindowLast) << "the ids stop before the recent lists' 33501";
  EXPECT_EQ(listed.back().text, "Untitled201");
  // The menu is closed before the windows it lists are destroyed.
  platform::CancelMenu();
  for (frWindow* w : windows) w->Destroy(1);
}

}  // namespace
