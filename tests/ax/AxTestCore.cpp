// Recording cores for the control's tests, one source built twice: with
// KEMRA_AX_OLD_CORE the version-2.5 core (string 10 "2.5.0.20;217;219",
// export AXKemraCreateInstance, the instance table of AxCoreBlocks.h),
// else a version-5 core (export KemraCreateInstance, the table of
// CoreBlocks.h). Each call it gets is appended to the file that
// KEMRA_AX_CORE_LOG names, one a line, in the order the control makes them.
//
// What a core answers comes from the environment, read at each call:
// KEMRA_AX_CORE_START (Start's or OpenPlayer's answer, default 0),
// KEMRA_AX_CORE_INIT (the old core's Init, default 1), KEMRA_AX_CORE_ANSWER
// (the stream-data answer word, default 0), KEMRA_AX_CORE_REQUEST (a URL
// the core asks for at its first frame), KEMRA_AX_CORE_INFO (the byte size
// of the old core's window-information record, default 28). At its start
// the core fires "Load Main" to the page.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/LowMemory.h"
#include "platform/win/Files.h"
#include "player/CoreBlocks.h"
#include "shell/ShellSite.h"
#include "shell/ShellStream.h"
#include "shell/ax/AxCoreBlocks.h"

// The core library keeps its own report of a pointer above 2 GiB.
void ptr32Overflow(const void* p) {
  std::fprintf(stderr, "test core pointer %p lies above 2 GiB\n", p);
  std::abort();
}

