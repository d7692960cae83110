// Package's operations: loading and unloading its chunk, the pending preload
// requests and their notifications, the models with their reference and
// attach counts, and the descriptor.
//
// Mended:
// - A load that completes while PreloadEx is still handing the request to
//   the file (a load at once, or a failed one) must not free the request
//   under the callers that still read it (the request queue and the pool
//   loader look at its flags and mode after the callback). The request being
//   handed over is watched: its completion only marks it, and PreloadEx
//   frees it when the file code has returned, answering null (nothing is
//   pending any more) instead of the freed request, and never freeing it a
//   second time when the file then answers false.
// - An error raised while the file starts the load (a damaged chunk bound at
//   once) takes the request off the list before it is passed on, so the
//   package is not left loading for ever.
// - OnPreload takes the whole list off the package before it notifies the
//   waiters, so a waiter that preloads again starts a load of its own
//   instead of joining a list that is about to be freed; and it acts only on
//   the completion of its own request in flight.
// - AbortPreload of the only request in flight withdraws the file request
//   from the platform service first (CancelRequest waits while the worker
//   reads it) and only then frees it: the worker never writes into a freed
//   block, and a pool block the loader made for it is given back.
// - UnloadChunk kept pointing at a pool whose last reference it had just
//   released (a holder outside the package had kept the pool past the
//   package's own unload, then let go): the package forgets the pool.
// - A package that had given its references back while a holder outside it
//   kept the pool, unloaded again, gave back the holder's reference (and the
//   stream mark's), freeing the pool under that holder. The package counts
//   the references it holds as its own, in the memory manager's side table
//   (its layout has no room, and the pool's is stored), and an unload gives
//   back only those.
#include "core/files/Package.h"

#include <cstring>
#include <vector>

#include "core/files/Document.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/PoolHolds.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/net/InetStream.h"
#include "core/net/inet.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/mdTreeWalker.h"
#include "core/text/spString.h"

namespace {

constexpr UINT32 kModelCopyOptions = spCOPYCHILDREN | spCOPYINSTANCE;  // 6

spInstance* HostOf(Package* self) { return spHandle::GetSpInstance(self); }

// The file context of the package's own pool: the directory's package file.
KepFile* DirectoryFile(Package* self) {
  Pool* own = PoolOf(self);
  return own ? own->file.get() : nullptr;
}

// The request PreloadEx is handing to the file: its completion meanwhile
// only marks it (see the file comment). Watches nest when a completion
// starts another load at once.
struct HandOver {
  PendingPreload* request;
  bool completed;
  HandOver* outer;
};
thread_local HandOver* g_handOver = nullptr;

class HandOverScope {
 public:
  explicit HandOverScope(PendingPreload* request) : watch_{request, false, g_handOver} {
    g_handOver = &watch_;
  }
  ~HandOverScope() { g_handOver = watch_.outer; }
  HandOverScope(const HandOverScope&) = delete;
  HandOverScope& operator=(const HandOverScope&) = delete;
  bool Completed() const { return watch_.completed; }

 private:
  HandOver watch_;
};

void ReleaseBlock(void* block) {
  Pool* pool = PoolOf(block);
  pool->vtbl->ReleaseBlock(pool, block);
}

// Frees a pending request, unless PreloadEx is still handing it over.
void FreePending(PendingPreload* p) {
  for (HandOver* w = g_handOver; w; w = w->outer)
    if (w->request == p) {
      w->completed = true;
      return;
    }
  ReleaseBlock(p);
}

void FreeList(PendingPreload* p) {
  while (p) {
    PendingPreload* next = p->next;
    FreePending(p);
    p = next;
  }
}

// Takes a request out of the package's list (wherever it is); false when it
// is not there.
bool Unlink(Package* self, PendingPreload* request) {
  for (ptr32<PendingPreload>* link = &self->pendingRequest; *link; link = &(*link)->next)
    if (link->get() == request) {
      *link = request->next;
      request->next = nullptr;
      return true;
    }
  return false;
}

void Notify(spHandle* obj, Package* self, BOOL success, void* data, fiFile* stream) {
  obj->vtbl->OnPreload(obj, self, success, data, stream);
}

CHAR* CopyText(Pool* pool, const CHAR* text) {
  const INT32 n = StrLength(text) + 1;
  auto* copy = static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(n), kStrTag));
  if (copy) MemCopy(copy, text, n);
  return copy;
}

