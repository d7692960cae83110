// The platform service's asynchronous request queue: a singly linked list
// ordered by descending priority (earlier requests first among equals), one
// worker thread with a low stack fed under the queue mutex with the work and
// idle events, and the completions delivered in queue order on the thread
// that polls.
//
// Mended against the plain design, where the worker set a request's flags
// outside the mutex and CancelRequest could unlink the request the worker
// was reading (the test on the request before it cannot see a request of
// higher priority queued in front of the one being read): the worker keeps
// the request it is reading in its state under the mutex and sets the flags
// under the mutex; a cancel of that request waits until the worker has
// finished it (and only it). A cancel also takes effect while a rest is
// pending: doing nothing then would leave a request queued that its owner
// takes for cancelled and may free.
//
// CancelRequestsWhere (and CancelStreamRequests) cancel every request that
// matches, so that a stream is never released while a request still names
// it; the package file uses it before its stream goes. The worker holds the
// stream's position lock (fiFile.h) across each seek and read, since the
// engine thread seeks, reads and writes the same streams.
//
// The worker touches nothing of the engine thread's but the queue (under the
// mutex), the request and its stream, and the buffer the requester made: it
// takes no engine block (a compressed stream's zlib state, buffer and
// scramblers are transfer memory, fiFileLocal.h), and the pool loader makes
// and frees the read's block on the polling thread (PoolAsync.cpp).
//
// A raise inside a stream's Read on the worker has no frame of the
// requester. Streams read there must report failures by their results; a
// raise that happens anyway meets the worker's own frame (the error service
// gives every thread but the engine thread a frame stack of its own) and the
// request ends as a failed read, reported by its callback on the polling
// thread. (Mended: the worker armed no frame and caught only the jump, which
// a raise without a frame never makes: it ended the process.)
#include "core/files/fiRequest.h"

#include <memory>

#include "core/files/fiFile.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "platform/WorkQueue.h"

namespace {

// The worker's stack: a read only calls the stream (and zlib for a
// compressed one). The C library also places the thread's static TLS in
// it, which under ThreadSanitizer takes about 900 KB.
constexpr size_t kFileWorkerStack = size_t(2) << 20;

// The queue's state that the service's 32-bit words cannot hold, named by
// the service's worker word: the thread, the request being read and an
// event signalled whenever the worker has finished one.
struct AsyncWorker : platform::KernelObject {
  HANDLE thread = 0;
  HANDLE readEvent = 0;          // manual reset
  fiRequest* current = nullptr;  // under the queue mutex
  ~AsyncWorker() override {
    if (thread) CloseHandle(thread);
    if (readEvent) CloseHandle(readEvent);
  }
};

std::shared_ptr<AsyncWorker> WorkerOf(fiSys* self) {
  return self->worker ? platform::FindHandleOf<AsyncWorker>(self->worker) : nullptr;
}

// Seeks (not on a compressed stream) and reads count bytes; a count of 0
// succeeds without reading. Answers whether the read succeeded.
bool Perform(fiRequest* r) {
  if (r->count == 0) return true;
  fiFile* s = r->stream;
  if (!s || r->count > 0x7FFFFFFFu || r->position > 0x7FFFFFFFu) return false;
  const fiStreamPositionLock held(s);  // the seek and the read as one
  if (!s->compressed && !s->vtbl->Seek(s, static_cast<INT32>(r->position))) return false;
  r->read = 0;
  return s->vtbl->Read(s, r->buffer, static_cast<INT32>(r->count), &r->read) != FALSE;
}

// Perform on the worker thread, inside a frame of the worker's own: a raise
// makes the read count as failed.
bool PerformOnWorker(fiRequest* r) {
  bool ok = false;
  exTRY {
    ok = Perform(r);
    exPopTry(FALSE);
  }
  exCATCH {
    ok = false;
    exPopTry(FALSE);
  }
  exEND
  return ok;
}

INT32 CallBack(fiRequest* r) { return spCallbackRegistry::Call<fiRequestCallback>(r->callback, r); }

// The first request that is not done, under the mutex.
fiRequest* FirstNotDone(fiSys* self) {
  for (fiRequest* r = self->head; r; r = r->next)
    if (!(r->flags & frqDone)) return r;
  return nullptr;
}

bool Unlink(fiSys* self, fiRequest* r) {
  ptr32<fiRequest>* link = &self->head;
  while (fiRequest* at = *link) {
    if (at == r) {
      *link = r->next;
      r->next = nullptr;
      return true;
    }
    link = &at->next;
  }
  return false;
}

void RunTimers(fiSys* self) {
  spInstance* host = spService::GetInst(self);
  if (taskSvc* task = host ? host->GetTask() : nullptr) task->Ops()->RunTimers(task);
}

// The worker's loop: take the first request that is not done, read it
// without the mutex, mark it done under the mutex; rest when there is
// nothing to take. At quit it closes the two events and the mutex.
void WorkerLoop(fiSys* self, AsyncWorker* w) {
  const HANDLE work = self->workEvent, mutex = self->queueMutex, idle = self->idleEvent;
  for (;;) {
    platform::WaitForEvent(work);
    platform::EnterQueueMutex(mutex);
    fiRequest* taken = nullptr;
    if (self->rest)
      self->rest = FALSE;
    else if (!self->paused)
      taken = FirstNotDone(self);
    if (!taken) {
      platform::ResetManualEvent(work);
      platform::SignalEvent(idle);
    }
    w->current = taken;
    const bool quit = self->quit != FALSE;
    platform::LeaveQueueMutex(mutex);
    if (quit) break;
    if (!taken) continue;
    const bool ok = PerformOnWorker(taken);
    platform::EnterQueueMutex(mutex);
    taken->flags |= static_cast<UINT8>((ok ? frqSucceeded : 0) | frqDone);
    w->current = nullptr;
    platform::SignalEvent(w->readEvent);
    platform::LeaveQueueMutex(mutex);
  }
  CloseHandle(work);
  CloseHandle(mutex);
  CloseHandle(idle);
  self->workEvent = self->queueMutex = self->idleEvent = 0;
}

// Brings the worker to its end and forgets it (the service is going).
void StopAsyncWorker(fiSys* self) {
  std::shared_ptr<AsyncWorker> w = WorkerOf(self);
  fiSys::LockQueue(self);
  self->quit = TRUE;
  self->rest = TRUE;
  platform::SignalEvent(self->workEvent);
  fiSys::UnlockQueue(self);
  if (w) platform::JoinWorkerThread(w->thread);
  CloseHandle(self->worker);
  self->worker = 0;
}

}  // namespace

