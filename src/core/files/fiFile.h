// The engine's stream fiFile: every byte the engine reads or writes passes
// through one. The platform service makes two kinds with one set of
// operations: a file stream over a C library stream, which can also compress
// and scramble what passes through it, and a memory stream over a moveable
// global-memory buffer that grows while it is written.
//
// Compressed file format (a file stream whose compressed flag is set):
//   offset 0, 4 bytes: the body value (little-endian), scrambled with a
//                      scrambler made from the fixed header value
//   offset 4, rest:    a zlib stream (zlib header, deflate data, checksum)
//                      scrambled as one continuous stream by a scrambler made
//                      from the body value
// It is written and read in blocks of 8192 bytes; block boundaries leave no
// trace in the file.
#pragma once

#include "core/files/fiSys.h"
#include "core/kernel/exCodes.h"
#include "core/kernel/mmLow.h"

struct ScramblerHandle;
struct z_stream_s;
struct fiFile;
struct fiMemoryStream;

typedef fiFile* fiHandle;

// Open modes of both kinds.
enum fiOpenMode : INT32 {
  fiModeRead = 0,           // file "rb";  memory readable
  fiModeWrite = 1,          // file "wb";  memory writable
  fiModeReadWrite = 2,      // file "rb+"; memory readable, writable
  fiModeReadText = 3,       // file "r";   memory readable, text
  fiModeWriteText = 4,      // file "w";   memory writable, text
  fiModeReadWriteText = 5,  // file "r+";  memory readable, writable, text
};

// Memory stream mode flags.
enum fiMemoryFlags : UINT32 {
  fimReadable = 1,
  fimWritable = 2,
  fimOwnBuffer = 4,  // the stream made the buffer
  fimText = 8,
};

// Allocation tags.
constexpr UINT32 kFileStreamTag = FourCC("fiFl");
constexpr UINT32 kMemoryStreamTag = FourCC("fiMm");
constexpr UINT32 kCopyTag = FourCC("Fcpy");  // CopyFrom's buffer
// The tags the text gives the zlib state, the compression buffer and zlib's
// and the scramblers' memory. None of these is an engine block here (they are
// transfer memory, fiFileLocal.h); checks use the tags to see none appears.
constexpr UINT32 kZStateTag = FourCC("Fcmp");   // the zlib stream state
constexpr UINT32 kZBufferTag = FourCC("Fcmb");  // the compression buffer
constexpr UINT32 kCmpbTag = FourCC("cmpb");     // zlib's and the scramblers' memory

constexpr INT32 kFiBlockBytes = 8192;       // compression buffer and copy block
constexpr INT32 kFiMemoryStep = 4096;       // a memory stream grows in these steps
constexpr INT32 kFiMaxMemory = 0x7FFFF000;  // the largest memory-stream capacity (32-bit positions)

