// The chunk table of a package file: entries, chunk ids, the regions that
// follow the header in table order, first-fit allocation with splitting and
// merging of free regions, commit and revert, and the chunk operations that
// only touch the table (add, delete, find).
//
// Mended: deleting a chunk forced its loaded pool's reference count to 1,
// which freed the pool under every other holder at the next release; only
// the file's own reference is dropped now.
#include <cstring>

#include "core/files/FileTable.h"
#include "core/files/KepFileLocal.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/objects/uArray.h"

namespace {

constexpr UINT32 kMaxRegion = (1u << (32 - ChunkEntry::kSizeShift)) - 1;  // bits 5-31

ChunkEntry MakeEntry(bool stored, ChunkState state, UINT32 size, UINT32 id) {
  ChunkEntry e{0, id & ChunkEntry::kIdMask};
  if (stored) e.word0 |= ChunkEntry::kStored;
  e.SetState(state);
  e.SetSize(size);
  return e;
}

bool IsFree(const ChunkEntry* e) { return e->IsStored() && e->Id() == 0; }

}  // namespace

INT32 KepFile::NumEntries() const { return chunkTable ? chunkTable->numElems : 0; }

ChunkEntry* KepFile::Entry(INT32 index) const {
  return static_cast<ChunkEntry*>(uArray::GetElemPtr(chunkTable, index));
}

ChunkEntry* KepFile::FindChunk(KepFile* self, UINT32 chunkId, UINT32* offset) {
  uint64_t at = 0;
  const INT32 index = kepLocal::ForEachRegion(self, [&](INT32, const ChunkEntry* e, uint64_t running) {
    at = (self->flags & kfWebFiles) ? self->headerSize : running;
    return e->IsLive() && e->Id() == chunkId;
  });
  if (offset) *offset = index < 0 ? 0 : static_cast<UINT32>(at);
  return index < 0 ? nullptr : self->Entry(index);
}

void KepFile::AddEntry(KepFile* self, UINT32 chunkId) {
  ChunkEntry e = MakeEntry(false, csWritten, 0, chunkId);
  self->chunkTable = self->chunkTable->AddElem(&e, nullptr);
}

// A package that would need an id above 4095 gets none (0): the caller's
// AddChunk answers 0.
UINT32 KepFile::NewChunkId(KepFile* self) {
  UINT32 highest = 0;
  for (INT32 i = 0; i < self->NumEntries(); ++i) {
    const ChunkEntry* e = self->Entry(i);
    if (e->State() != csDeleted && e->Id() > highest) highest = e->Id();
  }
  return highest < kMaxChunkId ? highest + 1 : 0;
}

void KepFile::ReleaseChunkSpace(KepFile* self, UINT32 chunkId) {
  for (INT32 i = 0; i < self->NumEntries(); ++i) {
    ChunkEntry* e = self->Entry(i);
    if (!e->IsLive() || e->Id() != chunkId) continue;
    if (e->State() == csWritten)
      FreeEntry(self, i);
    else
      e->SetState(csDeleted);
    return;
  }
}

// Free neighbours merge only while the sum still fits the 27-bit size field.
void KepFile::FreeEntry(KepFile* self, INT32 index) {
  ChunkEntry* e = self->Entry(index);
  if (!e->IsStored()) {
    uArray::RemoveElem(self->chunkTable, index, nullptr);
    return;
  }
  e->SetId(0);
  e->word0 &= ~ChunkEntry::kReserved2;
  if (index + 1 < self->NumEntries()) {
    ChunkEntry* next = self->Entry(index + 1);
    if (IsFree(next) && e->Size() <= kMaxRegion - next->Size()) {
      e->SetSize(e->Size() + next->Size());
      uArray::RemoveElem(self->chunkTable, index + 1, nullptr);
    }
  }
  if (index > 0) {
    ChunkEntry* prev = self->Entry(index - 1);
    e = self->Entry(index);
    if (IsFree(prev) && prev->Size() <= kMaxRegion - e->Size()) {
      prev->SetSize(prev->Size() + e->Size());
      uArray::RemoveElem(self->chunkTable, index, nullptr);
    }
  }
}

