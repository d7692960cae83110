// The compressed engine file format through zlib: a file stream whose
// compressed flag is set inflates what it reads and deflates what it writes,
// scrambling the file's bytes in 8192-byte blocks; and the platform
// service's scrambled inflate of a whole image held in memory.
//
// None of a transfer's memory is engine memory (the 'cmpb' tag is kept only
// to check that no such block appears): a compressed stream is read on the
// request worker while the engine thread allocates, and the engine heap has
// no lock (fiFileLocal.h). The zlib state, the buffer and the scramblers come
// from the transfer memory (the low heap, locked), zlib's own memory from its
// default allocator. Nothing on the read path raises, takes an engine block
// or arms an error frame: running out fails the transfer by its result.
#include <zlib.h>

#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiFileLocal.h"
#include "platform/Time.h"
#include "platform/spScrambler.h"
#include "platform/win/CrtFiles.h"

namespace {

// The zlib interface version the format was made with; zlib accepts any
// release of the same major version.
const char kZlibVersion[] = "1.0.4";

// The zlib state is always sizeof(z_stream): the 56 bytes of the 32-bit
// layout become 112 here. It is never saved, only kept in transfer memory.
constexpr INT32 kZStreamSize = static_cast<INT32>(sizeof(z_stream));

// Whether a zlib state deflates. zlib's own state check tells a deflate
// state from an inflate state (their status and mode values never overlap).
bool Deflating(z_stream* zs) { return deflatePending(zs, nullptr, nullptr) == Z_OK; }

// Takes the zeroed zlib state and the buffer and initialises zlib with its
// default allocator; false, with nothing kept, when memory runs out or zlib
// refuses. Any thread may call it.
BOOL StartTransfer(fiFileStream* self, bool deflating) {
  auto* zs = static_cast<z_stream*>(fiStream::TransferAlloc(sizeof(z_stream)));
  auto* buffer = static_cast<UINT8*>(fiStream::TransferAlloc(kFiBlockBytes));
  int r = Z_MEM_ERROR;
  if (zs && buffer) {  // zeroed: zalloc, zfree and opaque are Z_NULL, zlib's own
    r = deflating ? deflateInit_(zs, Z_DEFAULT_COMPRESSION, kZlibVersion, kZStreamSize)
                  : inflateInit_(zs, kZlibVersion, kZStreamSize);
  }
  if (r != Z_OK) {
    fiStream::TransferFree(zs);
    fiStream::TransferFree(buffer);
    return FALSE;
  }
  self->zstate = zs;
  self->buffer = buffer;
  return TRUE;
}

// Makes the stream's scrambler from the value in transfer memory, destroying
// the one it had; false when memory ran out. (SetScramble, which the text
// calls here, raises on the engine thread when it runs out.)
bool ScrambleWith(fiFileStream* self, UINT32 value) {
  ScramblerHandle* old = self->scrambler;
  self->scrambler = nullptr;
  fiStream::EndScrambler(old);
  self->scrambler = fiStream::MakeScrambler(value);
  return self->scrambler.get() != nullptr;
}

// Reads the next up to 8192 bytes of the file into the buffer, unscrambled,
// as zlib's input.
void Refill(fiFileStream* self) {
  z_stream* zs = self->zstate;
  UINT32 n = CrtRead(self->buffer, kFiBlockBytes, self->stream);
  self->sys->Ops()->Unscramble(self->sys, self->scrambler, self->buffer, static_cast<INT32>(n));
  zs->next_in = self->buffer;
  zs->avail_in = n;
}

// Scrambles and writes the first n bytes of the buffer and gives zlib the
// whole buffer again; false on a short write.
BOOL WriteBlock(fiFileStream* self, UINT32 n) {
  z_stream* zs = self->zstate;
  self->sys->Ops()->Scramble(self->sys, self->scrambler, self->buffer, static_cast<INT32>(n));
  BOOL ok = CrtWrite(self->buffer, n, self->stream) == n;
  zs->next_out = self->buffer;
  zs->avail_out = kFiBlockBytes;
  return ok;
}

// The 4-byte body value, unscrambled with a scrambler of the fixed header
// value; it seeds the stream's scrambler. A file shorter than 4 bytes has no
// body value and fails (the text went on with the bytes it had).
BOOL ReadHeader(fiFileStream* self) {
  UINT8 head[4];
  if (CrtRead(head, 4, self->stream) != 4) return FALSE;
  if (!ScrambleWith(self, ScramblerHeaderValue())) return FALSE;
  ScramblerDecrypt(self->scrambler->state, head, 4);
  if (!ScrambleWith(self, fiStream::LoadLE32(head))) return FALSE;
  Refill(self);
  return TRUE;
}

// The current time in seconds as body value, written scrambled with the
// fixed header value; the stream's scrambler is made from the plain value.
BOOL WriteHeader(fiFileStream* self) {
  UINT32 body = platform::SecondsSince1970();
  UINT8 head[4];
  fiStream::StoreLE32(head, body);
  if (!ScrambleWith(self, ScramblerHeaderValue())) return FALSE;
  ScramblerEncrypt(self->scrambler->state, head, 4);
  if (!ScrambleWith(self, body)) return FALSE;
  return CrtWrite(head, 4, self->stream) == 4;
}

// Runs a header step after StartTransfer. When it fails the zlib state is
// ended, so that no half-made state remains (the next transfer would
// otherwise run without a scrambler).
BOOL RunHeader(fiFileStream* self, BOOL (*step)(fiFileStream*)) {
  if (step(self)) return TRUE;
  fiFileStream::EndCompression(self);
  return FALSE;
}

}  // namespace

