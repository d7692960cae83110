// frWindowMenu: the open windows listed in the Window menu, and the frame's
// hooks that make, rebuild, use and delete the list.
#include <cstdio>
#include <vector>

#include "framework/frTag.h"
#include "framework/frWindow.h"
#include "framework/frWindowMenu.h"
#include "framework/osWinSvc.h"
#include "platform/LowMemory.h"
#include "platform/win/Menus.h"

namespace {

// The state bit of a window the Window menu lists; every window has it
// from construction.
constexpr INT32 kWindowListedBit = kWinStateInitial;
static_assert(kWindowListedBit == 0x02);

// The windows the list shows, in its order: the frame's children from the
// first on as long as they are windows, then back from the last of these,
// those with the listed bit only; at most 201.
std::vector<frWindow*> ListedWindows() {
  std::vector<frWindow*> run;
  osWinSvcFull* svc = osWinSvcLive();
  frWindow* frame = svc ? svc->frameObject.get() : nullptr;
  if (!frame) return run;
  for (frLink* child = frame->FirstChild(); child && child->IsKindOf(kTagFwin); child = child->Next())
    run.push_back(static_cast<frWindow*>(child));
  std::vector<frWindow*> listed;
  for (auto it = run.rbegin(); it != run.rend() && static_cast<INT32>(listed.size()) < kWindowMenuMostItems;
       ++it)
    if ((*it)->stateFlags & kWindowListedBit) listed.push_back(*it);
  return listed;
}

}  // namespace

void* frWindowMenu::operator new(std::size_t bytes) noexcept { return platform::LowAlloc(bytes); }

void frWindowMenu::operator delete(void* p) noexcept { platform::LowFree(p); }

frWindowMenu::frWindowMenu(INT32 positionIn) : menu(0), position(positionIn), fixedItems(0) {
  osWinSvcFull* svc = osWinSvcLive();
  const HMENU bar = svc && svc->frameWindow ? GetMenu(svc->frameWindow) : 0;
  const INT32 count = bar ? GetMenuItemCount(bar) : 0;
  if (count - position >= 0) menu = GetSubMenu(bar, count - position);
  if (menu) fixedItems = GetMenuItemCount(menu);
}

void frWindowMenu::Rebuild() {
  if (!menu || !IsMenu(menu)) return;
  for (INT32 n = GetMenuItemCount(menu); n > fixedItems; --n)
    DeleteMenu(menu, static_cast<UINT32>(n - 1), MF_BYPOSITION);
  INT32 untitled = 1;
  UINT32 id = kCmdWindowFirst;
  for (frWindow* window : ListedWindows()) {
    CHAR text[kWindowMenuTextBytes] = {};
    window->GetText(text, sizeof text);
    text[sizeof text - 1] = 0;
    if (!text[0]) std::snprintf(text, sizeof text, "Untitled%d", untitled++);
    AppendMenuA(menu, MF_STRING, id++, text);
  }
}

void frWindowMenu::Choose(UINT32 command) {
  if (command < kCmdWindowFirst || command > kCmdWindowLast) return;
  const std::vector<frWindow*> listed = ListedWindows();
  const size_t n = command - kCmdWindowFirst;
  if (n < listed.size()) listed[n]->Show(TRUE);
}

BOOL frWindowMenuOpened(osWinSvcFull* svc, HMENU popup) {
  if (!svc || !svc->frameWindow || !popup) return FALSE;
  const HMENU bar = GetMenu(svc->frameWindow);
  const INT32 count = bar ? GetMenuItemCount(bar) : 0;
  if (count < kWindowMenuFromEnd || GetSubMenu(bar, count - kWindowMenuFromEnd) != popup) return FALSE;
  // A bar that was replaced since the list was made has a Window menu of its own.
  if (svc->windowMenu && svc->windowMenu->menu != popup) frWindowMenuDelete(svc);
  if (!svc->windowMenu) svc->windowMenu = new frWindowMenu(kWindowMenuFromEnd);
  if (svc->windowMenu) svc->windowMenu->Rebuild();
  return TRUE;
}

void frWindowMenuChoose(osWinSvcFull* svc, UINT32 command) {
  if (svc && svc->windowMenu) svc->windowMenu->Choose(command);
}

void frWindowMenuDelete(osWinSvcFull* svc) {
  if (!svc || !svc->windowMenu) return;
  delete svc->windowMenu.get();
  svc->windowMenu = nullptr;
}
