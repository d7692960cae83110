// Events and threads as kernel objects of the handle table: an event is a
// flag under a mutex and condition; a thread object owns a LowThread and
// records when the thread function has returned.
#include "platform/win/Threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/LowThread.h"
#include "platform/win/Sync.h"

namespace platform {
namespace {

// What a wait waits on: an event, or a thread's end.
struct WaitableObject : KernelObject {
  std::mutex lock;
  std::condition_variable changed;
  bool signalled = false;
  bool autoReset = false;

  bool Wait(uint32_t ms) {
    std::unique_lock<std::mutex> g(lock);
    auto ready = [&] { return signalled; };
    if (ms == INFINITE)
      changed.wait(g, ready);
    else if (!changed.wait_for(g, std::chrono::milliseconds(ms), ready))
      return false;
    if (autoReset) signalled = false;
    return true;
  }
  void Set(bool on) {
    std::lock_guard<std::mutex> g(lock);
    signalled = on;
    if (on) changed.notify_all();
  }
};

struct KernelEventObject : WaitableObject {};

std::atomic<int> g_beginThreadsRunning{0};

struct BeginThreadObject : WaitableObject {
  LowThread thread;
  std::atomic<int32_t> priority{THREAD_PRIORITY_NORMAL};
  ~BeginThreadObject() override { thread.Join(); }
};

}  // namespace

int RunningBeginThreads() { return g_beginThreadsRunning; }

}  // namespace platform

HANDLE CreateEventA(void* security, int32_t manualReset, int32_t initialState, const char* name) {
  if (security || name) return 0;
  auto event = std::make_shared<platform::KernelEventObject>();
  event->autoReset = !manualReset;
  event->signalled = initialState != 0;
  return platform::AddHandle(std::move(event));
}

int32_t SetEvent(HANDLE event) {
  auto object = platform::FindHandleOf<platform::KernelEventObject>(event);
  if (!object) return 0;
  object->Set(true);
  return 1;
}

int32_t ResetEvent(HANDLE event) {
  auto object = platform::FindHandleOf<platform::KernelEventObject>(event);
  if (!object) return 0;
  object->Set(false);
  return 1;
}

uint32_t WaitForSingleObject(HANDLE object, uint32_t ms) {
  auto waitable = platform::FindHandleOf<platform::WaitableObject>(object);
  uint32_t result;
  if (!waitable) return platform::WaitForMutexObject(object, ms, &result) ? result : WAIT_FAILED;
  return waitable->Wait(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

uintptr_t _beginthread(void (*fn)(void*), uint32_t stackSize, void* arg) {
  if (!fn) return static_cast<uintptr_t>(-1);
  auto object = std::make_shared<platform::BeginThreadObject>();
  platform::BeginThreadObject* raw = object.get();
  HANDLE h = platform::AddHandle(object);
  if (h == 0) return static_cast<uintptr_t>(-1);
  ++platform::g_beginThreadsRunning;
  // The body only touches the object through `raw`: the object outlives the
  // thread, since its destructor joins it.
  bool started = raw->thread.Start(
      [raw, fn, arg] {
        try {
          fn(arg);
        } catch (...) {
          // Nothing may leave a thread; the thread simply ends.
        }
        --platform::g_beginThreadsRunning;
        raw->Set(true);
      },
      stackSize ? stackSize : platform::kLowStackSize);
  if (!started) {
    --platform::g_beginThreadsRunning;
    CloseHandle(h);
    return static_cast<uintptr_t>(-1);
  }
  return h;
}

int32_t SetThreadPriority(HANDLE thread, int32_t priority) {
  auto object = platform::FindHandleOf<platform::BeginThreadObject>(thread);
  if (!object) return 0;
  object->priority = priority;
  return 1;
}

int32_t GetThreadPriority(HANDLE thread) {
  auto object = platform::FindHandleOf<platform::BeginThreadObject>(thread);
  return object ? object->priority.load() : THREAD_PRIORITY_NORMAL;
}
