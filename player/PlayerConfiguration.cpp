// The player configuration: the core's composition root, the service
// factory table the core's engine starts with (the authoring table with the
// player's window, support and URL services, the content cache, and the
// player forms of the allocator, the time and the file service,
// PlayerServices.h) and the player forms of the URL service's page hooks,
// which reach the page through the host site.
#include "player/PlayerConfiguration.h"

#include <cstring>

#include "core/files/fiCache.h"
#include "core/kernel/PlayerHostTest.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spCpuFeatures.h"
#include "core/math/fxRoutines.h"
#include "core/net/inet.h"
#include "engine/EngineConfiguration.h"
#include "player/InetStreamReader.h"
#include "player/PlayerComponents.h"
#include "player/PlayerDebug.h"
#include "player/PlayerInstance.h"
#include "player/PlayerRequestUrl.h"
#include "player/PlayerScSystem.h"
#include "player/PlayerServices.h"
#include "player/PlayerSymbolHook.h"
#include "player/PlayerTrace.h"
#include "player/PlayerView.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWorldCommands.h"
#include "shell/ShellSite.h"

namespace {

IShellSite* SiteOf(inet* self) {
  auto* p = static_cast<PlayerInstance*>(spService::GetInst(self));
  return p ? p->site.get() : nullptr;
}

// Without a site every page hook does nothing, the trace line included.
void FireEvent(inet* self, const CHAR* text) {
  IShellSite* site = SiteOf(self);
  if (!site || !text) return;
  PlayerLogF("FireEvent '%.200s'\n", text);
  site->vtbl->FireEvent(site, text);
}

// An open player dialog closes before the page goes elsewhere.
void Navigate(inet* self, const CHAR* location, const CHAR* target) {
  IShellSite* site = SiteOf(self);
  if (!site) return;
  if (!target) target = "_self";
  PlayerLogF("Navigate url '%s' target '%s'\n", location ? location : "", target);
  PlayerInstance::CloseDialogs(static_cast<PlayerInstance*>(spService::GetInst(self)));
  site->vtbl->Navigate(site, location, target);
}

void SetStatusText(inet* self, const CHAR* text) {
  IShellSite* site = SiteOf(self);
  if (!site) return;
  PlayerLogF("SetStatusText '%s'\n", text ? text : "");
  site->vtbl->SetStatusText(site, text);
}

UINT32 PlayerInetRelease(spService* base) {
  auto* self = static_cast<PlayerInet*>(base);
  if (self->refCount == 1)
    if (IShellRequest* rq = self->request) {
      self->request = nullptr;
      rq->vtbl->Release(rq);
    }
  return inet::Release(base);
}

const inetMethods* PlayerInetMethods() {
  static const inetMethods* table = [] {
    inetMethods m = *inet::Methods();
    m.Release = PlayerInetRelease;
    m.FireEvent = FireEvent;
    m.Navigate = Navigate;
    m.SetStatusText = SetStatusText;
    m.RequestUrl = PlayerRequestUrl;
    m.CanHostPost = PlayerCanHostPost;
    return MakeStaticTable(m);
  }();
  return table;
}

// The service keeps the site's request companion from its set-up on.
INT32 CreatePlayerInet(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<PlayerInet*>(NewService(host, sizeof(PlayerInet), PlayerInetMethods()));
  if (!self) return 1;
  self->baseUrl = nullptr;
  self->request = nullptr;
  IShellSite* site = host ? static_cast<PlayerInstance*>(host)->site.get() : nullptr;
  void* rq = nullptr;
  if (site && site->vtbl->QueryInterface(site, &IID_IShellRequest, &rq) == S_OK && rq)
    self->request = static_cast<IShellRequest*>(rq);
  *out = self;
  return 0;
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
    t.factory[spSvcSYSTEM] = CreatePlayerScSystem;
    t.factory[spSvcCOMPONENTMANAGER] = CreatePlayerComponentManager;
    t.factory[spSvcCACHE] = CreateFiCache;
    t.factory[spSvcMMLOW] = CreatePlayerMmLow;
    t.factory[spSvcTIME] = CreatePlayerSpTime;
    t.factory[spSvcFILE] = CreatePlayerFiSys;
    t.factory[spSvcOFT] = CreatePlayerFileTable;
    return t;
  }();
  return table;
}

// In layer order, each player hook over the authoring one it replaces.
void InstallPlayerConfiguration() {
  InstallEngineConfiguration();             // the engine's configuration and access tables
  InstallSimdRoutines(ProbeCpuFeatures());  // math: the vector routines, before any engine object
  SetPlayerHostTest(&IsPlayerHost);         // kernel: which hosts are player instances
  InstallPlayerReferenceLoads();            // kernel: references load through the player's queue
  InstallPlayerStreamReader();              // kernel: the web stream's reader, feed and progress
  InstallPlayerSymbolHook();                // script: loaded symbol tables to the debug control
  InstallPlayerDebugLink();                 // script: the debugger link of the machine
  PlayerInstallWorldCommands();             // scene: the world's page commands
  PlayerInstallViewOps();                   // view: mouse, loads, overlays and the content's records
}
