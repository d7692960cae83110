// The string table StrTable: every pool's packed, hashed store of
// zero-terminated texts (its root 0), which the pool's objects name by
// 32-bit string handles instead of pointers, so that names survive saving
// and loading. A handle also names its pool, so any table resolves handles
// of any loaded pool. The table is one memory block: the method table, then
// a bufTable (bufTable.h) filling the rest of the block. It is saved with
// its pool as a plain block and can be written on its own as a 'strT' chunk.
//
// 'strT' chunk (binding): the bytes 's','t','r','T'; a 32-bit little-endian
// length L; then L - 4 bytes: the buffer table cut after its last used entry
// (its word 0 holds that cut size, L - 4).
#pragma once

#include "core/kernel/spHandle.h"
#include "core/objects/bufTable.h"

struct StrTable;
struct fiFile;

constexpr UINT32 kStrTableChunk = FourCC("strT");
constexpr UINT32 kStrTableBlock = 2052;       // bytes of a new table's block: method table + 2048
constexpr UINT32 kStrTableGrowth = 2049;      // bytes added beyond the text when a table grows
constexpr UINT32 kStrTableCopyGrowth = 2048;  // CopyString's step for texts up to this length
// The largest buffer table: every entry index then fits the 20 index bits
// of a handle. Growing beyond raises 1; a chunk or image claiming more is refused.
constexpr UINT32 kStrTableMaxBytes = (strIndexMask + 1) * 4;

// StrTable's operations after the 17 of spHandle, in slot order.
struct StrTableMethods : spHandleMethods {
  strHandle (*Find)(StrTable* self, const CHAR* text);
  StrTable* (*Add)(StrTable* self, const CHAR* text, strHandle* out);
  UINT32 (*Get)(StrTable* self, strHandle handle, CHAR* buffer, INT32 size);
  CHAR* (*GetPtr)(StrTable* self, strHandle handle);
  UINT32 (*SetValue)(StrTable* self, strHandle handle, UINT32 value);
  UINT32 (*GetValue)(StrTable* self, strHandle handle);
  BOOL (*SerializeToFile)(StrTable* self, fiFile* stream);
  BOOL (*SerializeFromFile)(StrTable* self, fiFile* stream, StrTable** out);
  StrTable* (*CopyString)(StrTable* self, Pool* pool, strHandle handle, strHandle* out);
};
constexpr INT32 methNumStrTable = methNumspHandle + 9;
static_assert(sizeof(StrTableMethods) == methNumStrTable * 8);
SP_SLOT_LIST(StrTableMethods, spHandleMethods, Find, Add, Get, GetPtr, SetValue, GetValue, SerializeToFile,
             SerializeFromFile, CopyString);

// The table (8 bytes of instance; the buffer table runs on to the block's end).
//
// Handles: bits 0..19 an entry's index, bits 20..31 the id of the pool whose
// root 0 holds it (0: this table). A handle whose pool bits name no live
// pool with a string table (an id beyond the pool table or an empty entry)
// resolves to nothing: its text is an error 4, its lookups answer empty.
struct StrTable : spHandle {
  UINT32 buftab;  // word 0 of the buffer table

  const StrTableMethods* Ops() const { return static_cast<const StrTableMethods*>(vtbl.get()); }
  bufTable* GetBufTab() { return reinterpret_cast<bufTable*>(&buftab); }

  // Replaced operations of spHandle: Dispose does nothing; Save is
  // spHandle's; Load does what spHandle's does, which refuses any saved
  // chain (a string table saves no pointers), then checks the buffer table
  // of the image (error 12 for a damaged one).
  static void Dispose(spHandle* self);
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);

  // Operations in slot order. Those that may grow the table answer its
  // (possibly moved) address; callers store it. A moved table that is its
  // pool's root 0 stays the root.
  static strHandle Find(StrTable* self, const CHAR* text);
  // Adds a text (null: nothing, handle 0); raises 1 when it does not fit
  // even after compacting and growing (a text of 65524 bytes or more never
  // fits an entry).
  static StrTable* Add(StrTable* self, const CHAR* text, strHandle* out);
  // Copies min(L, size) bytes of the text (L its length with the zero) and
  // terminates a cut copy; a size of 0 or less writes nothing. Answers L, 0
  // for the empty handle. Error 4 for a handle that names no text.
  static UINT32 Get(StrTable* self, strHandle handle, CHAR* buffer, INT32 size);
  static CHAR* GetPtr(StrTable* self, strHandle handle);
  static UINT32 SetValue(StrTable* self, strHandle handle, UINT32 value);
  static UINT32 GetValue(StrTable* self, strHandle handle);
  static BOOL SerializeToFile(StrTable* self, fiFile* stream);
  // Reads a 'strT' chunk over the table. A wrong tag or a short read answers
  // FALSE; a damaged chunk raises 12 through the stream; either way the
  // table is left as it was.
  static BOOL SerializeFromFile(StrTable* self, fiFile* stream, StrTable** out);
  static StrTable* CopyString(StrTable* self, Pool* pool, strHandle handle, strHandle* out);

  // The text a handle names and its length with the zero (*length), without
  // raising: null for the empty handle, for pool bits that name no pool with
  // a string table, and for an index that names no zero-terminated entry.
  static const CHAR* Text(StrTable* self, strHandle handle, UINT32* length);

  static const StrTableMethods* Methods();
};
static_assert(sizeof(StrTable) == 8);

// The string table's descriptor kind: the standard descriptor operations
// with New replaced.
struct StrTableClass : spClass {
  // A table of kStrTableBlock bytes with 17 buckets in the pool, flagged as
  // an engine object and stored as the pool's root 0.
  static spHandle* New(spClass* self, Pool* pool);

  static const spClassMethods* Methods();
};

// The descriptor of StrTable ({2EF227BF-11AA-11D2-BA3A-0060081AEDA8}, 8
// bytes, super spHandle, variable size), built on first use.
spClass* StrTableClassDesc();

// The string table that holds a handle's text for an object of `holder`:
// the root 0 of the pool its bits 20..31 name when that pool is live and
// has one, the holder's root 0 when those bits are 0; else null.
StrTable* StrTableOfHandle(Pool* holder, strHandle handle);

// The pool's string table (root 0), made when the pool has none, so that
// strings copied or added for a save always have a table to go to.
StrTable* StrTableOfPool(Pool* pool);

// Lookups on a pool's table that never raise: the handle of a text in the
// pool's root 0 (0 when absent or the pool has no table), and the text of a
// handle (resolved as StrTableOfHandle does) copied as StrTable::Get does;
// FALSE with an empty buffer when the handle names no text.
strHandle PoolStringHandle(Pool* pool, const CHAR* text);
BOOL PoolStringText(Pool* pool, strHandle handle, CHAR* buffer, INT32 size);
