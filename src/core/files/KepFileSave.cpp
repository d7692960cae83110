// Saving a package file: one chunk into a free region (never over the
// committed copy), all changed chunks and the directory, the header, and
// the operations that rename, copy or rotate the file under an open context.
//
// A committed chunk is never overwritten before the next directory and
// header are written, so the file on disk always holds the chunks that its
// header's directory describes.
//
// Mended:
// - A changed pool released on a read-only package went on to save and
//   raised 6 from the release; a read-only package saves nothing (0).
// - A directory save commits the chunk table before writing it (the table
//   is part of the directory image, so it must be written committed). When
//   that write failed the commit stayed: the regions of deleted chunks and
//   of the directory that the header on disk still names were free, and a
//   later save could overwrite them. A failed directory write now puts the
//   table back as it was before the commit.
// - The header's write, the flush and the cut of the file's tail were not
//   checked: a disk that refused them left the committed header unwritten
//   while the save answered success. A failed flush or cut now raises 6.
// - Copying the file onto its own name (another letter case or spelling of
//   the same full path) deleted the open package before the copy; such a
//   copy now answers true and touches nothing.
#include <cstring>
#include <vector>

#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFileLocal.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "core/text/spString.h"

using kepLocal::BindPosition;
using kepLocal::FileSvcOf;
using kepLocal::HostPoolOf;
using kepLocal::WriteOrRaise;

namespace {

// A bind position as the header keeps it: 0 when absent.
UINT32 BindIndex(uArray* list, const void* object) {
  const INT32 at = BindPosition(list, object);
  return at < 0 ? 0 : static_cast<UINT32>(at);
}

void SeekOrRaise(fiFile* stream, UINT32 position) {
  if (!stream->vtbl->Seek(stream, static_cast<INT32>(position)))
    stream->vtbl->RaiseError(stream, exErrWriteFailed);
}

// The stream's name, and the stream released: the context has none until
// it is opened again.
void TakeName(KepFile* self, CHAR* name) {
  fiFile* stream = self->stream;
  if (!stream->vtbl->GetName(stream, name)) name[0] = 0;
  // The reads queued on the stream are cancelled: none may outlive it.
  if (fiSys* fi = FileSvcOf(self)) fiSys::CancelStreamRequests(fi, stream);
  self->stream = nullptr;
  stream->vtbl->Release(stream);
}

// Puts the chunk table back to the entries it held. The commit only
// removed entries, and the table was grown before the save, so the count
// fits the table's block.
void RestoreTable(KepFile* self, const std::vector<ChunkEntry>& entries) {
  const INT32 n = static_cast<INT32>(entries.size());
  self->chunkTable = self->chunkTable->Ops()->SetNumElements(self->chunkTable, n);
  if (self->NumEntries() != n) return;
  for (INT32 i = 0; i < n; ++i) *self->Entry(i) = entries[static_cast<size_t>(i)];
}

}  // namespace

UINT32 KepFile::SaveChunk(KepFile* self, Pool* pool, uArray* bindList) {
  if (!pool || pool->file.get() != self || !self->stream || (self->flags & kfReadOnly)) return 0;
  const bool directory = pool == self->directoryPool.get();
  uArray* made = nullptr;
  UINT32 size = 0;
  bool saved = false;
  std::vector<ChunkEntry> uncommitted;  // the table a failed directory write returns to
  exTRY {
    if (!bindList) bindList = made = NewArray(uArrayClassDesc(), HostPoolOf(self), kPoolBindRoom, 4, 0);
    // The table must not grow (and move) between collecting and writing.
    if (directory)
      self->chunkTable = self->chunkTable->Ops()->Resize(self->chunkTable, self->chunkTable->numElems + 1);
    size = pool->vtbl->CollectObjects(pool, &bindList, FALSE);
    if (made) made = bindList;
    pool->vtbl->OrderBinds(pool, bindList);
    ReleaseChunkSpace(self, pool->chunkId);
    UINT32 offset = 0;
    INT32 index = AllocSpace(self, size, &offset);
    ChunkEntry* e = self->Entry(index);
    e->word0 = ChunkEntry::kStored;
    e->SetState(csWritten);
    e->SetSize(size);
    e->word1 = pool->chunkId & ChunkEntry::kIdMask;
    if (directory) {
      for (INT32 i = 0; i < self->NumEntries(); ++i) uncommitted.push_back(*self->Entry(i));
      CommitChunks(self);
    }
    {
      const fiStreamPositionLock held(self->stream);  // the worker may be reading the file
      SeekOrRaise(self->stream, offset);
      pool->vtbl->SavePool(pool, bindList, self->stream);
    }
    if (directory) {
      self->chunkTableIndex = BindIndex(bindList, self->chunkTable);
      self->documentIndex = BindIndex(bindList, self->document);
    }
    saved = true;
  }
  exCATCH {
    exMarkRethrow();
    if (!uncommitted.empty()) RestoreTable(self, uncommitted);
  }
  exEND
  if (made) made->vtbl->Release(made);
  if (saved) pool->flags &= ~static_cast<UINT32>(poolfChanged);
  exPopTry(FALSE);
  return size;
}

