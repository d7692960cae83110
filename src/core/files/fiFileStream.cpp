// The file stream: a C library stream opened by the platform service, read
// and written in one call each unless the compressed flag routes the
// transfer through zlib and the scrambler (fiFileCompressed.cpp).
#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiFileLocal.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/text/spString.h"
#include "platform/win/CrtFiles.h"

namespace {

fiFileStream* AsFile(fiFile* self) { return static_cast<fiFileStream*>(self); }

// A C library position as a 32-bit stream position; -1 when it is unknown
// or does not fit.
INT32 Position32(int64_t p) { return p >= 0 && p <= 0x7FFFFFFF ? static_cast<INT32>(p) : -1; }

}  // namespace

// The last reference flushes (finishing a compressed write), ends the zlib
// state, destroys the scrambler, closes the C stream and frees the block,
// even when the flush raises; that error is passed on afterwards. A flush
// or close that fails lost written bytes: it raises 6 ("Write to file
// failed") once the stream is gone, so no save reports success over it.
UINT32 fiFileStream::Release(fiFile* f) {
  fiFileStream* self = AsFile(f);
  Pool* pool = fiStream::BlockPool(self);
  if (BlockHeader(self)->refCount > 1) return pool->vtbl->ReleaseBlock(pool, self);
  bool lost = false;
  exTRY {
    lost = !self->vtbl->Flush(self);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  EndCompression(self);
  if (self->scrambler) {
    void* scrambler = self->scrambler;
    self->scrambler = nullptr;
    self->sys->Ops()->DestroyScrambler(self->sys, scrambler);
  }
  if (CrtClose(self->stream) != 0) lost = true;
  FILENAME name;
  StrCopy(name, self->path);
  pool->vtbl->ReleaseBlock(pool, self);
  exPopTry(FALSE);  // a raise of the flush goes on first
  if (lost) {
    exSetErrorMessage(name);
    exTHROW(exErrWriteFailed);
  }
  return 0;
}

BOOL fiFileStream::Read(fiFile* f, void* buffer, INT32 count, INT32* done) {
  fiFileStream* self = AsFile(f);
  if (self->compressed) return CompressedRead(self, buffer, count, done);
  INT32 n = count > 0 ? static_cast<INT32>(CrtRead(buffer, static_cast<UINT32>(count), self->stream)) : 0;
  if (done) *done = n;
  return count >= 0 && n == count;
}

BOOL fiFileStream::Write(fiFile* f, const void* buffer, INT32 count, INT32* done) {
  fiFileStream* self = AsFile(f);
  if (self->compressed) return CompressedWrite(self, buffer, count, done);
  INT32 n = count > 0 ? static_cast<INT32>(CrtWrite(buffer, static_cast<UINT32>(count), self->stream)) : 0;
  if (done) *done = n;
  return count >= 0 && n == count;
}

// Finishes a compressed write. The text does so only in mode 1, so a
// compressed stream written in modes 2, 4 or 5 lost the end of its zlib
// stream while the flush answered true; here any stream whose zlib state
// deflates is finished. A stream that writes then hands the C library's
// buffer to the file, so a write the disk refuses shows here and not only
// at the close.
BOOL fiFileStream::Flush(fiFile* f) {
  fiFileStream* self = AsFile(f);
  if (self->compressed && self->zstate && !FinishCompression(self)) return FALSE;
  if (self->mode == fiModeRead || self->mode == fiModeReadText) return TRUE;
  return CrtFlush(self->stream) == 0;
}

// One line without its end: "\n", "\r\n" and a lone "\r" each end one. The
// byte after a lone "\r" is given back by seeking one byte back. A buffer
// without room for one byte and the terminator reads nothing and answers
// false (size 0 would have written before the buffer, size 1 answered true
// for ever to a caller that reads until false).
BOOL fiFileStream::ReadLine(fiFile* self, CHAR* buffer, INT32 size) {
  if (size < 2) {
    if (size == 1) buffer[0] = 0;
    return FALSE;
  }
  INT32 n = 0;
  BOOL any = FALSE;
  while (n < size - 1) {
    CHAR c;
    if (!self->vtbl->Read(self, &c, 1, nullptr)) break;
    any = TRUE;
    if (c == '\n') break;
    if (c == '\r') {
      CHAR next;
      if (self->vtbl->Read(self, &next, 1, nullptr) && next != '\n')
        self->vtbl->Seek(self, self->vtbl->Tell(self) - 1);
      break;
    }
    buffer[n++] = c;
  }
  buffer[n] = 0;
  return any;
}

// A compressed stream cannot give a byte back to zlib; pushing it into the C
// stream would corrupt what is inflated next, so it is refused.
INT32 fiFileStream::UngetChar(fiFile* f, INT32 c) {
  fiFileStream* self = AsFile(f);
  if (self->compressed) return CRT_EOF;
  return CrtUngetc(c & 0xFF, self->stream);
}

BOOL fiFileStream::IsEof(fiFile* f) { return CrtEof(AsFile(f)->stream) != 0; }

BOOL fiFileStream::Seek(fiFile* f, INT32 position) {
  fiFileStream* self = AsFile(f);
  if (self->compressed) {
    exTHROW(exErrInvalidParam);
    return FALSE;
  }
  return position >= 0 && CrtSeek(self->stream, position, CRT_SEEK_SET) == 0;
}

INT32 fiFileStream::Tell(fiFile* f) { return Position32(CrtTell(AsFile(f)->stream)); }

INT32 fiFileStream::GetLength(fiFile* f) {
  CRTFILE stream = AsFile(f)->stream;
  int64_t at = CrtTell(stream);
  if (at < 0 || CrtSeek(stream, 0, CRT_SEEK_END) != 0) return -1;
  int64_t end = CrtTell(stream);
  CrtSeek(stream, at, CRT_SEEK_SET);
  return Position32(end);
}

BOOL fiFileStream::SetLength(fiFile* f, INT32 length) {
  fiFileStream* self = AsFile(f);
  INT32 current = self->vtbl->GetLength(self);
  if (length < 0 || current < 0 || length >= current) return FALSE;
  if (!self->vtbl->Flush(self)) return FALSE;
  BOOL ok = CrtChangeSize(self->stream, length) == 0;
  CrtSeek(self->stream, 0, CRT_SEEK_SET);
  return ok;
}

BOOL fiFileStream::GetName(fiFile* f, CHAR* out) {
  StrCopy(out, AsFile(f)->path);
  return TRUE;
}

BOOL fiFileStream::IsMemory(fiFile*) { return FALSE; }

const fiFileMethods* fiFileStream::Methods() {
  static const fiFileMethods* table = MakeStaticTable(
      fiFileMethods{QueryInterface, AddRef,    Release,   Read,      Write,    Flush,      ReadLine,
                    WriteString,    ReadChar,  UngetChar, WriteChar, IsEof,    Seek,       Tell,
                    GetLength,      SetLength, GetName,   CopyFrom,  IsMemory, RaiseError, SetScramble});
  return table;
}
