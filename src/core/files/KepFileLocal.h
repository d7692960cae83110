// Shared by the package file sources (KepFile*.cpp, FileTable.cpp) and
// kdump: the host services a context reaches through its owner, names as an
// open stream records them, raising reads and writes, bind-list positions,
// the destruction of a pool the file owns, and the walk over the regions of
// the chunk table.
#pragma once

#include "core/files/FileTable.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "core/text/spString.h"

namespace kepLocal {

inline fiSys* FileSvc(FileTable* table) {
  spInstance* host = table ? spService::GetInst(table) : nullptr;
  return host ? host->GetFiSys() : nullptr;
}
inline spInstance* HostOf(KepFile* self) { return self->owner ? spService::GetInst(self->owner) : nullptr; }
inline Pool* HostPoolOf(KepFile* self) {
  spInstance* host = HostOf(self);
  return host ? host->pool.get() : nullptr;
}
inline fiSys* FileSvcOf(KepFile* self) { return FileSvc(self->owner); }
inline mmSys* ManagerOf(KepFile* self) { return self->owner ? self->owner->manager.get() : nullptr; }

// The name as an open stream records it: the full path (a memory stream's
// name stays as it is).
inline void FullName(fiSys* fi, const CHAR* name, CHAR* out) {
  if (fi && fi->Ops()->GetFullPath(fi, name, out) > 0) return;
  out[0] = 0;
  StrCatFit(out, sizeof(FILENAME), name);
}

// Raises code with the name as the message.
inline void RaiseNamed(const CHAR* name, INT32 code) {
  exSetErrorMessage(name);
  exTHROW(code);
}

// A file that cannot be opened for writing: 36 when it is read-only, else 11.
inline void RaiseNotWritable(fiSys* fi, const CHAR* name) {
  RaiseNamed(name, fi->Ops()->IsReadOnly(fi, name) ? exErrReadOnlyFile : exErrOpenFailed);
}

// Creates (or truncates) a file and opens it for update; raises 36 or 11
// (answering null) when it cannot.
inline fiFile* CreateForUpdate(fiSys* fi, const CHAR* name) {
  fiFile* made = fi->Ops()->OpenFile(fi, name, fiModeWrite, 0);
  if (made) made->vtbl->Release(made);
  fiFile* stream = made ? fi->Ops()->OpenFile(fi, name, fiModeReadWrite, 0) : nullptr;
  if (!stream) RaiseNotWritable(fi, name);
  return stream;
}

inline bool ReadExactly(fiFile* stream, void* buffer, INT32 n) {
  INT32 done = 0;
  return stream->vtbl->Read(stream, buffer, n, &done) && done == n;
}

inline void WriteOrRaise(fiFile* stream, const void* data, UINT32 n) {
  if (!stream->vtbl->Write(stream, data, static_cast<INT32>(n), nullptr))
    stream->vtbl->RaiseError(stream, exErrWriteFailed);
}

// The 0-based position of an object in a save's bind list (4-byte block
// addresses); -1 when absent or null.
inline INT32 BindPosition(uArray* list, const void* object) {
  return object ? BindListIndex(list, LowWord(object)) : -1;
}

// The sound and MIDI services of the pool's host drop what they hold from
// the pool (the voices of its sounds, a song in it) before the pool goes.
void DropSoundsOf(Pool* pool);
// Closes the voices of every pool of the file, then has the manager unload
// those pools.
void UnloadFilePools(KepFile* self);

// Destroys a pool of the file: out of the file, every reference gone at once.
inline void DropPool(Pool* pool) {
  if (!pool) return;
  pool->file = nullptr;
  pool->refCount = 1;
  pool->vtbl->Release(pool);
}

// Walks the chunk table in order with each entry's region offset: the
// header size plus the sizes of the stored entries before it (a web-file
// package's chunks all start at the header size instead; callers that care
// check the flag). Stops at the first entry for which visit(index, entry,
// offset) answers true and answers that index; -1 when none did. Offsets
// are 64-bit: a table from a file may sum past 4 GB.
template <typename Visit>
INT32 ForEachRegion(const KepFile* self, Visit visit) {
  uint64_t running = self->headerSize;
  for (INT32 i = 0; i < self->NumEntries(); ++i) {
    ChunkEntry* e = self->Entry(i);
    if (visit(i, e, running)) return i;
    if (e->IsStored()) running += e->Size();
  }
  return -1;
}

// Before the context's stream is released or the context emptied: every
// queued request that reads the stream, and every chunk preload made for the
// context (a web or stream file's reads its own stream, which its completion
// releases), is cancelled; each requester hears of a failed load and the
// blocks made for the loads are given back (KepFileLoad.cpp).
void CancelContextRequests(KepFile* self);

}  // namespace kepLocal