namespace {

template <class... A>
void Log(const char* format, A... args) {
  const char* path = std::getenv("KEMRA_AX_CORE_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, format, args...);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

INT32 Env(const char* name, INT32 fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<INT32>(std::strtol(v, nullptr, 10)) : fallback;
}

template <class F>
struct Stub;
template <class R, class... A>
struct Stub<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

void* gDebugControl = nullptr;
INT32 gFrames = 0;
// The frame both cores lock or write: 4 x 2 pixels of 16 bits, rows of 8
// bytes, in low memory.
UINT8* Frame() {
  static UINT8* frame = [] {
    auto* p = static_cast<UINT8*>(platform::StaticAlloc(16, 8));
    for (int i = 0; i < 16; ++i) p[i] = static_cast<UINT8>(0x10 + i);
    return p;
  }();
  return frame;
}

#ifdef KEMRA_AX_OLD_CORE

struct OldCore {
  ptr32<const AxCoreInstanceMethods> vtbl;
  AxStartBlock start;  // the start block as it came
  AxCoreView view;
};

OldCore* Of(AxCoreInstance* self) { return reinterpret_cast<OldCore*>(self); }

void SetClipRect(AxCoreView*, const INT32* r) { Log("SetClipRect %d %d %d %d", r[0], r[1], r[2], r[3]); }
const AxCoreViewMethods* ViewMethods() {
  static const AxCoreViewMethods* table = [] {
    auto* p = static_cast<AxCoreViewMethods*>(platform::StaticAlloc(sizeof(AxCoreViewMethods), 8));
    p->SetClipRect = SetClipRect;
    return p;
  }();
  return table;
}

UINT32 Release(AxCoreInstance* self) {
  Log("Release");
  platform::LowFree(Of(self));
  return 0;
}
INT32 Init(AxCoreInstance*) {
  Log("Init");
  return Env("KEMRA_AX_CORE_INIT", 1);
}
AxCoreView* GetView(AxCoreInstance* self) { return &Of(self)->view; }
INT32 Paint(AxCoreInstance*, UINT32 dc, const INT32* r) {
  Log("Paint %d %d %d %d dc %d", r[0], r[1], r[2], r[3], dc != 0);
  return 0;
}
INT32 RunFrame(AxCoreInstance* self) {
  Log("RunFrame");
  const AxStartBlock& b = Of(self)->start;
  const char* url = std::getenv("KEMRA_AX_CORE_REQUEST");
  if (++gFrames == 1 && url && *url) {
    auto* low = static_cast<CHAR*>(platform::LowAlloc(std::strlen(url) + 1));
    std::strcpy(low, url);
    const INT32 r = AxCallbackOf<AxRequestUrlProc>(b.requestUrl)(b.owner, low, 0x1234);
    Log("RequestUrl %s -> %d", url, r);
    platform::LowFree(low);
  }
  return 0;
}
INT32 Do(AxCoreInstance*, const CHAR* command) {
  Log("Do %s", command);
  return 0;
}
INT32 OpenPlayer(AxCoreInstance* self, AxStartBlock* b) {
  Of(self)->start = *b;
  Log("OpenPlayer size %d owner %d module %d window %d rect %d %d %d %d", b->size, b->owner != 0,
      b->module != 0, b->window != 0, b->left, b->top, b->right, b->bottom);
  Log("OpenPlayer background %d %d %d %d hardware %d palette %u", b->background[0], b->background[1],
      b->background[2], b->background[3], b->hardware, b->palette);
  Log("OpenPlayer page %s", b->pageUrl.get());
  Log("OpenPlayer content %s", b->contentUrl.get());
  Log("OpenPlayer file %d command %s site %d",
      GetFileAttributesA(b->contentFile.get()) != INVALID_FILE_ATTRIBUTES,
      b->command ? b->command.get() : "(none)", b->site.get() != nullptr);
  const INT32 infoSize = Env("KEMRA_AX_CORE_INFO", 28);
  // Words past the record's size are guarded: the control must leave them.
  auto* record = static_cast<UINT32*>(platform::LowAlloc(64));
  for (int i = 0; i < 16; ++i) record[i] = 0xA5A5A5A5u;
  record[0] = static_cast<UINT32>(infoSize);
  AxCallbackOf<AxWindowInfoProc>(b->windowInfo)(b->owner, record);
  std::string words;
  for (int i = 1; i < 8; ++i) words += record[i] == 0xA5A5A5A5u ? " -" : record[i] ? " x" : " 0";
  Log("WindowInfo %d%s", infoSize, words.c_str());
  platform::LowFree(record);
  auto* text = static_cast<CHAR*>(platform::LowAlloc(16));
  std::strcpy(text, "Load Main");
  AxCallbackOf<AxEventProc>(b->event)(b->owner, text);
  platform::LowFree(text);
  return Env("KEMRA_AX_CORE_START", 0);
}
INT32 Stop(AxCoreInstance*) {
  Log("Stop");
  return 0;
}
INT32 WindowMessage(AxCoreInstance*, UINT32 window, UINT32 message, UINT32 wParam, UINT32, INT32* handled) {
  Log("WindowMessage 0x%x %u window %d", message, wParam, window != 0);
  *handled = 1;
  return 7;
}
INT32 DataArrived(AxCoreInstance*, AxDataBlock* b) {
  Log("DataArrived size %d request 0x%x url %s available %d stream %s first %d last %d", b->size, b->request,
      b->url ? b->url.get() : "(none)", b->available,
      b->stream == kAxFailedStream ? "-1"
      : b->stream                  ? "x"
                                   : "0",
      b->first, b->last);
  return 0;
}
INT32 SetPosition(AxCoreInstance*, const INT32* r) {
  Log("SetPosition %d %d %d %d", r[0], r[1], r[2], r[3]);
  return 0;
}
INT32 SetSize(AxCoreInstance*, const INT32* a, const INT32* b) {
  Log("SetSize %d %d %d %d / %d %d %d %d", a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
  return 0;
}
INT32 WritePictureFile(AxCoreInstance*, CHAR* path) {
  CHAR folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  GetTempFileNameA(folder, "Pct", 0, path);
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
  const INT32 header[3] = {4, 2, 8};
  uint32_t done = 0;
  WriteFile(h, header, sizeof header, &done, nullptr);
  WriteFile(h, Frame(), 16, &done, nullptr);
  CloseHandle(h);
  Log("WritePictureFile");
  return 0;
}
void* GetDebugControl(AxCoreInstance*) { return gDebugControl; }
void SetDebugControl(AxCoreInstance*, void* control) {
  Log("SetDebugControl %d", control != nullptr);
  gDebugControl = control;
}
void SetSingleStep(AxCoreInstance*, INT32 step) { Log("SetSingleStep %d", step); }

const AxCoreInstanceMethods* Methods() {
  static const AxCoreInstanceMethods* table = [] {
    AxCoreInstanceMethods t{};
    t.Release = Release, t.Init = Init, t.GetView = GetView, t.Paint = Paint, t.RunFrame = RunFrame,
    t.Do = Do;
    t.OpenPlayer = OpenPlayer, t.Stop = Stop, t.WindowMessage = WindowMessage, t.DataArrived = DataArrived;
    t.SetPosition = SetPosition, t.SetSize = SetSize, t.WritePictureFile = WritePictureFile;
    t.GetDebugControl = GetDebugControl, t.SetDebugControl = SetDebugControl, t.SetSingleStep = SetSingleStep;
    auto* p = static_cast<AxCoreInstanceMethods*>(platform::StaticAlloc(sizeof t, 8));
    *p = t;
    return p;
  }();
  return table;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) INT32 AXKemraCreateInstance(AxCoreInstance** out) {
  auto* core = static_cast<OldCore*>(platform::LowAlloc(sizeof(OldCore)));
  std::memset(static_cast<void*>(core), 0, sizeof(OldCore));
  core->vtbl = Methods();
  core->view.vtbl = ViewMethods();
  gFrames = 0;
  gDebugControl = nullptr;
  Log("Create");
  *out = reinterpret_cast<AxCoreInstance*>(core);
  return 0;
}

#else  // the version-5 core

struct NewCore {
  ptr32<const CoreInstanceMethods> vtbl;
  INT32 refCount;
  ptr32<IShellSite> site;
};

NewCore* Of(CoreInstance* self) { return reinterpret_cast<NewCore*>(self); }

UINT32 AddRef(CoreInstance* self) { return static_cast<UINT32>(++Of(self)->refCount); }
UINT32 Release(CoreInstance* self) {
  const INT32 left = --Of(self)->refCount;
  Log("Release %d", left);
  if (left == 0) platform::LowFree(Of(self));
  return static_cast<UINT32>(left);
}
INT32 Start(CoreInstance* self, CoreStartBlock* b) {
  Of(self)->site = b->site;
  Log("Start size %d module %d window %d word16 %u rect %d %d %d %d hardware %d word68 %u words %u %u",
      b->size, b->hostWord1 != 0, b->window != 0, b->dc, b->left, b->top, b->right, b->bottom, b->hardware,
      b->hostWord3, b->contentData.word(), b->contentLength);
  const UINT8* bg = b->background;
  Log("Start background %d %d %d %d palette %u word52 %u", bg[0], bg[1], bg[2], bg[3], b->palette,
      b->hostWord2);
  Log("Start page %s", b->pageUrl.get());
  Log("Start content %s", b->contentUrl.get());
  Log("Start file %d command %s", GetFileAttributesA(b->contentFile.get()) != INVALID_FILE_ATTRIBUTES,
      b->command ? b->command.get() : "(none)");
  IShellSite* site = b->site;
  auto* text = static_cast<CHAR*>(platform::LowAlloc(16));
  std::strcpy(text, "Load Main");
  site->vtbl->FireEvent(site, text);
  platform::LowFree(text);
  return Env("KEMRA_AX_CORE_START", 0);
}
INT32 Stop(CoreInstance*) {
  Log("Stop");
  return 0;
}
// A post through the site's request companion (KEMRA_AX_CORE_POST names the
// URL): the body "a=1&b=2", request object 0x5678.
void Post(IShellSite* site, const char* url) {
  void* companion = nullptr;
  if (site->vtbl->QueryInterface(site, &IID_IShellRequest, &companion) != 0 || !companion) return;
  auto* request = static_cast<IShellRequest*>(companion);
  auto* low = static_cast<CHAR*>(platform::LowAlloc(std::strlen(url) + 16));
  std::strcpy(low, url);
  CHAR* body = low + std::strlen(url) + 1;
  std::strcpy(body, "a=1&b=2");
  auto* record = static_cast<ShellPostRecord*>(platform::LowAlloc(sizeof(ShellPostRecord)));
  record->size = sizeof(ShellPostRecord);
  record->flags = 0;
  record->url = low;
  record->body = body;
  record->bodyLength = 7;
  record->request = reinterpret_cast<void*>(uintptr_t{0x5678});
  Log("Post %s -> %d", url, request->vtbl->Post(request, record));
  request->vtbl->Release(request);
  platform::LowFree(record);
  platform::LowFree(low);
}

INT32 Idle(CoreInstance* self) {
  Log("Idle");
  const char* url = std::getenv("KEMRA_AX_CORE_REQUEST");
  IShellSite* site = Of(self)->site;
  const char* post = std::getenv("KEMRA_AX_CORE_POST");
  if (gFrames == 0 && post && *post && site) Post(site, post);
  if (++gFrames == 1 && url && *url && site) {
    auto* low = static_cast<CHAR*>(platform::LowAlloc(std::strlen(url) + 1));
    std::strcpy(low, url);
    const INT32 r = site->vtbl->RequestUrl(site, low, reinterpret_cast<void*>(uintptr_t{0x1234}));
    Log("RequestUrl %s -> %d", url, r);
    platform::LowFree(low);
  }
  return 0;
}
INT32 WindowMessage(CoreInstance*, WindowMessageBlock* b) {
  Log("WindowMessage size %d 0x%x %u window %d", b->size, b->message, b->wParam, b->window != 0);
  b->handled = 1;
  b->result = 9;
  return 0;
}
INT32 Paint(CoreInstance*, PaintBlock* b) {
  Log("Paint size %d %d %d %d %d dc %d window %u", b->size, b->left, b->top, b->right, b->bottom, b->dc != 0,
      b->window);
  return 0;
}
INT32 Do(CoreInstance*, const CHAR* command) {
  Log("Do %s", command);
  return 0;
}
INT32 StreamData(CoreInstance*, StreamDataBlock* b) {
  // Reads what is there, as the core's stream reader does.
  INT32 read = 0;
  if (b->reader && b->length > 0) {
    auto* buffer = static_cast<UINT8*>(platform::LowAlloc(static_cast<size_t>(b->length)));
    auto* count = static_cast<INT32*>(platform::LowAlloc(sizeof(INT32)));
    b->reader->vtbl->Read(b->reader, buffer, b->length, count);
    read = *count;
    platform::LowFree(count);
    platform::LowFree(buffer);
  }
  Log("StreamData size %u request 0x%x url %s length %d read %d first %d last %d failed %d buffer %d total "
      "%u",
      b->size, b->stream, b->url ? b->url.get() : "(none)", b->length, read, b->first, b->last, b->failed,
      b->bufferTime, b->totalLength);
  b->finished = Env("KEMRA_AX_CORE_ANSWER", 0);
  return 0;
}
INT32 SetDisplayBounds(CoreInstance*, const INT32* r) {
  Log("SetDisplayBounds %d %d %d %d", r[0], r[1], r[2], r[3]);
  return 0;
}
INT32 SetBounds(CoreInstance*, const INT32* a, const INT32* b) {
  Log("SetBounds %d %d %d %d / %d %d %d %d", a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
  return 0;
}
void SetRect(CoreInstance*, const INT32* r) { Log("SetRect %d %d %d %d", r[0], r[1], r[2], r[3]); }
void SetWindow(CoreInstance*, const WindowPlaceBlock* b) {
  Log("SetWindow size %d dc %u window %d at %d %d clip %d %d %d %d", b->size, b->dc, b->window != 0, b->x,
      b->y, b->left, b->top, b->right, b->bottom);
}
INT32 LockFrame(CoreInstance*, FrameLockBlock* b) {
  Log("LockFrame size %d", b->size);
  b->bitsPerPixel = 16, b->width = 4, b->height = 2, b->rowBytes = 8;
  b->pixels = Frame();
  b->port = 77;
  return 0;
}
void UnlockFrame(CoreInstance*, FrameLockBlock* b) { Log("UnlockFrame port %u", b->port); }
void* GetDebugControl(CoreInstance*) { return gDebugControl; }
void SetDebugControl(CoreInstance*, void* control) {
  Log("SetDebugControl %d", control != nullptr);
  gDebugControl = control;
}
void SetSingleStep(CoreInstance*, INT32 step) { Log("SetSingleStep %d", step); }

#define STUB(slot) t.slot = Stub<decltype(t.slot)>::Call
const CoreInstanceMethods* Methods() {
  static const CoreInstanceMethods* table = [] {
    CoreInstanceMethods t{};
    STUB(QueryInterface), STUB(GetVersion), STUB(GetLoadState), STUB(ReleaseStream), STUB(NoOp);
    STUB(GetSingleStep), STUB(SetSite), STUB(InputEvent), STUB(MenuCommand), STUB(PauseSound);
    STUB(ResumeSound), STUB(SeekStream);
    t.AddRef = AddRef, t.Release = Release, t.Start = Start, t.Stop = Stop, t.Idle = Idle;
    t.WindowMessage = WindowMessage, t.Paint = Paint, t.Do = Do, t.StreamData = StreamData;
    t.SetDisplayBounds = SetDisplayBounds, t.SetBounds = SetBounds, t.SetRect = SetRect,
    t.SetWindow = SetWindow;
    t.LockFrame = LockFrame, t.UnlockFrame = UnlockFrame, t.GetDebugControl = GetDebugControl;
    t.SetDebugControl = SetDebugControl, t.SetSingleStep = SetSingleStep;
    auto* p = static_cast<CoreInstanceMethods*>(platform::StaticAlloc(sizeof t, 8));
    *p = t;
    return p;
  }();
  return table;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) INT32 KemraCreateInstance(CoreInstance** out) {
  auto* core = static_cast<NewCore*>(platform::LowAlloc(sizeof(NewCore)));
  std::memset(static_cast<void*>(core), 0, sizeof(NewCore));
  core->vtbl = Methods();
  core->refCount = 1;
  gFrames = 0;
  gDebugControl = nullptr;
  Log("Create");
  *out = reinterpret_cast<CoreInstance*>(core);
  return 0;
}

#endif
