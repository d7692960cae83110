// The component manager's folder and download rows of the player
// configuration.
#include "player/PlayerComponents.h"

#include <cstdio>
#include <cstring>

#include "core/files/KepFile.h"
#include "core/files/fiRequest.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/net/InetStream.h"
#include "core/text/spString.h"
#include "player/PlayerInstance.h"
#include "shell/ShellSite.h"

namespace {

constexpr size_t kFolderBytes = sizeof(FILENAME);
constexpr size_t kUrlBytes = 512;
constexpr UINT32 kDownloadTag = FourCC("pdld");
constexpr UINT32 kImageTag = FourCC("comp");
constexpr const CHAR* kSignatureSuffix = ".sig";

PlayerInstance* PlayerOfManager(ComponentManager* self) {
  return static_cast<PlayerInstance*>(spService::GetInst(self));
}

IShellSite* SiteOfManager(ComponentManager* self) {
  PlayerInstance* p = PlayerOfManager(self);
  return p ? p->site.get() : nullptr;
}

// What a download fetches, and its stage.
enum DownloadKind : UINT32 { dkManifest = 0, dkComponent = 1, dkCore = 2, dkSignature = 3 };

// One download in flight (a block of the manager's pool): the request the
// hook took over, what is fetched, the library's bytes while its signature
// loads, and the library's URL.
struct PlayerDownload {
  ptr32<ComponentRequest> request;
  UINT32 kind;  // DownloadKind
  ComponentImageHolder image;
  CHAR url[kUrlBytes];
};

void FreeImage(ComponentImageHolder* holder) {
  if (!holder || !holder->image) return;
  Pool* pool = PoolOf(holder->image.get());
  pool->vtbl->ReleaseBlock(pool, holder->image.get());
  holder->image = nullptr;
}

void FreeDownload(PlayerDownload* d) {
  FreeImage(&d->image);
  Pool* pool = PoolOf(d);
  pool->vtbl->ReleaseBlock(pool, d);
}

// The bytes a finished request captured, as an image block of the manager's
// pool (a count word, then the bytes); FALSE when the load failed. A raw
// capture ends in a zero that is not part of the bytes.
BOOL TakeImage(ComponentManager* manager, oftPreloadRec* req, ComponentImageHolder* out) {
  out->image = nullptr;
  Pool* source = req->pool;
  if (!(req->flags & frqSucceeded) || !source || !source->root3) return FALSE;
  const void* data = source->root3.get();
  const mmBlockHeader* header = BlockHeader(data);
  UINT32 count = header->size;
  if (header->tag != kImageTag) {
    if (count == 0) return FALSE;
    --count;
  }
  if (count > 0x7FFFFFFBu) return FALSE;
  Pool* pool = PoolOf(manager);
  auto* image = static_cast<UINT32*>(pool->vtbl->Alloc(pool, 4 + count, kImageTag));
  if (!image) return FALSE;
  image[0] = count;
  std::memcpy(image + 1, data, count);
  out->image = image;
  return TRUE;
}

BOOL StartLoad(ComponentManager* self, PlayerDownload* d, const CHAR* url);

// The completion of a download's URL load: the manifest goes to the
// manager at once; a library waits for its signature, and both go to the
// manager together.
INT32 DownloadDone(oftPreloadRec* req) {
  auto* d = FromLowWord<PlayerDownload>(req->reserved[kPreloadRoutineDataWord]);
  ComponentRequest* request = d ? d->request.get() : nullptr;
  ComponentManager* cm = request ? request->manager.get() : nullptr;
  if (!cm) return 0;
  ComponentImageHolder bytes{};
  const BOOL loaded = TakeImage(cm, req, &bytes);
  switch (d->kind) {
    case dkManifest:
      ComponentManager::OnManifestDownloaded(cm, request, loaded ? &bytes : nullptr);
      break;
    case dkComponent:
    case dkCore: {
      if (!loaded) {
        ComponentManager::OnComponentDownloaded(cm, request, nullptr, nullptr);
        break;
      }
      d->image.image = bytes.image;
      bytes.image = nullptr;
      d->kind = dkSignature;
      CHAR url[kUrlBytes + 8];
      std::snprintf(url, sizeof url, "%s%s", d->url, kSignatureSuffix);
      if (StartLoad(cm, d, url)) return 0;
      ComponentManager::OnComponentDownloaded(cm, request, &d->image, nullptr);
      break;
    }
    default: {
      ComponentManager::OnComponentDownloaded(cm, request, &d->image, loaded ? &bytes : nullptr);
      break;
    }
  }
  FreeImage(&bytes);
  FreeDownload(d);
  return 0;
}

spCallbackHandle DownloadDoneHandle() {
  static const spCallbackHandle handle = spCallbackRegistry::Register(&DownloadDone);
  return handle;
}

BOOL StartLoad(ComponentManager* self, PlayerDownload* d, const CHAR* url) {
  PlayerInstance* p = PlayerOfManager(self);
  if (!p) return FALSE;
  return PlayerInstance::LoadUrl(p, url, DownloadDoneHandle(), LowWord(d), prufShowProgress) ? TRUE : FALSE;
}

// The usable manifest record of the requested name, or null.
ComponentRecord* InstalledRecord(ComponentManager* self, const CHAR* name) {
  for (INT32 i = 0; i < self->NumRecords(); ++i) {
    ComponentRecord* r = self->Record(i);
    if (r->name && !(r->flags & compfUnusable) && ComponentNameMatches(r->name, name)) return r;
  }
  return nullptr;
}

// A hook's download: the site grants it, the URL is built and opened; the
// completion hands the bytes to the manager. FALSE when nothing was started.
BOOL StartDownload(ComponentManager* self, ComponentRequest* request, DownloadKind kind) {
  IShellSite* site = SiteOfManager(self);
  if (PlayerSiteVersion(site) < 3) return FALSE;
  const ComponentRecord* record = nullptr;
  if (kind != dkManifest) {
    record = InstalledRecord(self, request->current);
    if (!record) return FALSE;
  }
  if (!site->vtbl->AskDownloadPermission(site)) return FALSE;
  CHAR base[kFolderBytes];
  if (!PlayerGetDownloadBase(self, base)) return FALSE;
  Pool* pool = PoolOf(self);
  auto* d = static_cast<PlayerDownload*>(pool->vtbl->Alloc(pool, sizeof(PlayerDownload), kDownloadTag));
  if (!d) return FALSE;
  std::memset(static_cast<void*>(d), 0, sizeof *d);
  d->request = request;
  d->kind = kind;
  const BOOL built = kind == dkManifest ? PlayerManifestUrl(self, base, d->url, sizeof d->url)
                                        : PlayerComponentUrl(self, base, record->name, kind == dkCore, d->url,
                                                             sizeof d->url);
  if (built && StartLoad(self, d, d->url)) return TRUE;
  FreeDownload(d);
  return FALSE;
}

BOOL DownloadManifest(ComponentManager* self, ComponentRequest* request) {
  return StartDownload(self, request, dkManifest);
}
BOOL DownloadComponent(ComponentManager* self, ComponentRequest* request) {
  return StartDownload(self, request, dkComponent);
}
BOOL DownloadCore(ComponentManager* self, ComponentRequest* request) {
  return StartDownload(self, request, dkCore);
}

// A newer core is installed, or was just downloaded: the content restarts
// on it. The request itself ends here.
BOOL RestartForCore(ComponentManager* self, ComponentRequest*) {
  PlayerRequestRestart(self);
  return FALSE;
}

// The engine version's "major.minor" ("5.0" of "5.0.1.3749").
void MajorMinor(ComponentManager* self, CHAR* out, size_t size) {
  const CHAR* v = self->engineVersion;
  const CHAR* first = std::strchr(v, '.');
  const CHAR* second = first ? std::strchr(first + 1, '.') : nullptr;
  const size_t n = second ? static_cast<size_t>(second - v) : std::strlen(v);
  std::snprintf(out, size, "%.*s", static_cast<int>(n), v);
}

BOOL FitsInto(int written, size_t size) { return written >= 0 && static_cast<size_t>(written) < size; }

}  // namespace

