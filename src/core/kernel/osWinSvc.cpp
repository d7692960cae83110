// The foreground test of the window-system service, for the hosts of both
// configurations: the slot differs between the authoring framework and the
// player's built-in service.
#include "core/kernel/osWinSvc.h"

#include "core/kernel/spInstance.h"

BOOL osWinSvcIsForeground(spInstance* host) {
  osWinSvc* svc = host ? host->GetOsWin() : nullptr;
  if (!svc) return FALSE;
  const INT32 slot = IsPlayerAppType(host->vtbl->GetAppType(host)) ? kOsWinPlayerForegroundSlot
                                                                   : kOsWinAuthoringForegroundSlot;
  using ForegroundFn = BOOL (*)(osWinSvc*);
  auto fn = reinterpret_cast<ForegroundFn>(svc->Ops()->FrameworkSlots[slot - spServiceNumMethods]);
  return fn ? fn(svc) : FALSE;
}