INT32 KepFile::AllocSpace(KepFile* self, UINT32 n, UINT32* offset) {
  uint64_t at = 0;
  INT32 index = kepLocal::ForEachRegion(self, [&](INT32, const ChunkEntry* e, uint64_t running) {
    at = running;
    return IsFree(e) && e->Size() >= n;
  });
  if (index >= 0) {
    ChunkEntry* e = self->Entry(index);
    if (e->Size() > n) {
      ChunkEntry rest = MakeEntry(true, csCommitted, e->Size() - n, 0);
      e->SetSize(n);
      self->chunkTable = self->chunkTable->Ops()->InsertElem(self->chunkTable, index + 1, &rest);
    }
    *offset = static_cast<UINT32>(at);
    return index;
  }
  *offset = StoredLength(self);
  ChunkEntry empty{0, 0};
  index = 0;
  self->chunkTable = self->chunkTable->AddElem(&empty, &index);
  return index;
}

UINT32 KepFile::StoredLength(KepFile* self) {
  UINT32 n = self->headerSize;
  for (INT32 i = 0; i < self->NumEntries(); ++i)
    if (self->Entry(i)->IsStored()) n += self->Entry(i)->Size();
  return n;
}

// After a free the walk steps back one entry: the freed entry may have been
// merged into its predecessor.
void KepFile::CommitChunks(KepFile* self) {
  for (INT32 i = 0; i < self->NumEntries();) {
    ChunkEntry* e = self->Entry(i);
    switch (e->State()) {
      case csDeleted:
        if (e->Id() != 0) {
          e->SetState(csCommitted);
          FreeEntry(self, i);
          i = i > 0 ? i - 1 : 0;
          continue;
        }
        break;
      case csNew:
      case csWritten:
        e->SetState(csCommitted);
        break;
      case csCommitted:
        break;
    }
    ++i;
  }
}

void KepFile::RevertChunks(KepFile* self) {
  for (INT32 i = 0; i < self->NumEntries();) {
    ChunkEntry* e = self->Entry(i);
    if (e->State() == csWritten) {
      e->SetState(csCommitted);
      FreeEntry(self, i);
      i = i > 0 ? i - 1 : 0;
      continue;
    }
    if (e->State() != csCommitted) e->SetState(csCommitted);
    ++i;
  }
}

UINT32 KepFile::AddChunk(KepFile* self, Pool* pool) {
  if (!pool) return 0;
  UINT32 id = pool->chunkId;
  if (pool->file.get() != self || id == 0 || !FindChunk(self, id, nullptr)) {
    id = NewChunkId(self);
    if (id == 0) return 0;
    AddEntry(self, id);
  }
  pool->file = self;
  pool->chunkId = id;
  pool->vtbl->AddRef(pool);
  return id;
}

void KepFile::DeleteChunk(KepFile* self, UINT32 chunkId) {
  Pool* pool = FindChunkPool(self, chunkId);
  if (pool && pool == self->directoryPool.get()) {
    exTHROW(exErrInvalidParam);
    return;
  }
  ReleaseChunkSpace(self, chunkId);
  if (pool) {
    pool->file = nullptr;
    pool->vtbl->Release(pool);
  }
}

Pool* KepFile::FindChunkPool(KepFile* self, UINT32 chunkId) {
  mmSys* m = kepLocal::ManagerOf(self);
  return m && chunkId != 0 ? m->vtbl->FindPool(m, self, chunkId) : nullptr;
}

UINT32 KepFile::GetChunkPoolSize(KepFile* self, UINT32 chunkId) {
  const ChunkEntry* e = FindChunk(self, chunkId, nullptr);
  return e ? e->PoolSize() : 0;
}
