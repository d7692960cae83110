#include "support/FaultInjector.h"

#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"

// A named namespace: the support library may be built as one unity source.
namespace faultinject {

std::atomic<bool> gArmed{false};
std::atomic<int64_t> gCount{0};
std::atomic<int64_t> gFailAt{0};
std::atomic<FaultKind> gFailed{FaultKind::kNone};
// FAULT_TRACE set: where the failed request and each held block of the low
// heap were made, printed (for a debugger's eye; off in CI).
const bool gTrace = std::getenv("FAULT_TRACE") != nullptr;
bool gInstalled = false;
std::mutex gLowHeapMutex;
std::unordered_set<void*> gLowHeapHeld;  // taken since Arm, not given back
std::unordered_map<void*, std::vector<void*>> gLowHeapWhere;
// Only the engine thread's blocks are held to account: the request worker
// keeps state of its own from one request to the next until the host goes.
std::thread::id gEngineThread;

// The engine's entries, kept while the counting ones are in the tables.
PoolMethods gPool;
mmSysMethods gMm;
mmLowMethods gLow;
fiFileMethods gFile;

// Counts one request; true when it is the one to fail.
bool Fails(FaultKind kind) {
  if (!gArmed.load()) return false;
  const int64_t n = gCount.fetch_add(1) + 1;
  if (n != gFailAt.load()) return false;
  gFailed.store(kind);
  if (gTrace) {
    void* frames[16];
    std::fprintf(stderr, "failing request %lld here:\n", static_cast<long long>(n));
    backtrace_symbols_fd(frames, backtrace(frames, 16), 2);
  }
  return true;
}

void* RaiseOutOfMemory() {
  exTHROW(exErrOutOfMemory);
  return nullptr;
}

void* PoolAlloc(Pool* self, UINT32 size, UINT32 tag) {
  return Fails(FaultKind::kBlock) ? RaiseOutOfMemory() : gPool.Alloc(self, size, tag);
}
// Only a resize beyond the block's room may take memory: a shrink, or a
// growth into the block's spare words, never fails and is not counted.
void* PoolResizeBlock(Pool* self, void* data, UINT32 size) {
  const mmBlockHeader* h = data && FindLiveBlock(self->heap, data) ? BlockHeader(data) : nullptr;
  const bool grows = !h || ((size + 3u) & ~3u) > ((h->size + 3u) & ~3u) + 4u * h->spareWords;
  return grows && Fails(FaultKind::kBlock) ? RaiseOutOfMemory() : gPool.ResizeBlock(self, data, size);
}
void* PoolCopyBlock(Pool* self, void* data, Pool* target) {
  return Fails(FaultKind::kBlock) ? RaiseOutOfMemory() : gPool.CopyBlock(self, data, target);
}
Pool* MmNewPool(mmSys* self) {
  return Fails(FaultKind::kBlock) ? static_cast<Pool*>(RaiseOutOfMemory()) : gMm.NewPool(self);
}

void* LowAlloc(mmLow* self, UINT32 n) { return Fails(FaultKind::kLow) ? nullptr : gLow.Alloc(self, n); }
void* LowAllocBlock(mmLow* self, UINT32 n) {
  return Fails(FaultKind::kLow) ? nullptr : gLow.AllocBlock(self, n);
}
void* LowRealloc(mmLow* self, void* block, UINT32 n) {
  return Fails(FaultKind::kLow) ? nullptr : gLow.Realloc(self, block, n);
}
mmLowHandle LowAllocHandle(mmLow* self, UINT32 n, BOOL shared) {
  return Fails(FaultKind::kLow) ? 0 : gLow.AllocHandle(self, n, shared);
}

// The C library streams that hold written bytes not yet flushed: their
// flush and close are requests that can fail.
std::mutex gDirtyMutex;
std::unordered_set<UINT32> gDirty;

UINT32 StreamOf(fiFile* self) { return static_cast<fiFileStream*>(self)->stream; }
bool IsDirty(UINT32 stream) {
  const std::lock_guard<std::mutex> held(gDirtyMutex);
  return gDirty.count(stream) != 0;
}
void SetDirty(UINT32 stream, bool dirty) {
  const std::lock_guard<std::mutex> held(gDirtyMutex);
  if (dirty)
    gDirty.insert(stream);
  else
    gDirty.erase(stream);
}

BOOL FileWrite(fiFile* self, const void* buffer, INT32 count, INT32* done) {
  if (count > 0 && Fails(FaultKind::kWrite)) {
    if (done) *done = 0;
    return FALSE;
  }
  const BOOL ok = gFile.Write(self, buffer, count, done);
  if (count > 0) SetDirty(StreamOf(self), true);
  return ok;
}
// A compressed stream writes the end of its data when flushed; any stream
// with bytes in the C library's buffer hands them to the file.
BOOL FileFlush(fiFile* self) {
  if (self->compressed && Fails(FaultKind::kWrite)) return FALSE;
  if (IsDirty(StreamOf(self)) && Fails(FaultKind::kFlush)) return FALSE;
  const BOOL ok = gFile.Flush(self);
  if (ok) SetDirty(StreamOf(self), false);
  return ok;
}

template <class T>
T* Writable(const T* table) {
  return const_cast<T*>(table);
}

}  // namespace faultinject

