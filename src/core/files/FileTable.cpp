// The file table service: start-up with its four contexts, the context
// allocation, probing, creating and opening package files, and the tagged
// and dependency records.
//
// Package files are untrusted input. Mended:
// - Opening read the file's record straight into the context, so the URL
//   word and the seven header-string words came from the file and were later
//   freed as pointers. Only the record's data words are taken; the pointer
//   words stay zero. A record length below 4 wrapped the count to read; it
//   is refused (12).
// - The chunk table and document named by the header's bind indices are
//   checked to be what they claim, the directory chunk must lie behind the
//   header and inside the file, and every region of the chunk table must lie
//   inside the file (12).
// - Tagged records are bounded by the bytes that remain.
// - The document's children are walked when the file closes: the loader
//   refuses a directory pool whose object tree is not consistent (a child
//   list that loops, links that name no Object), so the list ends.
#include "core/files/FileTable.h"

#include <cstring>
#include <vector>

#include "core/files/Document.h"
#include "core/files/KepFileLocal.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "core/text/spString.h"

using kepLocal::DropPool;
using kepLocal::FileSvc;
using kepLocal::FullName;
using kepLocal::RaiseNamed;
using kepLocal::ReadExactly;

namespace {

// The object at a position of a loaded image's bind list, null outside it.
spHandle* BindObject(uArray* list, UINT32 index) {
  if (!list || index >= static_cast<UINT32>(list->numElems)) return nullptr;
  auto* e = static_cast<PoolBindEntry*>(uArray::GetElemPtr(list, static_cast<INT32>(index)));
  return static_cast<spHandle*>(e->block.get());
}

// Whether every stored region of the table lies inside a file of that
// length behind the header (regions follow the header in table order, or,
// for web-file packages, each one starts right behind the header), and
// every recorded pool size fits its region.
bool RegionsFit(KepFile* ctx, UINT32 fileLength) {
  const bool web = (ctx->flags & kfWebFiles) != 0;
  const INT32 misfit = kepLocal::ForEachRegion(ctx, [&](INT32, const ChunkEntry* e, uint64_t at) {
    // A recorded pool size must leave the loader room for the image it sizes.
    const UINT32 poolSize = e->PoolSize();
    if (poolSize != 0 && (poolSize < e->Size() + 4u || (poolSize - e->Size() - 4u) % 8 != 0)) return true;
    return e->IsStored() && (web ? ctx->headerSize : at) + e->Size() > fileLength;
  });
  return misfit < 0;
}

// Takes the data words of a stored record into a context; pointer words
// are never taken from a file.
void TakeRecord(KepFile* ctx, const KepFileRecord& r, BOOL readOnly) {
  ctx->directoryChunk = r.directoryChunk;
  ctx->flags =
      (r.flags & ~static_cast<UINT32>(kfReadOnly)) | (readOnly ? static_cast<UINT32>(kfReadOnly) : 0u);
  ctx->chunkTableIndex = r.chunkTableIndex;
  ctx->documentIndex = r.documentIndex;
  ctx->headerSize = r.headerSize;
  ctx->objectIdCounter = r.objectIdCounter;
  ctx->bgColor = r.bgColor;
  ctx->playerFlags = r.playerFlags;
  ctx->playerVersion = r.playerVersion;
  ctx->bandwidth = r.bandwidth;
  ctx->duration = r.duration;
}

// Clears a context that failed to open: no stream, no pool, no pointers.
void ClearContext(KepFile* ctx) {
  ctx->stream = nullptr;
  ctx->directoryPool = nullptr;
  ctx->chunkTable = nullptr;
  ctx->document = nullptr;
  ctx->directoryChunk = 0;
  ctx->flags = 0;
  ctx->chunkTableIndex = ctx->documentIndex = 0;
}

}  // namespace

// The last release also unbinds the host's pool from context 0, which dies
// with the service block.
UINT32 FileTable::Release(spService* self) {
  if (self->refCount == 1) {
    auto* table = static_cast<FileTable*>(self);
    // No queued read outlives the contexts' streams or the contexts.
    for (KepFile& ctx : table->contexts) kepLocal::CancelContextRequests(&ctx);
    if (fiSys* fi = FileSvc(table)) fi->Ops()->FlushRequests(fi, TRUE);
    Pool* pool = table->contexts[0].directoryPool;
    if (pool && pool->file.get() == &table->contexts[0]) pool->file = nullptr;
  }
  return spService::Release(self);
}

