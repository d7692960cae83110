// frPopupMenu over the platform's menus: building, enable queries and the
// track with its two kinds of answer.
#include "frame/frPopupMenu.h"

#include "core/kernel/osSupSvc.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/spInstance.h"
#include "platform/win/MenuItemInfo.h"
#include "platform/win/Menus.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowPlace.h"

namespace {

// Wraps a platform menu handle, either built item by item or taken as a sub-menu of a loaded
// resource, and runs it to an answer. Which of the two it is decides the rest: a nonzero
// loadedMenu makes Destroy free the whole resource and Track answer command ids, while a built
// menu answers positions. Built items carry their position plus one as id, which Track turns back.
// The access table held here is shared by the menus and must be installed before one is made for
// its host and bitmap entries to take effect.
frPopupMenuAccess g_popupMenuAccess{};

// The host's window-system service, or null.
osWinSvc* PopupMenuWinSvc(spInstance* host) { return host ? host->GetOsWin() : nullptr; }

// Sub-menus deeper than this are not walked (a menu cannot hold itself,
// but a damaged resource must not recurse without end).
constexpr INT32 kPopupMenuDepth = 16;

}  // namespace

void SetPopupMenuAccess(const frPopupMenuAccess* access) {
  // The table is copied, so the caller's need not outlive the call; null puts back empty entries,
  // which are tested before each use.
  g_popupMenuAccess = access ? *access : frPopupMenuAccess{};
}

const frPopupMenuAccess& PopupMenuAccess() { return g_popupMenuAccess; }

frPopupMenu::frPopupMenu(spInstance* hostIn, UINT32 ownerIn, INT32 menuId, INT32 subMenu)
    : host(hostIn), owner(ownerIn), loadedMenu(0), popup(0) {
  if (!host && g_popupMenuAccess.applicationHost) host = g_popupMenuAccess.applicationHost();
  osWinSvc* win = PopupMenuWinSvc(host);
  if (!owner && win && win->Ops()->GetFrameWindow) owner = win->Ops()->GetFrameWindow(win);
  if (menuId == 0) {
    popup = CreatePopupMenu();
    return;
  }
  const HMODULE module = win ? win->moduleInstance : 0;
  loadedMenu = LoadMenuA(module, MAKEINTRESOURCEA(static_cast<UINT16>(menuId)));
  if (!loadedMenu) return;
  // This sub-menu belongs to loadedMenu. If nothing at that position opens a sub-menu, popup stays
  // 0 and GetCount answers 0.
  popup = GetSubMenu(loadedMenu, subMenu);
  if (g_popupMenuAccess.setMenuBitmaps) g_popupMenuAccess.setMenuBitmaps(host, loadedMenu);
}

void frPopupMenu::Destroy() {
  // Destroying a menu destroys its sub-menus as well, so a popup from a resource gets no call of
  // its own. Zeroing both handles makes a second Destroy do nothing.
  if (loadedMenu)
    DestroyMenu(loadedMenu);
  else if (popup)
    DestroyMenu(popup);
  loadedMenu = 0;
  popup = 0;
}

BOOL frPopupMenu::WithoutColumns() const {
  const spSysInfo* info = host ? host->GetSysInfo() : nullptr;
  return info && info->os == spOSWin98;
}

INT32 frPopupMenu::AddItem(const CHAR* text, UINT32 data) {
  const INT32 position = GetCount();
  if (position < 0) return -1;
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID | MIIM_DATA;
  info.fType = MFT_STRING;
  // Positions 30 and 60 open the second and third column; position 0 also divides evenly, hence
  // the separate test.
  if (position > 0 && position % kPopupMenuColumnItems == 0 && !WithoutColumns()) info.fType |= MFT_MENUBREAK;
  // Tracking returns 0 for a dismissed menu, so ids start at 1: the item at position 2 gets id 3,
  // and Track takes the 1 off again. A separator uses up a position too, which keeps the mapping
  // intact.
  info.wID = static_cast<UINT32>(position + 1);
  info.dwItemData = data;
  info.dwTypeData = const_cast<CHAR*>(text ? text : "");
  return InsertMenuItemA(popup, static_cast<UINT32>(position), TRUE, &info) ? position : -1;
}

