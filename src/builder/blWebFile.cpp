// Web package and stream file framing (blWebFile.h).
#include "builder/blWebFile.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/files/FileTable.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/spString.h"

namespace {

constexpr UINT32 kComponentMagic = FourCC("KWN2");
constexpr UINT32 kWebFileMagic = FourCC("KWC2");
constexpr UINT32 kStreamFileMagic = FourCC("KWS2");

void WriteOrRaise(fiFile* stream, const void* bytes, INT32 count) {
  if (!stream->vtbl->Write(stream, bytes, count, nullptr)) stream->vtbl->RaiseError(stream, exErrWriteFailed);
}

void WriteWord(fiFile* stream, UINT32 word) { WriteOrRaise(stream, &word, 4); }

// Ends the compressed section being written (its deflate stream finished and
// written) and turns compression off.
void FinishSection(fiFile* stream) {
  // With no section open this does nothing, so callers may use it after an uncompressed body or a
  // second time.
  if (!stream->compressed) return;
  const BOOL ok = stream->vtbl->Flush(stream);
  // The flag is cleared before a failed flush is raised, so the error leaves the stream with
  // compression off.
  stream->compressed = FALSE;
  if (!ok) stream->vtbl->RaiseError(stream, exErrWriteFailed);
}

void SeekOrRaise(fiFile* stream, INT32 at) {
  if (!stream->vtbl->Seek(stream, at)) stream->vtbl->RaiseError(stream, exErrWriteFailed);
}

// The record list of version 224 and above: the file table's dependency
// record of the component list, or its u32 0 when the list is empty.
void WriteRecordList(fiFile* stream, Pool* pool, UINT32 version, const CHAR* components) {
  // Below 224 not even the zero word is written; the body follows the header directly.
  if (version < kWebDependencyVersion) return;
  mmSys* mm = pool->manager;
  spInstance* host = mm ? mm->host.get() : nullptr;
  FileTable* table = host ? host->GetFiletbl() : nullptr;
  if (!table) exTHROW(exErrInvalidParam);
  const CHAR* list = components && *components ? components : nullptr;
  if (!table->Ops()->WriteDependencyRecord(table, stream, list))
    stream->vtbl->RaiseError(stream, exErrWriteFailed);
}

// The head's first 20 bytes: magic, version, header length, word 12 (two
// 16-bit halves in a stream file) and word 16.
void WriteHead(fiFile* stream, UINT32 magic, UINT32 version, UINT32 headerLength, UINT32 word12,
               UINT32 word16) {
  // Five 4-byte words make exactly 20 bytes, so writing the head again at position 0 replaces it
  // without touching what follows.
  const UINT32 head[5] = {magic, version, headerLength, word12, word16};
  WriteOrRaise(stream, head, sizeof head);
}

}  // namespace

BOOL blIsComponentFileName(const CHAR* fileName) {
  if (!fileName) return FALSE;
  // Only the last dot counts: "a.b.KWN" matches, "a.kwn.bak" does not, and a name without a dot
  // answers FALSE.
  const CHAR* dot = std::strrchr(fileName, '.');
  return dot && CompareNoCase(dot, ".kwn") == 0 ? TRUE : FALSE;
}

INT32 blWriteWebFile(fiFile* stream, Pool* pool, const blWebFileArgs* args) {
  const UINT32 magic = args->component ? kComponentMagic : kWebFileMagic;
  WriteHead(stream, magic, args->version, kWebHeadLength, 0, 0);
  WriteRecordList(stream, pool, args->version, args->components);
  UINT32 rawLength = 0;
  // Compression starts only here, so the head and record list stay plain bytes.
  stream->compressed = args->uncompressed ? FALSE : TRUE;
  if (args->component) {
    // A raw-data pool keeps its bytes in the block its fourth root names.
    void* raw = (pool->flags & kPoolRawData) ? static_cast<void*>(pool->root3.get()) : nullptr;
    if (!raw) {
      stream->compressed = FALSE;
      exTHROW(exErrFileCorrupt);
      return 0;
    }
    // The length before compression comes from the block's heap header; it goes into word 16 when
    // the head is rewritten below.
    rawLength = BlockHeader(raw)->size;
    WriteOrRaise(stream, raw, static_cast<INT32>(rawLength));
  } else {
    MarkArgs web{mtMarkWeb, FALSE};
    pool->vtbl->WriteToStream(pool, stream, &web);
  }
  FinishSection(stream);
  // Taken after the section is finished, so the length includes the last compressed bytes.
  const INT32 size = stream->vtbl->GetLength(stream);
  if (args->component) {
    SeekOrRaise(stream, 0);
    WriteHead(stream, magic, args->version, kWebHeadLength, 0, rawLength);
    SeekOrRaise(stream, size);
  }
  return size;
}