BOOL fiFileStream::CompressedRead(fiFileStream* self, void* buffer, INT32 count, INT32* done) {
  if (done) *done = 0;
  if (count < 0) return FALSE;
  if (!self->zstate && (!StartTransfer(self, false) || !RunHeader(self, ReadHeader))) return FALSE;
  z_stream* zs = self->zstate;
  zs->next_out = static_cast<Bytef*>(buffer);
  zs->avail_out = static_cast<uInt>(count);
  while (zs->avail_out > 0) {
    if (inflate(zs, Z_PARTIAL_FLUSH) != Z_OK) break;
    if (zs->avail_in == 0) Refill(self);
  }
  INT32 n = count - static_cast<INT32>(zs->avail_out);
  zs->next_out = nullptr;
  zs->avail_out = 0;
  if (done) *done = n;
  return n == count;
}

BOOL fiFileStream::CompressedWrite(fiFileStream* self, const void* buffer, INT32 count, INT32* done) {
  if (done) *done = 0;
  if (count < 0) return FALSE;
  fiStream::TakeTransferOutOfMemory(self);
  if (!self->zstate) {
    if (!StartTransfer(self, true)) {
      fiStream::NoteTransferOutOfMemory(self);
      return FALSE;
    }
    self->zstate->next_out = self->buffer;
    self->zstate->avail_out = kFiBlockBytes;
    if (!RunHeader(self, WriteHeader)) {
      // The header's scramblers take transfer memory; its write takes none.
      if (!self->scrambler) fiStream::NoteTransferOutOfMemory(self);
      return FALSE;
    }
  }
  z_stream* zs = self->zstate;
  zs->next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
  zs->avail_in = static_cast<uInt>(count);
  BOOL written = TRUE;
  while (zs->avail_in > 0) {
    if (deflate(zs, Z_NO_FLUSH) != Z_OK) break;
    if (zs->avail_out == 0 && !WriteBlock(self, kFiBlockBytes)) {
      written = FALSE;
      break;
    }
  }
  INT32 n = count - static_cast<INT32>(zs->avail_in);
  zs->next_in = nullptr;  // the caller's bytes are not zlib's after this call
  zs->avail_in = 0;
  if (done) *done = n;
  return written && n == count;
}

// Z_FINISH until the stream ends, writing each filled part of the buffer;
// then the state and the buffer are freed. An inflating state has nothing
// to finish.
BOOL fiFileStream::FinishCompression(fiFileStream* self) {
  z_stream* zs = self->zstate;
  if (!Deflating(zs)) return TRUE;
  BOOL ok = TRUE;
  for (;;) {
    int r = deflate(zs, Z_FINISH);
    if (r != Z_OK && r != Z_STREAM_END) {
      ok = FALSE;
      break;
    }
    UINT32 n = kFiBlockBytes - zs->avail_out;
    if (n > 0 && !WriteBlock(self, n)) {
      ok = FALSE;
      break;
    }
    if (r == Z_STREAM_END) break;
  }
  if (ok) EndCompression(self);
  return ok;
}

// Ends the zlib state as what it is (deflate or inflate) and frees it and
// the buffer. Raises nothing: it runs while an error may be passed on.
void fiFileStream::EndCompression(fiFileStream* self) {
  z_stream* zs = self->zstate;
  UINT8* buffer = self->buffer;
  self->zstate = nullptr;
  self->buffer = nullptr;
  if (zs) {
    if (Deflating(zs))
      deflateEnd(zs);
    else
      inflateEnd(zs);
    fiStream::TransferFree(zs);
  }
  fiStream::TransferFree(buffer);
}

// The in-memory form of the compressed format. The source is unscrambled in
// place; the destination must hold the whole output. Damaged input makes
// inflate fail (false); zlib never reads or writes outside the two buffers.
// Its memory is the transfer memory and zlib's own, as a stream's is; running
// out answers false.
BOOL fiSys::Inflate(fiSys*, void* source, UINT32 sourceLength, void* dest, UINT32 destLength) {
  if (!source || sourceLength <= 3) return FALSE;
  z_stream zs;
  std::memset(static_cast<void*>(&zs), 0, sizeof zs);  // zlib's default allocator
  if (inflateInit_(&zs, kZlibVersion, kZStreamSize) != Z_OK) return FALSE;
  UINT8* src = static_cast<UINT8*>(source);
  int r = Z_MEM_ERROR;
  if (ScramblerHandle* header = fiStream::MakeScrambler(ScramblerHeaderValue())) {
    UINT8 head[4];
    std::memcpy(head, src, 4);
    ScramblerDecrypt(header->state, head, 4);
    fiStream::EndScrambler(header);
    if (ScramblerHandle* body = fiStream::MakeScrambler(fiStream::LoadLE32(head))) {
      for (UINT32 at = 4; at < sourceLength;) {  // in pieces that fit the scrambler's signed count
        UINT32 n = sourceLength - at < 0x40000000u ? sourceLength - at : 0x40000000u;
        ScramblerDecrypt(body->state, src + at, static_cast<INT32>(n));
        at += n;
      }
      zs.next_in = src + 4;
      zs.avail_in = sourceLength - 4;
      UINT8 none;  // zlib wants an output address even for no room
      zs.next_out = dest ? static_cast<Bytef*>(dest) : &none;
      zs.avail_out = dest ? destLength : 0;
      r = inflate(&zs, Z_FINISH);
      fiStream::EndScrambler(body);
    }
  }
  inflateEnd(&zs);
  return r == Z_OK || r == Z_STREAM_END;
}