void PlayerGetCoreFolder(ComponentManager* self, CHAR* out) {
  out[0] = 0;
  auto* p = static_cast<PlayerInstance*>(spService::GetInst(self));
  IShellSite* site = p ? p->site.get() : nullptr;
  fiSys* fs = p ? p->GetFiSys() : nullptr;
  const CHAR* shared = site ? site->vtbl->GetSharedFolder(site) : nullptr;
  if (!fs || !shared || !*shared || std::strlen(shared) + 6 > kFolderBytes) return;
  fs->Ops()->JoinPath(fs, out, shared, "core");
}

void PlayerGetModulePath(ComponentManager* self, const CHAR* file, CHAR* out) {
  FILENAME folder;
  PlayerGetCoreFolder(self, folder);
  out[0] = 0;
  auto* p = static_cast<PlayerInstance*>(spService::GetInst(self));
  fiSys* fs = p ? p->GetFiSys() : nullptr;
  if (!fs || !folder[0] || !file || std::strlen(folder) + std::strlen(file) + 6 > kFolderBytes) return;
  fs->Ops()->JoinPath(fs, out, folder, file);
  std::strcat(out, ".dll");
}

void PlayerGetBaseLocation(ComponentManager* self, CHAR* out) {
  out[0] = 0;
  IShellSite* site = SiteOfManager(self);
  if (!site) return;
  const CHAR* folder =
      PlayerSiteVersion(site) >= 4 ? site->vtbl->GetUserFolder(site) : site->vtbl->GetSharedFolder(site);
  if (folder && std::strlen(folder) < kFolderBytes) std::strcpy(out, folder);
}

