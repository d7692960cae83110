// InetStream's operations in their authoring form: the stream clock, the
// pacing sound, the URL, seeking (the seek notification, the behaviour time
// sought, the restart at a slice) and the end of the content's component
// binding. The reading operations answer fixed values here; the player's
// reader replaces them. The host's view, clock and sound service are
// reached through the stream's pool.
//
// Mended:
// - RestartAt checks before it indexes the slice table: without a table,
//   header or reader state, with a slice interval of 0 or less, or for a
//   negative time it does nothing. A slice at or past the slice count (the
//   table has no entry for it) continues at the stream's total length.
// - The decompressor is initialised for the linked zlib's version and
//   record size, which zlib checks.
// - ComponentsBound drops the stream's reference as its very last act, so
//   it never touches a stream that the drop has freed.
// - SetURL with no URL clears it; Dispose frees the URL's text.
// - Operations that need the reader state or the preload request do nothing
//   without them.
// - Milliseconds from seconds (time x 1000) saturate at the INT32 range.
#include "core/net/InetStream.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "core/math/fxRect.h"
#include "core/net/InetStreamState.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/mdTreeWalker.h"
#include "platform/LowMemory.h"

namespace {

// Flags the reader reads back: the request's "stream pool in place" flag
// and the pool flags a stream's pool gets once its header is read.
constexpr UINT8 kInetRequestStreamPool = 0x10;
constexpr UINT32 kInetStreamPoolFlags = 0x04 | 0x08;
constexpr UINT32 kInetStreamPoolLive = 0x08;  // a stream still feeds the pool

constexpr INT32 kInetWriteChunk = 10240;  // bytes the stream takes at a time

// The "none" answers, until the upper layers' readers are installed: no
// sound paces the stream, a view records no movie and reads 0 for both
// times, no behaviour is moved or started.
const InetStreamSoundAccess kInetNoSoundAccess = {
    .IsWave = [](Sound*) -> BOOL { return FALSE; },
    .GetHandle = [](Sound*) -> WaveData* { return nullptr; },
    .GetTime = [](Sound*) -> REAL { return 0.0f; },
    .IsPaused = [](spInstance*, WaveData*) -> BOOL { return FALSE; },
    .Pause = [](spInstance*, WaveData*) {},
    .Resume = [](spInstance*, WaveData*) {},
};
const InetStreamViewAccess kInetNoViewAccess = {
    .IsMovie = [](cvRender*) -> BOOL { return FALSE; },
    .RelTime = [](cvRender*) -> REAL { return 0.0f; },
    .FrameTime = [](cvRender*) -> REAL { return 0.0f; },
};
const InetStreamBehaviorAccess kInetNoBehaviorAccess = {
    .SeekBehaviorTime = [](Object*, REAL) {},
    .StartBehavior = [](Object*) {},
    .StopBehavior = [](Object*) {},
};
const InetStreamSoundAccess* g_inetSoundAccess = &kInetNoSoundAccess;
const InetStreamViewAccess* g_inetViewAccess = &kInetNoViewAccess;
const InetStreamBehaviorAccess* g_inetBehaviorAccess = &kInetNoBehaviorAccess;

spInstance* InetHostOf(InetStream* self) { return spHandle::GetSpInstance(self); }

// Milliseconds of a time in seconds, truncated and saturated.
INT32 InetMilliseconds(REAL seconds) { return fxRectTruncate(seconds * 1000.0f); }

// The request's pool, when there is a request with one.
Pool* InetRequestPool(InetStream* self) {
  oftPreloadRec* req = self->preloadReq;
  return req ? req->pool.get() : nullptr;
}

// The pacing sound is a wave sound with data: its handle, else null.
WaveData* InetWaveHandle(InetStream* self) {
  Sound* snd = self->curSound;
  if (!snd || !g_inetSoundAccess->IsWave(snd)) return nullptr;
  return g_inetSoundAccess->GetHandle(snd);
}

}  // namespace

