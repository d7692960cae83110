// pthreads whose stacks are page runs of the low heap region.
#include "platform/LowThread.h"

#include <pthread.h>

#include "platform/LowMemory.h"
#include "platform/win/ThreadStorage.h"

namespace platform {

LowThread::~LowThread() { Join(); }

void* LowThread::Entry(void* self) {
  NotifyThread(kThreadAttach);
  static_cast<LowThread*>(self)->fn_();
  NotifyThread(kThreadDetach);
  return nullptr;
}

bool LowThread::Start(std::function<void()> fn, size_t stackSize) {
  if (started_) return false;
  stack_ = LowPagesAlloc(stackSize);
  if (!stack_) return false;
  // Scripts reach this stack only through what native code lends them.
  MarkLowStack(stack_, stackSize, true);
  stackSize_ = stackSize;
  fn_ = std::move(fn);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack_, stackSize);
  pthread_t t;
  int rc = pthread_create(&t, &attr, &LowThread::Entry, this);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    LowPagesFree(stack_, stackSize_);
    stack_ = nullptr;
    return false;
  }
  thread_ = t;
  started_ = true;
  return true;
}

void LowThread::Join() {
  if (!started_) return;
  pthread_join(static_cast<pthread_t>(thread_), nullptr);
  started_ = false;
  // A stack touches few of its pages: they are decommitted rather than kept.
  LowPagesDiscard(stack_, stackSize_);
  stack_ = nullptr;
}

int RunOnLowStack(const std::function<int()>& fn, size_t stackSize) {
  int result = -1;
  LowThread t;
  if (!t.Start([&] { result = fn(); }, stackSize)) return -1;
  t.Join();
  return result;
}

}  // namespace platform