BOOL FileTable::Init(FileTable* self, spInstance* host) {
  for (KepFile& ctx : self->contexts) ctx.owner = self;
  self->manager = host->GetMmSys();
  KepFile* zero = &self->contexts[0];
  Pool* pool = spInstance::GetPool(host);
  zero->directoryPool = pool;
  zero->headerSize = kKepHeaderSize;
  if (pool) {
    pool->file = zero;
    zero->chunkTable = NewArray(uArrayClassDesc(), pool, 1, sizeof(ChunkEntry), 0);
  }
  return zero->chunkTable ? TRUE : FALSE;
}

KepFile* FileTable::AllocContext(FileTable* self, const CHAR* name) {
  FILENAME wanted, open;
  FullName(FileSvc(self), name ? name : "Memory", wanted);
  KepFile* free = nullptr;
  for (INT32 i = 1; i < kFileContexts; ++i) {
    KepFile* ctx = &self->contexts[i];
    if (!ctx->stream) {
      if (!free) free = ctx;
      continue;
    }
    if (ctx->stream->vtbl->GetName(ctx->stream, open) && CompareNoCase(open, wanted) == 0) {
      exTHROW(exErrInvalidParam);
      return nullptr;
    }
  }
  if (!free) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  free->vtbl = self->kepMethods;
  return free;
}

KepFile* FileTable::FindOpenFile(FileTable* self, const CHAR* name) {
  if (!name) return nullptr;
  FILENAME wanted, open;
  FullName(FileSvc(self), name, wanted);
  for (INT32 i = 1; i < kFileContexts; ++i) {
    KepFile* ctx = &self->contexts[i];
    if (ctx->stream && ctx->stream->vtbl->GetName(ctx->stream, open) && CompareNoCase(open, wanted) == 0)
      return ctx;
  }
  return nullptr;
}

BOOL FileTable::IsPackageFile(FileTable*, fiFile* stream) {
  if (!stream) return FALSE;
  KepFileHead head{};
  bool read = ReadExactly(stream, &head, sizeof(head));
  stream->vtbl->Seek(stream, 0);
  return read && head.magic == kKepMagic ? TRUE : FALSE;
}

KepFile* FileTable::CreatePackage(FileTable* self, const CHAR* name, Pool* directoryPool) {
  KepFile* ctx = AllocContext(self, name);
  if (!ctx) return nullptr;
  fiFile* stream = kepLocal::CreateForUpdate(FileSvc(self), name);
  if (!stream) return nullptr;
  exTRY {
    ctx->owner = self;
    ctx->stream = stream;
    ctx->directoryPool = directoryPool;
    ctx->flags = 0;
    ctx->document = nullptr;
    ctx->chunkTableIndex = ctx->documentIndex = 0;
    ctx->headerSize = kKepHeaderSize;
    ctx->chunkTable = NewArray(uArrayClassDesc(), directoryPool, 1, sizeof(ChunkEntry), 0);
    static const UINT8 zeros[kKepHeaderSize] = {};
    kepLocal::WriteOrRaise(stream, zeros, kKepHeaderSize);
    ctx->directoryChunk = KepFile::AddChunk(ctx, directoryPool);
  }
  exCATCH {
    exMarkRethrow();
    if (ctx->chunkTable) ctx->chunkTable->vtbl->Release(ctx->chunkTable);
    ClearContext(ctx);
    stream->vtbl->Release(stream);
  }
  exEND
  exPopTry(FALSE);
  return ctx;
}

