// The player forms of the low-level allocator, the time service and the file
// service (PlayerServices.h).
#include "player/PlayerServices.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/fiFile.h"
#include "core/files/fiRequest.h"
#include "core/files/fiSys.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/spTime.h"
#include "core/render/cvRender.h"
#include "platform/Clock.h"
#include "platform/LowMemory.h"
#include "player/PlayerInstance.h"
#include "shell/ShellSite.h"

namespace {

IShellSite* SiteOf(spInstance* host) {
  return host ? static_cast<PlayerInstance*>(host)->site.get() : nullptr;
}

// The site's companion of the given identifier, with a reference, or null.
template <class T>
T* Companion(spInstance* host, const GUID& iid) {
  IShellSite* site = SiteOf(host);
  void* out = nullptr;
  if (!site || site->vtbl->QueryInterface(site, &iid, &out) != S_OK) return nullptr;
  return static_cast<T*>(out);
}

// --- The low-level allocator -------------------------------------------

// The allocator on the host's: fixed blocks come from the host's allocator
// and go back to it. A block the host hands out that is not wholly below
// 2 GiB (engine data holds 32-bit pointers) is given back and the host's
// allocator is not used for new blocks again; fixed global memory serves
// from then on.
struct PlayerMmLow : mmLow {
  ptr32<IShellAllocator> allocator;  // with a reference, or none
  BOOL refused;                      // the host's allocator gave a block above 2 GiB
};
static_assert(sizeof(PlayerMmLow) == 24);

// Which blocks the host's allocators handed out, and their sizes: frees and
// reallocations of those go back to them.
struct HostBlock {
  IShellAllocator* allocator;
  UINT32 size;
};
struct HostBlocks {
  std::mutex lock;
  std::unordered_map<const void*, HostBlock> blocks;
};
HostBlocks& TheHostBlocks() {
  static HostBlocks b;
  return b;
}

bool WhollyLow(const void* p, UINT32 n) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return at + n <= 0x80000000u && at + n >= at;
}

void* PlayerAlloc(mmLow* base, UINT32 n) {
  auto* self = static_cast<PlayerMmLow*>(base);
  if (IShellAllocator* a = self->allocator; a && !self->refused) {
    void* p = a->vtbl->Allocate(a, n);
    if (p && WhollyLow(p, n)) {
      HostBlocks& hb = TheHostBlocks();
      std::lock_guard<std::mutex> g(hb.lock);
      hb.blocks[p] = HostBlock{a, n};
      ++self->liveBlocks;
      return p;
    }
    if (p) {
      a->vtbl->Free(a, p);
      self->refused = TRUE;
    } else {
      return nullptr;  // the host's memory is spent
    }
  }
  return mmLow::Alloc(self, n);
}

BOOL PlayerFree(mmLow* self, void* block) {
  if (!block) return FALSE;
  HostBlock host{};
  {
    HostBlocks& hb = TheHostBlocks();
    std::lock_guard<std::mutex> g(hb.lock);
    auto it = hb.blocks.find(block);
    if (it != hb.blocks.end()) {
      host = it->second;
      hb.blocks.erase(it);
    }
  }
  if (!host.allocator) return mmLow::Free(self, block);
  --self->liveBlocks;
  return host.allocator->vtbl->Free(host.allocator, block) != 0;
}

void* PlayerRealloc(mmLow* self, void* block, UINT32 n) {
  UINT32 size = 0;
  {
    HostBlocks& hb = TheHostBlocks();
    std::lock_guard<std::mutex> g(hb.lock);
    auto it = hb.blocks.find(block);
    if (it == hb.blocks.end()) return mmLow::Realloc(self, block, n);
    size = it->second.size;
  }
  void* moved = PlayerAlloc(self, n);
  if (!moved) return nullptr;
  std::memcpy(moved, block, size < n ? size : n);
  PlayerFree(self, block);
  return moved;
}

void* PlayerAllocBlock(mmLow* self, UINT32 n) { return PlayerAlloc(self, n); }
BOOL PlayerFreeBlock(mmLow* self, void* block) { return PlayerFree(self, block); }