UINT32 fiSys::Release(spService* s) {
  fiSys* self = static_cast<fiSys*>(s);
  if (self->refCount == 1 && self->worker) StopAsyncWorker(self);
  return spService::Release(s);
}

INT32 fiSys::QueueAsyncRead(fiSys* self, fiRequest* r) {
  if (r->mode != fiRequestQueued) {
    r->flags &= static_cast<UINT8>(~(frqDone | frqSucceeded | frqCancelled));
    const bool ok = Perform(r);
    r->flags |= static_cast<UINT8>((ok ? frqSucceeded : 0) | frqDone);
    CallBack(r);
    return r->flags & frqSucceeded;
  }
  if (!self->worker) return 0;
  LockQueue(self);
  r->flags = 0;
  r->next = nullptr;
  ptr32<fiRequest>* link = &self->head;
  while (*link && (*link)->priority >= r->priority) link = &(*link)->next;
  r->next = *link;
  *link = r;
  if (!self->paused) {
    platform::ResetManualEvent(self->idleEvent);
    platform::SignalEvent(self->workEvent);
  }
  UnlockQueue(self);
  return 1;
}

INT32 fiSys::PollRequests(fiSys* self) {
  if (!self->worker) return 0;
  for (;;) {
    LockQueue(self);
    fiRequest* done = self->head;
    if (done && (done->flags & frqDone))
      Unlink(self, done);
    else
      done = nullptr;
    UnlockQueue(self);
    if (!done) break;
    CallBack(done);
    RunTimers(self);
  }
  return 1;
}

void fiSys::LockQueue(fiSys* self) {
  if (!self->worker) return;
  if (self->lockCount++ == 0) platform::EnterQueueMutex(self->queueMutex);
}

void fiSys::UnlockQueue(fiSys* self) {
  if (!self->worker || self->lockCount == 0) return;
  if (--self->lockCount == 0) platform::LeaveQueueMutex(self->queueMutex);
}

