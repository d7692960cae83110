// The error service: 64 frames taken from the low-level allocator, one shared
// overflow context, and the process-wide error record through which the C
// functions reach the current host's service.
#include "core/kernel/exSys.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <thread>

#include "core/kernel/mmLow.h"
#include "core/kernel/spInstance.h"
#include "platform/Process.h"

namespace {

// The process-wide error-state record. Only the engine thread reads its
// host: other threads learn whether a host is bound from g_hostBound and
// which thread is the engine thread from g_engineThread, both written when a
// host is bound or released and read by worker threads in their frames.
exState g_state;
std::atomic<bool> g_hostBound{false};
std::atomic<std::thread::id> g_engineThread;
exContext g_overflow;  // shared by pushes that find no free frame or no service

constexpr size_t kTextSize = 256;

// Copies at most length-1 characters of text and ends the buffer with a zero.
void CopyOut(const CHAR* text, size_t cap, CHAR* buffer, INT32 length) {
  if (!buffer || length <= 0) return;
  size_t n = static_cast<size_t>(length);
  if (n > cap) n = cap;
  size_t len = strnlen(text, n - 1);
  std::memcpy(buffer, text, len);
  buffer[len] = 0;
}

// The frame stack of a thread other than the engine thread: an error service
// of its own in the low heap, made on first use and freed when the thread ends.
class WorkerFrames {
 public:
  exSys* Get() {
    if (sys_) return sys_;
    sys_ = static_cast<exSys*>(platform::LowAlloc(sizeof(exSys)));
    exFrame* frames = static_cast<exFrame*>(platform::LowAlloc(sizeof(exFrame) * exMaxFrames));
    if (!sys_ || !frames) {
      platform::LowFree(sys_);
      platform::LowFree(frames);
      sys_ = nullptr;
      return nullptr;
    }
    sys_->vtbl = exSys::Methods();
    sys_->refCount = 1;
    for (INT32 i = 0; i < exMaxFrames; ++i) frames[i].link = i > 0 ? &frames[i - 1] : nullptr;
    sys_->frames = frames;
    sys_->capacity = exMaxFrames;
    sys_->depth = -1;
    return sys_;
  }
  ~WorkerFrames() {
    if (!sys_) return;
    platform::LowFree(sys_->frames);
    platform::LowFree(sys_);
  }

 private:
  exSys* sys_ = nullptr;
};

}  // namespace

