// The memory manager object: its method table, start-up (the heap, the pool
// table and pool 0), shut-down and the factory of service 2. The heap and
// pool operations live in mmHeap.cpp and Pool.cpp.
#include "core/kernel/mmSys.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/PoolHolds.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"

HRESULT mmSys::QueryInterface(mmSys* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

UINT32 mmSys::AddRef(mmSys* self) { return ++self->refCount; }

UINT32 mmSys::Release(mmSys* self) {
  if (--self->refCount != 0) return self->refCount;
  // What it counted of its pools goes with them.
  mmForgetManager(self);
  if (mmHeap* heap = self->heap) heap->vtbl->Release(heap);  // every segment back to mmLow
  platform::LowFree(self);
  return 0;
}

namespace {

// The pool table (256 zeroed entries) and pool 0, which holds a second
// reference (the manager's) and owns the table's block.
BOOL MakePoolTable(mmSys* self) {
  constexpr UINT32 kTableBytes = mmPoolTableMinEntries * 4;
  void* table = BlockAlloc(self->heap, kTableBytes, 0);
  if (!table) return FALSE;
  mmSealBlock(table);  // the memory manager's own record: never a script's
  std::memset(table, 0, kTableBytes);
  self->poolTable = static_cast<ptr32<Pool>*>(table);
  self->poolTableCapacity = mmPoolTableMinEntries;
  Pool* pool0 = mmSys::NewPool(self);
  if (!pool0) return FALSE;
  pool0->vtbl->AddRef(pool0);
  self->pool0 = pool0;
  BlockHeader(table)->pool = pool0;
  return TRUE;
}

}  // namespace

BOOL mmSys::Init(mmSys* self, spInstance* host) {
  self->host = host;
  mmHeap* heap = mmHeap::Create(self);
  if (!heap) return FALSE;
  self->heap = heap;
  heap->vtbl->AddRef(heap);
  BOOL ok = FALSE;
  exTRY {
    ok = MakePoolTable(self);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);  // out of memory: Init answers FALSE
  }
  exEND
  return ok;
}

void mmSys::Unused1(mmSys*) {}
void mmSys::Unused2(mmSys*) {}

const mmSysMethods* mmSys::Methods() {
  static const mmSysMethods* table = MakeStaticTable(
      mmSysMethods{QueryInterface, AddRef, Release, Init, GrowPoolTable, Unused1, GetHeapSize, GetFreeBytes,
                   FreeMemory, NewPool, LoadPool, AllocLoadedPool, QueuePoolLoad, FindPool, UnloadPools,
                   Unused2, EnumObjects, Checksum, SetBlockTag});
  return table;
}

INT32 CreateMmSys(spInstance* host, void** out) {
  mmSys* mm = static_cast<mmSys*>(platform::LowAlloc(sizeof(mmSys)));
  if (!mm) return -1;
  mm->vtbl = mmSys::Methods();
  mmSys::AddRef(mm);
  if (!mmSys::Init(mm, host)) {
    mmSys::Release(mm);
    return -1;
  }
  *out = mm;
  return 0;
}