void fiSys::FlushRequests(fiSys* self, BOOL wait) {
  if (!self->worker) return;
  LockQueue(self);
  const bool pending = self->rest != FALSE;
  if (!pending) {
    self->rest = TRUE;
    platform::ResetManualEvent(self->idleEvent);
    platform::SignalEvent(self->workEvent);
  }
  UnlockQueue(self);
  if (!pending && wait) platform::WaitForEvent(self->idleEvent);
}

// Must not be called with the queue locked: a cancel of the request being
// read waits for the worker, which needs the mutex to finish it.
void fiSys::CancelRequest(fiSys* self, fiRequest* r) {
  std::shared_ptr<AsyncWorker> w = WorkerOf(self);
  if (!w) return;
  LockQueue(self);
  bool found = false;
  for (fiRequest* at = self->head; at && !found; at = at->next) found = at == r;
  while (found && w->current == r) {
    platform::ResetManualEvent(w->readEvent);
    UnlockQueue(self);
    platform::WaitForEvent(w->readEvent);
    LockQueue(self);
  }
  if (found) Unlink(self, r);
  UnlockQueue(self);
  if (!found || !r->callback) return;
  r->flags = static_cast<UINT8>((r->flags | frqCancelled) & ~frqSucceeded);
  CallBack(r);
}

// A pass over the queue finds the first matching request and cancels it
// through CancelRequest, until none is left. A callback must not queue a
// request that matches again (none of the engine's does for a cancelled
// load), or the pass would not end.
void fiSys::CancelRequestsWhere(fiSys* self, fiRequestMatch* match, const void* user) {
  if (!WorkerOf(self) || !match) return;
  for (;;) {
    LockQueue(self);
    fiRequest* found = nullptr;
    for (fiRequest* at = self->head; at && !found; at = at->next)
      if (match(at, user)) found = at;
    UnlockQueue(self);
    if (!found) return;
    CancelRequest(self, found);
  }
}

void fiSys::CancelStreamRequests(fiSys* self, const fiFile* stream) {
  if (!stream) return;
  CancelRequestsWhere(
      self, [](const fiRequest* r, const void* s) { return r->stream.get() == s; }, stream);
}

void fiSys::PauseWorker(fiSys* self, BOOL wait) {
  if (!self->worker) return;
  LockQueue(self);
  const bool already = self->paused != FALSE;
  if (!already) {
    self->paused = TRUE;
    platform::ResetManualEvent(self->idleEvent);
    platform::SignalEvent(self->workEvent);
  }
  UnlockQueue(self);
  if (!already && wait) platform::WaitForEvent(self->idleEvent);
}

INT32 fiSys::ResumeWorker(fiSys* self) {
  if (!self->worker) return 0;
  LockQueue(self);
  const bool paused = self->paused != FALSE;
  if (paused) {
    self->paused = FALSE;
    if (self->head) {
      platform::ResetManualEvent(self->idleEvent);
      platform::SignalEvent(self->workEvent);
    }
  }
  UnlockQueue(self);
  return paused ? 1 : 0;
}

BOOL fiSys::IsAsyncBusy(fiSys* self) {
  return self->worker && !platform::WaitForEvent(self->idleEvent, 0) ? TRUE : FALSE;
}

UINT32 fiSys::StartAsyncWorker(fiSys* self) {
  if (self->worker) return self->worker;
  auto w = std::make_shared<AsyncWorker>();
  w->readEvent = platform::CreateManualEvent(false);
  self->workEvent = platform::CreateManualEvent(false);
  self->queueMutex = platform::CreateQueueMutex();
  self->idleEvent = platform::CreateManualEvent(true);
  HANDLE state = platform::AddHandle(w);
  if (w->readEvent && self->workEvent && self->queueMutex && self->idleEvent && state) {
    // The state outlives the thread: the service joins the thread before
    // it closes the state's handle.
    AsyncWorker* raw = w.get();
    w->thread = platform::StartWorkerThread([self, raw] { WorkerLoop(self, raw); }, kFileWorkerStack);
    if (w->thread) {
      self->worker = state;
      return self->worker;
    }
  }
  for (HANDLE h : {self->workEvent, self->queueMutex, self->idleEvent, state})
    if (h) CloseHandle(h);
  self->workEvent = self->queueMutex = self->idleEvent = 0;
  return 0;
}
