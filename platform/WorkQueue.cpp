// Events and mutexes over std::mutex and std::condition_variable, and the
// worker thread over LowThread, entered into the handle table.
#include "platform/WorkQueue.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/LowThread.h"

namespace platform {
namespace {

struct ManualEvent : KernelObject {
  std::mutex lock;
  std::condition_variable changed;
  bool signalled = false;
};

struct QueueMutex : KernelObject {
  std::mutex lock;
};

struct WorkerThread : KernelObject {
  LowThread thread;
};

}  // namespace

HANDLE CreateManualEvent(bool signalled) {
  auto e = std::make_shared<ManualEvent>();
  // Set without the lock, since no other thread can reach the event before AddHandle.
  e->signalled = signalled;
  return AddHandle(e);
}

bool SignalEvent(HANDLE event) {
  auto e = FindHandleOf<ManualEvent>(event);
  if (!e) return false;
  std::lock_guard<std::mutex> g(e->lock);
  e->signalled = true;
  e->changed.notify_all();
  return true;
}

bool ResetManualEvent(HANDLE event) {
  auto e = FindHandleOf<ManualEvent>(event);
  if (!e) return false;
  std::lock_guard<std::mutex> g(e->lock);
  e->signalled = false;
  return true;
}

bool WaitForEvent(HANDLE event, uint32_t timeoutMs) {
  auto e = FindHandleOf<ManualEvent>(event);
  if (!e) return false;
  std::unique_lock<std::mutex> g(e->lock);
  if (timeoutMs == kWaitForever) {
    // The predicate is checked under the lock before sleeping and after each wake-up, so an
    // earlier signal counts and a stray wake-up does not end the wait. A reset that comes before a
    // woken waiter has the lock again sends it back to sleep.
    e->changed.wait(g, [&] { return e->signalled; });
    return true;
  }
  return e->changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return e->signalled; });
}

HANDLE CreateQueueMutex() { return AddHandle(std::make_shared<QueueMutex>()); }

bool EnterQueueMutex(HANDLE mutex) {
  auto m = FindHandleOf<QueueMutex>(mutex);
  if (!m) return false;
  // Blocks without a time limit. The thread that enters must be the one that leaves, as std::mutex
  // requires.
  m->lock.lock();
  return true;
}

bool LeaveQueueMutex(HANDLE mutex) {
  auto m = FindHandleOf<QueueMutex>(mutex);
  if (!m) return false;
  m->lock.unlock();
  return true;
}

HANDLE StartWorkerThread(std::function<void()> fn, size_t stackSize) {
  auto t = std::make_shared<WorkerThread>();
  // The handle comes before the thread, so with a full table (h is 0) fn does not run; if the
  // thread fails to start, the handle is closed again.
  HANDLE h = AddHandle(t);
  if (h != 0 && !t->thread.Start(std::move(fn), stackSize)) {
    CloseHandle(h);
    return 0;
  }
  return h;
}

bool JoinWorkerThread(HANDLE thread) {
  auto t = FindHandleOf<WorkerThread>(thread);
  if (!t) return false;
  // Joining does not close the handle; that stays with the caller.
  t->thread.Join();
  return true;
}

}  // namespace platform
