// The script module of memory blocks and pools (service 24). Scripts hand
// it 32-bit words they may have made up, so an address is used only when it
// is the data start of a live block of the host's heap: anything else (an
// interior pointer, a stack word, a freed block) raises 17 before a header
// is read. Any block may be measured and asked for its pool, but only the
// blocks made for scripts (marked mmfScript) may be freed or resized from a
// script, and blocks handed to scripts never show engine memory they did
// not write.
#include "script/scMemory.h"

#include <cstring>

#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "script/scModules.h"

namespace {

using scMemorySelf = scMemory;

// Whether a block is one that scripts own and may free or move: one made
// for a script (mmfScript: New, the string buffers, keyword records a
// script parsed, the machine's string copies), and no object. Every other
// block (objects, services, pool records, the script stack, the engine's
// own texts, content data) is held by the engine, which would go on using
// it after a script freed or moved it.
bool scMemoryScriptOwned(const mmBlockHeader* h) { return mmIsScriptBlock(h); }

// The header of the live block whose data starts at p in the host's heap;
// raises 17 (and answers null) for any other word, and for a block scripts
// do not own when the caller would change it.
mmBlockHeader* scMemoryBlock(scMemorySelf* self, const void* p, bool mayBeObject) {
  spInstance* host = spService::GetInst(self);
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  mmHeap* heap = mm ? mm->heap.get() : nullptr;
  mmBlockHeader* h = heap && InHeapSegments(p) ? FindLiveBlock(heap, p) : nullptr;
  if (!h || (!mayBeObject && !scMemoryScriptOwned(h))) {
    scArgFault();
    return nullptr;
  }
  return h;
}

// Whether p is a pool record of the host; raises 17 (false) for any other word.
bool scMemoryIsPool(scMemorySelf* self, Pool* p) {
  return scIsHostPool(spService::GetInst(self), p) || scArgFault();
}

Pool* scMemoryHandlePool(scMemorySelf* self, void* handle) {
  if (!handle) return nullptr;
  mmBlockHeader* h = scMemoryBlock(self, handle, true);
  return h ? h->pool.get() : nullptr;
}

// The package file that holds the pool drops the reference (its unload
// operation) and its answer is returned; a pool of no file (the scratch
// pool, a pool made in memory) is left alone and answers 0, as the file's
// operation answers for a pool it does not hold.
UINT32 scMemoryPoolUnload(scMemorySelf* self, Pool* thePool) {
  if (!thePool || !scMemoryIsPool(self, thePool)) return 0;
  KepFile* file = thePool->file;
  if (!file) return 0;
  return static_cast<UINT32>(file->vtbl->ReleasePool(file, thePool));
}

// Cleared: the block may reuse memory the engine freed.
void* scMemoryNew(scMemorySelf* self, UINT32 size) {
  Pool* pool = spService::GetInst(self)->pool;
  void* p = pool->vtbl->Alloc(pool, size, kScMemoryTag);
  if (!p) return nullptr;
  std::memset(p, 0, size);
  mmMarkScriptBlock(p);
  return p;
}

void scMemoryDelete(scMemorySelf* self, void* theMem) {
  if (!theMem) return;
  mmBlockHeader* h = scMemoryBlock(self, theMem, false);
  if (!h) return;
  Pool* pool = h->pool;
  pool->vtbl->ReleaseBlock(pool, theMem);
}

UINT32 scMemoryGetSize(scMemorySelf* self, void* theMem) {
  if (!theMem) return 0;
  mmBlockHeader* h = scMemoryBlock(self, theMem, true);
  return h ? h->size : 0;
}

// The bytes a block gains are cleared, as New clears a new block.
void* scMemoryResize(scMemorySelf* self, void* theMem, UINT32 newSize) {
  if (!theMem) return nullptr;
  mmBlockHeader* h = scMemoryBlock(self, theMem, false);
  if (!h) return nullptr;
  const UINT32 oldSize = h->size;
  Pool* pool = h->pool;
  auto* p = static_cast<UINT8*>(pool->vtbl->ResizeBlock(pool, theMem, newSize));
  if (p && newSize > oldSize) std::memset(p + oldSize, 0, newSize - oldSize);
  return p;
}

}  // namespace

const scMemoryMethods* scMemory::Methods() {
  static const scMemoryMethods* table = [] {
    scMemoryMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.HandlePool = scMemoryHandlePool;
    m.PoolUnload = scMemoryPoolUnload;
    m.New = scMemoryNew;
    m.Delete = scMemoryDelete;
    m.GetSize = scMemoryGetSize;
    m.Resize = scMemoryResize;
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreateScMemory(spInstance* host, void** out) {
  return NewScriptModule(host, sizeof(scMemory), scMemory::Methods(), scMemoryNumMethods, out);
}
