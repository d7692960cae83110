// A command chosen from the frame's menu bar as a user chooses it: a press
// and release on the menu's title in the bar, then a click on the item in
// the popup that opened; the application's loop then takes the command.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/win/Menus.h"
#include "platform/win/WindowTree.h"
#include "revuriz/BuilderApp.h"
#include "support/InjectedClicks.h"

// False (with a test failure) when the bar has no such menu, the menu does
// not show the item, or the item left its menu open (greyed).
inline bool ChooseFromMenuBar(BuilderApp* app, HWND frame, const std::string& title, UINT32 id) {
  const HMENU bar = GetMenu(frame);
  INT32 position = -1;
  for (INT32 i = 0; i < GetMenuItemCount(bar) && position < 0; ++i) {
    CHAR text[64] = {};
    GetMenuStringA(bar, static_cast<UINT32>(i), text, sizeof text, MF_BYPOSITION);
    if (title == text) position = i;
  }
  if (position < 0) {
    ADD_FAILURE() << "no menu " << title << " on the bar";
    return false;
  }
  RECT place{};
  GetWindowRect(frame, &place);
  POINT client{0, 0};
  ClientToScreen(frame, &client);
  const INT32 y = client.y - platform::kMenuBarHeight / 2;
  INT32 x = place.left;
  while (x < place.right && platform::MenuBarItemAt(frame, POINT{x - place.left, y - place.top}) != position)
    ++x;
  platform::InjectMouse(WM_LBUTTONDOWN, x + 4, y, MK_LBUTTON);
  DrainMessages();
  platform::InjectMouse(WM_LBUTTONUP, x + 4, y, 0);
  DrainMessages();
  RECT item{};
  if (!platform::MenuItemScreenRect(id, &item)) {
    ADD_FAILURE() << "menu " << title << " does not show " << id;
    platform::CancelMenu();
    return false;
  }
  const INT32 ix = (item.left + item.right) / 2, iy = (item.top + item.bottom) / 2;
  platform::InjectMouse(WM_LBUTTONDOWN, ix, iy, MK_LBUTTON);
  platform::InjectMouse(WM_LBUTTONUP, ix, iy, 0);
  DrainMessages();
  for (INT32 i = 0; i < 4; ++i) app->PumpOnce();
  if (platform::OpenMenuShown(nullptr)) {
    ADD_FAILURE() << "item " << id << " of " << title << " left its menu open (greyed?)";
    platform::CancelMenu();
    return false;
  }
  return true;
}
