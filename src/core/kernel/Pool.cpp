// Pools as the memory manager keeps them: the pool table and pool ids, new
// pools, reference counting and destruction, the pool's block operations,
// and the roots and bind-list entries that follow a block when it dies or moves.
#include "core/kernel/Pool.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "core/kernel/ListWordIndex.h"
#include "core/kernel/PoolHolds.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"

void* AllocOrRaise(Pool* pool, UINT32 size, UINT32 tag) {
  void* data = pool->vtbl->Alloc(pool, size, tag);
  if (!data) exTHROW(exErrOutOfMemory);
  return data;
}

spInstance* HostOfPool(const Pool* pool) {
  mmSys* manager = pool ? pool->manager.get() : nullptr;
  return manager ? manager->host.get() : nullptr;
}

spHandleSvc* HandleSvcOf(const Pool* pool) {
  spInstance* host = HostOfPool(pool);
  return host ? host->GetSpHandle() : nullptr;
}

namespace {

constexpr int kPoolDestroyHookCount = 4;
std::atomic<PoolDestroyHook> gPoolDestroyHooks[kPoolDestroyHookCount];

void RunPoolDestroyHooks(Pool* pool) {
  for (std::atomic<PoolDestroyHook>& slot : gPoolDestroyHooks)
    if (PoolDestroyHook hook = slot.load()) hook(pool);
}

}  // namespace

void AddPoolDestroyHook(PoolDestroyHook hook) {
  for (std::atomic<PoolDestroyHook>& slot : gPoolDestroyHooks) {
    PoolDestroyHook expected = nullptr;
    if (slot.load() == hook || slot.compare_exchange_strong(expected, hook) || expected == hook) return;
  }
}