namespace fij = faultinject;

bool FaultInjectorFailsLowHeap() { return fij::Fails(FaultKind::kLowHeap); }

bool FaultInjectorFailsClose(uint32_t stream) {
  if (!fij::gInstalled || !fij::IsDirty(stream)) return false;
  fij::SetDirty(stream, false);
  return fij::Fails(FaultKind::kClose);
}

void FaultInjectorLowHeapTaken(void* p) {
  if (!p || !fij::gArmed.load() || std::this_thread::get_id() != fij::gEngineThread) return;
  const std::lock_guard<std::mutex> held(fij::gLowHeapMutex);
  fij::gLowHeapHeld.insert(p);
  if (fij::gTrace) {
    std::vector<void*> frames(16);
    frames.resize(static_cast<size_t>(backtrace(frames.data(), 16)));
    fij::gLowHeapWhere[p] = frames;
  }
}

void FaultInjectorLowHeapGiven(void* p) {
  if (!p || !fij::gInstalled) return;
  const std::lock_guard<std::mutex> held(fij::gLowHeapMutex);
  fij::gLowHeapHeld.erase(p);
}

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kBlock:
      return "block";
    case FaultKind::kLow:
      return "mmLow";
    case FaultKind::kLowHeap:
      return "low heap";
    case FaultKind::kWrite:
      return "write";
    case FaultKind::kFlush:
      return "flush";
    case FaultKind::kClose:
      return "close";
    case FaultKind::kNone:
      break;
  }
  return "none";
}

FaultInjector::FaultInjector() {
  if (fij::gInstalled) return;
  fij::gInstalled = owner_ = true;
  PoolMethods* pool = fij::Writable(Pool::Methods());
  fij::gPool = *pool;
  pool->Alloc = fij::PoolAlloc;
  pool->ResizeBlock = fij::PoolResizeBlock;
  pool->CopyBlock = fij::PoolCopyBlock;
  mmSysMethods* mm = fij::Writable(mmSys::Methods());
  fij::gMm = *mm;
  mm->NewPool = fij::MmNewPool;
  mmLowMethods* low = fij::Writable(mmLow::Methods());
  fij::gLow = *low;
  low->Alloc = fij::LowAlloc;
  low->AllocBlock = fij::LowAllocBlock;
  low->Realloc = fij::LowRealloc;
  low->AllocHandle = fij::LowAllocHandle;
  fiFileMethods* file = fij::Writable(fiFileStream::Methods());
  fij::gFile = *file;
  file->Write = fij::FileWrite;
  file->Flush = fij::FileFlush;
}

FaultInjector::~FaultInjector() {
  if (!owner_) return;
  Disarm();
  *fij::Writable(Pool::Methods()) = fij::gPool;
  *fij::Writable(mmSys::Methods()) = fij::gMm;
  *fij::Writable(mmLow::Methods()) = fij::gLow;
  *fij::Writable(fiFileStream::Methods()) = fij::gFile;
  fij::gInstalled = false;
}

void FaultInjector::Arm(int64_t failAt) {
  {
    const std::lock_guard<std::mutex> held(fij::gLowHeapMutex);
    fij::gLowHeapHeld.clear();
    fij::gLowHeapWhere.clear();
    fij::gEngineThread = std::this_thread::get_id();
  }
  {
    const std::lock_guard<std::mutex> held(fij::gDirtyMutex);
    fij::gDirty.clear();
  }
  fij::gCount.store(0);
  fij::gFailAt.store(failAt);
  fij::gFailed.store(FaultKind::kNone);
  fij::gArmed.store(true);
}

void FaultInjector::Disarm() { fij::gArmed.store(false); }

int64_t FaultInjector::Requests() const { return fij::gCount.load(); }

FaultKind FaultInjector::Failed() const { return fij::gFailed.load(); }

// A segment of the memory manager's heap (taken through mmLow from the low
// heap) is the heap's until the host goes: the heap walk checks its blocks.
int64_t FaultInjector::LowHeapHeld() const {
  const std::lock_guard<std::mutex> held(fij::gLowHeapMutex);
  int64_t n = 0;
  for (void* p : fij::gLowHeapHeld) {
    if (InHeapSegments(p)) continue;
    ++n;
    if (fij::gTrace && fij::gLowHeapWhere.count(p)) {
      std::fprintf(stderr, "low heap block %p held, taken at:\n", p);
      const std::vector<void*>& frames = fij::gLowHeapWhere[p];
      backtrace_symbols_fd(frames.data(), static_cast<int>(frames.size()), 2);
    }
  }
  return n;
}
