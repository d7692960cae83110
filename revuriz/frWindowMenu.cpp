// Context menus: a sub-menu of a menu resource shown at a point of the
// window, its items offered to the target as enable queries first, the
// chosen command delivered to the target.
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "platform/win/Menus.h"
#include "platform/win/PopupMenus.h"
#include "platform/win/Resources.h"
#include "revuriz/frApp.h"
#include "revuriz/frMenuItem.h"
#include "revuriz/frWindow.h"
#include "revuriz/osPlatformWindow.h"
#include "revuriz/osWinSvc.h"

namespace {

// Greys and unchecks every command item of the menu, sub-menus included,
// and asks the target to enable it.
void QueryContextItems(osWinSvcFull* svc, frEventNode* target, HMENU menu) {
  const INT32 n = GetMenuItemCount(menu);
  for (INT32 i = 0; i < n; ++i) {
    const UINT32 id = GetMenuItemID(menu, i);
    if (id == 0xFFFFFFFFu) {
      if (HMENU sub = GetSubMenu(menu, i)) QueryContextItems(svc, target, sub);
      continue;
    }
    if (id == 0) continue;  // a separator
    EnableMenuItem(menu, static_cast<UINT32>(i), MF_BYPOSITION | MF_GRAYED);
    CheckMenuItem(menu, static_cast<UINT32>(i), MF_BYPOSITION | MF_UNCHECKED);
    frMenuItem item(menu, i + 1);
    frEvent query{};
    query.type = frMENUINIT;
    query.value = LowWord(&item);
    svc->Ops()->DeliverEvent(svc, target, &query);
  }
}

}  // namespace

void frWindow::TrackContextMenu(frEventNode* target, frPoint point, INT32 menuId, INT32 subMenu) {
  frApp* app = frApp::Current();
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  osPlatformWindow* record = platformWindow;
  if (!svc || !record || !target) return;
  const frPoint at = ContentToWindow(point);
  const HMENU loaded =
      LoadMenuA(static_cast<HMODULE>(svc->moduleInstance), MAKEINTRESOURCEA(static_cast<UINT16>(menuId)));
  const HMENU popup = loaded ? GetSubMenu(loaded, subMenu) : 0;
  // clang-format off
  exTRY
    if (popup) {
      QueryContextItems(svc, target, popup);
      INT32 screen[2] = {at.x, at.y};
      record->vtbl->ClientToScreen(record, screen);
      const UINT32 owner = static_cast<UINT32>(record->vtbl->GetNativeWindow(record));
      const INT32 chosen = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen[0],
                                          screen[1], 0, owner, nullptr);
      if (chosen > 0) {
        frEvent command{};
        command.type = frMENU;
        command.value = static_cast<UINT32>(chosen);
        svc->Ops()->DeliverEvent(svc, target, &command);
      }
    }
    exPopTry(FALSE);
  exCATCH
    if (loaded) DestroyMenu(loaded);
    exPopTry(TRUE);
    return;
  exEND
      // clang-format on
      if (loaded) DestroyMenu(loaded);
}
