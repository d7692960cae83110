// The memory stream: a moveable global-memory buffer, locked while the
// stream holds it, that grows in steps of 4096 bytes while it is written.
// Used for the clipboard and for building data in memory.
#include <cstdio>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiFileLocal.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"

namespace {

fiMemoryStream* AsMemory(fiFile* self) { return static_cast<fiMemoryStream*>(self); }

mmLow* Low(fiMemoryStream* self) { return fiStream::HostLow(self->sys); }

// mmLow::Realloc resizes a moveable buffer through its handle word.
void* HandleWord(mmLowHandle h) { return reinterpret_cast<void*>(static_cast<uintptr_t>(h)); }

// Mode flags by fiOpenMode; a mode above 5 sets none.
const UINT32 kModeFlags[] = {
    fimReadable,                          // 0
    fimWritable,                          // 1
    fimReadable | fimWritable,            // 2
    fimReadable | fimText,                // 3
    fimWritable | fimText,                // 4
    fimReadable | fimWritable | fimText,  // 5
};

}  // namespace

// A handle still held is unlocked and freed, whether or not the stream made
// it; a scrambler made by SetScramble is destroyed with the stream.
UINT32 fiMemoryStream::Release(fiFile* f) {
  fiMemoryStream* self = AsMemory(f);
  Pool* pool = fiStream::BlockPool(self);
  if (BlockHeader(self)->refCount > 1) return pool->vtbl->ReleaseBlock(pool, self);
  if (self->handle) {
    mmLow* low = Low(self);
    mmLowHandle h = self->handle;
    self->handle = 0;
    self->data = nullptr;
    low->vtbl->UnlockHandle(low, h);
    low->vtbl->FreeHandle(low, h);
  }
  if (self->scrambler) {
    void* scrambler = self->scrambler;
    self->scrambler = nullptr;
    self->sys->Ops()->DestroyScrambler(self->sys, scrambler);
  }
  pool->vtbl->ReleaseBlock(pool, self);
  return 0;
}

BOOL fiMemoryStream::Read(fiFile* f, void* buffer, INT32 count, INT32* done) {
  fiMemoryStream* self = AsMemory(f);
  INT32 n = 0;
  if (self->data && (self->flags & fimReadable) && count > 0 && self->position < self->length) {
    n = self->length - self->position < count ? self->length - self->position : count;
    std::memcpy(buffer, self->data.get() + self->position, static_cast<size_t>(n));
    self->position += n;
  }
  if (done) *done = n;
  return count >= 0 && n == count && self->data && (self->flags & fimReadable);
}

// Growth: capacity + count raised to the next multiple of 4096. The sum is
// checked: a capacity past 32-bit positions raises 1 instead of wrapping.
BOOL fiMemoryStream::Write(fiFile* f, const void* buffer, INT32 count, INT32* done) {
  fiMemoryStream* self = AsMemory(f);
  if (done) *done = 0;
  if (!self->data || !(self->flags & fimWritable) || count < 0) return FALSE;
  if (count > self->capacity - self->position) {
    UINT32 need = static_cast<UINT32>(self->capacity) + static_cast<UINT32>(count);  // below 2^32
    if (need > static_cast<UINT32>(kFiMaxMemory)) {
      exTHROW(exErrOutOfMemory);
      return FALSE;
    }
    UINT32 grown = (need + kFiMemoryStep - 1) & ~static_cast<UINT32>(kFiMemoryStep - 1);
    mmLow* low = Low(self);
    low->vtbl->UnlockHandle(low, self->handle);
    self->data = nullptr;
    if (!low->vtbl->Realloc(low, HandleWord(self->handle), grown)) return FALSE;
    self->data = static_cast<UINT8*>(low->vtbl->LockHandle(low, self->handle));
    if (!self->data) return FALSE;
    self->capacity = static_cast<INT32>(grown);
  }
  if (count > 0) std::memcpy(self->data.get() + self->position, buffer, static_cast<size_t>(count));
  self->position += count;
  if (self->position > self->length) self->length = self->position;
  if (done) *done = count;
  return TRUE;
}

BOOL fiMemoryStream::Flush(fiFile*) { return TRUE; }

// One line with its end byte: "\n" or "\r" is stored and ends the line, and
// a directly following complementary byte is skipped. A zero byte ends the
// text as the end of the data does (the text stopped at it without passing
// it, so a reader that reads until false never ended on zero-terminated
// text). A buffer without room for one byte and the terminator reads
// nothing and answers false.
BOOL fiMemoryStream::ReadLine(fiFile* f, CHAR* buffer, INT32 size) {
  fiMemoryStream* self = AsMemory(f);
  if (size < 2) {
    if (size == 1) buffer[0] = 0;
    return FALSE;
  }
  buffer[0] = 0;
  if (!self->data || !(self->flags & fimReadable) || self->position >= self->length) return FALSE;
  const UINT8* data = self->data;
  if (data[self->position] == 0) return FALSE;
  INT32 n = 0;
  while (n < size - 1 && self->position < self->length) {
    CHAR c = static_cast<CHAR>(data[self->position]);
    if (c == 0) break;
    buffer[n++] = c;
    ++self->position;
    if (c == '\n' || c == '\r') {
      CHAR other = c == '\n' ? '\r' : '\n';
      if (self->position < self->length && data[self->position] == static_cast<UINT8>(other))
        ++self->position;
      break;
    }
  }
  buffer[n] = 0;
  return TRUE;
}