namespace {

// The bind list of a loaded image is a uArray: a 12-byte object (method
// table, numElems, elemAlloc, elemSize) followed by PoolBindEntry elements.
constexpr UINT32 kArrayHeader = 12;

// Unloads (an engine object) and frees a live block while a pool dies; the
// walk goes on after the free block it merged into. Segments stay until the
// pool is gone.
void UnloadAndFree(mmHeap* heap, mmBlockWalker& walk, mmBlockHeader* h) {
  if (h->flags & mmfObject) {
    spHandle* object = static_cast<spHandle*>(BlockData(h));
    object->vtbl->Unload(object);
    if (h->refCount == 0) return;  // Unload freed the block itself
  }
  walk.ResumeAfter(FreeBlockKeepSegment(heap, h));
}

// The Enum callback while a pool dies (the pool in user word 0): a pointer
// field naming a live block of that pool becomes null, and the holder's pool
// is marked changed.
BOOL ClearPointerInto(spHandle* holder, EnumArgs* args) {
  Pool* dying = FromLowWord<Pool>(args->user[0]);
  ptr32<void>* field = static_cast<ptr32<void>*>(args->field.get());
  mmBlockHeader* target = FindLiveBlock(dying->heap, field->get());
  if (!target || target->pool.get() != dying) return TRUE;
  *field = nullptr;
  if (Pool* pool = BlockHeader(holder)->pool) pool->flags |= poolfChanged;
  return TRUE;
}

// What ClearPointerInto follows of a script's EnumArgs: user[0], a pool.
bool ClearPointerIntoUser(const void* record, const spGateContext& gate) {
  static constexpr spArgCheck kPool = spDefaultCheck<Pool*>(0);
  const UINT32 pool = static_cast<const EnumArgs*>(record)->user[0];
  return pool != 0 && gate.Passes(pool, kPool);
}

// Asks every engine object of another pool that is not loading to clear its
// object-pointer fields into this pool. This runs before any block of the
// pool is freed: a freed block no longer names its owner, so a pointer to it
// could not be recognised afterwards.
void ClearPointersInto(Pool* self) {
  // A script class's Enum hands the record back to the base's.
  static const bool allowed = (spAllowEnumCallback(ClearPointerInto, &ClearPointerIntoUser), true);
  (void)allowed;
  EnumArgs args{};
  args.mode = 1;
  args.callback = ClearPointerInto;
  args.user[0] = LowWord(self);
  mmBlockWalker walk(self->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (h->refCount == 0 || !(h->flags & mmfObject) || (h->flags & mmfLoading) || h->pool.get() == self)
      continue;
    spHandle* object = static_cast<spHandle*>(BlockData(h));
    object->vtbl->Enum(object, &args);
  }
}

// A pool that its file unloads does not have other pools' pointers into it
// cleared. A temporary pointer field of another pool's object (a cache, such
// as a geometry held by name) would then be left naming freed memory, so
// those alone are cleared, before any block of the pool goes.
void ClearTemporaryPointersInto(Pool* self) {
  mmBlockWalker walk(self->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (h->refCount == 0 || !(h->flags & mmfObject) || (h->flags & mmfLoading) || h->pool.get() == self)
      continue;
    spForEachHandleEntry(static_cast<spHandle*>(BlockData(h)), [&](spHandleOffset e, UINT32* field) {
      if (HandleOffsetKind(e) != hoKindPointer || !(e & hoTemp) || *field == 0) return TRUE;
      mmBlockHeader* target = FindLiveBlock(self->heap, FromLowWord<void>(*field));
      if (target && target->pool.get() == self) *field = 0;
      return TRUE;
    });
  }
}

// Destruction at the last reference: other pools' pointers into the pool
// are cleared (only the temporary ones when its file is unloading it), its blocks are unloaded and
// freed (script class code objects last), then the record itself; its table
// entry is cleared and wholly free segments return to mmLow. Last, the code
// pools it held for its objects' classes are given back.
void Destroy(Pool* self) {
  mmSys* m = self->manager;
  if (!m || !m->poolTable) {
    exTHROW(exErrInvalidParam);
    return;
  }
  mmHeap* heap = self->heap;
  RunPoolDestroyHooks(self);
  if (!(self->flags & poolfUnloading))
    ClearPointersInto(self);
  else
    ClearTemporaryPointersInto(self);
  bool waiting = false;
  {
    mmBlockWalker walk(heap);
    while (mmBlockHeader* h = walk.Next()) {
      if (h->refCount == 0 || h->pool.get() != self) continue;
      if (h->flags & mmfClassCode)
        waiting = true;
      else
        UnloadAndFree(heap, walk, h);
    }
  }
  if (waiting) {
    mmBlockWalker walk(heap);
    while (mmBlockHeader* h = walk.Next())
      if (h->refCount != 0 && h->pool.get() == self) UnloadAndFree(heap, walk, h);
  }
  INT32 id = self->poolId;
  FreeBlockKeepSegment(heap, BlockHeader(self));
  if (id > 0 && id < m->poolTableCapacity && m->poolTable.get()[id].get() == self)
    m->poolTable.get()[id] = nullptr;
  ReturnFreeSegments(heap);
  mmForgetPool(m, self);
}

}  // namespace

