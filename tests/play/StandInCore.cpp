// A stand-in version-5 core for kemra-play's tests: its string 10 says it
// plays content 221 to 224. Its instance answers Start with
// KEMRA_STAND_IN_START (21 for the exit table, 0 for the host's calls) and
// appends each call it gets to the file KEMRA_STAND_IN_LOG names, one a
// line: the start block's words, commands, window messages, idles, stop and
// release. KEMRA_STAND_IN_ACT asks the site for something at an idle:
// "restart@N" a restart at the Nth idle, "pause@N" a frame rate of 0 there.
// Every other operation does nothing and answers 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/LowMemory.h"
#include "player/CoreBlocks.h"
#include "shell/ShellSite.h"

namespace {

struct StandInCore {
  UINT32 vtbl;  // the table, in the static low region
  INT32 refCount;
};

template <class... A>
void Log(const char* format, A... args) {
  const char* path = std::getenv("KEMRA_STAND_IN_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, format, args...);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

template <class F>
struct Stub;
template <class R, class... A>
struct Stub<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};
#define STUB(slot) t.slot = Stub<decltype(t.slot)>::Call

UINT32 AddRef(CoreInstance* self) {
  return static_cast<UINT32>(++reinterpret_cast<StandInCore*>(self)->refCount);
}
UINT32 Release(CoreInstance* self) {
  auto* core = reinterpret_cast<StandInCore*>(self);
  const INT32 left = --core->refCount;
  Log("Release %d", left);
  if (left == 0) platform::LowFree(core);
  return static_cast<UINT32>(left);
}
IShellSite* gSite = nullptr;
INT32 gIdles = 0;

INT32 Start(CoreInstance*, CoreStartBlock* b) {
  gSite = b->site;
  Log("Start size %d window %d rect %d %d %d %d hardware %d word68 %u command %d", b->size, b->window != 0,
      b->left, b->top, b->right, b->bottom, b->hardware, b->hostWord3, b->command.get() != nullptr);
  Log("Start page %s", b->pageUrl.get());
  Log("Start content %s", b->contentUrl.get());
  return KEMRA_STAND_IN_START;
}
INT32 Stop(CoreInstance*) {
  Log("Stop");
  return 0;
}
INT32 Idle(CoreInstance*) {
  Log("Idle");
  const char* act = std::getenv("KEMRA_STAND_IN_ACT");
  const char* at = act ? std::strchr(act, '@') : nullptr;
  if (!gSite || !at || ++gIdles != std::atoi(at + 1)) return 0;
  if (std::strncmp(act, "restart", 7) == 0) gSite->vtbl->RequestRestart(gSite);
  if (std::strncmp(act, "pause", 5) == 0) Log("SetFrameRate 0 -> %d", gSite->vtbl->SetFrameRate(gSite, 0));
  return 0;
}
INT32 Do(CoreInstance*, const CHAR* command) {
  Log("Do %s", command);
  return 0;
}
INT32 WindowMessage(CoreInstance*, WindowMessageBlock* b) {
  Log("WindowMessage size %d 0x%x %u %u,%u", b->size, b->message, b->wParam, b->lParam & 0xFFFF,
      b->lParam >> 16);
  return 0;
}

const CoreInstanceMethods* Methods() {
  static const CoreInstanceMethods* table = [] {
    CoreInstanceMethods t{};
    STUB(QueryInterface), STUB(GetVersion), STUB(Paint), STUB(GetLoadState), STUB(StreamData);
    STUB(ReleaseStream), STUB(NoOp), STUB(SetDisplayBounds), STUB(SetBounds), STUB(SetRect), STUB(SetWindow);
    STUB(LockFrame), STUB(UnlockFrame), STUB(GetDebugControl), STUB(SetDebugControl), STUB(GetSingleStep);
    STUB(SetSingleStep), STUB(SetSite), STUB(InputEvent), STUB(MenuCommand), STUB(PauseSound),
        STUB(ResumeSound);
    STUB(SeekStream);
    t.AddRef = AddRef;
    t.Release = Release;
    t.Start = Start;
    t.Stop = Stop;
    t.Idle = Idle;
    t.Do = Do;
    t.WindowMessage = WindowMessage;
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
    core->refCount = 1;
  }
  *out = reinterpret_cast<CoreInstance*>(core);
  return 0;
}