INT32 frPopupMenu::AddItemFromResource(UINT32 stringId, UINT32 data) {
  osSupSvc* sup = host ? host->GetOsSup() : nullptr;
  CHAR text[kPopupMenuStringBytes] = {};
  if (!sup || sup->Ops()->LoadString(sup, stringId, text, sizeof text) <= 0) return -1;
  text[sizeof text - 1] = 0;
  return AddItem(text, data);
}

INT32 frPopupMenu::AddSeparator() {
  const INT32 position = GetCount();
  if (position < 0) return -1;
  return AppendMenuA(popup, MF_SEPARATOR, 0, nullptr) ? position : -1;
}

void frPopupMenu::GetItemText(INT32 position, CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  if (position < 0 || position >= GetCount()) return;
  GetMenuStringA(popup, static_cast<UINT32>(position), buffer, size, MF_BYPOSITION);
}

UINT32 frPopupMenu::GetItemData(INT32 position) {
  if (position < 0) return 0;
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  // The upper bound needs no check, because the call fails past the last item and the answer is
  // then 0.
  return GetMenuItemInfoA(popup, static_cast<UINT32>(position), TRUE, &info) ? info.dwItemData : 0;
}

void frPopupMenu::EnableItem(INT32 position, BOOL on) {
  if (position < 0 || position >= GetCount()) return;
  EnableMenuItem(popup, static_cast<UINT32>(position), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

void frPopupMenu::CheckItem(INT32 position, BOOL on) {
  if (position < 0 || position >= GetCount()) return;
  CheckMenuItem(popup, static_cast<UINT32>(position), MF_BYPOSITION | (on ? MF_CHECKED : MF_UNCHECKED));
}

INT32 frPopupMenu::GetCount() { return popup ? GetMenuItemCount(popup) : 0; }

void frPopupMenu::UpdateItems(frEventNode* target) { UpdateMenu(target, popup, 0); }

void frPopupMenu::UpdateMenu(frEventNode* target, HMENU menu, INT32 depth) {
  if (!menu || depth > kPopupMenuDepth) return;
  const INT32 count = GetMenuItemCount(menu);
  for (INT32 i = 0; i < count; ++i) {
    const UINT32 id = GetMenuItemID(menu, i);
    if (id == 0xFFFFFFFFu) {  // a sub-menu
      UpdateMenu(target, GetSubMenu(menu, i), depth + 1);
      continue;
    }
    if (id == 0) continue;  // a separator
    // Greyed before the query, so that an item the target does not answer for stays disabled and
    // unchecked.
    EnableMenuItem(menu, static_cast<UINT32>(i), MF_BYPOSITION | MF_GRAYED);
    CheckMenuItem(menu, static_cast<UINT32>(i), MF_BYPOSITION | MF_UNCHECKED);
    if (g_popupMenuAccess.deliverMenuInit) g_popupMenuAccess.deliverMenuInit(host, target, menu, i + 1);
  }
}

INT32 frPopupMenu::Track(INT32 x, INT32 y, INT32 preselected) {
  // No popup: a menu resource that could not be loaded, nothing chosen.
  if (!popup) return 0;
  POINT at{x, y};
  // Without a valid owner window the point is used as screen coordinates.
  if (owner && IsWindow(owner)) ClientToScreen(owner, &at);
  const BOOL lit = preselected >= 0 && preselected < GetCount() &&
                   HiliteMenuItem(owner, popup, static_cast<UINT32>(preselected), MF_BYPOSITION | MF_HILITE);
  const INT32 chosen =
      TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
  if (lit) HiliteMenuItem(owner, popup, static_cast<UINT32>(preselected), MF_BYPOSITION | MF_UNHILITE);
  if (loadedMenu) return chosen > 0 ? chosen : 0;
  return chosen > 0 ? chosen - 1 : -1;
}