const InetStreamSoundAccess* SetInetStreamSoundAccess(const InetStreamSoundAccess* access) {
  const InetStreamSoundAccess* previous = g_inetSoundAccess;
  g_inetSoundAccess = access ? access : &kInetNoSoundAccess;
  return previous;
}

const InetStreamBehaviorAccess* SetInetStreamBehaviorAccess(const InetStreamBehaviorAccess* access) {
  const InetStreamBehaviorAccess* previous = g_inetBehaviorAccess;
  g_inetBehaviorAccess = access ? access : &kInetNoBehaviorAccess;
  return previous;
}

const InetStreamViewAccess* SetInetStreamViewAccess(const InetStreamViewAccess* access) {
  const InetStreamViewAccess* previous = g_inetViewAccess;
  g_inetViewAccess = access ? access : &kInetNoViewAccess;
  return previous;
}

// --- The reader state ----------------------------------------------------------

InetStreamState* InetStreamState::Create(InetStream* stream) {
  auto* self = static_cast<InetStreamState*>(platform::LowAlloc(sizeof(InetStreamState)));
  if (!self) return nullptr;
  self->windowSize = kInetWindowSize;
  self->args.size = sizeof(ReadStreamArgs);
  self->args.stream = stream;
  return self;
}

void InetStreamState::Free(InetStreamState* self, fiSys* fi) {
  if (!self) return;
  inflateEnd(&self->zs);  // refuses a stream never initialised
  if (self->scrambler && fi) fi->Ops()->DestroyScrambler(fi, self->scrambler);
  platform::LowFree(self);
}

// --- spHandle's replaced operations ----------------------------------------------

// The reader state is made by the player's reader; here there is none.
void InetStream::Init(spHandle*) {}

void InetStream::Dispose(spHandle* s) {
  auto* self = static_cast<InetStream*>(s);
  SetURL(self, nullptr);
  spHandle::Dispose(s);
}

// --- The stream's operations -------------------------------------------------------

INT32 InetStream::WriteReady(InetStream* self) {
  InetStreamState* st = self->inreq;
  if (self->abort || !st || st->zs.avail_in == 0) return kInetWriteChunk;
  return 0;
}

BOOL InetStream::OnPreloadData(InetStream*, INT32, IShellStream*, BOOL, BOOL) { return FALSE; }

void InetStream::Request(InetStream* self, INT32) { self->stalled = TRUE; }

BOOL InetStream::ReadSlice(InetStream*) { return TRUE; }

BOOL InetStream::StreamFailed(InetStream*) { return FALSE; }

void InetStream::DoCallback(InetStream*, BOOL) {}

BOOL InetStream::IsEmpty(InetStream* self) {
  InetStreamState* st = self->inreq;
  if (!st) return TRUE;
  return static_cast<INT32>(st->zs.avail_out) == st->windowSize ? TRUE : FALSE;
}

// The stream clock (seconds; -1.0 once aborted). While seeking it stands at
// the time sought; a view recording a movie sets it; a pacing sound moves it
// forward only; otherwise the engine clock does, standing still while the
// data up to sliceTime has been played.
REAL InetStream::GetStreamTime(InetStream* self) {
  if (self->abort) return -1.0f;
  if (self->seeking) return self->lastTime;
  spInstance* host = InetHostOf(self);
  cvRender* view = host ? host->GetView() : nullptr;
  if (view && g_inetViewAccess->IsMovie(view)) {
    REAL t = g_inetViewAccess->RelTime(view) - self->startTime;
    self->lastTime = t < 0.0f ? 0.0f : t;
    return self->lastTime;
  }
  if (Sound* snd = self->curSound) {
    if (g_inetSoundAccess->IsWave(snd) &&
        g_inetSoundAccess->IsPaused(host, g_inetSoundAccess->GetHandle(snd)))
      return self->lastTime;
    REAL t = g_inetSoundAccess->GetTime(snd);
    if (t > 0.0f && view) t += g_inetViewAccess->FrameTime(view);
    t += self->curSoundStart;
    if (t > self->lastTime) self->lastTime = t;
    return self->lastTime;
  }
  spTime* clock = host ? host->GetSpTime() : nullptr;
  if (!clock) return self->lastTime;
  const REAL now = clock->Ops()->GetTime(clock);
  if (self->sliceTime >= 0 && InetMilliseconds(now - self->startTime) >= self->sliceTime)
    self->startTime += now - self->lastStall;
  const REAL point = now < self->startTime ? self->startTime : now;
  self->lastStall = point;
  self->lastTime = point - self->startTime;
  return self->lastTime;
}

