// Loading from a package file: the context's method table, closing, the
// pools it owns, chunk preloads (at once or through the worker) with their
// completion ChunkReadDone, web and stream files, whole pool files, and the
// URL and header strings a context keeps.
//
// Mended:
// - A web or stream file is read from the header length at offset 8, which
//   in a content file of version 224 and later is the offset of the
//   dependency block, not of the pool; that block is skipped.
// - A web or stream file whose pool raised while it loaded at once (a pool
//   header that sizes no pool) kept the stream opened for it; the stream is
//   released and the request left as it was before the error goes on.
// - Close only brought the worker to rest and released the stream: the
//   preloads still queued on it were later read from the freed stream (or
//   their completion released it again). Close, and every other path that
//   releases a context's stream (TakeName, the file table's last release),
//   first cancels the requests queued on the stream or for the context; the
//   requesters hear of a failed load and the loads' blocks are given back.
#include <cstring>
#include <initializer_list>

#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFileLocal.h"
#include "core/files/Package.h"
#include "core/files/fiCache.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/net/inet.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/text/spString.h"

using kepLocal::DropPool;
using kepLocal::FileSvcOf;
using kepLocal::HostPoolOf;
using kepLocal::ManagerOf;
using kepLocal::ReadExactly;

namespace {

spCallbackHandle ChunkReadDoneHandle() {
  static const spCallbackHandle h = spCallbackRegistry::Register(&ChunkReadDone);
  return h;
}

// A copy of a text in a block of the host's pool.
CHAR* CopyText(Pool* pool, const CHAR* text, UINT32 tag) {
  const INT32 n = StrLength(text) + 1;
  auto* copy = static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(n), tag));
  if (copy) std::memcpy(copy, text, static_cast<size_t>(n));
  return copy;
}

// Queues a prepared request with ChunkReadDone as its completion; answers
// whether the load started. A refused request keeps its stream:
// PreloadStreamFile gives back the one it opened.
BOOL Queue(KepFile* self, oftPreloadRec* request) {
  mmSys* m = ManagerOf(self);
  request->doneCallback = ChunkReadDoneHandle();
  if (!request->file) request->file = self;
  return m->vtbl->QueuePoolLoad(m, request) != 0 ? TRUE : FALSE;
}

// A request of the context: it reads the context's stream, or it is a
// chunk preload made for the context.
bool IsContextRequest(const fiRequest* r, const void* user) {
  auto* ctx = static_cast<const KepFile*>(user);
  if (ctx->stream && r->stream.get() == ctx->stream.get()) return true;
  if (!IsPoolLoadRequest(r) || static_cast<const PoolLoadRequest*>(r)->doneCallback != ChunkReadDoneHandle())
    return false;
  return static_cast<const oftPreloadRec*>(r)->file.get() == ctx;
}

}  // namespace

void kepLocal::CancelContextRequests(KepFile* self) {
  if (fiSys* fi = FileSvcOf(self)) fiSys::CancelRequestsWhere(fi, &IsContextRequest, self);
}

HRESULT KepFile::QueryInterface(KepFile* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, &AddRef);
}

// The contexts live inside the service and are never counted.
UINT32 KepFile::AddRef(KepFile*) { return 1; }

// Nothing queued outlives the stream or the context: the context's requests
// are cancelled first (each requester hears of a failed load), instead of
// only bringing the worker to rest and leaving them queued on a freed stream.
INT32 KepFile::Close(KepFile* self) {
  kepLocal::CancelContextRequests(self);
  if (self->stream) {
    fiFile* stream = self->stream;
    self->stream = nullptr;
    stream->vtbl->Release(stream);
  }
  if (self->chunkTable) {
    Package* main = self->document ? self->document->Ops()->FindMainPackage(self->document) : nullptr;
    const UINT32 mainChunk = main ? main->chunk : 0;
    for (INT32 i = 0; i < self->NumEntries(); ++i) {
      const UINT32 id = self->Entry(i)->Id();
      if (id == 0 || id == self->directoryChunk || id == mainChunk) continue;
      Pool* pool = FindChunkPool(self, id);
      kepLocal::DropSoundsOf(pool);
      DropPool(pool);
    }
    if (mainChunk != 0 && mainChunk != self->directoryChunk) {
      Pool* pool = FindChunkPool(self, mainChunk);
      kepLocal::DropSoundsOf(pool);
      DropPool(pool);
    }
    uArray* table = self->chunkTable;
    self->chunkTable = nullptr;
    table->vtbl->Release(table);
  }
  SetHeaderStrings(self, nullptr, nullptr, nullptr, nullptr);
  kepLocal::UnloadFilePools(self);
  self->directoryPool = nullptr;
  self->directoryChunk = 0;
  self->flags = 0;
  self->document = nullptr;
  self->chunkTableIndex = self->documentIndex = 0;
  self->headerSize = 0;
  return 0;
}