// The operations in method-table order; counts and positions are 32-bit.
struct fiFileMethods {
  HRESULT (*QueryInterface)(fiFile* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(fiFile* self);
  UINT32 (*Release)(fiFile* self);
  BOOL (*Read)(fiFile* self, void* buffer, INT32 count, INT32* done);  // done may be null
  BOOL (*Write)(fiFile* self, const void* buffer, INT32 count, INT32* done);
  BOOL (*Flush)(fiFile* self);
  BOOL (*ReadLine)(fiFile* self, CHAR* buffer, INT32 size);
  BOOL (*WriteString)(fiFile* self, const CHAR* text);
  BOOL (*ReadChar)(fiFile* self, CHAR* out);
  INT32 (*UngetChar)(fiFile* self, INT32 c);
  BOOL (*WriteChar)(fiFile* self, CHAR c);
  BOOL (*IsEof)(fiFile* self);
  BOOL (*Seek)(fiFile* self, INT32 position);  // from the start
  INT32 (*Tell)(fiFile* self);
  INT32 (*GetLength)(fiFile* self);
  BOOL (*SetLength)(fiFile* self, INT32 length);  // only shortens
  BOOL (*GetName)(fiFile* self, CHAR* out);       // out: 256 bytes
  BOOL (*CopyFrom)(fiFile* self, fiFile* source, INT32 count);
  BOOL (*IsMemory)(fiFile* self);
  void (*RaiseError)(fiFile* self, INT32 code);
  void* (*SetScramble)(fiFile* self, UINT32 value);
};
SP_SLOT_LIST(fiFileMethods, spNoSlots, QueryInterface, AddRef, Release, Read, Write, Flush, ReadLine,
             WriteString, ReadChar, UngetChar, WriteChar, IsEof, Seek, Tell, GetLength, SetLength, GetName,
             CopyFrom, IsMemory, RaiseError, SetScramble);
constexpr INT32 fiFileNumMethods = 21;
static_assert(sizeof(fiFileMethods) == fiFileNumMethods * 8);

// The fields both kinds begin with; a stream is a tagged block of the
// memory manager whose reference count is the stream's.
struct fiFile {
  ptr32<const fiFileMethods> vtbl;
  ptr32<fiSys> sys;                  // the owning platform service
  BOOL compressed;                   // set by the opener; file streams only
  ptr32<ScramblerHandle> scrambler;  // null when none

  // The operations both kinds share (fiFile.cpp).
  static HRESULT QueryInterface(fiFile* self, const GUID* iid, void** out);
  static UINT32 AddRef(fiFile* self);
  static BOOL WriteString(fiFile* self, const CHAR* text);
  static BOOL ReadChar(fiFile* self, CHAR* out);
  static BOOL WriteChar(fiFile* self, CHAR c);
  static BOOL CopyFrom(fiFile* self, fiFile* source, INT32 count);
  static void RaiseError(fiFile* self, INT32 code);
  static void* SetScramble(fiFile* self, UINT32 value);
};
static_assert(sizeof(fiFile) == 16);

// A file stream: 288 bytes.
struct fiFileStream : fiFile {
  INT32 mode;                // fiOpenMode
  UINT32 stream;             // the C library stream (CRTFILE)
  FILENAME path;             // the full path, recorded at open time
  ptr32<z_stream_s> zstate;  // made on the first compressed transfer; sizeof(z_stream), 16-byte aligned
  ptr32<UINT8> buffer;       // 8192 bytes, with zstate

  static UINT32 Release(fiFile* self);
  static BOOL Read(fiFile* self, void* buffer, INT32 count, INT32* done);
  static BOOL Write(fiFile* self, const void* buffer, INT32 count, INT32* done);
  static BOOL Flush(fiFile* self);
  static BOOL ReadLine(fiFile* self, CHAR* buffer, INT32 size);
  static INT32 UngetChar(fiFile* self, INT32 c);
  static BOOL IsEof(fiFile* self);
  static BOOL Seek(fiFile* self, INT32 position);
  static INT32 Tell(fiFile* self);
  static INT32 GetLength(fiFile* self);
  static BOOL SetLength(fiFile* self, INT32 length);
  static BOOL GetName(fiFile* self, CHAR* out);
  static BOOL IsMemory(fiFile* self);

  // The compressed format (fiFileCompressed.cpp).
  static BOOL CompressedRead(fiFileStream* self, void* buffer, INT32 count, INT32* done);
  static BOOL CompressedWrite(fiFileStream* self, const void* buffer, INT32 count, INT32* done);
  static BOOL FinishCompression(fiFileStream* self);
  static void EndCompression(fiFileStream* self);

