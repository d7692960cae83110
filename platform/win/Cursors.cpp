// Cursors: one handle per system shape and per cursor resource, kept for the
// process so that setting a cursor on every frame makes no new handles.
#include "platform/win/Cursors.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

struct CursorObject : KernelObject {
  bool system = false;
  uint32_t id = 0;
};

// The lock guards both maps and shown. LoadCursorA, SetCursor, ShownCursor and CursorReset all
// take it before they touch them.
struct CursorState {
  std::mutex lock;
  std::map<uint32_t, HCURSOR> systemCursors;  // by IDC_ number
  std::map<HRSRC, HCURSOR> resourceCursors;   // by the resource's handle, never reused
  HCURSOR shown = 0;
};

CursorState& CursorShared() {
  static CursorState state;
  return state;
}

bool IsSystemCursorId(uintptr_t id) {
  switch (id) {
    case IDC_ARROW_ID:
    case IDC_IBEAM_ID:
    case IDC_WAIT_ID:
    case IDC_CROSS_ID:
    case IDC_SIZEWE_ID:
    case IDC_SIZENS_ID:
      return true;
    default:
      return false;
  }
}

// The handle kept under key, made on first use.
template <class Key>
HCURSOR CursorKept(std::map<Key, HCURSOR>* kept, Key key, bool system, uint32_t id) {
  // The caller must hold the state's lock: without it, two threads loading the same cursor could
  // both miss here and make two handles for it.
  auto at = kept->find(key);
  if (at != kept->end()) return at->second;
  auto object = std::make_shared<CursorObject>();
  object->system = system;
  object->id = id;
  HCURSOR h = AddHandle(std::move(object));
  // A 0 from AddHandle is not kept, so the next load of this cursor tries again.
  if (h) (*kept)[key] = h;
  return h;
}

}  // namespace
}  // namespace platform

HCURSOR LoadCursorA(HMODULE module, const char* name) {
  if (!name) return 0;
  platform::CursorState& s = platform::CursorShared();
  // Module 0 with 32512 takes this branch; module 0 with an unlisted number such as 5 falls
  // through to the calling module's resources.
  if (module == 0 && IS_INTRESOURCE(name) && platform::IsSystemCursorId(reinterpret_cast<uintptr_t>(name))) {
    uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
    std::lock_guard<std::mutex> g(s.lock);
    return platform::CursorKept(&s.systemCursors, id, true, id);
  }
  // The return address must be read in this function itself, since it is what points into the
  // calling module.
  module = platform::ResolveModule(module, __builtin_return_address(0));
  HRSRC found = FindResourceA(module, name, RT_CURSOR);
  if (!found) return 0;
  uint32_t id = IS_INTRESOURCE(name) ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name)) : 0;
  std::lock_guard<std::mutex> g(s.lock);
  return platform::CursorKept(&s.resourceCursors, found, false, id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  platform::CursorState& s = platform::CursorShared();
  // Handle 0 or one of another kind of object finds no cursor, so shown becomes 0 while the
  // earlier handle is still returned.
  bool known = platform::FindHandleOf<platform::CursorObject>(cursor) != nullptr;
  std::lock_guard<std::mutex> g(s.lock);
  HCURSOR before = s.shown;
  s.shown = known ? cursor : 0;
  return before;
}

namespace platform {

CursorShown ShownCursor() {
  CursorState& s = CursorShared();
  HCURSOR shown;
  {
    std::lock_guard<std::mutex> g(s.lock);
    shown = s.shown;
  }
  // The lookup works on a copy taken under the lock; if the handle no longer leads to a cursor,
  // the answer is none.
  auto object = FindHandleOf<CursorObject>(shown);
  if (!object) return {0, false, 0};
  return {shown, object->system, object->id};
}

void CursorReset() {
  CursorState& s = CursorShared();
  std::lock_guard<std::mutex> g(s.lock);
  s.shown = 0;
}

}  // namespace platform