BOOL PlayerMmLowInit(mmLow* base, spInstance* host) {
  auto* self = static_cast<PlayerMmLow*>(base);
  mmLow::Init(self, host);
  if (!self->allocator) self->allocator = Companion<IShellAllocator>(host, IID_IShellAllocator);
  return TRUE;
}

UINT32 PlayerMmLowRelease(mmLow* base) {
  auto* self = static_cast<PlayerMmLow*>(base);
  UINT32 n = --self->refCount;
  if (n != 0) return n;
  if (IShellAllocator* a = self->allocator) {
    self->allocator = nullptr;
    a->vtbl->Release(a);
  }
  platform::LowFree(self);
  return 0;
}

const mmLowMethods* PlayerMmLowMethods() {
  static const mmLowMethods* table = [] {
    mmLowMethods m = *mmLow::Methods();
    m.Release = PlayerMmLowRelease;
    m.Init = PlayerMmLowInit;
    m.Alloc = PlayerAlloc;
    m.Free = PlayerFree;
    m.AllocBlock = PlayerAllocBlock;
    m.FreeBlock = PlayerFreeBlock;
    m.Realloc = PlayerRealloc;
    return MakeStaticTable(m);
  }();
  return table;
}

// --- The time service -----------------------------------------------------

// Milliseconds of the host's clock when it has one, else the system's.
INT32 Now(spTime* self) {
  if (IShellTime* t = self->shellTime) return static_cast<INT32>(t->vtbl->GetTime(t));
  return static_cast<INT32>(timeGetTime());
}

INT32 Minus(INT32 a, INT32 b) { return static_cast<INT32>(static_cast<UINT32>(a) - static_cast<UINT32>(b)); }

REAL PlayerGetTime(spTime* self) {
  cvRender* view = spService::GetInst(self)->GetView();
  if (view && view->movieState) return view->vTime.relT;  // a movie is timed by its frames
  const INT32 at = self->timeStopCount > 0 ? self->timeStopped : Now(self);
  return static_cast<REAL>(Minus(at, self->timeShift) * 0.001);
}

void PlayerStart(spTime* self) {
  const INT32 was = self->timeStopCount;
  self->timeStopCount = Minus(was, 1);
  if (was == 1) self->timeShift = Minus(self->timeShift, Minus(self->timeStopped, Now(self)));
}

void PlayerStop(spTime* self) {
  const INT32 was = self->timeStopCount;
  self->timeStopCount = Minus(was, -1);
  if (was == 0) self->timeStopped = Now(self);
}

UINT32 PlayerTimeRelease(spService* base) {
  auto* self = static_cast<spTime*>(base);
  if (self->refCount == 1) {
    if (IShellTime* t = self->shellTime) {
      self->shellTime = nullptr;
      t->vtbl->Release(t);
    }
  }
  return spService::Release(base);
}

const spTimeMethods* PlayerTimeMethods() {
  static const spTimeMethods* table = [] {
    spTimeMethods m = *spTime::Methods();
    m.Release = PlayerTimeRelease;
    m.GetTime = PlayerGetTime;
    m.Start = PlayerStart;
    m.Stop = PlayerStop;
    return MakeStaticTable(m);
  }();
  return table;
}

// --- The file service -------------------------------------------------------

// There is no read worker: the request is carried out at once on this
// thread and its callback made before this returns. The answer is the
// request's success, as every caller reads it.
INT32 PlayerQueueAsyncRead(fiSys* self, fiRequest* request) {
  if (!request) return 0;
  request->mode = kPreloadAtOnce;
  return fiSys::QueueAsyncRead(self, request);
}

// The name is copied unchanged; the answer is its length plus one.
INT32 PlayerGetFullPath(fiSys*, const CHAR* path, CHAR* out) {
  INT32 n = 0;
  while (path && path[n] && n < fiMaxPath) {
    out[n] = path[n];
    ++n;
  }
  out[n] = 0;
  return n + 1;
}

