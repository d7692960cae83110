// LoadTypeSymbols: the System symbol table from the resource "SYM2" into a
// pool, through a memory block and a memory stream over it.
#include "script/LoadTypeSymbols.h"

#include <cstring>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "platform/win/Resources.h"
#include "script/scSymbol.h"

BOOL LoadTypeSymbols(Pool* pool) {
  HRSRC found = FindResourceA(0, MAKEINTRESOURCEA(1), "SYM2");
  if (!found) return FALSE;
  const void* bytes = LockResource(LoadResource(0, found));
  if (!bytes) return FALSE;
  return LoadTypeSymbolsFrom(pool, bytes, SizeofResource(0, found));
}

// The loaded table must be a System table with its Root record: a chunk of
// another kind reads nothing and would leave a table that no scope can use.
BOOL LoadTypeSymbolsFrom(Pool* pool, const void* bytes, UINT32 size) {
  spInstance* host = pool->manager->host;
  mmLow* low = host->GetMmLow();
  fiSys* files = host->GetFiSys();
  if (!files) {
    exTHROW(exErrInvalidParam);
    return FALSE;
  }
  mmLowHandle memory = low->vtbl->AllocHandle(low, size, FALSE);
  void* copy = memory ? low->vtbl->LockHandle(low, memory) : nullptr;
  if (!copy) {
    if (memory) low->vtbl->FreeHandle(low, memory);
    exTHROW(exErrOutOfMemory);
    return FALSE;
  }
  std::memcpy(copy, bytes, size);
  low->vtbl->UnlockHandle(low, memory);
  // The stream owns the memory once it is open and frees it when released;
  // an open that raises (no block for the stream) leaves it here.
  fiFile* stream = nullptr;
  exTRY {
    stream = files->Ops()->OpenMemoryStream(files, memory, static_cast<INT32>(size), fiModeRead);
    exPopTry(FALSE);
  }
  exCATCH {
    low->vtbl->FreeHandle(low, memory);
    exRethrow();
    return FALSE;
  }
  exEND
  if (!stream) {
    low->vtbl->FreeHandle(low, memory);
    exTHROW(exErrOutOfMemory);
    return FALSE;
  }
  PoolHold hold(pool);
  // A table made here replaces a void root; when the read fails the pool
  // gets its void root and flag back, so no half-read table is left that
  // a later type model would take for the pool's own.
  scSymbol* const voidRoot = pool->root3;
  const UINT32 voidFlag = pool->flags & poolfNoSymbols;
  scSymbol* made = nullptr;
  exTRY {
    scSymbol* table = PoolSymbolTable(pool);
    if (!table) {
      spClass* cls = scSymbolClassDesc();
      table = made = static_cast<scSymbol*>(cls->vtbl->New(cls, pool));
    }
    BOOL read = table && table->Ops()->SerializeFromFile(table, stream, &table);
    if (made) made = table;
    const auto* root =
        read ? static_cast<const SymRecord*>(table->Ops()->GetSymbolPtr(table, table->rootId)) : nullptr;
    if (!root || table->type != scLocSystem || root->tag != scTagRoot) {
      exSetErrorMessage("SYM2");
      exTHROW(exErrFileCorrupt);
    }
  }
  exCATCH {
    if (made) {
      made = pool->root3;  // the table as it stands after any move
      pool->root3 = voidRoot;
      pool->flags |= voidFlag;
      made->vtbl->Release(made);
    }
    exMarkRethrow();
  }
  exEND
  stream->vtbl->Release(stream);
  exPopTry(FALSE);
  return TRUE;
}