HRESULT exSys::QueryInterface(exSys* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

INT32 exSys::AddRef(exSys* self) { return ++self->refCount; }

INT32 exSys::Release(exSys* self) {
  INT32 n = --self->refCount;
  if (n != 0) return n;
  self->capacity = 0;
  self->depth = -1;
  self->innermost = nullptr;
  if (self->frames && self->host && self->host->GetMmLow()) {
    mmLow* low = self->host->GetMmLow();
    low->vtbl->Free(low, self->frames);
  }
  self->frames = nullptr;
  platform::LowFree(self);
  return 0;
}

BOOL exSys::Init(exSys* self, spInstance* host) {
  self->host = host;
  mmLow* low = host ? host->GetMmLow() : nullptr;
  void* mem = low ? low->vtbl->Alloc(low, sizeof(exFrame) * exMaxFrames) : nullptr;
  if (!mem) return FALSE;
  exFrame* frames = static_cast<exFrame*>(mem);
  for (INT32 i = 0; i < exMaxFrames; ++i) {
    frames[i].link = i > 0 ? &frames[i - 1] : nullptr;
    frames[i].code = 0;
    frames[i].rethrow = 0;
  }
  self->frames = frames;
  self->capacity = exMaxFrames;
  self->depth = -1;
  self->innermost = nullptr;
  return TRUE;
}

exContext* exSys::PushTry(exSys* self) {
  if (!self->frames) return &g_overflow;
  if (++self->depth >= exMaxFrames) return &g_overflow;  // counted, but given no frame
  exFrame* f = &self->frames.get()[self->depth];
  self->innermost = f;
  f->code = exErrNone;
  f->rethrow = 0;
  return &f->context;
}

void exSys::PopTry(exSys* self, BOOL rethrow) {
  exFrame* f = self->innermost;
  INT32 code = rethrow && f ? f->code : exErrNone;
  if (self->frames) {
    if (self->depth < exMaxFrames && f) {
      if (f->rethrow) {
        code = f->code;
        rethrow = TRUE;
      }
      f->code = exErrNone;
      f->rethrow = 0;
      self->innermost = f->link;
    }
    --self->depth;
  }
  if (rethrow && code != exErrNone) {
    ThrowError(self, code, exKeepWhere);
    return;
  }
  if (self->depth < 0) self->message[0] = 0;
}

void exSys::EndTry(exSys* self) { PopTry(self, TRUE); }

void exSys::ThrowError(exSys* self, INT32 code, const exWhere* where) {
  exFrame* f = self ? self->innermost.get() : nullptr;
  if (!self || !self->frames || !f) platform::AbnormalEnd("abnormal program termination");
  if (f->code != exErrNone) return;                // the innermost frame already holds an error
  if (code == exErrNone) code = exErrOutOfMemory;  // a raise always reports an error: 0 counts as 1
  f->code = code;
  if (where == exNoWhere) {
    self->errorLine = 0;
    self->errorFile[0] = 0;
  } else if (where != exKeepWhere) {
    self->errorLine = where->line;
    const CHAR* name = where->file ? where->file : "";
    for (const CHAR* p = name; *p; ++p)
      if (*p == '/' || *p == ':' || *p == '\\') name = p + 1;
    size_t len = strnlen(name, kTextSize - 1);
    std::memcpy(self->errorFile, name, len);
    self->errorFile[len] = 0;
  }
  throw exJump{&f->context, code};
}

INT32 exSys::GetErrorCode(exSys* self) { return self->innermost ? self->innermost->code : exErrNone; }

INT32 exSys::GetErrorLine(exSys* self) {
  return self->innermost && self->innermost->code ? self->errorLine : 0;
}

void exSys::GetErrorFile(exSys* self, CHAR* buffer, INT32 length) {
  if (!buffer || length <= 0) return;
  if (self->innermost && self->innermost->code)
    CopyOut(self->errorFile, kTextSize, buffer, length);
  else
    buffer[0] = 0;
}

void exSys::SetErrorMessage(exSys* self, const CHAR* text) {
  if (!text) {
    self->message[0] = 0;
    return;
  }
  size_t len = strnlen(text, kTextSize - 1);
  std::memcpy(self->message, text, len);
  self->message[len] = 0;
}

void exSys::GetErrorMessage(exSys* self, CHAR* buffer, INT32 length) {
  CopyOut(self->message, kTextSize, buffer, length);
}

exState* exSys::GetCurrent(exSys*) { return &g_state; }

void exSys::RethrowOnPop(exSys* self) {
  if (self->innermost) self->innermost->rethrow = 1;
}

const exSysMethods* exSys::Methods() {
  static const exSysMethods* table = MakeStaticTable(
      exSysMethods{QueryInterface, AddRef, Release, Init, PushTry, PopTry, EndTry, ThrowError, GetErrorCode,
                   GetErrorLine, GetErrorFile, SetErrorMessage, GetErrorMessage, GetCurrent, RethrowOnPop});
  return table;
}

INT32 CreateExSys(spInstance* host, void** out) {
  exBindInstance(host);
  exSys* sys = static_cast<exSys*>(platform::LowAlloc(sizeof(exSys)));
  if (!sys) return -1;
  sys->vtbl = exSys::Methods();
  sys->depth = -1;
  sys->refCount = 1;
  if (!exSys::Init(sys, host)) {
    exSys::Release(sys);
    return -1;
  }
  *out = sys;
  return 0;
}

// The C functions. Each does nothing, or answers 0 or an empty text, when
// there is no host or no error service.

namespace {
std::atomic<spInstance* (*)()> g_slotGet{nullptr};
std::atomic<void (*)(spInstance*)> g_slotSet{nullptr};
}  // namespace

void exSetInstanceSlot(spInstance* (*get)(), void (*set)(spInstance* host)) {
  g_slotGet.store(get, std::memory_order_release);
  g_slotSet.store(set, std::memory_order_release);
}

void exBindInstance(spInstance* host) {
  if (auto set = g_slotSet.load(std::memory_order_acquire)) set(host);
  g_state.host = host;
  g_engineThread.store(std::this_thread::get_id(), std::memory_order_release);
  g_hostBound.store(host != nullptr, std::memory_order_release);
}

// The frames of the host's error service belong to the engine thread that
// bound it. A worker thread (the file service's reader, the download worker)
// that arms frames gets a frame stack of its own, so its raises never reach
// or disturb the engine thread's frames; it hands errors over as results.
exSys* exGetSys() {
  if (auto get = g_slotGet.load(std::memory_order_acquire))
    if (spInstance* host = get()) return host->GetExSys();
  if (std::this_thread::get_id() == g_engineThread.load(std::memory_order_acquire))
    return g_state.host ? g_state.host->GetExSys() : nullptr;
  if (!g_hostBound.load(std::memory_order_acquire)) return nullptr;
  thread_local WorkerFrames worker;
  return worker.Get();
}

exContext* exPushTry() {
  exSys* s = exGetSys();
  return s ? s->vtbl->PushTry(s) : &g_overflow;
}

void exPopTry(BOOL rethrow) {
  if (exSys* s = exGetSys()) s->vtbl->PopTry(s, rethrow);
}

void exRethrow() {
  if (exSys* s = exGetSys()) s->vtbl->EndTry(s);
}

void exMarkRethrow() {
  if (exSys* s = exGetSys()) s->vtbl->RethrowOnPop(s);
}

void exThrow(INT32 code, const exWhere* where) {
  exSys* s = exGetSys();
  if (!s) platform::AbnormalEnd("abnormal program termination");
  s->vtbl->ThrowError(s, code, where);
}

INT32 exGetErrorCode() {
  exSys* s = exGetSys();
  return s ? s->vtbl->GetErrorCode(s) : exErrNone;
}

INT32 exGetErrorLine() {
  exSys* s = exGetSys();
  return s ? s->vtbl->GetErrorLine(s) : 0;
}

void exGetErrorFile(CHAR* buffer, INT32 length) {
  if (exSys* s = exGetSys())
    s->vtbl->GetErrorFile(s, buffer, length);
  else if (buffer && length > 0)
    buffer[0] = 0;
}

void exSetErrorMessage(const CHAR* text) {
  if (exSys* s = exGetSys()) s->vtbl->SetErrorMessage(s, text);
}

void exGetErrorMessage(CHAR* buffer, INT32 length) {
  if (exSys* s = exGetSys())
    s->vtbl->GetErrorMessage(s, buffer, length);
  else if (buffer && length > 0)
    buffer[0] = 0;
}

namespace {

struct exCodeText {
  INT32 code;
  const char* text;
};

// The message text of each code, in code order.
constexpr exCodeText kExCodeTexts[] = {
    {exErrNone, "No error"},
    {exErrOutOfMemory, "Out of memory"},
    {exErrMemoryCorrupt, "Memory is corrupted"},
    {exErrRefCountCorrupt, "Reference count is corrupt"},
    {exErrInvalidParam, "Invalid parameter"},
    {exErrFreeFailed, "Deallocation failed"},
    {exErrWriteFailed, "Write to file failed"},
    {exErrReadFailed, "Read from file failed"},
    {exErrAssertFailed, "Assertion failed"},
    {exErrSyntax, "Syntax error"},
    {exErrFileNotFound, "File not found"},
    {exErrOpenFailed, "An error occurred opening the file"},
    {exErrFileCorrupt, "File is corrupt or invalid"},
    {exErrFileMissing, "File is missing or invalid"},
    {exErrNoBackport, "Cannot create the backport"},
    {exErrBadHeader, "Structured file has an invalid header"},
    {exErrIncompatibleVersion, "File is from an incompatible version"},
    {exErrBadAddress, "Invalid address reference in script"},
    {exErrBufferTooSmall, "Supplied buffer was too small for the data"},
    {exErrStringNotFound, "String id not found"},
    {exErrNoSuperclass, "Unable to find superclass with matching UUID"},
    {exErrPluginVersion, "The plugin is not at the right version level"},
    {exErrClassMissing, "Class is missing, perhaps a plugin is missing"},
    {exErrPropTypeNotFound, "Property type not found"},
    {exErrCancelled, "Cancelled by user"},
    {exErrProgramNotOpened, "Could not open program for document"},
    {exErrBuildFailed, "Build failed"},
    {exErrKeyOutOfOrder, "Attempted to insert a keyframe out of order"},
    {exErrRendererInit, "Could not initialize the renderer"},
    {exErrRendererOutOfPolys, "Renderer out of polys"},
    {exErrJpeg, "Error in JPEG image"},
    {exErrUndefinedSymbol, "Undefined symbol"},
    {exErrRenameFailed, "Rename of file failed"},
    {exErrBadHandle, "Cannot fixup an invalid memory handle"},
    {exErrStackOverflow, "Script stack overflowed"},
    {exErrStackUnderflow, "Script stack underflowed"},
    {exErrReadOnlyFile, "Could not open read-only file for writing"},
};
static_assert(std::size(kExCodeTexts) == exErrTextCount);

constexpr bool exTextsInCodeOrder() {
  for (size_t i = 0; i < std::size(kExCodeTexts); ++i)
    if (kExCodeTexts[i].code != static_cast<INT32>(i)) return false;
  return true;
}
static_assert(exTextsInCodeOrder(), "kExCodeTexts is indexed by code");

}  // namespace

const char* exErrorText(INT32 code) {
  if (code < exErrNone || code >= exErrTextCount) return nullptr;
  return kExCodeTexts[code].text;
}
