// Asynchronous pool loading: QueuePoolLoad and AllocLoadedPool prepare the
// reads; the worker of the platform service only reads into the block made
// here; PoolHeaderReadDone and PoolReadDone check the checksum and version
// and bind the pool on the thread that polls, then call the requester.
//
// Mended:
// - A whole image is read over the record itself (offset 4 on), so while it
//   is read the record's words (count, flags) are whatever the file holds
//   and the worker is writing them. Such a block enters the pool table only
//   when the read is done, on the polling thread, so that pool-id reuse and
//   making room never see it half read. (A body read after its header, at
//   offset 72, leaves the record alone: that pool enters the table at once,
//   loading and with two references, as it should.)
// - The header's totalSize and the request's count are checked like
//   LoadPool's (error 12) before they size a block.
// - A count-0 request (its pool already loaded) counts as loaded only with a
//   pool: without one it ends with the succeeded flag cleared, so a caller
//   never takes "done" for a loaded pool.
// - A request the queue refuses (no worker) gives back what was made for it.
// - An error while binding, or while a read header sizes the pool, reaches
//   the requester's callback as a failed load before it is passed on, so a
//   waiter is never left waiting.
// - A whole image read by its stored length may be followed by the 4 bytes
//   that writers of the format store after it (PoolImageLength); they are
//   neither summed nor bound. A body read after its header reads exactly
//   the image.
#include "core/kernel/PoolAsync.h"

#include <cstring>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "generic/Words.h"

namespace {

constexpr UINT32 kChecksumAt = 12;  // the checksum word in a record (image offset 8)
constexpr UINT8 kReadOk = frqDone | frqSucceeded;

PoolLoadRequest* AsLoad(fiRequest* r) { return static_cast<PoolLoadRequest*>(r); }

fiSys* FileSvcOf(mmSys* m) {
  spInstance* host = m ? m->host.get() : nullptr;
  return host ? host->GetFiSys() : nullptr;
}

spCallbackHandle HeaderDoneHandle() {
  static const spCallbackHandle h = spCallbackRegistry::Register(&PoolHeaderReadDone);
  return h;
}

spCallbackHandle ReadDoneHandle() {
  static const spCallbackHandle h = spCallbackRegistry::Register(&PoolReadDone);
  return h;
}

bool ReadWhole(const fiRequest* r) {
  return (r->flags & kReadOk) == kReadOk && r->read == static_cast<INT32>(r->count);
}

// The pool block the loader made for the request: its record lies at the
// request's pool; the read goes to offset 72 (a body) or 4 (a whole image).
bool IsBodyRead(PoolLoadRequest* r) {
  return r->pool && r->buffer.get() == reinterpret_cast<UINT8*>(r->pool.get()) + kPoolRecordSize;
}
bool IsWholeRead(PoolLoadRequest* r) {
  return r->pool && r->buffer.get() == reinterpret_cast<UINT8*>(r->pool.get()) + 4;
}

// Ends a load that failed: the succeeded flag cleared, no pool, and the
// requester's callback told; answers what the callback answers.
INT32 FailRequest(PoolLoadRequest* r) {
  r->flags &= static_cast<UINT8>(~frqSucceeded);
  r->pool = nullptr;
  return spCallbackRegistry::Call<fiRequestCallback>(r->doneCallback, r);
}

// Gives the loader's pool block back: out of the table, freed.
void DropPool(PoolLoadRequest* r) {
  Pool* pool = r->pool;
  mmSys* m = r->manager;
  r->pool = nullptr;
  if (!pool || !m) return;
  INT32 id = pool->poolId;
  if (m->poolTable && id > 0 && id < m->poolTableCapacity && m->poolTable.get()[id].get() == pool)
    m->poolTable.get()[id] = nullptr;
  BlockFree(m->heap, pool);
}

// The record words of a pool that is about to be bound or being read after
// its header: the image may carry only its kept flag and no file.
void SetLoadingRecord(Pool* pool, mmSys* m, INT32 id, UINT32 imageSize) {
  pool->vtbl = Pool::Methods();
  pool->imageSize = imageSize;
  pool->flags = (pool->flags & poolfKept) | poolfLoading;
  pool->refCount = 2;
  pool->poolId = id;
  pool->manager = m;
  pool->heap = m->heap;
  pool->file = nullptr;
  pool->bindList = nullptr;
  m->poolTable.get()[id] = pool;
}

// Checks and binds the image of n bytes in the request's pool (0: the
// bytes read hold no image); answers whether the pool has loaded. An error
// while binding leaves nothing of the pool and is passed on.
bool CheckAndBind(PoolLoadRequest* r, UINT32 sum, UINT32 n) {
  Pool* pool = r->pool;
  mmSys* m = r->manager;
  if (n == 0 || sum != r->storedChecksum || !PoolVersionLoads(pool->version)) return false;
  INT32 id = pool->poolId;
  if (IsWholeRead(r)) {
    exTRY {
      id = mmSys::AllocPoolId(m);
      exPopTry(FALSE);
    }
    exCATCH {
      DropPool(r);
      exRethrow();
      return false;
    }
    exEND
    if (id <= 0) return false;
    SetLoadingRecord(pool, m, id, r->imageSize);
  }
  pool->checksum = r->storedChecksum;
  uArray* list = nullptr;
  exTRY {
    list = Pool::BindImage(pool, n);
    exPopTry(FALSE);
  }
  exCATCH {
    DropPool(r);
    ReturnFreeSegments(m->heap);
    exRethrow();
    return false;
  }
  exEND
  if (list) list->vtbl->Release(list);
  pool->refCount = 1;
  pool->flags &= ~static_cast<UINT32>(poolfLoading);
  return true;
}

}  // namespace

