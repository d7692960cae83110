// The handle table of the connection's objects: slots reused through a free
// list, each with a generation so that a removed handle stays dead when its
// slot is given again.
#include "core/scene/world/MultiuserConnection.h"

#include <vector>

namespace {

// The kind doubles as the in-use mark: a slot of kind mhkFree fails every lookup.
enum MultiuserHandleKind : UINT8 { mhkFree = 0, mhkServer = 1, mhkService = 2, mhkShared = 3 };

struct MultiuserSlot {
  void* object = nullptr;
  MultiuserHandleKind kind = mhkFree;
  UINT32 generation = 0;
};

// A handle is the slot index + 1 in bits 0-19 and the slot's generation in
// bits 20-31.
constexpr UINT32 kMultiuserIndexBits = 20;
constexpr UINT32 kMultiuserIndexMask = (1u << kMultiuserIndexBits) - 1;
constexpr UINT32 kMultiuserGenerationMask = 0xFFFu;

struct MultiuserTable {
  std::vector<MultiuserSlot> slots;
  std::vector<UINT32> freeSlots;
  INT32 used = 0;
};

// Built on first use and not destroyed, so handles can still be looked up while other statics are
// torn down at exit.
MultiuserTable& TheMultiuserTable() {
  static MultiuserTable* table = new MultiuserTable;
  return *table;
}

// Answers 0 for a null object or a full table. Adding the same object twice gives two independent
// handles.
UINT32 MultiuserAddHandle(void* object, MultiuserHandleKind kind) {
  if (!object) return 0;
  MultiuserTable& t = TheMultiuserTable();
  UINT32 index;
  if (!t.freeSlots.empty()) {
    index = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    // The last index given is 0xFFFFE, so index + 1 still fits in 20 bits.
    if (t.slots.size() >= kMultiuserIndexMask) return 0;
    index = static_cast<UINT32>(t.slots.size());
    t.slots.emplace_back();
  }
  MultiuserSlot& s = t.slots[index];
  s.object = object;
  s.kind = kind;
  ++t.used;
  // Index 4 at generation 2 gives 0x200005. The + 1 keeps a handle from being 0 even for slot 0 at
  // generation 0.
  return (s.generation & kMultiuserGenerationMask) << kMultiuserIndexBits | (index + 1);
}

MultiuserSlot* MultiuserFindSlot(UINT32 handle) {
  MultiuserTable& t = TheMultiuserTable();
  // Index bits of 0 wrap to 0xFFFFFFFF here; the next line rejects them before the slot is read.
  const UINT32 index = (handle & kMultiuserIndexMask) - 1;
  if ((handle & kMultiuserIndexMask) == 0 || index >= t.slots.size()) return nullptr;
  MultiuserSlot& s = t.slots[index];
  if (s.kind == mhkFree || (s.generation & kMultiuserGenerationMask) != handle >> kMultiuserIndexBits)
    return nullptr;
  return &s;
}

// The kind must match because the object is stored as void*: the callers' casts are valid only for
// the type that was added.
void* MultiuserFindHandle(UINT32 handle, MultiuserHandleKind kind) {
  MultiuserSlot* s = MultiuserFindSlot(handle);
  return s && s->kind == kind ? s->object : nullptr;
}

}  // namespace

UINT32 MultiuserHandles::Add(MultiuserServer* server) { return MultiuserAddHandle(server, mhkServer); }
UINT32 MultiuserHandles::Add(MultiuserService* service) { return MultiuserAddHandle(service, mhkService); }
UINT32 MultiuserHandles::Add(MultiuserGeometry* shared) { return MultiuserAddHandle(shared, mhkShared); }

MultiuserServer* MultiuserHandles::Server(UINT32 handle) {
  return static_cast<MultiuserServer*>(MultiuserFindHandle(handle, mhkServer));
}
MultiuserService* MultiuserHandles::Service(UINT32 handle) {
  return static_cast<MultiuserService*>(MultiuserFindHandle(handle, mhkService));
}
MultiuserGeometry* MultiuserHandles::Shared(UINT32 handle) {
  return static_cast<MultiuserGeometry*>(MultiuserFindHandle(handle, mhkShared));
}

// Forgets the object without deleting it, so a caller that still needs the pointer must look it up
// first. A second removal finds no slot, which keeps an index from entering the free list twice.
void MultiuserHandles::Remove(UINT32 handle) {
  MultiuserSlot* s = MultiuserFindSlot(handle);
  if (!s) return;
  MultiuserTable& t = TheMultiuserTable();
  s->object = nullptr;
  s->kind = mhkFree;
  // After 0x200005 is removed, the slot's next handle is 0x300005.
  ++s->generation;
  --t.used;
  t.freeSlots.push_back(static_cast<UINT32>(s - t.slots.data()));
}

INT32 MultiuserHandles::Count() { return TheMultiuserTable().used; }
