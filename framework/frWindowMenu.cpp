// Context menus: a sub-menu of a menu resource shown at a point of the
// window, its items offered to the target as enable queries first, the
// chosen command delivered to the target. The popup menu class lives below
// the framework; this file also installs what it reaches of the framework:
// the application's host, the service's menu bitmaps and its event delivery.
#include "framework/frWindowMenu.h"

#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "frame/frPopupMenu.h"
#include "framework/frApp.h"
#include "framework/frMenuItem.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"

namespace {

frPopupMenu* g_currentPopupMenu = nullptr;

spInstance* PopupMenuApplicationHost() {
  frApp* app = frApp::Current();
  return app ? app->GetHost() : nullptr;
}

osWinSvcFull* PopupMenuService(spInstance* host) {
  if (osWinSvcFull* svc = host ? OsWinSvcOf(host) : nullptr) return svc;
  frApp* app = frApp::Current();
  return app ? app->GetService() : nullptr;
}

void PopupMenuBitmaps(spInstance* host, HMENU menu) {
  if (osWinSvcFull* svc = PopupMenuService(host)) svc->Ops()->SetMenuBitmaps(svc, menu);
}

// The enable query of one item: an frMENUINIT event whose value is the
// item's record, delivered to the target through the service.
void PopupMenuInit(spInstance* host, frEventNode* target, HMENU menu, INT32 position) {
  osWinSvcFull* svc = PopupMenuService(host);
  if (!svc || !target) return;
  frMenuItem item(menu, position);
  frEvent query{};
  query.type = frMENUINIT;
  query.value = LowWord(&item);
  svc->Ops()->DeliverEvent(svc, target, &query);
}

}  // namespace

void InstallPopupMenuAccess() {
  static const frPopupMenuAccess access{
      .applicationHost = PopupMenuApplicationHost,
      .setMenuBitmaps = PopupMenuBitmaps,
      .deliverMenuInit = PopupMenuInit,
  };
  SetPopupMenuAccess(&access);
}

frPopupMenu* CurrentPopupMenu() { return g_currentPopupMenu; }

void frWindow::TrackContextMenu(frEventNode* target, frPoint point, INT32 menuId, INT32 subMenu) {
  frApp* app = frApp::Current();
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  osPlatformWindow* record = platformWindow;
  if (!svc || !record || !target) return;
  const frPoint at = ContentToWindow(point);
  const UINT32 owner = static_cast<UINT32>(record->vtbl->GetNativeWindow(record));
  frPopupMenu menu(app->GetHost(), owner, menuId, subMenu);
  g_currentPopupMenu = &menu;
  exTRY {
    if (menu.GetMenu()) {
      menu.UpdateItems(target);
      const INT32 chosen = menu.Track(at.x, at.y);
      if (chosen > 0) {
        frEvent command{};
        command.type = frMENU;
        command.value = static_cast<UINT32>(chosen);
        svc->Ops()->DeliverEvent(svc, target, &command);
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    g_currentPopupMenu = nullptr;
    menu.Destroy();
    exPopTry(TRUE);
    return;
  }
  exEND
  g_currentPopupMenu = nullptr;
  menu.Destroy();
}