KepFile* FileTable::ReadPackageHeader(FileTable* self, const CHAR* name, const void* image, UINT32,
                                      BOOL readOnly) {
  if (!name || image) {
    exTHROW(exErrInvalidParam);  // the memory-image form is not supported
    return nullptr;
  }
  KepFile* ctx = AllocContext(self, name);
  if (!ctx) return nullptr;
  fiSys* fi = FileSvc(self);
  fiFile* stream = fi->Ops()->OpenFile(fi, name, readOnly ? fiModeRead : fiModeReadWrite, 0);
  if (!stream) {
    RaiseNamed(name, !readOnly && fi->Ops()->IsReadOnly(fi, name) ? exErrReadOnlyFile : exErrFileNotFound);
    return nullptr;
  }
  Pool* pool = nullptr;
  uArray* binds = nullptr;
  exTRY {
    KepFileHead head{};
    KepFileRecord record{};
    if (!ReadExactly(stream, &head, sizeof(head)) || head.magic != kKepMagic)
      RaiseNamed(name, exErrFileCorrupt);
    if (head.version != kKepVersion) RaiseNamed(name, exErrIncompatibleVersion);
    if (!ReadExactly(stream, &record.length, 4) || record.length < 4) RaiseNamed(name, exErrFileCorrupt);
    const UINT32 body = record.length - 4 < kKepRecordBody ? record.length - 4 : kKepRecordBody;
    if (!ReadExactly(stream, &record.owner, static_cast<INT32>(body))) RaiseNamed(name, exErrFileCorrupt);
    const UINT32 fileLength = static_cast<UINT32>(stream->vtbl->GetLength(stream));
    if (record.headerSize != kKepHeaderSize || head.offset < kKepHeaderSize ||
        static_cast<uint64_t>(head.offset) + head.size > fileLength ||
        !stream->vtbl->Seek(stream, head.offset))
      RaiseNamed(name, exErrFileCorrupt);
    mmSys* mm = self->manager;
    pool = mm->vtbl->LoadPool(mm, stream, nullptr, head.size, &binds);
    pool->file = ctx;
    pool->chunkId = record.directoryChunk;
    pool->vtbl->AddRef(pool);
    TakeRecord(ctx, record, readOnly);
    // The chunk table must be an array of 8-byte entries, the document (when
    // the header names one) a Document; both come from the file. (The load
    // has checked the document's child list: it ends.)
    spHandle* table = BindObject(binds, record.chunkTableIndex);
    spHandle* doc = record.documentIndex ? BindObject(binds, record.documentIndex) : nullptr;
    if (!table || !table->IsClass(uArrayClassDesc()) ||
        static_cast<uArray*>(table)->elemSize != sizeof(ChunkEntry) ||
        (record.documentIndex && (!doc || !doc->IsA(DocumentClass()))))
      RaiseNamed(name, exErrFileCorrupt);
    ctx->chunkTable = static_cast<uArray*>(table);
    ctx->document = static_cast<Document*>(doc);
    if (!RegionsFit(ctx, fileLength)) RaiseNamed(name, exErrFileCorrupt);
  }
  exCATCH {
    exMarkRethrow();
    exSetErrorMessage(name);
    DropPool(pool);
    pool = nullptr;
    ClearContext(ctx);
    stream->vtbl->Release(stream);
    stream = nullptr;
  }
  exEND
  if (binds) binds->vtbl->Release(binds);
  if (pool) {
    ctx->vtbl = self->kepMethods;
    ctx->owner = self;
    ctx->stream = stream;
    ctx->directoryPool = pool;
  }
  exPopTry(FALSE);
  return ctx;
}

