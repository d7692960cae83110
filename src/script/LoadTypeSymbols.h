// Loading the engine's own declarations, the System symbol table, from the
// program's resource "SYM2" (id 1): a 'SymT' chunk followed by its 'strT'
// chunk, as a System compile writes it to "system.sm2".
#pragma once

#include "generic/Types.h"

struct Pool;

// Loads the resource into the pool's symbol table, made through scSymbol's
// New when the pool has none or its symbol-table root is void. FALSE when
// the program has no such resource (nothing done). A chunk that is refused
// or cut short, or that gives no System table with a Root record, raises 12.
BOOL LoadTypeSymbols(Pool* pool);

// The same from the resource's bytes, read through a stream over them where
// they lie (no copy of the whole resource is made).
BOOL LoadTypeSymbolsFrom(Pool* pool, const void* bytes, UINT32 size);