void InetStream::SetSound(InetStream* self, Sound* snd, REAL startTime) {
  if (snd) self->curSoundStart = startTime;
  self->curSound = snd;
}

void InetStream::Abort(InetStream* self) {
  self->abort = TRUE;
  self->stalled = TRUE;
}

void InetStream::LosePackage(InetStream* self, BOOL tellPackage) {
  self->abort = TRUE;
  self->stalled = TRUE;
  self->state = kInetStateHalted;
  self->curObj = nullptr;
  self->curSound = nullptr;
  self->target = nullptr;
  self->rawData = nullptr;
  if (InetStreamState* st = self->inreq) {
    st->heldCallback = 0;
    // The output pointed into the pool (a raw capture, the pool body).
    st->zs.next_out = nullptr;
    st->zs.avail_out = 0;
  }
  oftPreloadRec* req = self->preloadReq;
  if (!req) return;
  if (Pool* pool = req->pool) pool->flags &= ~kInetStreamPoolLive;
  req->pool = nullptr;
  req->streamObject = nullptr;
  // A load still waiting on the stream fails: its package hears of it (the
  // pool loader's completions are not called: they would reach the pool).
  if (tellPackage && !(req->flags & frqDone)) {
    req->callback = 0;
    req->doneCallback = 0;
    self->Ops()->DoCallback(self, FALSE);
  }
  self->preloadReq = nullptr;
  PoolOf(req)->vtbl->ReleaseBlock(PoolOf(req), req);
}

namespace {

// The live streams of the heap whose request `matches`; found first and
// cut after, since giving a request back frees a block of the heap walked.
template <class Match>
void LoseStreamsWhere(mmSys* m, BOOL tellPackage, Match matches) {
  mmHeap* heap = m ? m->heap.get() : nullptr;
  if (!heap) return;
  spClass* cls = InetStreamClass();
  std::vector<InetStream*> found;
  mmBlockWalker walk(heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (h->refCount == 0 || !(h->flags & mmfObject)) continue;
    auto* object = static_cast<spHandle*>(BlockData(h));
    if (!object->IsAFast(cls)) continue;
    auto* stream = static_cast<InetStream*>(object);
    if (oftPreloadRec* req = stream->preloadReq; req && matches(req)) found.push_back(stream);
  }
  for (InetStream* stream : found) InetStream::LosePackage(stream, tellPackage);
}

}  // namespace

// Only pools that a stream fills or plays carry these flags: a seekable or
// MPEG stream's pool (live flag) and a raw or component capture.
void InetStream::PoolDies(Pool* pool) {
  if (!pool || !(pool->flags & (kInetStreamPoolLive | kPoolRawData))) return;
  LoseStreamsWhere(pool->manager, TRUE, [pool](oftPreloadRec* req) { return req->pool.get() == pool; });
}

// A streamed package's streams may still name it after its load (a seekable
// stream reports twice) while its pool lives on in other hands.
void InetStream::PackageGoes(Package* package) {
  if (!package || !package->IsStream()) return;
  mmSys* m = PoolOf(package)->manager;
  LoseStreamsWhere(m, FALSE, [package](oftPreloadRec* req) { return req->package.get() == package; });
}