namespace {

// Content files carry at most this many bytes of header strings; a header
// that claims more is damaged (a title or URL is a line, not a file).
constexpr UINT32 kContentStringBytes = 65536;
// zlib never inflates one byte into more than 1032: an image size that the
// compressed bytes cannot fill is not given memory.
constexpr uint64_t kInflateRatio = 1032;

// The seven zero-terminated strings of a content header, read from the
// stream's position up to the header length; strings 1 to 4 become the
// context's header strings, 5 to 7 its credits (title, author, copyright).
// FALSE when they do not all end inside.
bool ReadContentStrings(KepFile* ctx, fiFile* stream, UINT32 bytes) {
  if (bytes < kKepStrings || bytes > kContentStringBytes) return false;
  std::vector<CHAR> text(bytes);
  if (!ReadExactly(stream, text.data(), static_cast<INT32>(bytes))) return false;
  const CHAR* strings[kKepStrings] = {};
  UINT32 at = 0;
  for (const CHAR*& s : strings) {
    const void* end = at < bytes ? std::memchr(text.data() + at, 0, bytes - at) : nullptr;
    if (!end) return false;
    s = text.data() + at;
    at = static_cast<UINT32>(static_cast<const CHAR*>(end) - text.data()) + 1;
  }
  auto given = [&](INT32 i) { return *strings[i] ? strings[i] : nullptr; };
  KepFile::SetHeaderStrings(ctx, given(0), given(1), given(2), given(3));
  KepFile::SetCreditStrings(ctx, given(4), given(5), given(6));
  return true;
}

// The stream over a copy of a memory image (the stream owns the copy), or
// null when no memory could be had.
fiFile* OpenImageStream(FileTable* self, const void* image, UINT32 length) {
  spInstance* host = spService::GetInst(self);
  mmLow* low = host ? host->GetMmLow() : nullptr;
  fiSys* fi = FileSvc(self);
  if (!low || !fi || length == 0 || length > 0x7FFFFFFFu) return nullptr;
  mmLowHandle memory = low->vtbl->AllocHandle(low, length, FALSE);
  void* copy = memory ? low->vtbl->LockHandle(low, memory) : nullptr;
  if (!copy) {
    if (memory) low->vtbl->FreeHandle(low, memory);
    return nullptr;
  }
  std::memcpy(copy, image, length);
  low->vtbl->UnlockHandle(low, memory);
  // The stream owns the copy once it is open; an open that raises (no block
  // for the stream) leaves it here.
  fiFile* stream = nullptr;
  exTRY {
    stream = fi->Ops()->OpenMemoryStream(fi, memory, static_cast<INT32>(length), fiModeRead);
    exPopTry(FALSE);
  }
  exCATCH {
    stream = nullptr;
    exPopTry(FALSE);
  }
  exEND
  if (!stream) low->vtbl->FreeHandle(low, memory);
  return stream;
}

// Loads the content pool that follows the header. A file stream reads it
// through its compressed mode; a memory image is inflated whole into a
// buffer of the size the header gives, and the pool loads from that.
Pool* LoadContentPool(FileTable* self, fiFile* stream, UINT32 size, uArray** binds) {
  mmSys* mm = self->manager;
  if (!stream->vtbl->IsMemory(stream)) {
    stream->compressed = TRUE;
    return mm->vtbl->LoadPool(mm, stream, nullptr, size, binds);
  }
  auto* memory = static_cast<fiMemoryStream*>(stream);
  const INT32 at = stream->vtbl->Tell(stream);
  const INT32 length = stream->vtbl->GetLength(stream);
  if (at < 0 || at >= length || !memory->data) return nullptr;
  const UINT32 n = static_cast<UINT32>(length - at);
  if (!PoolImageSizeFits(size) || size > n * kInflateRatio + 64) return nullptr;
  std::vector<UINT8> inflated(size);
  if (!FileSvc(self)->Ops()->Inflate(FileSvc(self), memory->data.get() + at, n, inflated.data(), size))
    return nullptr;
  const UINT8* source = inflated.data();
  return mm->vtbl->LoadPool(mm, nullptr, &source, size, binds);
}

}  // namespace

KepFile* FileTable::ReadContentFile(FileTable* self, const CHAR* name, const void* image, UINT32 length) {
  const CHAR* label = name ? name : "Memory";
  if (!name && !image) {
    RaiseNamed(label, exErrFileNotFound);
    return nullptr;
  }
  KepFile* ctx = AllocContext(self, name);
  if (!ctx) return nullptr;
  fiSys* fi = FileSvc(self);
  fiFile* stream = name ? fi->Ops()->OpenFile(fi, name, fiModeRead, 0) : OpenImageStream(self, image, length);
  if (!stream) {
    RaiseNamed(label, name ? exErrFileNotFound : exErrOutOfMemory);
    return nullptr;
  }
  Pool* pool = nullptr;
  uArray* binds = nullptr;
  exTRY {
    KepFileHeader h{};
    const KepFileRecord& record = h.record;
    if (!ReadExactly(stream, &h, sizeof(h)) || h.head.magic != kContentMagic)
      RaiseNamed(label, exErrFileCorrupt);
    if (h.head.version < kContentDefaultVersion || h.head.version > kWebMaxVersion)
      RaiseNamed(label, exErrIncompatibleVersion);
    const UINT32 fileLength = static_cast<UINT32>(stream->vtbl->GetLength(stream));
    if (record.length != kKepRecordLength || record.headerSize != kKepHeaderSize ||
        h.head.offset < kKepHeaderSize || h.head.offset > fileLength)
      RaiseNamed(label, exErrFileCorrupt);
    ctx->owner = self;
    if (!ReadContentStrings(ctx, stream, h.head.offset - kKepHeaderSize)) RaiseNamed(label, exErrFileCorrupt);
    if (h.head.version >= kContentDependencyVersion) {
      // The dependency block: its length word, then that many bytes.
      UINT32 records = 0;
      const INT32 at = stream->vtbl->Tell(stream);
      if (!ReadExactly(stream, &records, 4) || records > fileLength - static_cast<UINT32>(at) - 4 ||
          !stream->vtbl->Seek(stream, at + 4 + static_cast<INT32>(records)))
        RaiseNamed(label, exErrFileCorrupt);
    }
    pool = LoadContentPool(self, stream, h.head.size, &binds);
    if (!pool) RaiseNamed(label, exErrFileCorrupt);
    pool->file = ctx;
    pool->chunkId = record.directoryChunk;
    pool->vtbl->AddRef(pool);
    TakeRecord(ctx, record, TRUE);
    // The document must be one; a content file has no chunk table of its
    // own, so the context gets an empty one (nothing is ever stored in it).
    spHandle* doc = BindObject(binds, record.documentIndex);
    if (!doc || !doc->IsA(DocumentClass())) RaiseNamed(label, exErrFileCorrupt);
    ctx->document = static_cast<Document*>(doc);
    ctx->chunkTable = NewArray(uArrayClassDesc(), pool, 1, sizeof(ChunkEntry), 0);
    ctx->chunkTableIndex = 0;
  }
  exCATCH {
    exMarkRethrow();
    exSetErrorMessage(label);
    KepFile::SetHeaderStrings(ctx, nullptr, nullptr, nullptr, nullptr);
    DropPool(pool);
    pool = nullptr;
    ClearContext(ctx);
    stream->vtbl->Release(stream);
    stream = nullptr;
  }
  exEND
  if (binds) binds->vtbl->Release(binds);
  if (pool) {
    ctx->vtbl = self->kepMethods;
    ctx->owner = self;
    ctx->stream = stream;
    ctx->directoryPool = pool;
  }
  exPopTry(FALSE);
  return ctx;
}

