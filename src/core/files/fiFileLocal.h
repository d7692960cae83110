// Helpers shared by the stream module's files: the pools a stream takes its
// memory from, engine blocks aligned for native structures, and the 'cmpb'
// memory of zlib and the scramblers, whose hooks never let a raise cross
// into that code.
#pragma once

#include "core/files/fiFile.h"

struct Pool;

namespace fiStream {

// The pool that owns a block (a stream, a service).
Pool* BlockPool(const void* data);
// The host instance's pool, which zlib and the scramblers take memory from.
Pool* HostPool(fiSys* sys);
// The host's low-level allocator, which holds the memory streams' buffers.
mmLow* HostLow(fiSys* sys);

// A block of size bytes from pool, its address aligned to 16 bytes. Block
// data is only 4-byte aligned, so the block is taken up to 16 bytes larger
// and the word before the aligned address keeps the block's own address for
// AlignedFree. Raises 1 when memory runs out.
void* AlignedAlloc(Pool* pool, UINT32 size, UINT32 tag);
void AlignedFree(void* p);

// Where the allocation hooks of zlib and the scramblers take memory and
// leave the first error they caught. The hooks answer null instead of
// raising through that code; RaiseCaught raises the error again once it has
// returned.
struct AllocContext {
  Pool* pool;
  INT32 caught;  // 0 when nothing failed
};
void* CmpbAlloc(void* context, UINT32 count, UINT32 size);
void CmpbFree(void* context, void* p);
void RaiseCaught(const AllocContext& context);

// A scrambler from the key text and value with 'cmpb' memory, or null (the
// error left in the context); and its end.
ScramblerHandle* MakeScrambler(AllocContext* context, UINT32 value);
void EndScrambler(AllocContext* context, ScramblerHandle* scrambler);

// A little-endian 32-bit number in 4 bytes, and back.
UINT32 LoadLE32(const UINT8* p);
void StoreLE32(UINT8* p, UINT32 value);

}  // namespace fiStream
