// A stand-in version-5 core for kemra-play's exit table: its string 10 says
// it plays content 221 to 224, and its instance answers Start with 21 (an
// engine error); every other operation does nothing and answers 0.
#include <cstdint>
#include <type_traits>

#include "platform/LowMemory.h"
#include "player/CoreBlocks.h"

namespace {

// The object handed out as a CoreInstance: the exported function allocates it in low memory, calls
// find their functions through the 32-bit table address in its first word, and the last Release
// frees it.
struct StandInCore {
  UINT32 vtbl;  // the table, in the static low region
  INT32 refCount;
};

template <class F>
struct Stub;
// Splits a slot's pointer type into result and arguments, so Call has exactly that slot's
// signature and answers a zero value, or nothing for void.
template <class R, class... A>
struct Stub<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};
#define STUB(slot) t.slot = Stub<decltype(t.slot)>::Call

UINT32 AddRef(CoreInstance* self) { return static_cast<UINT32>(++reinterpret_cast<StandInCore*>(self)->refCount); }
UINT32 Release(CoreInstance* self) {
  auto* core = reinterpret_cast<StandInCore*>(self);
  // Kept in a local because core may be freed before the return: a count of 1 gives 0, frees the
  // block and answers 0.
  const INT32 left = --core->refCount;
  if (left == 0) platform::LowFree(core);
  return static_cast<UINT32>(left);
}
INT32 Start(CoreInstance*, CoreStartBlock*) { return 21; }

const CoreInstanceMethods* Methods() {
  // Built on the first call only; every instance shares the one table.
  static const CoreInstanceMethods* table = [] {
    CoreInstanceMethods t{};
    STUB(QueryInterface), STUB(GetVersion), STUB(Stop), STUB(Idle), STUB(WindowMessage), STUB(Paint);
    STUB(Do), STUB(GetLoadState), STUB(StreamData), STUB(ReleaseStream), STUB(NoOp), STUB(SetDisplayBounds);
    STUB(SetBounds), STUB(SetRect), STUB(SetWindow), STUB(LockFrame), STUB(UnlockFrame), STUB(GetDebugControl);
    STUB(SetDebugControl), STUB(GetSingleStep), STUB(SetSingleStep), STUB(SetSite), STUB(InputEvent);
    STUB(MenuCommand), STUB(PauseSound), STUB(ResumeSound), STUB(SeekStream);
    t.AddRef = AddRef;
    t.Release = Release;
    t.Start = Start;
    // The local t ends with the lambda, so the table is copied to static storage whose address
    // fits the UINT32 vtbl.
    auto* p = static_cast<CoreInstanceMethods*>(platform::StaticAlloc(sizeof t, 8));
    *p = t;
    return p;
  }();
  return table;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) INT32 KemraCreateInstance(CoreInstance** out) {
  auto* core = static_cast<StandInCore*>(platform::LowAlloc(sizeof(StandInCore)));
  if (core) {
    core->vtbl = static_cast<UINT32>(reinterpret_cast<uintptr_t>(Methods()));
    // This first reference is the caller's to release.
    core->refCount = 1;
  }
  *out = reinterpret_cast<CoreInstance*>(core);
  return 0;
}
