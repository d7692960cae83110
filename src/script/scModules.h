// What the built-in script modules share: their making, and the checks of
// the words scripts hand them. A script may
// pass any 32-bit word as a pointer, so a module proves that a text, an
// array, an object or a pool is what it claims before it reads through it,
// and raises 17 otherwise, as the machine does for its own bad addresses.
#pragma once

#include <cstdint>

#include "core/kernel/piCom.h"

struct Pool;
struct spInstance;

// The factory of a built-in module: a bare service of size bytes from the
// host's pool with one reference, its slot count kept in its block's tag
// word so that the machine accepts calls on the slots below it. Answers 0,
// or -1 when there is no memory.
INT32 NewScriptModule(spInstance* host, UINT32 size, const void* methods, UINT32 numMethods, void** out);

// Whether table is the method table of a script module (NewScriptModule):
// a module proves each word it is given itself, so the machine's argument
// gate leaves its calls alone. Other services a script may call (physics,
// a render device) have their words checked as engine classes' are.
bool scIsModuleTable(const void* table);

// Raises 17 and answers false (a raise may return to its caller).
bool scArgFault();

// Whether text may be read up to its terminator: inside the live block of
// the host's heap that holds it, or, away from every heap segment, in memory
// the machine's loads read (the static region, what a native caller lent on
// its stack), found page by page so that nothing past that memory is touched. A text in a block
// header, a free block or another host's heap is refused, as is null.
bool scTextReadable(spInstance* host, const CHAR* text);

// Whether bytes of words at p lie in memory the machine itself would read
// (or write, with write set: every word open to scripts in the side table),
// page by page, since an array may span pages.
// The words must lie on a 4-byte boundary, as the engine lays out every
// array and record of words. A write into the heap must also stay inside
// the live block that holds p (the running host's heap), so that no count
// a script chose carries it over the blocks' headers.
bool scRangeAccessible(const void* p, uint64_t bytes, bool write);

// Whether p is the data start of a live engine object of the host's heap.
bool scIsEngineObject(spInstance* host, const void* p);

// Whether p is a pool record of the host: a live 'Pool' block that the
// memory manager's pool table lists under its id.
bool scIsHostPool(spInstance* host, const Pool* p);
