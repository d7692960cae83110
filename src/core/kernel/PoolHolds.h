// What the memory manager knows of pool references beyond their counts,
// kept beside it in memory and never in a pool's or object's layout:
// the pools kept for the script class code that objects of other pools are
// bound to, the references a holder block (a package) holds on a pool as
// its own, and the pools that go with their last holder. The pool code
// (Pool.cpp) keeps and forgets these as pools die; one table per memory
// manager, dropped when the manager ends.
#pragma once

#include "core/kernel/piCom.h"

struct Pool;
struct mmSys;
struct KepFile;

// A pool whose script classes objects of other pools are bound to stays:
// each such pool holds a reference on it until it dies, and the pool keeps
// the table's reference beside them (refCount becomes 1 + those pools). It
// leaves its file (no file, chunk 0, not unloading), so that a load of its
// chunk reads a fresh copy and its file's unload passes it by. Answers
// whether the pool was kept.
bool mmKeepCodePool(Pool* code);
// The same for every pool of a file that unloads, counting only objects of
// pools outside the file (the file's own unload with it) or kept.
void mmKeepCodePoolsOf(mmSys* manager, const KepFile* file);

// The pools that hold a reference on `code` for their bound objects.
INT32 mmCodePoolHolders(const Pool* code);

// A pool that has died (its record freed; only its address is used): the
// references it held on code pools are given back (a code pool whose last
// holder this was gives back the table's reference too and goes), and the
// entries of holders in it or naming it are dropped.
void mmForgetPool(mmSys* manager, const Pool* pool);

// The references a holder block (an engine object of a pool) counts as its
// own on `pool`: 0 when it counts none there.
UINT32 mmHeldReferences(const void* holder, const Pool* pool);
// Records them (0 forgets the holder's entry).
void mmSetHeldReferences(const void* holder, Pool* pool, UINT32 count);

// The pool goes when its references fall to the table's alone: the next
// Release that leaves only 1 gives that one back too.
void mmReleaseWithLastHolder(Pool* pool);
// Whether Pool::Release, having left only the table's reference, gives it
// back; the mark is taken.
bool mmTakeLastHolderMark(Pool* pool);

// The manager ends: its whole table goes.
void mmForgetManager(const mmSys* manager);