void KepFile::SetURL(KepFile* self, const CHAR* text) {
  Pool* pool = HostPoolOf(self);
  if (!text || !*text) {
    if (self->url) pool->vtbl->ReleaseBlock(pool, self->url);
    self->url = nullptr;
    return;
  }
  const UINT32 n = static_cast<UINT32>(StrLength(text)) + 1;
  void* block = self->url ? pool->vtbl->ResizeBlock(pool, self->url, n) : pool->vtbl->Alloc(pool, n, kUrlTag);
  if (!block) return;
  std::memcpy(block, text, n);
  self->url = static_cast<CHAR*>(block);
}

Pool* KepFile::NewPool(KepFile* self) {
  mmSys* m = ManagerOf(self);
  Pool* pool = m->vtbl->NewPool(m);
  if (!pool) return nullptr;
  pool->vtbl->AddRef(pool);
  pool->file = self;
  for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
    cls->vtbl->New(cls, pool);
  return pool;
}

INT32 KepFile::ReleasePool(KepFile* self, Pool* pool) {
  if (!pool || pool->file.get() != self) return 0;
  if (pool->refCount == 2) {
    if (pool == self->directoryPool.get()) {
      exTHROW(exErrInvalidParam);
      return 0;
    }
    if (pool->flags & poolfChanged) SaveChunk(self, pool, nullptr);
    kepLocal::DropSoundsOf(pool);
  }
  pool->vtbl->Release(pool);
  return 0;
}

namespace {

KepDropSoundsProc g_dropSounds = nullptr;

}  // namespace

KepDropSoundsProc SetKepDropSounds(KepDropSoundsProc proc) {
  KepDropSoundsProc previous = g_dropSounds;
  g_dropSounds = proc;
  return previous;
}

void kepLocal::DropSoundsOf(Pool* pool) {
  if (pool && g_dropSounds) g_dropSounds(pool);
}

// The manager unloads every pool of the file, whoever still holds it: the
// voices playing from those pools are closed first, as a single pool's
// release does, so that none reads a freed pool afterwards.
void kepLocal::UnloadFilePools(KepFile* self) {
  mmSys* m = ManagerOf(self);
  if (!m) return;
  for (INT32 i = 1; i < m->poolTableCapacity && m->poolTable; ++i) {
    Pool* p = m->poolTable.get()[i];
    if (p && p->file.get() == self) DropSoundsOf(p);
  }
  m->vtbl->UnloadPools(m, self);
}

void KepFile::UnloadPools(KepFile* self) { kepLocal::UnloadFilePools(self); }

// A request that names a URL is the URL service's (after the content cache,
// where there is one): the host fetches it and
// feeds it as a progressive stream, which completes the request through the
// file's load completion (the authoring configuration's service answers 0).
BOOL KepFile::PreloadUrl(KepFile* self, oftPreloadRec* request) {
  spInstance* host = kepLocal::HostOf(self);
  // A package the content cache holds is read from its cached copy; a copy
  // that cannot be read leaves the cache and the URL is fetched.
  if (host && request->url2 && CachePreloadUrl(host->GetCache(), self, request, request->url2)) return TRUE;
  inet* net = host ? host->GetInet() : nullptr;
  if (!net) return FALSE;
  request->stream = nullptr;
  request->doneCallback = ChunkReadDoneHandle();
  if (!request->file) request->file = self;
  return net->Ops()->RequestUrl(net, request->url, request) != 0 ? TRUE : FALSE;
}

BOOL KepFile::PreloadChunk(KepFile* self, oftPreloadRec* request) {
  if (request->url) return PreloadUrl(self, request);
  if (Pool* pool = FindChunkPool(self, request->chunkId)) {
    request->stream = self->stream;
    request->position = 0;
    request->count = 0;
    request->imageSize = 0;
    request->pool = pool;
    return Queue(self, request);
  }
  if (!self->stream) return FALSE;
  if ((self->flags & kfWebFiles) && request->chunkId != self->directoryChunk) {
    FILENAME path;
    if (!GetWebFileName(self, request->chunkId, path)) return FALSE;
    return PreloadStreamFile(self, request, path);
  }
  UINT32 offset = 0;
  const ChunkEntry* e = FindChunk(self, request->chunkId, &offset);
  if (!e) return FALSE;
  request->stream = self->stream;
  request->position = offset;
  request->count = e->Size();
  request->imageSize = e->PoolSize();
  request->pool = nullptr;
  return Queue(self, request);
}

INT32 KepFile::Unused1(KepFile*, void*, void*) { return 0; }

