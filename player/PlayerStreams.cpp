// Stream words from the host, the stream-data operation and start requests.
#include "player/PlayerStreams.h"

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spTag.h"
#include "core/kernel/taskSvc.h"
#include "core/net/InetStream.h"
#include "player/CoreBlocks.h"
#include "player/PlayerInstance.h"
#include "shell/ShellStream.h"

namespace {

constexpr UINT32 kStartRequestTag = FourCC("Strt");
constexpr INT32 kInetStateEnd = kInetStateHalted;  // insEnd: complete, halted or failed

PlayerStreamFeed g_feed = nullptr;

void FreeRequest(PlayerInstance* p, StartRequest* r) {
  if (r->reader) r->reader->vtbl->Release(r->reader);
  if (r->stream) r->stream->vtbl->Release(r->stream);
  p->pool->vtbl->ReleaseBlock(p->pool, r);
}

BOOL StartRequestCallback(void* argument);

spCallbackHandle Callback() {
  static const spCallbackHandle h = spCallbackRegistry::Register(&StartRequestCallback);
  return h;
}

BOOL StartRequestCallback(void* argument) {
  auto* r = static_cast<StartRequest*>(argument);
  PlayerInstance* p = CurrentPlayerInstance();
  if (!p) return FALSE;
  InetStream* s = r->stream;
  r->running = 1;
  BOOL ok = FALSE;
  const BOOL drained = (r->length == 0 || (r->last && s->mp3)) && s->Ops()->IsEmpty(s);
  exTRY {
    ok = PlayerFeedStream(s, r->length, r->reader, FALSE, drained);
    exPopTry(FALSE);
  }
  exCATCH {
    ok = FALSE;
    exPopTry(FALSE);
  }
  exEND
  if (ok) {
    r->running = 0;
    return TRUE;
  }
  if (r->reader) r->reader->vtbl->Abort(r->reader);
  PlayerDropHostReference(s);  // FreeRequest drops the request's own
  FreeRequest(p, r);
  return FALSE;
}

struct FindArgs {
  InetStream* stream;  // null: any request
  StartRequest* found;
};

BOOL MatchRequest(taskRecord* record, void* user) {
  auto* a = static_cast<FindArgs*>(user);
  if (record->callback != Callback()) return TRUE;
  auto* r = FromLowWord<StartRequest>(record->parameter);
  if (a->stream && r->stream.get() != a->stream) return TRUE;
  a->found = r;
  return FALSE;
}

}  // namespace

// The host's reference ends once, whichever comes first: a feed that
// halts or fails, the last block, a failed download or the host's release.
// `dead` records that it has gone.
void PlayerDropHostReference(InetStream* s) {
  if (s->dead) return;
  s->dead = 1;
  s->vtbl->Release(s);
}

BOOL PlayerFeedStream(InetStream* s, INT32 length, IShellStream* reader, BOOL first, BOOL last) {
  return g_feed ? g_feed(s, length, reader, first, last) : FALSE;
}

PlayerStreamFeed SetPlayerStreamFeed(PlayerStreamFeed feed) {
  PlayerStreamFeed previous = g_feed;
  g_feed = feed;
  return previous;
}

InetStream* PlayerFindStream(PlayerInstance* p, UINT32 word) {
  // No block lies in the first 64 KiB (never mapped) or above 2 GiB.
  if (!p || word < 0x10000u || word > 0x7FFFFFFFu) return nullptr;
  mmSys* mm = p->GetMmSys();
  if (!mm || !mm->heap) return nullptr;
  void* data = FromLowWord<void>(word);
  mmBlockHeader* h = FindLiveBlock(mm->heap, data);
  if (!h || !(h->flags & mmfObject)) return nullptr;
  auto* object = static_cast<spHandle*>(data);
  return object->IsAFast(InetStreamClass()) ? static_cast<InetStream*>(object) : nullptr;
}

static INT32 StreamDataHeld(PlayerInstance* p, CoreInstance* core, StreamDataBlock* b, InetStream* s);

INT32 PlayerStreamData(PlayerInstance* p, CoreInstance* core, StreamDataBlock* b) {
  if (b->stream == 0) return 0;
  InetStream* s = PlayerFindStream(p, b->stream);
  if (!s) return -1;  // a word that names no stream of ours: nothing
  // Held for the call: the releases below may drop the last of the others'
  // references, and the stream is read after them.
  // (A raise on the way unwinds through the holder, which gives it back.)
  struct Held {
    InetStream* s;
    ~Held() { s->vtbl->Release(s); }
  } held{s};
  s->vtbl->AddRef(s);
  return StreamDataHeld(p, core, b, s);
}

static INT32 StreamDataHeld(PlayerInstance* p, CoreInstance* core, StreamDataBlock* b, InetStream* s) {
  taskSvc* tasks = p->GetTask();
  BOOL running = FALSE;
  if (tasks) {
    FindArgs a{s, nullptr};
    taskHandle id = tasks->Ops()->EnumTasks(tasks, MatchRequest, &a);
    if (id && a.found) {
      if (a.found->running) {
        running = TRUE;
      } else {
        tasks->Ops()->RemoveTask(tasks, id);
        FreeRequest(p, a.found);
      }
    }
  }
  if (b->failed) {
    if (s->state != kInetStateEnd) s->Ops()->StreamFailed(s);
    if (b->last) PlayerDropHostReference(s);
    return -1;
  }
  if (b->first) {
    if (b->bufferTime) s->prebufferTime = b->bufferTime;
    if (b->size > 44) s->totalLength = static_cast<INT32>(b->totalLength);
    if (b->url) s->Ops()->SetURL(s, b->url);
  }
  INT32 result = 0;
  if (s->state != kInetStateEnd) {
    BOOL ok = PlayerFeedStream(s, b->length, b->reader, b->first, b->last && s->IsRaw());
    if (ok && b->last && b->length == 0 && (s->Ops()->IsEmpty(s) || !s->IsPull())) {
      PlayerFeedStream(s, 0, b->reader, FALSE, TRUE);
    } else if (ok) {
      if ((b->last || (s->IsPull() && s->IsStalled())) && !running && tasks) {
        auto* r =
            static_cast<StartRequest*>(p->pool->vtbl->Alloc(p->pool, sizeof(StartRequest), kStartRequestTag));
        s->vtbl->AddRef(s);
        r->stream = s;
        r->reader = b->reader ? b->reader->vtbl->Copy(b->reader) : nullptr;
        r->length = b->length;
        r->core = core;
        r->running = 0;
        r->last = b->last ? TRUE : FALSE;
        tasks->Ops()->FindOrAddUpdateTask(tasks, LowWord(r), Callback(), 1, 1);
      }
    } else {
      PlayerDropHostReference(s);
      if (s->state != kInetStateEnd && !b->last) result = -1;
    }
    b->finished = s->state == kInetStateEnd ? 1 : 0;
  }
  if (b->last) PlayerDropHostReference(s);
  return result;
}

void PlayerDropStartRequests(PlayerInstance* p) {
  taskSvc* tasks = p ? p->GetTask() : nullptr;
  if (!tasks) return;
  for (;;) {
    FindArgs a{nullptr, nullptr};
    taskHandle id = tasks->Ops()->EnumTasks(tasks, MatchRequest, &a);
    if (!id || !a.found || a.found->running) return;
    tasks->Ops()->RemoveTask(tasks, id);
    FreeRequest(p, a.found);
  }
}