void InetStream::SetURL(InetStream* self, const CHAR* url) {
  Pool* pool = PoolOf(self);
  if (CHAR* old = self->theURL) {
    self->theURL = nullptr;
    pool->vtbl->ReleaseBlock(pool, old);
  }
  if (!url) return;
  const size_t n = std::strlen(url) + 1;
  auto* text = static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(n), kStrTag));
  if (!text) return;
  std::memcpy(text, url, n);
  self->theURL = text;
}

void InetStream::Pause(InetStream* self) {
  if (WaveData* h = InetWaveHandle(self)) g_inetSoundAccess->Pause(InetHostOf(self), h);
}

void InetStream::Resume(InetStream* self) {
  if (WaveData* h = InetWaveHandle(self)) g_inetSoundAccess->Resume(InetHostOf(self), h);
}

// Seeking belongs to the player's reader.
void InetStream::OnSeek(InetStream*, INT32) {}

BOOL InetStream::IsLinearStream(InetStream*) { return FALSE; }

// --- Binding, pool and seeking -------------------------------------------------------

BOOL ComponentBindCallback(BOOL success, const CHAR* component, void* user) {
  if (!component && user) InetStream::ComponentsBound(static_cast<InetStream*>(user), success);
  return TRUE;
}

spCallbackHandle ComponentBindCallbackHandle() {
  static const spCallbackHandle handle = spCallbackRegistry::Register(&ComponentBindCallback);
  return handle;
}

void InetStream::ComponentsBound(InetStream* self, BOOL compSuccess) {
  self->depsResolved = TRUE;
  oftPreloadRec* req = self->preloadReq;
  if (compSuccess && req && (req->flags & frqSucceeded)) {
    self->Ops()->DoCallback(self, TRUE);
    if (self->pull) FinishStreamPool(self);
  } else {
    self->Ops()->StreamFailed(self);
  }
  self->vtbl->Release(self);  // the binding's reference; the stream may be gone after it
}

// The pool header and its components are in place: the request gets back
// the final callback it had before the binding, loses its completion and
// done callbacks and its done flag, and reading goes on with the pool.
void InetStream::FinishStreamPool(InetStream* self) {
  InetStreamState* st = self->inreq;
  oftPreloadRec* req = self->preloadReq;
  if (!st || !req) return;
  req->callerCallback = st->heldCallback;
  st->heldCallback = 0;
  req->callback = 0;
  req->doneCallback = 0;
  req->flags = static_cast<UINT8>((req->flags & ~frqDone) | kInetRequestStreamPool);
  if (Pool* pool = req->pool) pool->flags |= kInetStreamPoolFlags;
  st->zs.next_out = st->window;
  st->zs.avail_out = kInetWindowSize;
  st->windowSize = kInetWindowSize;
  self->state = kInetStateReading;
}

void InetStream::SeekNotify(InetStream* self) {
  InetStreamState* st = self->inreq;
  Pool* pool = InetRequestPool(self);
  if (!st || !pool) return;
  ReadStreamArgs& args = st->args;
  args.data = nullptr;
  args.count = 0;
  args.first = TRUE;
  args.seek = TRUE;
  args.last = TRUE;
  args.seekable = self->sliceOffsets ? TRUE : FALSE;
  PoolIterator it(pool, ObjectClass(), piDeep);
  while (spHandle* h = it.Next()) {
    auto* obj = static_cast<Object*>(h);
    obj->Ops()->ReadStream(obj, &args);
  }
}

// Every geometry at and below the target whose state plays the target's
// current behaviour (matched by its tag) moves to that behaviour's time.
void InetStream::SeekBehaviorTime(InetStream* self, REAL time) {
  if (Object* target = self->target) g_inetBehaviorAccess->SeekBehaviorTime(target, time);
}

// A seek stops the target's behaviour until the data at the new time is in.
void InetStream::StopTargetBehavior(InetStream* self) {
  if (Object* target = self->target) g_inetBehaviorAccess->StopBehavior(target);
}

