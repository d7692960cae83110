// The window-system service (service 4) as the kernel meets it. The
// application supplies the service from its window framework; the kernel
// reads its module instance and asks it for the main frame window, whose
// procedure hands download completions back to the URL service (WM_USER+1).
#pragma once

#include "core/kernel/spService.h"
#include "platform/win/User.h"

struct osWinSvc;

// The operations after the 18 of spService, in slot order, up to the
// main-window query. Slots 18 to 47 (CreatePlatformWindow to DeliverEvent)
// and those after GetFrameWindow belong to the window framework and are
// declared with it; the kernel calls none of them.
struct osWinSvcMethods : spServiceMethods {
  void (*FrameworkSlots[30])();
  UINT32 (*GetInstance)(osWinSvc* self);   // slot 48: the module instance
  HWND (*GetFrameWindow)(osWinSvc* self);  // slot 49: the main frame window, 0 before it exists
};
static_assert(sizeof(osWinSvcMethods) == 50 * 8);
// The framework declares its own slots.
SP_NATIVE_SLOT(osWinSvcMethods, FrameworkSlots);
SP_SLOT_LIST(osWinSvcMethods, spServiceMethods, FrameworkSlots, GetInstance, GetFrameWindow);

// Slots of the foreground test: the authoring framework's IsInForeground
// and the player window service's "is foreground".
constexpr INT32 kOsWinAuthoringForegroundSlot = 24;
constexpr INT32 kOsWinPlayerForegroundSlot = 26;

// TRUE when the application's window (or an ancestor of it) is the
// foreground window: the test of the host's window-system service, the
// player's slot for a player host, the framework's otherwise; FALSE without
// the service or with an empty slot.
BOOL osWinSvcIsForeground(spInstance* host);

// The service's first fields; the framework's own follow them.
struct osWinSvc : spService {
  UINT32 moduleInstance;
  HWND frameWindow;  // stored by the frame's procedure while it handles WM_CREATE

  const osWinSvcMethods* Ops() const { return static_cast<const osWinSvcMethods*>(vtbl.get()); }
};
static_assert(sizeof(osWinSvc) == 20);