INT32 mmSys::QueuePoolLoad(mmSys* self, fiRequest* request) {
  PoolLoadRequest* r = AsLoad(request);
  fiSys* fi = FileSvcOf(self);
  if (!fi) return 0;
  UINT8* header = nullptr;
  if (r->stream && r->stream->compressed) {
    header = static_cast<UINT8*>(self->pool0->vtbl->Alloc(self->pool0, kPoolRecordSize, kPoolTag));
    if (!header) return 0;
    r->buffer = header + 4;
    r->count = kPoolImageHeader;
    r->callback = HeaderDoneHandle();
    r->manager = self;
  } else {
    AllocLoadedPool(self, r, nullptr);
  }
  INT32 queued = fi->Ops()->QueueAsyncRead(fi, r);
  if (queued == 0 && r->mode == fiRequestQueued) {
    if (header) BlockFree(self->heap, header);
    if (!header && r->count != 0) DropPool(r);
  }
  return queued;
}

void mmSys::AllocLoadedPool(mmSys* self, fiRequest* request, void* headerBlock) {
  PoolLoadRequest* r = AsLoad(request);
  UINT8* header = static_cast<UINT8*>(headerBlock);
  if (header) {
    r->storedChecksum = WordAt(header, kChecksumAt);
    const UINT32 zero = 0;
    std::memcpy(header + kChecksumAt, &zero, 4);
    const UINT32 partial = Checksum(self, header + 4, kPoolImageHeader);
    std::memcpy(header + kChecksumAt, &partial, 4);
    r->count = WordAt(header, 8);  // totalSize
  }
  if ((header || r->count != 0) && !PoolImageSizeFits(r->count)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  if (r->imageSize == 0) r->imageSize = r->count + 4;
  if (r->imageSize < r->count + 4 || (r->imageSize - r->count - 4) % 8 != 0) {
    exTHROW(exErrInvalidParam);
    return;
  }
  r->callback = ReadDoneHandle();
  r->manager = self;
  if (r->count == 0) return;
  INT32 id = header ? AllocPoolId(self) : 0;
  if (header && id <= 0) return;
  UINT8* block = static_cast<UINT8*>(self->pool0->vtbl->Alloc(self->pool0, r->count + 4, kPoolTag));
  if (!block) return;
  Pool* pool = reinterpret_cast<Pool*>(block);
  r->pool = pool;
  if (header) {
    std::memcpy(block, header, kPoolRecordSize);
    r->count -= kPoolImageHeader;
    SetLoadingRecord(pool, self, id, r->imageSize);
    r->buffer = block + kPoolRecordSize;
  } else {
    r->buffer = block + 4;
  }
}

bool IsPoolLoadRequest(const fiRequest* request) {
  return request && (request->callback == HeaderDoneHandle() || request->callback == ReadDoneHandle());
}

INT32 PoolHeaderReadDone(fiRequest* request) {
  PoolLoadRequest* r = AsLoad(request);
  mmSys* m = r->manager;
  UINT8* header = static_cast<UINT8*>(r->buffer.get()) - 4;
  if (ReadWhole(r)) {
    r->flags &= static_cast<UINT8>(~kReadOk);
    exTRY {
      mmSys::AllocLoadedPool(m, r, header);
      exPopTry(FALSE);
    }
    exCATCH {
      BlockFree(m->heap, header);
      r->buffer = nullptr;
      FailRequest(r);
      exRethrow();
      return 0;
    }
    exEND
    BlockFree(m->heap, header);
    fiSys* fi = FileSvcOf(m);
    INT32 queued = fi ? fi->Ops()->QueueAsyncRead(fi, r) : 0;
    if (queued == 0 && r->mode == fiRequestQueued) {
      DropPool(r);
      return FailRequest(r);
    }
    return queued;
  }
  BlockFree(m->heap, header);
  r->buffer = nullptr;
  return FailRequest(r);
}

INT32 PoolReadDone(fiRequest* request) {
  PoolLoadRequest* r = AsLoad(request);
  Pool* pool = r->pool;
  const bool body = IsBodyRead(r), whole = IsWholeRead(r);
  bool loaded = false;
  if (!body && !whole && r->count == 0) {
    loaded = pool != nullptr;  // the requester's pool, already loaded
  } else if (ReadWhole(r)) {
    if (!body && !whole) {
      exTHROW(exErrInvalidParam);  // the read went somewhere the loader did not put it
      return 0;
    }
    UINT8* block = reinterpret_cast<UINT8*>(pool);
    UINT32 sum, n;
    if (body) {
      sum = pool->checksum + mmSys::Checksum(nullptr, block + kPoolRecordSize, r->count);
      n = PoolImageLength(pool->totalSize, r->count + kPoolImageHeader);
    } else {
      n = PoolImageLength(pool->totalSize, r->count);
      r->storedChecksum = pool->checksum;
      pool->checksum = 0;
      sum = mmSys::Checksum(nullptr, block + 4, n);
    }
    exTRY {
      loaded = CheckAndBind(r, sum, n);
      exPopTry(FALSE);
    }
    exCATCH {
      // The requester hears of the failed load before the binding error
      // goes on outward; otherwise it would wait for this pool for ever.
      FailRequest(r);
      exRethrow();
      return 0;
    }
    exEND
  }
  if (!loaded) {
    if (body || whole) DropPool(r);
    return FailRequest(r);
  }
  return spCallbackRegistry::Call<fiRequestCallback>(r->doneCallback, r);
}
