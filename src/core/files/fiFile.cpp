// The operations both kinds of stream share, the platform service's entries
// that open streams and make scramblers, and the transfer memory behind
// zlib and the scramblers. File streams are in fiFileStream.cpp, the compressed
// format in fiFileCompressed.cpp, memory streams in fiMemoryStream.cpp.
#include "core/files/fiFile.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/files/fiFileLocal.h"
#include "core/files/fiSysLocal.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/spString.h"
#include "platform/LowMemory.h"
#include "platform/spScrambler.h"
#include "platform/win/CrtFiles.h"

namespace fiStream {

Pool* BlockPool(const void* data) { return BlockHeader(data)->pool; }

mmLow* HostLow(fiSys* sys) { return spService::GetInst(sys)->GetMmLow(); }

namespace {
std::atomic<INT32> g_liveTransferBlocks{0};
}  // namespace

void* TransferAlloc(size_t bytes) {
  void* p = platform::LowAlloc(bytes);
  if (p) g_liveTransferBlocks.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void TransferFree(void* p) {
  if (!p) return;
  g_liveTransferBlocks.fetch_sub(1, std::memory_order_relaxed);
  platform::LowFree(p);
}

INT32 LiveTransferBlocks() { return g_liveTransferBlocks.load(std::memory_order_relaxed); }

namespace {
void* ScramblerAlloc(void*, UINT32 count, UINT32 size) {
  return size != 0 && count > 0x7FFFFFFFu / size ? nullptr : TransferAlloc(size_t(count) * size);
}
void ScramblerFree(void*, void* p) { TransferFree(p); }
}  // namespace

ScramblerHandle* MakeScrambler(UINT32 value) {
  CHAR key[kScramblerKeyMax + 1];
  ScramblerKey(key);
  return ScramblerCreate(ScramblerAlloc, ScramblerFree, nullptr, key, value);
}

void EndScrambler(ScramblerHandle* scrambler) { ScramblerDestroy(scrambler, ScramblerFree, nullptr); }

UINT32 LoadLE32(const UINT8* p) {
  return p[0] | static_cast<UINT32>(p[1]) << 8 | static_cast<UINT32>(p[2]) << 16 |
         static_cast<UINT32>(p[3]) << 24;
}

void StoreLE32(UINT8* p, UINT32 value) {
  for (INT32 i = 0; i < 4; ++i) p[i] = static_cast<UINT8>(value >> (8 * i));
}

}  // namespace fiStream

using fiStream::BlockPool;

// Shared operations.

HRESULT fiFile::QueryInterface(fiFile* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

UINT32 fiFile::AddRef(fiFile* self) {
  Pool* pool = BlockPool(self);
  return pool->vtbl->AddRefBlock(pool, self);
}

BOOL fiFile::WriteString(fiFile* self, const CHAR* text) {
  return self->vtbl->Write(self, text, StrLength(text), nullptr);
}

BOOL fiFile::ReadChar(fiFile* self, CHAR* out) { return self->vtbl->Read(self, out, 1, nullptr); }

BOOL fiFile::WriteChar(fiFile* self, CHAR c) { return self->vtbl->Write(self, &c, 1, nullptr); }

BOOL fiFile::CopyFrom(fiFile* self, fiFile* source, INT32 count) {
  if (count == 0) return TRUE;
  if (count < 0) return FALSE;
  Pool* pool = BlockPool(self);
  UINT8* block = static_cast<UINT8*>(pool->vtbl->Alloc(pool, kFiBlockBytes, kCopyTag));
  if (!block) return FALSE;
  BOOL ok = TRUE;
  exTRY {
    while (ok && count > 0) {
      INT32 n = count < kFiBlockBytes ? count : kFiBlockBytes;
      INT32 got = 0, put = 0;
      ok = source->vtbl->Read(source, block, n, &got) && self->vtbl->Write(self, block, got, &put);
      count -= put;
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  pool->vtbl->ReleaseBlock(pool, block);
  exPopTry(FALSE);
  return ok;
}

namespace fiStream {

namespace {
thread_local fiFile* t_transferOutOfMemory = nullptr;
}  // namespace

void NoteTransferOutOfMemory(fiFile* stream) { t_transferOutOfMemory = stream; }

bool TakeTransferOutOfMemory(fiFile* stream) {
  if (!stream || t_transferOutOfMemory != stream) return false;
  t_transferOutOfMemory = nullptr;
  return true;
}

}  // namespace fiStream

void fiFile::RaiseError(fiFile* self, INT32 code) {
  // A write that failed for want of transfer memory ran out of memory.
  if (code == exErrWriteFailed && fiStream::TakeTransferOutOfMemory(self)) code = exErrOutOfMemory;
  FILENAME name;
  if (self->vtbl->GetName(self, name)) exSetErrorMessage(name);
  exTHROW(code);
}

// The text makes the new scrambler over an existing one, which was then lost
// with its memory; an existing scrambler is destroyed first.
void* fiFile::SetScramble(fiFile* self, UINT32 value) {
  fiSys* sys = self->sys;
  FILENAME full, name;
  if (!self->vtbl->GetName(self, full)) full[0] = 0;
  sys->Ops()->SplitPath(sys, full, nullptr, name);
  if (self->scrambler) {
    void* old = self->scrambler;
    self->scrambler = nullptr;
    sys->Ops()->DestroyScrambler(sys, old);
  }
  self->scrambler = static_cast<ScramblerHandle*>(sys->Ops()->CreateScrambler(sys, name, value));
  return self->scrambler;
}

// The platform service's entries.

namespace {
const CHAR* const kFileModeTexts[] = {"rb", "wb", "rb+", "r", "w", "r+"};  // by fiOpenMode
}  // namespace

// A mode outside 0 to 5 opens nothing.
fiFile* fiSys::OpenFile(fiSys* self, const CHAR* path, INT32 mode,
                        INT32 /*unused: ignored by every caller*/) {
  if (!fiLocal::Fits(path) || !*path || mode < fiModeRead || mode > fiModeReadWriteText) return nullptr;
  if (mode != fiModeRead && mode != fiModeReadText && !fiLocal::WriteAllowed(self, path)) return nullptr;
  Pool* pool = BlockPool(self);
  auto* s = static_cast<fiFileStream*>(pool->vtbl->Alloc(pool, sizeof(fiFileStream), kFileStreamTag));
  if (!s) return nullptr;
  std::memset(static_cast<void*>(s), 0, sizeof(fiFileStream));
  CRTFILE stream = CrtOpen(path, kFileModeTexts[mode]);
  if (!stream) {
    pool->vtbl->ReleaseBlock(pool, s);
    return nullptr;
  }
  s->vtbl = fiFileStream::Methods();
  mmSealBlock(s);  // native code calls through the method word: never a script's to write
  s->sys = self;
  s->mode = mode;
  s->stream = stream;
  self->Ops()->GetFullPath(self, path, s->path);
  return s;
}

fiFile* fiSys::OpenMemoryStream(fiSys* self, UINT32 memoryHandle, INT32 size, INT32 mode) {
  Pool* pool = BlockPool(self);
  auto* s = static_cast<fiMemoryStream*>(pool->vtbl->Alloc(pool, sizeof(fiMemoryStream), kMemoryStreamTag));
  if (!s) return nullptr;
  std::memset(static_cast<void*>(s), 0, sizeof(fiMemoryStream));
  s->vtbl = fiMemoryStream::Methods();
  mmSealBlock(s);  // native code calls through the method word: never a script's to write
  s->sys = self;
  if (!s->Ops()->Init(s, memoryHandle, size, mode)) {
    pool->vtbl->ReleaseBlock(pool, s);
    return nullptr;
  }
  return s;
}

// Scramblers take their memory from the stream module's transfer memory
// (fiFileLocal.h), not from the host's pool: a compressed stream read on the
// request worker makes its scramblers there, and whichever thread made a
// scrambler, these entries destroy it. Running out raises 1 here, on the
// caller's thread; the stream's own reads fail by their result instead.
void* fiSys::CreateScrambler(fiSys*, const CHAR* /*name: not used*/, UINT32 value) {
  ScramblerHandle* scrambler = fiStream::MakeScrambler(value);
  if (!scrambler) exTHROW(exErrOutOfMemory);
  return scrambler;
}

void fiSys::DestroyScrambler(fiSys*, void* scrambler) {
  fiStream::EndScrambler(static_cast<ScramblerHandle*>(scrambler));
}

void fiSys::Scramble(fiSys*, void* scrambler, void* buffer, INT32 length) {
  auto* h = static_cast<ScramblerHandle*>(scrambler);
  if (h && h->state) ScramblerEncrypt(h->state, buffer, length);
}

void fiSys::Unscramble(fiSys*, void* scrambler, void* buffer, INT32 length) {
  auto* h = static_cast<ScramblerHandle*>(scrambler);
  if (h && h->state) ScramblerDecrypt(h->state, buffer, length);
}

namespace {

std::recursive_mutex& StreamPositionMutex(const fiFile* stream) {
  static std::recursive_mutex mutexes[32];
  return mutexes[(reinterpret_cast<uintptr_t>(stream) >> 4) % 32];
}

}  // namespace

fiStreamPositionLock::fiStreamPositionLock(const fiFile* stream)
    : mutex_(stream ? &StreamPositionMutex(stream) : nullptr) {
  if (mutex_) static_cast<std::recursive_mutex*>(mutex_)->lock();
}

fiStreamPositionLock::~fiStreamPositionLock() {
  if (mutex_) static_cast<std::recursive_mutex*>(mutex_)->unlock();
}
