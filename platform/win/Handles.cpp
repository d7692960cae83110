// The handle table: a slot vector guarded by a mutex, since the engine
// thread and worker threads open and close handles. A closed slot is reused
// under a new reuse count, so a handle kept after its close names nothing.
#include "platform/win/Handles.h"

#include <mutex>
#include <vector>

namespace platform {
namespace {

// A handle is (reuse << 22) | ((slot + 1) << 2): never 0, a multiple of 4,
// below 0x80000000 and so never INVALID_HANDLE_VALUE. A slot's first handle
// has reuse count 0. A slot whose count is spent is not handed out again,
// so no handle ever comes back under a later object.
constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kReuseBits = 9;
constexpr size_t kMaxHandles = (size_t{1} << kSlotBits) - 1;
constexpr uint32_t kReuseLimit = (1u << kReuseBits) - 1;

struct HandleSlot {
  std::shared_ptr<KernelObject> object;
  uint32_t reuse = 0;  // the reuse count of the slot's current (or next) handle
};

struct HandleTable {
  std::mutex lock;
  std::vector<HandleSlot> slots;
  std::vector<uint32_t> freeSlots;
};

// Never destroyed: objects still open at exit (a worker of a host that was
// never released) close other handles from their own destructors, which
// must find the table alive.
HandleTable& Table() {
  static HandleTable* t = new HandleTable;
  return *t;
}

HANDLE MakeHandle(size_t slot, uint32_t reuse) {
  return static_cast<HANDLE>((reuse << (kSlotBits + 2)) | ((slot + 1) << 2));
}

// The slot of a live handle. Call with the table's lock held.
HandleSlot* LiveSlot(HANDLE h) {
  if (h == 0 || h % 4 != 0 || h >> (kSlotBits + kReuseBits + 2) != 0) return nullptr;
  size_t index = ((h >> 2) & kMaxHandles);
  HandleTable& t = Table();
  if (index == 0 || index > t.slots.size()) return nullptr;
  HandleSlot& s = t.slots[index - 1];
  if (!s.object || s.reuse != h >> (kSlotBits + 2)) return nullptr;
  return &s;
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
  t.slots[slot].object = std::move(object);
  return MakeHandle(slot, t.slots[slot].reuse);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE h) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  HandleSlot* s = LiveSlot(h);
  return s ? s->object : nullptr;
}

}  // namespace platform

int32_t CloseHandle(HANDLE h) {
  platform::HandleTable& t = platform::Table();
  std::shared_ptr<platform::KernelObject> object;
  {
    std::lock_guard<std::mutex> g(t.lock);
    platform::HandleSlot* s = platform::LiveSlot(h);
    if (!s) return 0;
    object.swap(s->object);
    if (s->reuse < platform::kReuseLimit) {
      ++s->reuse;
      t.freeSlots.push_back(static_cast<uint32_t>(s - t.slots.data()));
    }
  }
  return 1;  // the object ends here, outside the lock, unless a call still uses it
}