// The package's url block becomes a copy of the text (copied before the old
// block goes, which may be the text itself).
void ReplaceUrl(Package* self, const CHAR* text) {
  CHAR* copy = CopyText(PoolOf(self), text);
  if (self->url) ReleaseBlock(self->url);
  self->url = copy;
}

// Calls fn on every Object of the subtree below and including the model.
template <class F>
void ForSubtree(Object* model, F&& fn) {
  mdTreeWalker walk(model, mdWalkStart | mdWalkChildren, ObjectClass());
  while (Object* o = walk.Next()) fn(o);
}

void DetachSubtree(Object* model) {
  ForSubtree(model, [](Object* o) { o->Ops()->OnDetach(o); });
  model->Ops()->Detach(model);
}

// A model open in its own editor (its authoring unit is an auModel) stays
// where it is.
bool EditedAsModel(Object* model) {
  spHandle* unit = model->GetAuObj();
  return unit && IsKindNamed(unit->GetClass(), "auModel");
}

void AttachOne(Object* model, Object* world) {
  if (model == world || EditedAsModel(model)) return;
  if (model->GetParent()) DetachSubtree(model);
  model->Ops()->Attach(model, world);
  ForSubtree(model, [](Object* o) { o->Ops()->OnAttach(o); });
}

Object* AsObject(spHandle* h) { return IsObject(h) ? static_cast<Object*>(h) : nullptr; }

// The references the package holds on its pool as its own. A pool handed
// to it with none recorded (a stream's reader or the player's cover sets
// the pool with the reference it made) came with one. Never more than all
// but the table's: a caller that gave references back for the package
// leaves it fewer.
UINT32 OwnReferences(Package* self, Pool* pool) {
  UINT32 own = mmHeldReferences(self, pool);
  if (own == 0) own = 1;
  const UINT32 others = pool->refCount > 0 ? pool->refCount - 1 : 0;
  return own < others ? own : others;
}

}  // namespace

// --- Non-virtual -------------------------------------------------------------

ModelArray* Package::GetModelArray(Package* self) { return self->pool ? self->pool->root2.get() : nullptr; }

// The first request is the one in flight: its read is withdrawn from the
// platform service first (which waits while the worker reads it), so that
// nothing completes into a freed request or package.
void Package::DeletePendingRequests(Package* self) {
  PendingPreload* list = self->pendingRequest;
  self->pendingRequest = nullptr;
  if (!list) return;
  spInstance* host = HostOf(self);
  fiSys* fi = host ? host->GetFiSys() : nullptr;
  if (fi) fi->Ops()->CancelRequest(fi, &list->request);
  // A stream that delivers the request in flight gives it back and halts:
  // it must reach neither this package nor the pool it was filling.
  if (InetStream* stream = list->request.streamObject) InetStream::LosePackage(stream, FALSE);
  FreeList(list);
}

INT32 Package::PreloadDone(oftPreloadRec* request) {
  Package* pkg = request->package;
  if (!pkg) return 0;
  const BOOL success = (request->flags & frqSucceeded) ? TRUE : FALSE;
  // No stream object delivers the data yet (streams are not built), so no stream goes with it.
  pkg->vtbl->OnPreload(pkg, nullptr, success, request, nullptr);
  return success;
}

spCallbackHandle Package::PreloadDoneHandle() {
  static const spCallbackHandle handle = spCallbackRegistry::Register(&PreloadDone);
  return handle;
}