// File streams write their bytes as they are: the player writes no
// compressed files.
BOOL PlainWrite(fiFile* self, const void* buffer, INT32 count, INT32* done) {
  const BOOL compressed = self->compressed;
  self->compressed = FALSE;
  const BOOL ok = fiFileStream::Write(self, buffer, count, done);
  self->compressed = compressed;
  return ok;
}

const fiFileMethods* PlayerFileStreamMethods() {
  static const fiFileMethods* table = [] {
    fiFileMethods m = *fiFileStream::Methods();
    m.Write = PlainWrite;
    return MakeStaticTable(m);
  }();
  return table;
}

fiFile* PlayerOpenFile(fiSys* self, const CHAR* path, INT32 mode, INT32 unused) {
  fiFile* f = fiSys::OpenFile(self, path, mode, unused);
  if (f && f->vtbl.get() == fiFileStream::Methods()) f->vtbl = PlayerFileStreamMethods();
  return f;
}

// --- The file table ------------------------------------------------------

// The player's main file is a content file ('KENC'), from disk or from the
// memory image a host hands in; a package file on disk opens as a package.
KepFile* PlayerReadPackageHeader(FileTable* self, const CHAR* name, const void* image, UINT32 length,
                                 BOOL readOnly) {
  if (image || !name) return FileTable::ReadContentFile(self, nullptr, image, length);
  UINT32 magic = 0;
  fiSys* fi = spService::GetInst(self)->GetFiSys();
  if (fiFile* probe = fi ? fi->Ops()->OpenFile(fi, name, fiModeRead, 0) : nullptr) {
    INT32 done = 0;
    if (!probe->vtbl->Read(probe, &magic, 4, &done) || done != 4) magic = 0;
    probe->vtbl->Release(probe);
  }
  if (magic == kContentMagic) return FileTable::ReadContentFile(self, name, nullptr, 0);
  return FileTable::ReadPackageHeader(self, name, nullptr, 0, readOnly);
}

const FileTableMethods* PlayerFileTableMethods() {
  static const FileTableMethods* table = [] {
    FileTableMethods m = *FileTable::Methods();
    m.ReadPackageHeader = PlayerReadPackageHeader;
    return MakeStaticTable(m);
  }();
  return table;
}

const fiSysMethods* PlayerFiSysMethods() {
  static const fiSysMethods* table = [] {
    fiSysMethods m = *fiSys::Methods();
    m.QueueAsyncRead = PlayerQueueAsyncRead;
    m.GetFullPath = PlayerGetFullPath;
    m.OpenFile = PlayerOpenFile;
    return MakeStaticTable(m);
  }();
  return table;
}

}  // namespace

INT32 CreatePlayerMmLow(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<PlayerMmLow*>(platform::LowAlloc(sizeof(PlayerMmLow)));
  if (!self) return -1;
  std::memset(static_cast<void*>(self), 0, sizeof *self);
  self->vtbl = PlayerMmLowMethods();
  self->refCount = 1;
  PlayerMmLowInit(self, host);
  *out = self;
  return 0;
}

INT32 CreatePlayerSpTime(spInstance* host, void** out) {
  INT32 rc = CreateSpTime(host, out);
  if (rc != 0 || !*out) return rc;
  auto* self = static_cast<spTime*>(*out);
  self->vtbl = PlayerTimeMethods();
  self->shellTime = Companion<IShellTime>(host, IID_IShellTime);
  return 0;
}

INT32 CreatePlayerFiSys(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<fiSys*>(NewService(host, sizeof(fiSys), PlayerFiSysMethods()));
  if (!self) return 1;
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0, sizeof(fiSys) - sizeof(spService));
  *out = self;
  return 0;
}

INT32 CreatePlayerFileTable(spInstance* host, void** out) {
  const INT32 rc = CreateFileTable(host, out);
  if (rc == 0 && *out) static_cast<FileTable*>(*out)->vtbl = PlayerFileTableMethods();
  return rc;
}
