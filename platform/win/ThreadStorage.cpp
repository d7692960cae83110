// Thread-local slots over one thread_local array per thread, indices handed
// out from a process-wide bitmap; and the list of thread notices.
#include "platform/win/ThreadStorage.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr uint32_t kSlots = 64;

struct SlotTable {
  std::mutex lock;
  bool used[kSlots] = {};
  // Each allocation of an index gets a new generation, so a thread's value
  // left from a freed index reads as null under the next owner.
  uint32_t generation[kSlots] = {};
};

// Never destroyed: libraries free their slots and notices from their own
// unload code, which may run after this library's exit-time destructors.
SlotTable& Slots() {
  static SlotTable* t = new SlotTable;
  return *t;
}

struct ThreadValues {
  void* value[kSlots] = {};
  uint32_t generation[kSlots] = {};
};
thread_local ThreadValues t_values;

struct Notices {
  std::mutex lock;
  std::vector<ThreadNoticeFn> fns;
};

Notices& NoticeList() {
  static Notices* n = new Notices;
  return *n;
}

bool Live(uint32_t index, uint32_t* generation) {
  if (index >= kSlots) return false;
  SlotTable& t = Slots();
  std::lock_guard<std::mutex> g(t.lock);
  if (!t.used[index]) return false;
  *generation = t.generation[index];
  return true;
}

}  // namespace

void AddThreadNotice(ThreadNoticeFn fn) {
  Notices& n = NoticeList();
  std::lock_guard<std::mutex> g(n.lock);
  if (fn && std::find(n.fns.begin(), n.fns.end(), fn) == n.fns.end()) n.fns.push_back(fn);
}

void RemoveThreadNotice(ThreadNoticeFn fn) {
  Notices& n = NoticeList();
  std::lock_guard<std::mutex> g(n.lock);
  n.fns.erase(std::remove(n.fns.begin(), n.fns.end(), fn), n.fns.end());
}

void NotifyThread(ThreadNotice notice) {
  std::vector<ThreadNoticeFn> fns;
  {
    Notices& n = NoticeList();
    std::lock_guard<std::mutex> g(n.lock);
    fns = n.fns;
  }
  for (ThreadNoticeFn fn : fns) fn(notice);
}

}  // namespace platform

uint32_t TlsAlloc() {
  platform::SlotTable& t = platform::Slots();
  std::lock_guard<std::mutex> g(t.lock);
  for (uint32_t i = 0; i < platform::kSlots; ++i)
    if (!t.used[i]) {
      t.used[i] = true;
      ++t.generation[i];
      return i;
    }
  return TLS_OUT_OF_INDEXES;
}

int32_t TlsFree(uint32_t index) {
  if (index >= platform::kSlots) return 0;
  platform::SlotTable& t = platform::Slots();
  std::lock_guard<std::mutex> g(t.lock);
  if (!t.used[index]) return 0;
  t.used[index] = false;
  return 1;
}

void* TlsGetValue(uint32_t index) {
  uint32_t generation = 0;
  if (!platform::Live(index, &generation)) return nullptr;
  platform::ThreadValues& v = platform::t_values;
  return v.generation[index] == generation ? v.value[index] : nullptr;
}

int32_t TlsSetValue(uint32_t index, void* value) {
  uint32_t generation = 0;
  if (!platform::Live(index, &generation)) return 0;
  platform::t_values.value[index] = value;
  platform::t_values.generation[index] = generation;
  return 1;
}
