// LoadTypeSymbols: the System symbol table from the resource "SYM2" into a
// pool, read through a stream over the resource's bytes where they lie.
#include "script/LoadTypeSymbols.h"

#include <cstring>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "platform/win/Resources.h"
#include "script/scSymbol.h"

namespace {

// A read-only stream over bytes that stay where they are (the program's
// resource): the table's reader takes the chunk straight from them instead
// of from a copy of the whole resource in a memory block (half a megabyte
// copied, and its pages faulted in, by every program that loads the
// table). It answers what a chunk reader asks of a stream: Read, RaiseError
// and, as a memory stream does, IsMemory, GetLength and Tell. Its method
// table lies in the static region, as a stream's first word refers to it
// with 32 bits; the stream itself lives on the caller's stack.
struct ResourceStream : fiFile {
  const UINT8* bytes;
  UINT32 size;
  UINT32 position = 0;

  ResourceStream(const void* data, UINT32 length) : bytes(static_cast<const UINT8*>(data)), size(length) {
    vtbl = Methods();
    sys = nullptr;
    compressed = FALSE;
    scrambler = nullptr;
  }
  static ResourceStream* Of(fiFile* self) { return static_cast<ResourceStream*>(self); }
  static BOOL Read(fiFile* self, void* buffer, INT32 count, INT32* done) {
    ResourceStream* s = Of(self);
    const UINT32 left = s->size - s->position;
    const UINT32 n = count < 0 ? 0 : static_cast<UINT32>(count) < left ? static_cast<UINT32>(count) : left;
    if (n) std::memcpy(buffer, s->bytes + s->position, n);
    s->position += n;
    if (done) *done = static_cast<INT32>(n);
    return count >= 0 && n == static_cast<UINT32>(count) ? TRUE : FALSE;
  }
  static BOOL IsMemory(fiFile*) { return TRUE; }
  static INT32 GetLength(fiFile* self) { return static_cast<INT32>(Of(self)->size); }
  static INT32 Tell(fiFile* self) { return static_cast<INT32>(Of(self)->position); }
  static void RaiseError(fiFile*, INT32 code) { exTHROW(code); }
  static const fiFileMethods* Methods() {
    static const fiFileMethods* table = [] {
      fiFileMethods t{};
      t.Read = Read;
      t.IsMemory = IsMemory;
      t.GetLength = GetLength;
      t.Tell = Tell;
      t.RaiseError = RaiseError;
      return MakeStaticTable(t);
    }();
    return table;
  }
};

}  // namespace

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
  // A host without a file service reads no table, as it has no streams.
  spInstance* host = pool->manager->host;
  if (!host->GetFiSys()) {
    exTHROW(exErrInvalidParam);
    return FALSE;
  }
  ResourceStream resource(bytes, size);
  fiFile* stream = &resource;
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
  exPopTry(FALSE);
  return TRUE;
}