// --- Replaced operations -------------------------------------------------------

void Package::Dispose(spHandle* s) {
  auto* self = static_cast<Package*>(s);
  // A package that goes while its chunk loads takes its requests with it;
  // the completion would otherwise reach the freed package.
  DeletePendingRequests(self);
  InetStream::PackageGoes(self);
  self->Ops()->Detach(self);
  self->Ops()->DisposeData(self);
}

void Package::Mark(spHandle* self, MarkArgs* args) {
  if (args && args->type == mtMarkWeb) return;
  Object::Mark(self, args);
}

void Package::OnPreload(spHandle* s, Package*, BOOL success, void* args, fiFile* stream) {
  auto* self = static_cast<Package*>(s);
  PendingPreload* list = self->pendingRequest;
  if (!list || args != &list->request) return;  // not the completion of this package's load
  self->ResetStream();
  if (success) {
    // The load's reference is the package's: one more on the pool it holds.
    Pool* pool = list->request.pool;
    if (pool) mmSetHeldReferences(self, pool, mmHeldReferences(self, pool) + 1);
    self->pool = pool;
  }
  self->pendingRequest = nullptr;
  exTRY {
    for (PendingPreload* p = list; p; p = p->next)
      if (p->notifyObj) Notify(p->notifyObj, self, success, p->notifyData, stream);
    exPopTry(FALSE);
  }
  exCATCH {
    FreeList(list);
    exRethrow();
    return;
  }
  exEND
  FreeList(list);
  if (self->IsComponent()) {
    self->Ops()->Detach(self);
    self->vtbl->Release(self);
  }
}

// --- Loading -----------------------------------------------------------------

void Package::AddRefPool(Package* self) {
  Pool* pool = self->pool;
  if (!pool) return;
  const UINT32 own = OwnReferences(self, pool);
  pool->vtbl->AddRef(pool);
  mmSetHeldReferences(self, pool, own + 1);
}

Pool* Package::LoadChunk(Package* self) {
  oftPreloadRec parms{};
  parms.mode = kPreloadAtOnce;
  self->Ops()->PreloadEx(self, &parms, nullptr, 0, nullptr);
  return self->pool;
}

// Only the references the package holds as its own are given back; the
// last of them makes it forget the pool. A stream-marked pool holds a
// reference of its own that goes back with the package's last one: at once
// when no other holder keeps the pool, else when the last of them lets go.
void Package::UnloadChunk(Package* self) {
  Pool* pool = self->pool;
  if (!pool) return;
  const UINT32 count = pool->refCount;
  const UINT32 own = OwnReferences(self, pool);
  const BOOL streamMarked = (pool->flags & poolfStreamMark) != 0;
  if (own > 1) {
    mmSetHeldReferences(self, pool, own - 1);
  } else {
    mmSetHeldReferences(self, pool, 0);
    self->pool = nullptr;
  }
  if (own == 0) return;  // nothing of the package's is left to give back
  if (KepFile* file = pool->file)
    file->vtbl->ReleasePool(file, pool);
  else
    pool->vtbl->Release(pool);
  if (own != 1 || !streamMarked) return;
  if (count == 2)
    pool->vtbl->Release(pool);
  else
    mmReleaseWithLastHolder(pool);
}

BOOL Package::PreloadChunk(Package*, spHandle*, void*, UINT32, PendingPreload**) { return FALSE; }

BOOL Package::PreloadURL(Package*, const CHAR*, spHandle*, void*, UINT32, PendingPreload**) { return FALSE; }

