// The player configuration: the service factory table the core's engine
// starts with (the authoring table with the player's window, support and
// URL services, the content cache, and the player forms of the allocator,
// the time and the file service, PlayerServices.h) and the player forms of the URL service's page hooks, which
// reach the page through the host site.
#include <cstring>

#include "core/files/fiCache.h"
#include "core/kernel/PlayerHostTest.h"
#include "core/kernel/osSupSvc.h"
#include "core/net/inet.h"
#include "engine/EngineConfiguration.h"
#include "player/InetStreamReader.h"
#include "player/PlayerComponents.h"
#include "player/PlayerInstance.h"
#include "player/PlayerRequestUrl.h"
#include "player/PlayerServices.h"
#include "player/PlayerSymbolHook.h"
#include "player/PlayerTrace.h"
#include "player/PlayerWindow.h"
#include "shell/ShellSite.h"

namespace {

IShellSite* SiteOf(inet* self) {
  auto* p = static_cast<PlayerInstance*>(spService::GetInst(self));
  return p ? p->site.get() : nullptr;
}

void FireEvent(inet* self, const CHAR* text) {
  if (!text) return;
  PlayerLogF("FireEvent '%.200s'\n", text);
  if (IShellSite* site = SiteOf(self)) site->vtbl->FireEvent(site, text);
}

void Navigate(inet* self, const CHAR* location, const CHAR* target) {
  PlayerLogF("Navigate url '%s' target '%s'\n", location ? location : "", target ? target : "_self");
  if (IShellSite* site = SiteOf(self)) site->vtbl->Navigate(site, location, target);
}

void SetStatusText(inet* self, const CHAR* text) {
  PlayerLogF("SetStatusText '%s'\n", text ? text : "");
  if (IShellSite* site = SiteOf(self)) site->vtbl->SetStatusText(site, text);
}

const inetMethods* PlayerInetMethods() {
  static const inetMethods* table = [] {
    inetMethods m = *inet::Methods();
    m.FireEvent = FireEvent;
    m.Navigate = Navigate;
    m.SetStatusText = SetStatusText;
    m.RequestUrl = PlayerRequestUrl;
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreatePlayerInet(spInstance* host, void** out) {
  INT32 rc = CreateInet(host, out);
  if (rc == 0 && *out) static_cast<inet*>(*out)->vtbl = PlayerInetMethods();
  return rc;
}

bool IsPlayerHost(const spInstance* host) {
  return host->vtbl.get() == static_cast<const spInstanceMethods*>(PlayerInstance::Methods());
}

}  // namespace

const spFactoryTable& PlayerFactoryTable() {
  static const spFactoryTable table = [] {
    spFactoryTable t = AuthoringFactoryTable();
    t.factory[spSvcOSWIN] = CreatePlayerWinSvc;
    t.factory[spSvcOSSUP] = CreateOsSupSvc;
    t.factory[spSvcINET] = CreatePlayerInet;
    t.factory[spSvcCOMPONENTMANAGER] = CreatePlayerComponentManager;
    InstallPlayerStreamReader();
    t.factory[spSvcCACHE] = CreateFiCache;
    t.factory[spSvcMMLOW] = CreatePlayerMmLow;
    t.factory[spSvcTIME] = CreatePlayerSpTime;
    t.factory[spSvcFILE] = CreatePlayerFiSys;
    InstallPlayerSymbolHook();
    InstallPlayerReferenceLoads();
    SetPlayerHostTest(&IsPlayerHost);
    return t;
  }();
  return table;
}
