// A stand-in version-5 core for the plug-in's stream tests, installed as
// core/rudo224.dll of a programs folder of its own (string 10: content 221
// to 224). The plug-in loads it; the test opens the same library and reaches
// its record through the export NpStandInRecord: the site the start block
// carried, every call in order (one text a line), and for each stream-data
// block its words and the bytes read from its reader. The site lets the
// test make requests as the core would.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "NpStandInRecord.h"
#include "platform/LowMemory.h"
#include "player/CoreBlocks.h"
#include "shell/ShellSite.h"
#include "shell/ShellStream.h"

namespace {

// The core object as its caller sees it: a 32-bit method table address comes first, so a
// CoreInstance pointer and a StandInCore pointer can be cast to each other. Keep vtbl as the first
// field.
struct StandInCore {
  UINT32 vtbl;
  INT32 refCount;
};

// One record serves every instance in this library. Its calls and counters are not reset here, so
// they add up when a core is created again.
NpStandInRecord gRecord;

// Takes the signature from a slot's function pointer type, so the generated Call matches that slot
// exactly. It ignores its arguments and returns a zero value, or nothing for a void slot.
template <class F>
struct Stub;
template <class R, class... A>
struct Stub<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};
#define STUB(slot) t.slot = Stub<decltype(t.slot)>::Call

void Log(const std::string& text) { gRecord.calls.push_back(text); }

UINT32 AddRef(CoreInstance* self) {
  return static_cast<UINT32>(++reinterpret_cast<StandInCore*>(self)->refCount);
}
// Logs the count that remains, so "Release 0" marks the end of an instance. The site is cleared
// with it, which stops a test from making requests through a core that is gone.
UINT32 Release(CoreInstance* self) {
  auto* core = reinterpret_cast<StandInCore*>(self);
  const INT32 left = --core->refCount;
  Log("Release " + std::to_string(left));
  if (left == 0) {
    platform::LowFree(core);
    gRecord.site = nullptr;
  }
  return static_cast<UINT32>(left);
}

INT32 Start(CoreInstance*, CoreStartBlock* b) {
  gRecord.site = b->site;
  gRecord.starts++;
  // Copies the first 20 words (80 bytes) of the block, as the block need not outlive this call.
  gRecord.startWords.assign(reinterpret_cast<const UINT32*>(b), reinterpret_cast<const UINT32*>(b) + 20);
  gRecord.pageUrl = b->pageUrl ? b->pageUrl.get() : "";
  gRecord.contentUrl = b->contentUrl ? b->contentUrl.get() : "";
  // Cleared first, so that a start without content does not show the bytes of an earlier one.
  gRecord.contentBytes.clear();
  if (b->contentData && b->contentLength)
    gRecord.contentBytes.assign(static_cast<const UINT8*>(b->contentData.get()),
                                static_cast<const UINT8*>(b->contentData.get()) + b->contentLength);
  // The word carries a 32-bit address of the name's text; zero is recorded as an empty name.
  const UINT32 name = static_cast<UINT32>(b->hostWord2);
  gRecord.name = name ? reinterpret_cast<const char*>(static_cast<uintptr_t>(name)) : "";
  Log("Start");
  return gRecord.startResult;
}
INT32 Stop(CoreInstance*) {
  Log("Stop");
  return 0;
}
INT32 Idle(CoreInstance*) {
  gRecord.idles++;
  Log("Idle");
  return gRecord.idleResult;
}
INT32 Do(CoreInstance*, const CHAR* command) {
  Log(std::string("Do ") + (command ? command : ""));
  return 0;
}
INT32 WindowMessage(CoreInstance*, WindowMessageBlock* b) {
  char text[64];
  std::snprintf(text, sizeof text, "WindowMessage 0x%x", b->message);
  Log(text);
  return 0;
}
INT32 StreamData(CoreInstance*, StreamDataBlock* b) {
  NpStandInBlock block;
  block.stream = b->stream;
  block.url = b->url ? b->url.get() : "";
  block.length = b->length;
  block.first = b->first;
  block.last = b->last;
  block.failed = b->failed;
  block.bufferTime = b->bufferTime;
  block.total = b->totalLength;
  if (IShellStream* reader = b->reader) {
    // The extra byte keeps the buffer non-empty: a length of 0 or -1 gives one byte and no Read.
    std::vector<char> bytes(static_cast<size_t>(std::max(b->length, 0)) + 1);
    INT32 got = 0;
    if (b->length > 0) reader->vtbl->Read(reader, bytes.data(), b->length, &got);
    // A negative count would turn into a huge size_t, so it is clamped to zero before the copy.
    block.bytes.assign(bytes.data(), static_cast<size_t>(std::max(got, 0)));
  }
  gRecord.blocks.push_back(block);
  // Only the last block reports the stream as finished; a failed block is still recorded before -1
  // is returned.
  b->finished = b->last ? 1 : 0;
  return b->failed ? -1 : 0;
}
void ReleaseStream(CoreInstance*, UINT32 stream) { Log("ReleaseStream " + std::to_string(stream)); }
INT32 Paint(CoreInstance*, PaintBlock* b) {
  char text[96];
  std::snprintf(text, sizeof text, "Paint %d %d %d %d dc %u", b->left, b->top, b->right, b->bottom, b->dc);
  Log(text);
  return 0;
}

// Builds the table on the first call and hands the same one to every later instance.
const CoreInstanceMethods* Methods() {
  static const CoreInstanceMethods* table = [] {
    CoreInstanceMethods t{};
    STUB(QueryInterface), STUB(GetVersion), STUB(GetLoadState);
    STUB(NoOp), STUB(SetDisplayBounds), STUB(SetBounds), STUB(SetRect), STUB(SetWindow);
    STUB(LockFrame), STUB(UnlockFrame), STUB(GetDebugControl), STUB(SetDebugControl), STUB(GetSingleStep);
    STUB(SetSingleStep), STUB(SetSite), STUB(InputEvent), STUB(MenuCommand), STUB(PauseSound);
    STUB(ResumeSound), STUB(SeekStream);
    t.AddRef = AddRef;
    t.Release = Release;
    t.Start = Start;
    t.Stop = Stop;
    t.Idle = Idle;
    t.Do = Do;
    t.WindowMessage = WindowMessage;
    t.StreamData = StreamData;
    t.ReleaseStream = ReleaseStream;
    t.Paint = Paint;
    // The table needs an address that fits in 32 bits, because KemraCreateInstance narrows it into
    // vtbl; the local t would also be gone after the lambda returns.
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
    // The caller owns this first reference, and the matching Release frees the object.
    core->refCount = 1;
    gRecord.creates++;
  }
  *out = reinterpret_cast<CoreInstance*>(core);
  return 0;
}

// The pointer refers to this library's own global, so it is valid only while the library stays
// loaded.
extern "C" __attribute__((visibility("default"))) NpStandInRecord* NpStandInRecordOf() { return &gRecord; }