// A script's preload request: PreloadEx copies the whole record into the
// pending request the file and its loader then work on, so the URL is none
// or a text, and the words the loader and the file fill (the queue link,
// stream, buffer, pools, file, package, stream object and their callbacks)
// are none, as every caller of the engine leaves them. Of the caller's
// words, the player reads the second as its post data (a text) and the
// third as a completion routine that follows the fourth: a script's
// request names no routine.
bool oftPreloadRecGate(const void* record, const spGateContext& gate) {
  const auto* r = static_cast<const oftPreloadRec*>(record);
  static constexpr spArgCheck kText = spDefaultCheck<const CHAR*>(0);
  const UINT32 filled[] = {r->next.word(),  r->stream.word(),  r->buffer.word(),      r->callback,
                           r->doneCallback, r->pool.word(),    r->manager.word(),     r->file.word(),
                           r->url2.word(),  r->package.word(), r->streamObject.word()};
  for (UINT32 word : filled)
    if (word) return false;
  return r->reserved[2] == 0 && gate.Passes(r->url.word(), kText) && gate.Passes(r->reserved[1], kText);
}

// The notify routine is not used: waiters hear through their OnPreload.
PendingPreload* Package::PreloadEx(Package* self, oftPreloadRec* parms, spHandle* notifyObj, spCallbackHandle,
                                   void* notifyData) {
  const bool reload = (parms->preloadFlags & kPreloadReload) != 0;
  Pool* pool = self->pool;
  if (pool && !(pool->flags & poolfLoading) && !reload) {
    AddRefPool(self);
    if (notifyObj) Notify(notifyObj, self, TRUE, notifyData, nullptr);
    return nullptr;
  }

  // The same waiter asking again, with the same data and the same caller's
  // words, while its request waits: one request answers both (a command
  // repeated for a package that has not arrived queues nothing more).
  for (PendingPreload* q = self->pendingRequest; q; q = q->next)
    if (q->notifyObj.get() == notifyObj && q->notifyData.get() == notifyData && !reload &&
        q->request.preloadFlags == parms->preloadFlags &&
        std::memcmp(q->request.reserved, parms->reserved, sizeof parms->reserved) == 0)
      return q;

  spInstance* host = HostOf(self);
  const CHAR* url = parms->url;
  bool second = false;
  if (url) {
    ReplaceUrl(self, url);
    url = self->url;  // the caller's text may have been the old block
    inet* web = host ? host->GetInet() : nullptr;
    second = !self->IsStream() && !inet::IsFileUrl(web, url) && !reload;
  }
  const UINT32 textBytes = url ? static_cast<UINT32>(StrLength(url) + 1) : 0;
  const UINT32 size = sizeof(PendingPreload) + textBytes * (second ? 2 : 1);

  Pool* hostPool = host ? spInstance::GetPool(host) : nullptr;
  PendingPreload* p = nullptr;
  exTRY {
    if (hostPool) p = static_cast<PendingPreload*>(hostPool->vtbl->Alloc(hostPool, size, kPendingPreloadTag));
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
    return nullptr;
  }
  exEND
  if (!p) return nullptr;
  std::memset(static_cast<void*>(p), 0, size);
  std::memcpy(static_cast<void*>(&p->request), parms, sizeof(oftPreloadRec));
  KepFile* file = DirectoryFile(self);
  p->request.package = self;
  p->request.file = file;
  p->request.callerCallback = PreloadDoneHandle();
  p->notifyObj = notifyObj;
  p->notifyData = notifyData;
  p->request.url2 = nullptr;
  if (url) {
    CHAR* text = p->Texts();
    MemCopy(text, url, static_cast<INT32>(textBytes));
    p->request.url = text;
    if (second) {
      MemCopy(text + textBytes, url, static_cast<INT32>(textBytes));
      p->request.url2 = text + textBytes;
    }
  } else {
    p->request.chunkId = self->chunk;  // the copy's url is already null
  }

  if (PendingPreload* last = self->pendingRequest) {
    while (last->next) last = last->next;
    last->next = p;  // the request in flight completes for every one
    return p;
  }

  self->pendingRequest = p;
  BOOL started = FALSE;
  {
    HandOverScope handOver(p);
    exTRY {
      started = file ? file->vtbl->PreloadChunk(file, &p->request) : FALSE;
      exPopTry(FALSE);
    }
    exCATCH {
      if (!handOver.Completed()) Unlink(self, p);
      ReleaseBlock(p);
      exRethrow();
      return nullptr;
    }
    exEND
    if (handOver.Completed()) {
      ReleaseBlock(p);
      return nullptr;
    }
  }
  if (!started) {
    Unlink(self, p);
    ReleaseBlock(p);
    return nullptr;
  }
  return p;
}