void FileTable::Unused1(FileTable*, void*, void*, void*) {}

void* FileTable::FindTaggedRecord(FileTable*, void* buffer, UINT32 length, UINT32 tag) {
  if (!buffer) return nullptr;
  UINT8* p = static_cast<UINT8*>(buffer);
  UINT32 left = length;
  while (left > 8) {
    UINT32 recordTag, dataLength;
    std::memcpy(&recordTag, p, 4);
    std::memcpy(&dataLength, p + 4, 4);
    if (dataLength > left - 8) return nullptr;  // a record that runs past the buffer ends the walk
    if (recordTag == tag) return p + 8;
    p += 8 + dataLength;
    left -= 8 + dataLength;
  }
  return nullptr;
}

BOOL FileTable::WriteDependencyRecord(FileTable*, fiFile* stream, const CHAR* name) {
  if (!stream) return FALSE;
  const UINT32 n = name ? static_cast<UINT32>(StrLength(name)) + 1 : 0;
  const UINT32 padded = name ? (n + 3) & ~3u : 0;
  const UINT32 total = name ? padded + 8 : 0;
  if (!stream->vtbl->Write(stream, &total, 4, nullptr)) return FALSE;
  if (!name) return TRUE;
  const UINT32 words[2] = {kDependencyTag, padded};
  static const UINT8 zeros[4] = {};
  return stream->vtbl->Write(stream, words, 8, nullptr) &&
                 stream->vtbl->Write(stream, name, static_cast<INT32>(n), nullptr) &&
                 (padded == n || stream->vtbl->Write(stream, zeros, static_cast<INT32>(padded - n), nullptr))
             ? TRUE
             : FALSE;
}

KepFile* FileTable::HostContext(spInstance* host) {
  FileTable* self = host ? host->GetFiletbl() : nullptr;
  return self ? &self->contexts[0] : nullptr;
}

const FileTableMethods* FileTable::Methods() {
  static const FileTableMethods* table = [] {
    FileTableMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.Release = Release;
    t.ReadPackageHeader = ReadPackageHeader;
    t.Unused1 = Unused1;
    t.FindTaggedRecord = FindTaggedRecord;
    t.CreatePackage = CreatePackage;
    t.IsPackageFile = IsPackageFile;
    t.FindOpenFile = FindOpenFile;
    t.WriteDependencyRecord = WriteDependencyRecord;
    return MakeStaticTable(t);
  }();
  return table;
}

INT32 CreateFileTable(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<FileTable*>(NewService(host, sizeof(FileTable), FileTable::Methods()));
  if (!self) return 1;
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0, sizeof(FileTable) - sizeof(spService));
  self->kepMethods = KepFile::Methods();
  for (KepFile& ctx : self->contexts) ctx.vtbl = self->kepMethods;
  if (!FileTable::Init(self, host)) {
    self->vtbl->Release(self);
    return 1;
  }
  *out = self;
  return 0;
}