BOOL KepFile::PreloadStreamFile(KepFile* self, oftPreloadRec* request, const CHAR* name) {
  fiSys* fi = FileSvcOf(self);
  fiFile* stream = fi ? fi->Ops()->OpenFile(fi, name, fiModeRead, 0) : nullptr;
  if (!stream) return FALSE;
  KepFileHead head{};
  UINT32 start = 0;
  if (ReadExactly(stream, &head, sizeof(head)) &&
      (head.magic == kContentMagic || head.magic == kWebMagic || head.magic == kStreamMagic) &&
      head.version >= kWebMinVersion && head.version <= kWebMaxVersion)
    start = head.offset;
  bool placed = stream->vtbl->Seek(stream, static_cast<INT32>(start)) != FALSE;
  // A content, web or stream file of version 224 and later has its record
  // list (the dependency block) at the header length; the pool follows it.
  // (Skipping it for content files alone left the cached copies of web and
  // stream files unreadable.)
  UINT32 dependencies = 0;
  if (placed && start != 0 && head.version >= kContentDependencyVersion)
    placed = ReadExactly(stream, &dependencies, 4) &&
             static_cast<uint64_t>(start) + 4 + dependencies <= 0x7FFFFFFFu &&
             stream->vtbl->Seek(stream, static_cast<INT32>(start + 4 + dependencies));
  if (!placed) {
    stream->vtbl->Release(stream);
    return FALSE;
  }
  stream->compressed = TRUE;
  const oftPreloadRec before = *request;
  request->stream = stream;
  request->position = 0;
  request->count = 0;
  request->imageSize = 0;
  request->pool = nullptr;
  BOOL started = FALSE;
  exTRY {
    started = Queue(self, request);
    exPopTry(FALSE);
  }
  exCATCH {
    // A load that raised before its completion ran still holds the stream
    // opened here.
    if (request->stream.get() == stream) stream->vtbl->Release(stream);
    *request = before;
    exRethrow();
    return FALSE;
  }
  exEND
  if (started) return TRUE;
  if (request->mode == fiRequestQueued) {  // refused without a callback: nothing of it stays
    *request = before;
    stream->vtbl->Release(stream);
  }
  return FALSE;
}

void KepFile::SetHeaderStrings(KepFile* self, const CHAR* s1, const CHAR* s2, const CHAR* s3,
                               const CHAR* s4) {
  Pool* pool = HostPoolOf(self);
  for (ptr32<CHAR>& s : self->strings) {
    if (s) pool->vtbl->ReleaseBlock(pool, s);
    s = nullptr;
  }
  const CHAR* given[4] = {s1, s2, s3, s4};
  for (INT32 i = 0; i < 4; ++i)
    if (given[i]) self->strings[i] = CopyText(pool, given[i], kStrTag);
}

void KepFile::SetCreditStrings(KepFile* self, const CHAR* title, const CHAR* author, const CHAR* copyright) {
  Pool* pool = HostPoolOf(self);
  const CHAR* given[3] = {title, author, copyright};
  for (INT32 i = 0; i < 3; ++i) {
    ptr32<CHAR>& s = self->strings[4 + i];
    if (s) pool->vtbl->ReleaseBlock(pool, s);
    s = given[i] ? CopyText(pool, given[i], kStrTag) : nullptr;
  }
}

Pool* KepFile::LoadChunkSync(KepFile* self, UINT32 chunkId) {
  oftPreloadRec request{};
  request.chunkId = chunkId;
  request.mode = kPreloadAtOnce;
  request.file = self;
  if (!PreloadChunk(self, &request)) return nullptr;
  return request.pool;
}

Pool* KepFile::LoadPoolFile(KepFile* self, const CHAR* name) {
  fiSys* fi = FileSvcOf(self);
  fiFile* stream = fi ? fi->Ops()->OpenFile(fi, name, fiModeRead, 0) : nullptr;
  if (!stream) return nullptr;
  stream->compressed = TRUE;
  Pool* pool = nullptr;
  exTRY {
    mmSys* m = ManagerOf(self);
    pool = m->vtbl->LoadPool(m, stream, nullptr, 0, nullptr);
    exPopTry(FALSE);
  }
  exCATCH {
    stream->vtbl->Release(stream);
    exSetErrorMessage(name);
    exRethrow();
    return nullptr;
  }
  exEND
  stream->vtbl->Release(stream);
  return pool;
}

// The request's succeeded bit is the attach flag: a loaded pool is the
// file's (and its chunk's) from now on.
INT32 ChunkReadDone(fiRequest* request) {
  auto* r = static_cast<oftPreloadRec*>(request);
  Pool* pool = r->pool;
  KepFile* file = r->file;
  if ((r->flags & frqSucceeded) && pool) {
    pool->vtbl->AddRef(pool);
    pool->file = file;
    if (r->chunkId != 0) pool->chunkId = r->chunkId;
  }
  if (r->stream && (!file || r->stream.get() != file->stream.get())) {
    fiFile* stream = r->stream;
    r->stream = nullptr;
    stream->vtbl->Release(stream);
  }
  return spCallbackRegistry::Call<oftPreloadCallback>(r->callerCallback, r);
}

const KepFileMethods* KepFile::Methods() {
  static const KepFileMethods* table = MakeStaticTable(
      KepFileMethods{QueryInterface,   AddRef,        Close,         SetURL,        NewPool,
                     ReleasePool,      UnloadPools,   PreloadChunk,  Unused1,       PreloadStreamFile,
                     SetHeaderStrings, WriteHeader,   CommitChunks,  RevertChunks,  RenameFile,
                     RotateBackup,     CopyFileTo,    AddChunk,      LoadChunkSync, LoadPoolFile,
                     DeleteChunk,      FindChunkPool, SaveChunk,     SaveAll,       GetChunkPoolSize,
                     WritePackageFile, FindPackage,   GetWebFileName});
  return table;
}
