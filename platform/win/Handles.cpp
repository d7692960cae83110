// The handle table: a slot vector guarded by a mutex, since the engine
// thread and worker threads open and close handles. A closed slot is reused.
#include "platform/win/Handles.h"

#include <mutex>
#include <vector>

namespace platform {
namespace {

// Slot i is the handle (i + 1) * 4; the limit keeps every handle below
// INVALID_HANDLE_VALUE.
constexpr size_t kMaxHandles = 1u << 24;

struct HandleTable {
  std::mutex lock;
  std::vector<std::shared_ptr<KernelObject>> slots;
  std::vector<uint32_t> freeSlots;
};

// Never destroyed: objects still open at exit (a worker of a host that was
// never released) close other handles from their own destructors, which
// must find the table alive.
HandleTable& Table() {
  static HandleTable* t = new HandleTable;
  return *t;
}

bool SlotOf(HANDLE h, size_t* slot) {
  if (h == 0 || h % 4 != 0) return false;
  *slot = h / 4 - 1;
  return *slot < Table().slots.size();
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  size_t slot;
  if (!t.freeSlots.empty()) {
    slot = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    if (t.slots.size() >= kMaxHandles) return 0;
    slot = t.slots.size();
    t.slots.emplace_back();
  }
  t.slots[slot] = std::move(object);
  return static_cast<HANDLE>((slot + 1) * 4);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE h) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  size_t slot;
  if (!SlotOf(h, &slot)) return nullptr;
  return t.slots[slot];
}

}  // namespace platform

int32_t CloseHandle(HANDLE h) {
  platform::HandleTable& t = platform::Table();
  std::shared_ptr<platform::KernelObject> object;
  {
    std::lock_guard<std::mutex> g(t.lock);
    size_t slot;
    if (!platform::SlotOf(h, &slot) || !t.slots[slot]) return 0;
    object.swap(t.slots[slot]);
    t.freeSlots.push_back(static_cast<uint32_t>(slot));
  }
  return 1;  // the object ends here, outside the lock, unless a call still uses it
}
