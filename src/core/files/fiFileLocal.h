// Helpers shared by the stream module's files: the pools a stream takes its
// own block from, and the memory of compressed transfers and scramblers,
// which is not the engine's.
#pragma once

#include <cstddef>

#include "core/files/fiFile.h"

struct Pool;

namespace fiStream {

// The pool that owns a block (a stream, a service).
Pool* BlockPool(const void* data);
// The host's low-level allocator, which holds the memory streams' buffers.
mmLow* HostLow(fiSys* sys);

// The memory of compressed transfers: a file stream's zlib state and its
// 8192-byte buffer, and every scrambler (holder and state). Why not the
// engine heap: the platform service's worker reads compressed streams (web
// and stream files queued through PreloadStreamFile) while the engine
// thread keeps allocating, and the memory manager's heap has no lock: it
// belongs to the engine thread alone. Decompressing on the
// engine thread instead would stall the frames that the asynchronous loads
// exist to keep running, so these transfers take memory of their own that
// any thread may take and give back: the platform's low heap, which has its
// own lock and lies below 2 GiB as the streams' 32-bit fields need. zlib's
// own state, window and buffers are only named by the zlib state's native
// pointers and come from zlib's default allocator. Nothing here raises:
// running out answers null, and the transfer fails by its result, which is
// all a read on the worker may do.
void* TransferAlloc(size_t bytes);  // zeroed, 16-byte aligned; null when none is left
void TransferFree(void* p);         // null is ignored
// Transfer allocations not yet given back (a leak check for tests).
INT32 LiveTransferBlocks();

// A scrambler from the key text and value in transfer memory, or null when
// memory ran out; and its end (a null scrambler is ignored).
ScramblerHandle* MakeScrambler(UINT32 value);
void EndScrambler(ScramblerHandle* scrambler);

// A little-endian 32-bit number in 4 bytes, and back.
UINT32 LoadLE32(const UINT8* p);
void StoreLE32(UINT8* p, UINT32 value);

// The stream whose last compressed transfer on this thread failed because
// its transfer memory ran out (null: none). A write path that then raises
// "write failed" through that stream raises "out of memory" instead
// (fiFile::RaiseError): the answer FALSE of a write does not tell the two.
void NoteTransferOutOfMemory(fiFile* stream);
bool TakeTransferOutOfMemory(fiFile* stream);

}  // namespace fiStream