// The head and directory are written twice: first with placeholders, because offsets, size and bit
// rate are known only after the body, then over the same bytes. Their lengths must therefore not
// change in between.
INT32 blWriteStreamFile(fiFile* stream, Pool* pool, blStreamFileArgs* args) {
  // Rounds up: 4500 ms gives 6499 / 2000 = 3 blocks, 4000 ms gives 2, and 0 ms gives none.
  const INT32 n = static_cast<INT32>((args->durationMs + kStreamBlockMs - 1) / kStreamBlockMs);
  // One offset per block plus the file's end: 3 blocks take 16 bytes, making the header length 48.
  // The record list is not counted in it.
  const INT32 directoryLength = args->seekable ? 4 * n + 4 : 0;
  const UINT32 headerLength = static_cast<UINT32>(kStreamHeadLength + directoryLength);
  // The block length fills the upper half; the lower half stays zero until the bit rate is or-ed
  // in.
  const UINT32 word12 = static_cast<UINT32>(kStreamBlockMs) << 16;
  std::vector<UINT32> directory(static_cast<size_t>(n) + 1, 0);
  args->blocks = n;
  WriteHead(stream, kStreamFileMagic, args->version, headerLength, word12, args->durationMs);
  const UINT32 record[3] = {static_cast<UINT32>(kStreamBlockRecord), args->seekable ? 32u : 0u,
                            static_cast<UINT32>(n)};
  WriteOrRaise(stream, record, sizeof record);
  if (directoryLength > 0) WriteOrRaise(stream, directory.data(), directoryLength);
  WriteRecordList(stream, pool, args->version, args->components);
  stream->compressed = TRUE;
  MarkArgs marks{mtMarkStream, FALSE};
  // The pool goes ahead of the blocks. Without a directory, its section simply runs on through
  // every block and the end mark.
  pool->vtbl->WriteToStream(pool, stream, &marks);
  REAL start = 0.0f;
  for (INT32 i = 0; i < n; ++i) {
    if (args->seekable) {
      // The previous section, for block 0 the pool's, must end before Tell, so that the recorded
      // offset is where this block's own section begins.
      FinishSection(stream);
      directory[static_cast<size_t>(i)] = static_cast<UINT32>(stream->vtbl->Tell(stream));
      stream->compressed = TRUE;
    }
    // The stamp is the block's start in milliseconds: block 3 starts at 6.0 s and gets 6000.
    WriteWord(stream, static_cast<UINT32>(start * 1000.0f));
    if (args->writeBlock && !args->writeBlock(stream, i, start, args->user)) {
      FinishSection(stream);
      stream->vtbl->RaiseError(stream, exErrWriteFailed);
      return 0;
    }
    // A zero word closes each block, so one without a callback is just its stamp and this word.
    WriteWord(stream, 0);
    start += 2.0f;
  }
  // The end mark stands where the next block's time stamp would be.
  WriteWord(stream, kStreamEndMark);
  FinishSection(stream);
  const INT32 size = stream->vtbl->GetLength(stream);
  args->fileSize = static_cast<UINT32>(size);
  if (args->finish) args->finish(args);
  // Read only after finish has run, since that callback may set it; a seekable stream replaces it
  // with a computed rate.
  UINT32 bitRate = args->linearBitRate;
  if (args->seekable) {
    // The closing entry lets block i span from entry i to entry i + 1, the last block included.
    directory[static_cast<size_t>(n)] = static_cast<UINT32>(size);
    // Kilobits per second of the blocks; a stream of no length has none.
    const uint64_t bits = 8ull * (static_cast<UINT32>(size) - directory[0]);
    // Bits per millisecond equal kilobits per second: 50000 bytes over 4000 ms give 400000 / 4000
    // = 100.
    bitRate = args->durationMs && n > 0 ? static_cast<UINT32>(bits / args->durationMs) : 0u;
  }
  // Masked to 16 bits so that it cannot spill into the block length in the upper half of word 12.
  args->bitRate = bitRate & 0xFFFF;
  SeekOrRaise(stream, 0);
  WriteHead(stream, kStreamFileMagic, args->version, headerLength, word12 | args->bitRate, args->durationMs);
  if (directoryLength > 0) {
    SeekOrRaise(stream, kStreamHeadLength);
    WriteOrRaise(stream, directory.data(), directoryLength);
  }
  // Leaves the stream at its end rather than behind the rewritten directory.
  SeekOrRaise(stream, size);
  return size;
}