  static const fiFileMethods* Methods();
};
static_assert(sizeof(fiFileStream) == 288);

// The memory stream's table: fiFile's operations, then three of its own.
struct fiMemoryStreamMethods : fiFileMethods {
  BOOL (*Init)(fiMemoryStream* self, mmLowHandle handle, INT32 size, INT32 mode);
  mmLowHandle (*GetHandle)(fiMemoryStream* self);
  mmLowHandle (*Detach)(fiMemoryStream* self);
};
static_assert(sizeof(fiMemoryStreamMethods) == (fiFileNumMethods + 3) * 8);
SP_SLOT_LIST(fiMemoryStreamMethods, fiFileMethods, Init, GetHandle, Detach);

// A memory stream: 40 bytes. Position and length never exceed the capacity,
// and the capacity never exceeds what the buffer holds.
struct fiMemoryStream : fiFile {
  mmLowHandle handle;  // 0 when none
  ptr32<UINT8> data;   // the locked buffer; null when none
  INT32 position;
  INT32 length;  // bytes of valid data
  INT32 capacity;
  UINT32 flags;  // fiMemoryFlags

  const fiMemoryStreamMethods* Ops() const { return static_cast<const fiMemoryStreamMethods*>(vtbl.get()); }

  static UINT32 Release(fiFile* self);
  static BOOL Read(fiFile* self, void* buffer, INT32 count, INT32* done);
  static BOOL Write(fiFile* self, const void* buffer, INT32 count, INT32* done);
  static BOOL Flush(fiFile* self);
  static BOOL ReadLine(fiFile* self, CHAR* buffer, INT32 size);
  static INT32 UngetChar(fiFile* self, INT32 c);
  static BOOL IsEof(fiFile* self);
  static BOOL Seek(fiFile* self, INT32 position);
  static INT32 Tell(fiFile* self);
  static INT32 GetLength(fiFile* self);
  static BOOL SetLength(fiFile* self, INT32 length);
  static BOOL GetName(fiFile* self, CHAR* out);
  static BOOL IsMemory(fiFile* self);
  static BOOL Init(fiMemoryStream* self, mmLowHandle handle, INT32 size, INT32 mode);
  static mmLowHandle GetHandle(fiMemoryStream* self);
  static mmLowHandle Detach(fiMemoryStream* self);

  static const fiMemoryStreamMethods* Methods();
};
static_assert(sizeof(fiMemoryStream) == 40);

// One owner of a stream's position at a time. The request worker seeks and
// reads a stream that the engine thread also seeks, reads and writes (a
// package's chunk preloads beside its at-once loads, saves and header
// writes); each seek-and-transfer on a stream that the worker may read is
// held under this lock, on the worker and on the engine thread alike.
//
// A lock rather than positioned reads on the worker: a file stream is a
// buffered C library stream, and a read at a position of its descriptor
// would not see bytes the engine thread has written but not yet flushed
// from the stream's buffer (nor leave that buffer consistent with the
// descriptor); a compressed stream's position is its zlib and scrambler
// state, which has no positioned form; and a memory stream has no
// descriptor at all. The lock keeps one rule for every kind of stream.
//
// The locks are a fixed set of recursive mutexes chosen by the stream's
// address, so no stream carries one and none outlives its stream; two
// streams may share a mutex, which only serializes them. Recursive: the
// engine thread may hold it while a transfer of its own takes it again.
// The worker holds at most one and waits for nothing while it does, so the
// engine thread, the only other user, can always get it in the end.
class fiStreamPositionLock {
 public:
  explicit fiStreamPositionLock(const fiFile* stream);
  ~fiStreamPositionLock();
  fiStreamPositionLock(const fiStreamPositionLock&) = delete;
  fiStreamPositionLock& operator=(const fiStreamPositionLock&) = delete;

 private:
  void* mutex_;
};

// Whole-count reads and writes of a chunk reader or writer, and its refusal
// of a damaged chunk: error 12 raised through the stream, which names its file.
inline BOOL StreamReadAll(fiFile* stream, void* buffer, UINT32 count) {
  return stream->vtbl->Read(stream, buffer, static_cast<INT32>(count), nullptr);
}
inline BOOL StreamWriteAll(fiFile* stream, const void* buffer, UINT32 count) {
  return stream->vtbl->Write(stream, buffer, static_cast<INT32>(count), nullptr);
}
inline void StreamRefuse(fiFile* stream) { stream->vtbl->RaiseError(stream, exErrFileCorrupt); }
