// The core's start, wait and download (CoreDownload.h).
//
// Mended against the shells' first form:
// - A download that cannot start, or a shell without download base, left the
//   download mark set and every other instance waiting for ever: the mark
//   is cleared and the waiting instances stop waiting, each with message 65.
// - An instance that goes while its download runs clears the mark, so the
//   waiting ones search and download again on their next tick.
// - The downloaded library takes the core file's name only after its
//   signature verifies (CorePackage.h).
#include "shell/CoreDownload.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win/Library.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "platform/win/User.h"
#include "shell/CorePackage.h"

namespace {

constexpr INT32 kLastOldCoreVersion = 220;
constexpr const CHAR* kNewCoreExport = "KemraCreateInstance";
constexpr const CHAR* kOldCoreExport = "AXKemraCreateInstance";

typedef INT32 (*CoreCreateFn)(void** out);

// The mark and the waiting instances are touched on the UI thread only.
BOOL gCoreDownloadMark = FALSE;
HANDLE gCoreDownloadMutex = 0;

std::vector<CoreLoader*>& WaitingLoaders() {
  static std::vector<CoreLoader*> waiting;
  return waiting;
}

}  // namespace

BOOL CoreDownloadInProgress() { return gCoreDownloadMark; }

BOOL TakeCoreDownloadLock() {
  if (!gCoreDownloadMutex) gCoreDownloadMutex = CreateMutexA(nullptr, FALSE, kCoreDownloadMutexName);
  if (!gCoreDownloadMutex) return FALSE;
  const uint32_t r = WaitForSingleObject(gCoreDownloadMutex, kCoreDownloadLockWaitMs);
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void ReleaseCoreDownloadLock() {
  if (gCoreDownloadMutex) ReleaseMutex(gCoreDownloadMutex);
}

void CloseCoreDownloadLock() {
  if (gCoreDownloadMutex) CloseHandle(gCoreDownloadMutex);
  gCoreDownloadMutex = 0;
}

BOOL BuildCoreDownloadUrl(ShellSite* site, CHAR* out, INT32 size) {
  CHAR base[kShellPathSize + 1] = {};
  out[0] = 0;
  if (!GetDownloadBase(site, base)) return FALSE;
  const int n = std::snprintf(out, static_cast<size_t>(size), "%s%s.kwn", base, site->coreName);
  if (n < 0 || n >= size) {
    out[0] = 0;
    return FALSE;
  }
  return TRUE;
}

CoreLoader::CoreLoader(ShellSite* site, ShellKind kind, CoreDownloadOwner* owner)
    : site_(site), kind_(kind), owner_(owner) {}

CoreLoader::~CoreLoader() {
  LeaveWaiting();
  if (download_) {
    download_->Release();
    download_ = nullptr;
    gCoreDownloadMark = FALSE;
  }
}

void CoreLoader::JoinWaiting() {
  waiting_ = TRUE;
  auto& list = WaitingLoaders();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void CoreLoader::LeaveWaiting() {
  waiting_ = FALSE;
  auto& list = WaitingLoaders();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void CoreLoader::Fail() {
  ShowMessage(site_, shellTextDownloadFailed);
  if (site_->window) InvalidateRect(site_->window, nullptr, TRUE);
}

void CoreLoader::EndWaits() {
  std::vector<CoreLoader*> waiting;
  waiting.swap(WaitingLoaders());
  for (CoreLoader* loader : waiting) {
    loader->waiting_ = FALSE;
    loader->Fail();
    loader->owner_->StopWaitingForCore();
  }
}

CoreStartResult CoreLoader::CreateCore(const CHAR* required, void** instance, const CHAR** createExport) {
  *instance = nullptr;
  *createExport = nullptr;
  if (download_) return coreStartDownloading;
  // 1. The lock; without it nothing happens in this call.
  if (!TakeCoreDownloadLock()) return coreStartBusy;
  // 2. Another instance's download runs: wait for it.
  if (gCoreDownloadMark) {
    JoinWaiting();
    ReleaseCoreDownloadLock();
    owner_->WaitForCore();
    return coreStartWaiting;
  }
  // 3. An installed core.
  if (const CHAR* name = ChooseCore(site_, kind_, required)) {
    if (auto create = reinterpret_cast<CoreCreateFn>(LoadCoreLibrary(site_, name))) {
      ReleaseCoreDownloadLock();
      LeaveWaiting();
      void* made = nullptr;
      if (create(&made) != 0) return coreStartFailed;
      *instance = made;
      *createExport = name;
      return coreStartCreated;
    }
  }
  // 4. This instance downloads; the user may refuse.
  gCoreDownloadMark = TRUE;
  LeaveWaiting();
  if (!AskDownloadPermission(site_)) {
    gCoreDownloadMark = FALSE;
    ReleaseCoreDownloadLock();
    return coreStartRefused;
  }
  // 5. The download.
  CHAR url[2 * kShellPathSize];
  cacheFile_[0] = 0;
  if (BuildCoreDownloadUrl(site_, url, sizeof url)) download_ = ShellDownload::Start(url, true, this);
  ReleaseCoreDownloadLock();
  if (download_) return coreStartDownloading;
  gCoreDownloadMark = FALSE;
  Fail();
  EndWaits();
  return coreStartFailed;
}

void CoreLoader::OnDownloadProgress(UINT32 progress, UINT32 progressMax, const CHAR* cacheFile) {
  if (cacheFile) std::snprintf(cacheFile_, sizeof cacheFile_, "%s", cacheFile);
  const INT32 percent =
      progressMax == 0 ? 0
                       : static_cast<INT32>(std::min<uint64_t>(100, uint64_t{progress} * 100 / progressMax));
  owner_->ShowDownloadProgress(percent);
}

BOOL CoreLoader::Complete(BOOL ok) {
  made_ = nullptr;
  madeBy_ = nullptr;
  // 1. Without the local file there is nothing to unpack.
  if (!ok || !cacheFile_[0]) return FALSE;
  // 2. Unpack, checked against the signature, then the create export.
  const std::vector<UINT8>& signature = download_->Signature();
  if (!UnpackCorePackage(site_, cacheFile_, nullptr, nullptr, signature.data(),
                         static_cast<INT32>(signature.size())))
    return FALSE;
  const CHAR* name = site_->contentVersion <= kLastOldCoreVersion ? kOldCoreExport : kNewCoreExport;
  auto create = reinterpret_cast<CoreCreateFn>(LoadCoreLibrary(site_, name));
  if (!create && site_->contentVersion == kFirstRudoContentVersion && site_->coreModule) {
    name = kOldCoreExport;
    create = reinterpret_cast<CoreCreateFn>(GetProcAddress(site_->coreModule, name));
  }
  if (!create) return FALSE;
  void* made = nullptr;
  if (create(&made) != 0) return FALSE;
  made_ = made;
  madeBy_ = name;
  return TRUE;
}

void CoreLoader::OnDownloadComplete(BOOL ok) {
  const BOOL made = Complete(ok);
  download_->Release();  // the local file goes with it
  download_ = nullptr;
  cacheFile_[0] = 0;
  gCoreDownloadMark = FALSE;
  // 3. Start the core; 4. or tell the user.
  if (made)
    owner_->StartDownloadedCore(made_, madeBy_);
  else
    Fail();
}