BOOL PlayerGetDownloadBase(ComponentManager* self, CHAR* out) {
  out[0] = 0;
  IShellSite* site = SiteOfManager(self);
  if (PlayerSiteVersion(site) < 3) return FALSE;
  // The site writes up to 256 characters and the terminating zero.
  CHAR text[kFolderBytes + 4] = {};
  if (!site->vtbl->GetDownloadBase(site, text) || !text[0]) return FALSE;
  text[sizeof text - 1] = 0;
  if (std::strlen(text) >= kFolderBytes) return FALSE;
  std::strcpy(out, text);
  return TRUE;
}

BOOL PlayerComponentUrl(ComponentManager* self, const CHAR* base, const CHAR* name, BOOL core, CHAR* out,
                        size_t size) {
  if (!base || !*base || !name || !*name) return FALSE;
  if (core) return FitsInto(std::snprintf(out, size, "%s%s.kwn", base, name), size);
  CHAR version[compVersionSize];
  MajorMinor(self, version, sizeof version);
  return FitsInto(std::snprintf(out, size, "%s%s/win/%s.kwn", base, version, name), size);
}

BOOL PlayerManifestUrl(ComponentManager* self, const CHAR* base, CHAR* out, size_t size) {
  if (!base || !*base) return FALSE;
  CHAR version[compVersionSize];
  MajorMinor(self, version, sizeof version);
  return FitsInto(std::snprintf(out, size, "%s%s/win/%s%s%s", base, version, compManifestPrefix,
                                self->compactVersion, compManifestSuffix),
                  size);
}

BOOL PlayerRequestRestart(ComponentManager* self) {
  IShellSite* site = SiteOfManager(self);
  if (PlayerSiteVersion(site) < 3) return FALSE;
  site->vtbl->RequestRestart(site);
  return TRUE;
}

const ComponentHooks* PlayerComponentHooks() {
  static const ComponentHooks* hooks =
      MakeStaticTable(ComponentHooks{PlayerGetCoreFolder, PlayerGetBaseLocation, DownloadManifest,
                                     DownloadComponent, DownloadCore, RestartForCore, RestartForCore});
  return hooks;
}

INT32 CreatePlayerComponentManager(spInstance* host, void** out) {
  INT32 rc = CreateComponentManager(host, out);
  if (rc == 0 && *out) static_cast<ComponentManager*>(*out)->hooks = PlayerComponentHooks();
  return rc;
}