INT32 fiMemoryStream::UngetChar(fiFile* f, INT32 c) {
  fiMemoryStream* self = AsMemory(f);
  if (self->position > 0) --self->position;
  return c;
}

BOOL fiMemoryStream::IsEof(fiFile* f) {
  fiMemoryStream* self = AsMemory(f);
  return self->position >= self->length;
}

BOOL fiMemoryStream::Seek(fiFile* f, INT32 position) {
  fiMemoryStream* self = AsMemory(f);
  if (!self->data || position < 0 || position > self->length) return FALSE;
  self->position = position;
  return TRUE;
}

INT32 fiMemoryStream::Tell(fiFile* f) {
  fiMemoryStream* self = AsMemory(f);
  return self->data ? self->position : 0;
}

INT32 fiMemoryStream::GetLength(fiFile* f) {
  fiMemoryStream* self = AsMemory(f);
  return self->data ? self->length : 0;
}

BOOL fiMemoryStream::SetLength(fiFile* f, INT32 length) {
  fiMemoryStream* self = AsMemory(f);
  if (!self->data || length < 0 || length >= self->length) return FALSE;
  self->length = length;
  self->position = 0;
  return TRUE;
}

BOOL fiMemoryStream::GetName(fiFile* f, CHAR* out) {
  std::snprintf(out, sizeof(FILENAME), "Memory(%x)", AsMemory(f)->handle);
  return TRUE;
}

BOOL fiMemoryStream::IsMemory(fiFile*) { return TRUE; }

// Without a handle a new 4096-byte buffer is made (modes 0 and 3 have
// nothing to read and fail). The capacity and, over a caller's buffer, the
// length are the size argument; the text trusted it, so a size larger than
// the buffer let reads and writes run past its end. Both are bounded by the
// buffer's real size here.
BOOL fiMemoryStream::Init(fiMemoryStream* self, mmLowHandle handle, INT32 size, INT32 mode) {
  mmLow* low = Low(self);
  BOOL own = !handle;
  if (own) {
    if (mode == fiModeRead || mode == fiModeReadText) return FALSE;
    handle = low->vtbl->AllocHandle(low, kFiMemoryStep, TRUE);
    if (!handle) return FALSE;
  }
  UINT32 real = low->vtbl->HandleSize(low, handle);
  UINT32 bound = real < static_cast<UINT32>(kFiMaxMemory) ? real : static_cast<UINT32>(kFiMaxMemory);
  INT32 capacity = size < 0 ? 0 : static_cast<UINT32>(size) < bound ? size : static_cast<INT32>(bound);
  UINT8* data = static_cast<UINT8*>(low->vtbl->LockHandle(low, handle));
  if (!data) {
    if (own) low->vtbl->FreeHandle(low, handle);
    return FALSE;
  }
  self->handle = handle;
  self->data = data;
  self->position = 0;
  self->length = own ? 0 : capacity;
  self->capacity = capacity;
  self->flags = mode >= fiModeRead && mode <= fiModeReadWriteText ? kModeFlags[mode] : 0;
  if (own) self->flags |= fimOwnBuffer;
  return TRUE;
}

mmLowHandle fiMemoryStream::GetHandle(fiMemoryStream* self) { return self->handle; }

// Hands the buffer to the caller. A writable text stream ends its text with
// a zero byte first; a writable stream's buffer is cut to the length and
// every byte after the length, up to the buffer's real size, is zero.
mmLowHandle fiMemoryStream::Detach(fiMemoryStream* self) {
  if (!self->handle) return 0;
  if ((self->flags & (fimWritable | fimText)) == (fimWritable | fimText)) {
    CHAR zero = 0;
    self->vtbl->Write(self, &zero, 1, nullptr);
  }
  mmLow* low = Low(self);
  mmLowHandle h = self->handle;
  self->handle = 0;
  self->data = nullptr;
  low->vtbl->UnlockHandle(low, h);
  if (!(self->flags & fimWritable)) return h;
  low->vtbl->Realloc(low, HandleWord(h), static_cast<UINT32>(self->length));
  UINT32 real = low->vtbl->HandleSize(low, h);
  self->capacity = real < static_cast<UINT32>(kFiMaxMemory) ? static_cast<INT32>(real) : kFiMaxMemory;
  if (UINT8* p = static_cast<UINT8*>(low->vtbl->LockHandle(low, h))) {
    UINT32 length = static_cast<UINT32>(self->length);
    if (real > length) std::memset(p + length, 0, real - length);
    low->vtbl->UnlockHandle(low, h);
  }
  return h;
}

const fiMemoryStreamMethods* fiMemoryStream::Methods() {
  static const fiMemoryStreamMethods* table = [] {
    fiMemoryStreamMethods t{};
    static_cast<fiFileMethods&>(t) =
        fiFileMethods{QueryInterface, AddRef,    Release,   Read,      Write,    Flush,      ReadLine,
                      WriteString,    ReadChar,  UngetChar, WriteChar, IsEof,    Seek,       Tell,
                      GetLength,      SetLength, GetName,   CopyFrom,  IsMemory, RaiseError, SetScramble};
    t.Init = Init;
    t.GetHandle = GetHandle;
    t.Detach = Detach;
    return MakeStaticTable(t);
  }();
  return table;
}
