// The callback table: a fixed array filled under a lock and read without
// one. An entry is complete before the count that publishes it, and never
// changes afterwards, so any thread may look handles up.
#include "core/kernel/spCallbackRegistry.h"

#include <atomic>
#include <mutex>

namespace {

struct CallbackEntry {
  void (*fn)();
  const void* signature;
};

struct CallbackTable {
  std::mutex lock;               // taken by Add only
  std::atomic<UINT32> count{0};  // entries published; handle = index + 1
  CallbackEntry entries[spCallbackRegistry::kCapacity];
};

// Never destroyed: handles stay valid until the process ends.
CallbackTable& Callbacks() {
  static CallbackTable* t = new CallbackTable;
  return *t;
}

}  // namespace

spCallbackHandle spCallbackRegistry::Add(Erased fn, const void* signature) {
  if (!fn) return 0;
  CallbackTable& t = Callbacks();
  std::lock_guard<std::mutex> hold(t.lock);
  UINT32 n = t.count.load(std::memory_order_relaxed);
  for (UINT32 i = 0; i < n; ++i)
    if (t.entries[i].fn == fn && t.entries[i].signature == signature) return i + 1;
  if (n == kCapacity) return 0;
  t.entries[n] = CallbackEntry{fn, signature};
  t.count.store(n + 1, std::memory_order_release);
  return n + 1;
}

spCallbackRegistry::Erased spCallbackRegistry::Lookup(spCallbackHandle handle, const void* signature) {
  CallbackTable& t = Callbacks();
  if (handle == 0 || handle > t.count.load(std::memory_order_acquire)) return nullptr;
  const CallbackEntry& e = t.entries[handle - 1];
  return e.signature == signature ? e.fn : nullptr;
}