// After each save the walk starts again from the first entry: a save may
// remove or insert entries before the one it saved, and saved pools are no
// longer marked changed. Each save makes its own bind list: collecting may
// move a list, so one list cannot be handed from save to save.
void KepFile::SaveAll(KepFile* self) {
  for (INT32 i = 0; i < self->NumEntries(); ++i) {
    const ChunkEntry* e = self->Entry(i);
    if (!e->IsLive() || e->Id() == self->directoryChunk) continue;
    if (Pool* pool = FindChunkPool(self, e->Id())) pool->flags |= poolfChanged;
  }
  for (INT32 i = 0; i < self->NumEntries();) {
    const ChunkEntry* e = self->Entry(i);
    Pool* pool = e->IsLive() && e->Id() != self->directoryChunk ? FindChunkPool(self, e->Id()) : nullptr;
    if (pool && (pool->flags & poolfChanged)) {
      SaveChunk(self, pool, nullptr);
      if (pool->flags & poolfChanged) return;  // a raise that returned: the save failed
      i = 0;
      continue;
    }
    ++i;
  }
  if (self->directoryPool) SaveChunk(self, self->directoryPool, nullptr);
}

void KepFile::WriteHeader(KepFile* self) {
  if (!self->stream || (self->flags & kfReadOnly)) return;
  SaveAll(self);
  KepFileHeader h{};
  UINT32 offset = 0;
  const ChunkEntry* dir = FindChunk(self, self->directoryChunk, &offset);
  h.head.magic = kKepMagic;
  h.head.version = kKepVersion;
  h.head.offset = offset;
  h.head.size = dir ? dir->Size() : 0;
  KepFileRecord& r = h.record;
  r.length = kKepRecordLength;
  r.directoryChunk = self->directoryChunk;
  r.flags = self->flags & ~static_cast<UINT32>(kfReadOnly);
  r.chunkTableIndex = self->chunkTableIndex;
  r.documentIndex = self->documentIndex;
  r.headerSize = self->headerSize;
  r.objectIdCounter = self->objectIdCounter;
  r.bgColor = self->bgColor;
  r.playerFlags = self->playerFlags;
  r.playerVersion = self->playerVersion;
  fiFile* stream = self->stream;
  const fiStreamPositionLock held(stream);  // the worker may be reading the file
  SeekOrRaise(stream, 0);
  WriteOrRaise(stream, &h, sizeof(h));
  // The header is the commit: it must reach the file before the save
  // answers, and a flush or a cut the disk refuses fails the save.
  if (!stream->vtbl->Flush(stream)) stream->vtbl->RaiseError(stream, exErrWriteFailed);
  const INT32 length = static_cast<INT32>(StoredLength(self));
  if (length < stream->vtbl->GetLength(stream) && !stream->vtbl->SetLength(stream, length))
    stream->vtbl->RaiseError(stream, exErrWriteFailed);
}

void KepFile::Reopen(KepFile* self, const CHAR* name) {
  fiSys* fi = FileSvcOf(self);
  const bool readOnly = (self->flags & kfReadOnly) != 0;
  self->stream = fi->Ops()->OpenFile(fi, name, readOnly ? fiModeRead : fiModeReadWrite, 0);
  if (!self->stream) kepLocal::RaiseNotWritable(fi, name);
}

void KepFile::RotateBackup(KepFile* self) {
  if (!self->stream) return;
  fiSys* fi = FileSvcOf(self);
  FILENAME name, backup;
  TakeName(self, name);
  StrCopy(backup, name);
  CHAR* ext = fi->Ops()->FindExtension(fi, backup);
  if (ext && CompareNoCase(ext, ".kep") == 0) {
    *ext = 0;
    StrCatFit(backup, sizeof(backup), "Old.kep");
  } else {
    StrCatFit(backup, sizeof(backup), "Old");
  }
  fi->Ops()->DeleteFile(fi, backup);
  if (!fi->Ops()->MoveFile(fi, name, backup)) {
    Reopen(self, name);
    kepLocal::RaiseNamed(backup, exErrRenameFailed);
    return;
  }
  self->stream = kepLocal::CreateForUpdate(fi, name);
  if (!self->stream) return;
  static const UINT8 zeros[kKepHeaderSize] = {};
  WriteOrRaise(self->stream, zeros, kKepHeaderSize);
}

void KepFile::RenameFile(KepFile* self, const CHAR* name) {
  if (!self->stream) return;
  fiSys* fi = FileSvcOf(self);
  FILENAME old;
  TakeName(self, old);
  Reopen(self, fi->Ops()->MoveFile(fi, old, name) ? name : old);
}

// A copy onto the file itself (the same full path) is already done.
BOOL KepFile::CopyFileTo(KepFile* self, const CHAR* name) {
  if (!self->stream) return FALSE;
  fiSys* fi = FileSvcOf(self);
  FILENAME old, wanted;
  kepLocal::FullName(fi, name, wanted);
  if (self->stream->vtbl->GetName(self->stream, old) && CompareNoCase(old, wanted) == 0) return TRUE;
  TakeName(self, old);
  fi->Ops()->DeleteFile(fi, name);
  const BOOL copied = fi->Ops()->CopyFile(fi, old, name);
  Reopen(self, copied ? name : old);
  return copied;
}