// Reading restarts at the slice that holds the time (in whole seconds): the
// decompressor starts afresh, and within the stream the scrambler too.
void InetStream::RestartAt(InetStream* self, REAL time) {
  InetStreamState* st = self->inreq;
  oftStreamHdr* hdr = self->streamHdr;
  const INT32* offsets = self->sliceOffsets;
  if (!st || !hdr || !offsets || self->sliceInterval <= 0) return;
  const INT32 interval = self->sliceInterval;
  const INT32 slice = InetMilliseconds(std::trunc(time)) / interval;
  if (slice < 0) return;
  self->state = kInetStateReading;
  const bool inStream = slice < hdr->sliceCount;
  self->offset = inStream ? offsets[slice] : self->totalLength;
  self->seekSliceTime = slice * interval;  // at most the whole seconds' milliseconds
  if (inflateReset(&st->zs) != Z_OK) {
    std::memset(&st->zs, 0, sizeof(st->zs));  // zlib's own allocator
    inflateInit(&st->zs);
  }
  st->zs.avail_in = 0;
  st->zs.next_out = st->window;
  st->zs.avail_out = kInetWindowSize;
  st->windowSize = kInetWindowSize;
  if (!inStream) return;
  if (st->scrambler) {
    spInstance* host = InetHostOf(self);
    if (fiSys* fi = host ? host->GetFiSys() : nullptr) fi->Ops()->DestroyScrambler(fi, st->scrambler);
    st->scrambler = nullptr;
  }
  st->unscrambledEnd = 0;
}

// The data is ready to play: the stream clock starts, or after a seek
// restarts at the time sought, and the target's behaviour starts.
void InetStream::StartBehavior(InetStream* self) {
  spInstance* host = InetHostOf(self);
  spTime* clock = host ? host->GetSpTime() : nullptr;
  const REAL now = clock ? clock->Ops()->GetTime(clock) : 0.0f;
  if (!self->seeking) {
    ShowProgress(self, FALSE, 0);
    self->Ops()->DoCallback(self, TRUE);
    if (self->startTime == 0.0f) self->startTime = now;
    return;
  }
  self->startTime = now - self->seekTime;
  oftPreloadRec* req = self->preloadReq;
  if (req && !(req->flags & frqDone)) {
    self->Ops()->DoCallback(self, TRUE);
    SeekBehaviorTime(self, self->seekTime);
  }
  self->seeking = FALSE;
  if (Object* target = self->target) g_inetBehaviorAccess->StartBehavior(target);
}

namespace {
InetStreamProgressFn g_inetProgress = nullptr;
}  // namespace

InetStreamProgressFn SetInetStreamProgress(InetStreamProgressFn show) {
  InetStreamProgressFn previous = g_inetProgress;
  g_inetProgress = show;
  return previous;
}

// The download progress belongs to the player's view.
void InetStream::ShowProgress(InetStream* self, BOOL show, INT32 progress) {
  if (g_inetProgress) g_inetProgress(self, show, progress);
}

BOOL InetStream::StreamHalt(InetStream* self) {
  ShowProgress(self, FALSE, 0);
  self->state = kInetStateHalted;
  return FALSE;
}

// --- The class ------------------------------------------------------------------------

const InetStreamMethods* InetStream::Methods() {
  static const InetStreamMethods* table = [] {
    InetStreamMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.WriteReady = WriteReady;
    t.OnPreloadData = OnPreloadData;
    t.Request = Request;
    t.ReadSlice = ReadSlice;
    t.StreamFailed = StreamFailed;
    t.DoCallback = DoCallback;
    t.IsEmpty = IsEmpty;
    t.GetStreamTime = GetStreamTime;
    t.SetSound = SetSound;
    t.Abort = Abort;
    t.SetURL = SetURL;
    t.Pause = Pause;
    t.Resume = Resume;
    t.OnSeek = OnSeek;
    t.IsLinearStream = IsLinearStream;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* InetStreamClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(InetStream::Methods()), "InetStream", "spHandle",
                               sizeof(InetStream), &CLSID_InetStream);
    return self;
  }();
  return cls;
}