HRESULT Pool::QueryInterface(Pool* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

UINT32 Pool::AddRef(Pool* self) { return ++self->refCount; }

UINT32 Pool::Release(Pool* self) {
  if (--self->refCount != 0) {
    // A pool that goes with its last holder gives back the table's
    // reference as soon as that is the only one left.
    if (self->refCount == 1 && mmTakeLastHolderMark(self)) return Release(self);
    return self->refCount;
  }
  // A pool whose script classes objects of other pools are bound to stays
  // until the last of those pools goes: their objects are read and unloaded
  // through the classes, and the classes go with their code.
  if (mmKeepCodePool(self)) return self->refCount;
  Destroy(self);
  return 0;
}

UINT32 Pool::GetImageSize(Pool* self) { return self->imageSize; }

UINT32 Pool::GetFootprint(Pool* self) {
  UINT32 n = kPoolRecordSize;
  mmBlockWalker walk(self->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount != 0 && h->pool.get() == self) n += BlockFootprint(h);
  return n;
}

void* Pool::Alloc(Pool* self, UINT32 size, UINT32 tag) {
  void* data = BlockAlloc(self->heap, size, tag);
  if (data) BlockHeader(data)->pool = self;
  return data;
}

UINT32 Pool::AddRefBlock(Pool* self, void* data) { return BlockAddRef(self->heap, data); }

UINT32 Pool::ReleaseBlock(Pool* self, void* data) { return BlockRelease(self->heap, data); }

void* Pool::ResizeBlock(Pool* self, void* data, UINT32 size) { return BlockResize(self->heap, data, size); }

void* Pool::CopyBlock(Pool* self, void* data, Pool* target) {
  mmBlockHeader* h = LiveBlockHeader(self->heap, data);
  if (!h) return nullptr;
  void* copy;
  {
    PoolHold hold(h->pool);
    copy = Alloc(target, h->size, h->tag);
  }
  if (!copy) return nullptr;
  std::memcpy(copy, data, h->size);
  // A copied object's method word and pointer fields are closed as the original's.
  if (h->flags & mmfObject) mmMarkObject(copy);
  return copy;
}

void Pool::ClearRoots(Pool* self, const void* data) {
  UINT32 w = LowWord(data);
  auto clear = [w](auto& root) {
    if (root.word() == w) root = nullptr;
  };
  clear(self->root0);
  clear(self->root1);
  clear(self->root2);
  clear(self->root3);
  clear(self->root4);
}

void Pool::ReplaceRoots(Pool* self, const void* from, void* to) {
  UINT32 w = LowWord(from);
  auto replace = [w, to](auto& root) {
    if (root.word() == w) root = static_cast<decltype(root.get())>(to);
  };
  replace(self->root0);
  replace(self->root1);
  replace(self->root2);
  replace(self->root3);
  replace(self->root4);
}

void Pool::ClearBindEntry(Pool* self, const void* data) {
  UINT8* list = reinterpret_cast<UINT8*>(self->bindList.get());
  PoolBindEntry* entry = reinterpret_cast<PoolBindEntry*>(list + kArrayHeader);
  UINT32 w = LowWord(data);
  if (ListWordIndex::Indexes(self, self->bindList, offsetof(PoolBindEntry, block))) {
    // A bind list names each block once: the index finds its entry.
    const INT32 at = ListWordIndex::Lookup(self, self->bindList, offsetof(PoolBindEntry, block), w);
    if (at >= 0) {
      entry[at].fixup = 0;
      entry[at].block = nullptr;
    }
    return;
  }
  INT32 n;
  std::memcpy(&n, list + 4, 4);
  for (INT32 i = 0; i < n; ++i) {
    if (entry[i].block.word() != w) continue;
    entry[i].fixup = 0;
    entry[i].block = nullptr;
  }
}

const PoolMethods* Pool::Methods() {
  static const PoolMethods* table = MakeStaticTable(
      PoolMethods{QueryInterface, AddRef, Release, CollectObjects, OrderBinds, SavePool, GetImageSize,
                  GetFootprint, Mark, ClearMarks, Loaded, Alloc, AddRefBlock, ReleaseBlock, ResizeBlock,
                  CopyBlock, LoadObject, WriteToStream, FindBindValue});
  return table;
}

// The pool table (operations of mmSys).

INT32 mmSys::AllocPoolId(mmSys* self) {
  if (!self->poolTable) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  for (INT32 i = 1; i < self->poolTableCapacity; ++i)
    if (!self->poolTable.get()[i]) return i;
  for (INT32 i = 1; i < self->poolTableCapacity; ++i) {
    Pool* p = self->poolTable.get()[i];
    if (p->refCount != 1 || (p->flags & poolfLoading)) continue;
    p->vtbl->Release(p);
    if (!self->poolTable.get()[i]) return i;
  }
  INT32 id = self->poolTableCapacity;
  GrowPoolTable(self, id + mmPoolTableGrowth);
  return self->poolTableCapacity > id ? id : 0;
}

void mmSys::GrowPoolTable(mmSys* self, INT32 n) {
  if (!self->poolTable) {
    exTHROW(exErrInvalidParam);
    return;
  }
  if (n < mmPoolTableMinEntries) n = mmPoolTableMinEntries;
  // The table never drops an entry in use: a pool beyond its end could not
  // clear its entry when it dies.
  for (INT32 i = self->poolTableCapacity - 1; i >= n; --i)
    if (self->poolTable.get()[i]) {
      n = i + 1;
      break;
    }
  if (static_cast<UINT32>(n) > mmMaxBlockSize / 4) {
    exTHROW(exErrOutOfMemory);
    return;
  }
  void* table = BlockResize(self->heap, self->poolTable, static_cast<UINT32>(n) * 4);
  if (!table) return;
  ptr32<Pool>* entries = static_cast<ptr32<Pool>*>(table);
  for (INT32 i = self->poolTableCapacity; i < n; ++i) entries[i] = nullptr;
  self->poolTable = entries;
  self->poolTableCapacity = n;
}

Pool* mmSys::NewPool(mmSys* self) {
  INT32 id = AllocPoolId(self);
  if (id <= 0) return nullptr;
  Pool* pool = static_cast<Pool*>(BlockAlloc(self->heap, kPoolRecordSize, kPoolTag));
  if (!pool) return nullptr;
  mmSealBlock(pool);  // the memory manager's own record (and, while it loads, its image)
  std::memset(static_cast<void*>(pool), 0, kPoolRecordSize);
  pool->vtbl = Pool::Methods();
  pool->version = kPoolVersion;
  pool->poolId = id;
  pool->refCount = 1;
  pool->manager = self;
  pool->heap = self->heap;
  self->poolTable.get()[id] = pool;
  return pool;
}

Pool* mmSys::FindPool(mmSys* self, KepFile* file, UINT32 chunkId) {
  for (INT32 i = 1; i < self->poolTableCapacity && self->poolTable; ++i) {
    Pool* p = self->poolTable.get()[i];
    if (p && p->file.get() == file && p->chunkId == chunkId) return p;
  }
  return nullptr;
}

void mmSys::UnloadPools(mmSys* self, KepFile* file) {
  // Pools without a file (pool 0 among them) are never unloaded this way.
  if (!file) return;
  // A pool of the file whose script classes objects of pools outside the
  // file are bound to stays for them and leaves the file, whole.
  mmKeepCodePoolsOf(self, file);
  // Objects of a compiled script class may lie in other pools of the file
  // than the class's code (a chunk's objects are bound by name to a class
  // an earlier chunk registered). So every pool of the file is readied for
  // destruction first, then the objects of all of them are unloaded and
  // freed while every class code still lives, and only then does each pool
  // go, with nothing left in it but its class code.
  for (INT32 i = 1; i < self->poolTableCapacity && self->poolTable; ++i) {
    Pool* p = self->poolTable.get()[i];
    if (!p || p->file.get() != file) continue;
    p->flags |= poolfUnloading;
    RunPoolDestroyHooks(p);
    ClearTemporaryPointersInto(p);
  }
  {
    mmBlockWalker walk(self->heap);
    while (mmBlockHeader* h = walk.Next()) {
      if (h->refCount == 0 || (h->flags & mmfClassCode)) continue;
      const Pool* owner = h->pool;
      if (owner && owner->file.get() == file && (owner->flags & poolfUnloading))
        UnloadAndFree(self->heap, walk, h);
    }
  }
  for (INT32 i = 1; i < self->poolTableCapacity && self->poolTable; ++i) {
    Pool* p = self->poolTable.get()[i];
    if (!p || p->file.get() != file) continue;
    p->flags |= poolfUnloading;
    // A pool kept for its code at its last release has left the file.
    while (self->poolTable && self->poolTable.get()[i].get() == p && p->file.get() == file)
      p->vtbl->Release(p);
  }
}

void* PoolAllocOrNone(Pool* pool, uint64_t size, UINT32 tag) {
  if (!pool || size == 0 || size > mmMaxBlockSize) return nullptr;
  void* block = nullptr;
  exTRY {
    block = pool->vtbl->Alloc(pool, static_cast<UINT32>(size), tag);
    exPopTry(FALSE);
  }
  exCATCH {
    block = nullptr;
    exPopTry(FALSE);
  }
  exEND
  return block;
}