// The waiters taken are told after the list is settled, so that a waiter
// that preloads or aborts again meets a consistent list.
void Package::AbortPreload(Package* self, spHandle* notifyObj, void* data) {
  struct Told {
    spHandle* obj;
    void* data;
  };
  std::vector<Told> told;
  PendingPreload* first = self->pendingRequest;
  PendingPreload* prev = nullptr;
  PendingPreload* p = first;
  while (p) {
    PendingPreload* next = p->next;
    const bool taken =
        !notifyObj || (p->notifyObj.get() == notifyObj && (!data || p->notifyData.get() == data));
    if (!taken) {
      prev = p;
      p = next;
      continue;
    }
    if (p->notifyObj) told.push_back({p->notifyObj, p->notifyData});
    p->notifyObj = nullptr;
    if (p != first) {
      prev->next = next;
      FreePending(p);
    } else if (!next) {
      InetStream* stream = p->request.streamObject;
      DeletePendingRequests(self);               // the only request, in flight
      if (stream) stream->Ops()->Abort(stream);  // the stream that delivers it stops
    } else {
      prev = p;  // with followers it stays in flight for them
    }
    p = next;
  }
  for (const Told& t : told) Notify(t.obj, self, FALSE, t.data, nullptr);
}

// --- Models ------------------------------------------------------------------

void Package::AddModel(Package* self, spHandle* hModel) {
  if (ModelArray* models = GetModelArray(self)) models->Ops()->AddModel(models, hModel);
}

void Package::AddRefModel(Package* self, spHandle* hModel) {
  if (ModelArray* models = GetModelArray(self)) models->Ops()->AddRefModel(models, hModel);
}

spHandle* Package::CopyModel(Package* self, spHandle* hModel) {
  if (!hModel || !self->Ops()->GetModelElemPtr(self, hModel)) return nullptr;
  spHandle* copy = nullptr;
  exTRY {
    copy = hModel->vtbl->CopyObject(hModel, self->pool, kModelCopyOptions);
    exPopTry(FALSE);
  }
  exCATCH {
    if (copy) copy->vtbl->Release(copy);
    exPopTry(FALSE);
    return nullptr;
  }
  exEND
  return copy;
}

void Package::ReleaseModel(Package* self, spHandle* hModel) {
  if (!hModel || self->Ops()->GetModelElemPtr(self, hModel)) return;
  hModel->vtbl->Release(hModel);
}

void Package::AttachModel(Package* self, spHandle* hModel, Object* hWorld) {
  if (hModel) {
    if (Object* model = AsObject(hModel)) AttachOne(model, hWorld);
    return;
  }
  ModelArray* models = GetModelArray(self);
  for (INT32 i = 0; models && i < models->numElems; ++i) {
    PkgModel* m = models->Model(i);
    if (++m->attachCount != 1) continue;
    if (Object* model = AsObject(m->hModel)) AttachOne(model, hWorld);
    models = GetModelArray(self);  // a notification may have grown the list
  }
}

void Package::DetachModel(Package* self, spHandle* hModel) {
  if (hModel) {
    if (Object* model = AsObject(hModel)) DetachSubtree(model);
    return;
  }
  ModelArray* models = GetModelArray(self);
  for (INT32 i = 0; models && i < models->numElems; ++i) {
    PkgModel* m = models->Model(i);
    if (m->attachCount-- != 1) continue;
    if (Object* model = AsObject(m->hModel)) DetachSubtree(model);
    models = GetModelArray(self);
  }
}

