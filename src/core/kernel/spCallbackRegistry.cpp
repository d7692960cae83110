// The callback table: a fixed array filled under a lock and read without
// one. An entry is complete before the count that publishes it, and never
// changes afterwards, so any thread may look handles up.
#include "core/kernel/spCallbackRegistry.h"

#include <atomic>
#include <mutex>

namespace {

struct Entry {
  void (*fn)();
  const void* signature;
};

struct Table {
  std::mutex lock;               // taken by Add only
  std::atomic<UINT32> count{0};  // entries published; handle = index + 1
  Entry entries[spCallbackRegistry::kCapacity];
};

// Never destroyed: handles stay valid until the process ends.
Table& Callbacks() {
  static Table* t = new Table;
  return *t;
}

}  // namespace

spCallbackHandle spCallbackRegistry::Add(Erased fn, const void* signature) {
  if (!fn) return 0;
  Table& t = Callbacks();
  std::lock_guard<std::mutex> hold(t.lock);
  UINT32 n = t.count.load(std::memory_order_relaxed);
  for (UINT32 i = 0; i < n; ++i)
    if (t.entries[i].fn == fn && t.entries[i].signature == signature) return i + 1;
  if (n == kCapacity) return 0;
  t.entries[n] = Entry{fn, signature};
  t.count.store(n + 1, std::memory_order_release);
  return n + 1;
}

spCallbackRegistry::Erased spCallbackRegistry::Lookup(spCallbackHandle handle, const void* signature) {
  Table& t = Callbacks();
  if (handle == 0 || handle > t.count.load(std::memory_order_acquire)) return nullptr;
  const Entry& e = t.entries[handle - 1];
  return e.signature == signature ? e.fn : nullptr;
}