spHandle* Package::FindModel(Package* self, spClass* itsClass, const CHAR* name) {
  ModelArray* models = GetModelArray(self);
  return models ? models->Ops()->FindObject(models, itsClass, name) : nullptr;
}

PkgModel* Package::GetModelElemPtr(Package* self, spHandle* hModel) {
  ModelArray* models = GetModelArray(self);
  for (INT32 i = 0; models && hModel && i < models->numElems; ++i)
    if (models->Model(i)->hModel.get() == hModel) return models->Model(i);
  return nullptr;
}

// --- Dependencies: no behaviour in this configuration ----------------------------

BOOL Package::FindDependency(Package*, Package*) { return FALSE; }
uArray* Package::MakeDependencies(Package*) { return nullptr; }
UINT32 Package::NumDependencies(Package*) { return 0; }
void Package::AddDependency(Package*, Package*) {}
void Package::RemoveDependency(Package*, Package*) {}

// --- Data --------------------------------------------------------------------

UINT32 Package::GetPoolSize(Package* self) {
  if (self->chunk == 0) return 0;
  KepFile* file = DirectoryFile(self);
  return file ? file->vtbl->GetChunkPoolSize(file, self->chunk) : 0;
}

void Package::DisposeData(Package* self) {
  Pool* pool = self->pool;
  if (!pool) return;
  KepFile* file = pool->file;
  const UINT32 id = pool->chunkId;
  self->Ops()->UnloadChunk(self);
  if (file) file->vtbl->DeleteChunk(file, id);
  if (Pool* held = self->pool) {
    mmSetHeldReferences(self, held, 0);
    held->vtbl->Release(held);
  }
  self->pool = nullptr;
}

CHAR* Package::GetURL(Package* self) { return self->url; }

// The builder's projects do not exist in this host: no builder package
// stands for this one.
spHandle* Package::GetBlPackage(Package*) { return nullptr; }

void* Package::GetRawData(Package* self) {
  Pool* pool = self->pool;
  if (!pool || (pool->flags & poolfLoading) || !(pool->flags & kPoolRawData)) return nullptr;
  return pool->root3.get();
}

// --- Table and descriptor ----------------------------------------------------------

const PackageMethods* Package::Methods() {
  static const PackageMethods* table = [] {
    PackageMethods t{};
    static_cast<ObjectMethods&>(t) = *Object::Methods();
    t.Dispose = Dispose;
    t.Mark = Mark;
    t.OnPreload = OnPreload;
    t.LoadChunk = LoadChunk;
    t.UnloadChunk = UnloadChunk;
    t.PreloadChunk = PreloadChunk;
    t.PreloadURL = PreloadURL;
    t.AddModel = AddModel;
    t.AddRefModel = AddRefModel;
    t.CopyModel = CopyModel;
    t.ReleaseModel = ReleaseModel;
    t.AttachModel = AttachModel;
    t.DetachModel = DetachModel;
    t.FindModel = FindModel;
    t.FindDependency = FindDependency;
    t.MakeDependencies = MakeDependencies;
    t.NumDependencies = NumDependencies;
    t.AddDependency = AddDependency;
    t.RemoveDependency = RemoveDependency;
    t.GetPoolSize = GetPoolSize;
    t.DisposeData = DisposeData;
    t.GetModelElemPtr = GetModelElemPtr;
    t.GetURL = GetURL;
    t.AbortPreload = AbortPreload;
    t.GetBlPackage = GetBlPackage;
    t.GetRawData = GetRawData;
    t.PreloadEx = PreloadEx;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* PackageClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227B5, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Package::Methods()), "Package", "Object",
                               sizeof(Package), &kGuid);
    return self;
  }();
  return cls;
}
