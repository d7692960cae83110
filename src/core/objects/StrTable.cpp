// StrTable: handles and their resolution across pools, adding and copying
// strings with the table's growth, the 'strT' chunk both ways, the class's
// New that makes a pool's root 0, and the pool-level lookups other classes use.
#include "core/objects/StrTable.h"

#include <cstring>
#include <string>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"

namespace {

// This table's pool id in the handle's pool bits.
UINT32 PoolBits(StrTable* self) {
  Pool* pool = PoolOf(self);
  return pool ? static_cast<UINT32>(pool->poolId) << strPoolShift : 0u;
}

// The table a handle's pool bits name, seen from `self` (0: self).
StrTable* TableOf(StrTable* self, strHandle handle) {
  return (handle >> strPoolShift) == 0 ? self : StrTableOfHandle(PoolOf(self), handle);
}

// The text of a non-empty handle; raises 4 when it names none.
const CHAR* TextOrRaise(StrTable* self, strHandle handle, UINT32* length) {
  const CHAR* text = StrTable::Text(self, handle, length);
  if (!text) exTHROW(exErrInvalidParam);
  return text;
}

// Enlarges the table's block by `extra` bytes and lets the buffer table take
// the new space (and any space a trim left behind). Raises 1 when the table
// would pass kStrTableMaxBytes. Answers the (possibly moved) table, or null.
StrTable* Grow(StrTable* self, UINT32 extra) {
  Pool* pool = PoolOf(self);
  UINT32 size;
  if (__builtin_add_overflow(BlockHeader(self)->size, extra, &size) || size - 4 > kStrTableMaxBytes) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  // Making room may release pools that only the pool table holds; this
  // pool must outlive the move.
  PoolHold hold(pool);
  auto* moved = static_cast<StrTable*>(pool->vtbl->ResizeBlock(pool, self, size));
  if (!moved) return nullptr;
  BufTableMoved(self->GetBufTab(), moved->GetBufTab());
  BufTableGrow(moved->GetBufTab(), size - 4);
  return moved;
}

bool InsideBlock(const void* block, const void* p) {
  const UINT8* base = static_cast<const UINT8*>(block);
  const UINT8* at = static_cast<const UINT8*>(p);
  return at >= base && at < base + BlockHeader(block)->size;
}

// Adds a text of `length` bytes (zero included): an equal stored one, else
// an insert, after compacting, after growing by `extra` bytes. fetch(table)
// answers the text's address anew after the table moved. Raises 1 when it
// does not fit; *index gets the entry (0 on failure).
//
// A text that lies inside this table and is not found there is no entry's
// text: a handle of a damaged table naming the middle of an entry gives
// such a text, which may lie in free space or in a free entry's header. The
// insert, the compaction and the growth write exactly there, so that the
// entry would be stored under the hash of bytes it no longer holds (a
// table the chunk check refuses once written): it is inserted from a copy.
template <class Fetch>
StrTable* Store(StrTable* self, const CHAR* text, UINT32 length, UINT32 extra, Fetch&& fetch, UINT32* index) {
  bufTable* t = self->GetBufTab();
  *index = BufTableFind(t, text, length);
  if (*index) return self;
  std::string copy;
  if (InsideBlock(self, text)) {
    copy.assign(text, length);
    text = copy.data();
  }
  *index = BufTableInsert(t, text, length);
  if (*index) return self;
  BufTableCompact(t);
  *index = BufTableInsert(t, text, length);
  if (*index) return self;
  StrTable* grown = Grow(self, extra);
  if (!grown) return self;
  text = copy.empty() ? fetch(grown) : copy.data();
  *index = text ? BufTableInsert(grown->GetBufTab(), text, length) : 0;
  if (!*index) exTHROW(exErrOutOfMemory);
  return grown;
}

// The length with the zero of a text that an entry can hold; 0 (after
// raising 1) for one of bufMaxPiece bytes or more.
UINT32 StorableLength(const CHAR* text) {
  size_t n = strnlen(text, bufMaxPiece);
  if (n >= bufMaxPiece) {
    exTHROW(exErrOutOfMemory);
    return 0;
  }
  return static_cast<UINT32>(n) + 1;
}

}  // namespace

StrTable* StrTableOfHandle(Pool* holder, strHandle handle) {
  if (!holder) return nullptr;
  UINT32 id = handle >> strPoolShift;
  if (id == 0) return holder->root0;
  mmSys* m = holder->manager;
  if (!m || !m->poolTable || id >= static_cast<UINT32>(m->poolTableCapacity)) return nullptr;
  Pool* p = m->poolTable.get()[id];
  return p ? p->root0.get() : nullptr;
}

StrTable* StrTableOfPool(Pool* pool) {
  if (!pool->root0) {
    spClass* cls = StrTableClassDesc();
    cls->vtbl->New(cls, pool);
  }
  return pool->root0;
}

strHandle PoolStringHandle(Pool* pool, const CHAR* text) {
  StrTable* table = pool ? pool->root0.get() : nullptr;
  return table ? table->Ops()->Find(table, text) : 0;
}

BOOL PoolStringText(Pool* pool, strHandle handle, CHAR* buffer, INT32 size) {
  StrTable* table = StrTableOfHandle(pool, handle);
  UINT32 length;
  if (!table || !StrTable::Text(table, handle, &length)) {
    if (buffer && size > 0) buffer[0] = 0;
    return FALSE;
  }
  table->Ops()->Get(table, handle, buffer, size);
  return TRUE;
}

const CHAR* StrTable::Text(StrTable* self, strHandle handle, UINT32* length) {
  UINT32 index = handle & strIndexMask;
  StrTable* table = index ? TableOf(self, handle) : nullptr;
  if (!table) return nullptr;
  bufTable* t = table->GetBufTab();
  bufEntry* e = BufTableHeader(t, index);
  if (!e || e->length == 0 || t->Data(index)[e->length - 1] != 0) return nullptr;
  *length = e->length;
  return reinterpret_cast<const CHAR*>(t->Data(index));
}

void StrTable::Dispose(spHandle*) {}

INT32 StrTable::Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses) {
  return spHandle::Save(self, tmpPool, bindList, newAddresses);
}

// The image comes from a file. A string table saves no pointers, so the
// loading rule refuses any chain (a chain over the buffer table would turn
// its words into addresses); then the buffer table must lie in the block
// and pass the check before any entry is used, and nothing changes it after.
void StrTable::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!LoadFields(self, fixup, bindList, nullptr)) return;
  mmBlockHeader* h = BlockHeader(self);
  bufTable* t = static_cast<StrTable*>(self)->GetBufTab();
  BufTableForget(t);
  if (h->size < 4 + 16 || t->size < 16 || t->size > h->size - 4 || t->size > kStrTableMaxBytes ||
      !BufTableCheck(t))
    exTHROW(exErrFileCorrupt);
}

strHandle StrTable::Find(StrTable* self, const CHAR* text) {
  if (!text) return 0;
  size_t n = strnlen(text, bufMaxPiece);
  if (n >= bufMaxPiece) return 0;  // never stored
  UINT32 index = BufTableFind(self->GetBufTab(), text, static_cast<UINT32>(n) + 1);
  return index ? PoolBits(self) | index : 0;
}

StrTable* StrTable::Add(StrTable* self, const CHAR* text, strHandle* out) {
  if (out) *out = 0;
  if (!text) return self;
  UINT32 length = StorableLength(text);
  if (!length) return self;
  // A text inside the table itself is stored from a copy (Store), so the
  // text stays where it is when the table moves.
  auto fetch = [&](StrTable*) { return text; };
  UINT32 index;
  StrTable* table = Store(self, text, length, length - 1 + kStrTableGrowth, fetch, &index);
  if (index && out) *out = PoolBits(table) | index;
  return table;
}

UINT32 StrTable::Get(StrTable* self, strHandle handle, CHAR* buffer, INT32 size) {
  if ((handle & strIndexMask) == 0) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  UINT32 length;
  const CHAR* text = TextOrRaise(self, handle, &length);
  if (!text) return 0;
  // A size of 0 copies nothing and writes no terminator (none fits).
  if (buffer && size > 0) {
    UINT32 n = length < static_cast<UINT32>(size) ? length : static_cast<UINT32>(size);
    std::memcpy(buffer, text, n);
    if (n < length) buffer[n - 1] = 0;
  }
  return length;
}

CHAR* StrTable::GetPtr(StrTable* self, strHandle handle) {
  if ((handle & strIndexMask) == 0) return nullptr;
  UINT32 length;
  return const_cast<CHAR*>(TextOrRaise(self, handle, &length));
}

UINT32 StrTable::SetValue(StrTable* self, strHandle handle, UINT32 value) {
  StrTable* table = TableOf(self, handle);
  if (!table) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  return BufTableSetValue(table->GetBufTab(), handle & strIndexMask, value);
}

UINT32 StrTable::GetValue(StrTable* self, strHandle handle) {
  StrTable* table = TableOf(self, handle);
  if (!table) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  return BufTableGetValue(table->GetBufTab(), handle & strIndexMask);
}

BOOL StrTable::SerializeToFile(StrTable* self, fiFile* stream) {
  if (!stream) return FALSE;
  bufTable* t = self->GetBufTab();
  UINT32 size = BufTableTrim(t);
  const UINT32 head[2] = {kStrTableChunk, size + 4};
  return StreamWriteAll(stream, head, sizeof(head)) && StreamWriteAll(stream, t, size) ? TRUE : FALSE;
}

// The chunk is read into a scratch block and checked there, so that a short
// read or a damaged chunk leaves the table as it was; only a good table is
// copied over it.
BOOL StrTable::SerializeFromFile(StrTable* self, fiFile* stream, StrTable** out) {
  if (out) *out = self;
  if (!stream) return FALSE;
  UINT32 tag, length;
  if (!StreamReadAll(stream, &tag, 4) || tag != kStrTableChunk || !StreamReadAll(stream, &length, 4))
    return FALSE;
  // At least the three header words and one bucket head; never more than a
  // handle can index.
  if (length < 4 + 16 || (length & 3u) != 0 || length - 4 > kStrTableMaxBytes) {
    StreamRefuse(stream);
    return FALSE;
  }
  UINT32 bytes = length - 4;
  Pool* pool = PoolOf(self);
  PoolHold hold(pool);
  void* scratch = pool->vtbl->Alloc(pool, bytes, kStrTableChunk);
  if (!scratch) return FALSE;
  StrTable* table = self;
  BOOL ok = FALSE;
  exTRY {
    if (StreamReadAll(stream, scratch, bytes)) {
      auto* read = static_cast<bufTable*>(scratch);
      if (read->size != bytes || !BufTableCheck(read)) {
        StreamRefuse(stream);
      } else {
        if (BlockHeader(table)->size < length)
          table = static_cast<StrTable*>(pool->vtbl->ResizeBlock(pool, table, length));
        if (table) {
          BufTableForget(table->GetBufTab());
          std::memcpy(table->GetBufTab(), scratch, bytes);
          BufTableGrow(table->GetBufTab(), BlockHeader(table)->size - 4);
          ok = TRUE;
        }
      }
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  if (out && table) *out = table;
  pool->vtbl->ReleaseBlock(pool, scratch);
  exPopTry(FALSE);
  return ok;
}

StrTable* StrTable::CopyString(StrTable* self, Pool* pool, strHandle handle, strHandle* out) {
  if (out) *out = 0;
  if ((handle & strIndexMask) == 0) return self;
  // The source text is fetched again after a growth: the source pool is
  // held meanwhile, and its table may be this one.
  PoolHold hold(pool);
  auto fetch = [&](StrTable*) {
    StrTable* source = StrTableOfHandle(pool, handle);
    UINT32 n;
    return source ? StrTable::Text(source, handle, &n) : nullptr;
  };
  const CHAR* text = fetch(self);
  if (!text) {
    exTHROW(exErrInvalidParam);
    return self;
  }
  UINT32 length = StorableLength(text);
  if (!length) return self;
  // Enlarged by 2048 bytes, or by the text's length plus 2049 for longer
  // texts; at least by one entry of the text, which 2048 bytes do not hold
  // for texts of 2036 to 2048 characters.
  UINT32 extra = length - 1 > kStrTableCopyGrowth ? length - 1 + kStrTableGrowth : kStrTableCopyGrowth;
  UINT32 entry = bufEntryHeader + ((length + 3) & ~3u);
  if (extra < entry) extra = entry;
  UINT32 index;
  StrTable* table = Store(self, text, length, extra, fetch, &index);
  if (index && out) *out = PoolBits(table) | index;
  return table;
}

const StrTableMethods* StrTable::Methods() {
  static const StrTableMethods* table = [] {
    StrTableMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Dispose = Dispose;
    t.Save = Save;
    t.Load = Load;
    t.Find = Find;
    t.Add = Add;
    t.Get = Get;
    t.GetPtr = GetPtr;
    t.SetValue = SetValue;
    t.GetValue = GetValue;
    t.SerializeToFile = SerializeToFile;
    t.SerializeFromFile = SerializeFromFile;
    t.CopyString = CopyString;
    return MakeStaticTable(t);
  }();
  return table;
}

// StrTableClass

spHandle* StrTableClass::New(spClass* self, Pool* pool) {
  auto* table = static_cast<StrTable*>(pool->vtbl->Alloc(pool, kStrTableBlock, LowWord(self)));
  if (!table) return nullptr;
  mmMarkObject(table);
  table->vtbl = static_cast<const spHandleMethods*>(self->MethodTable());
  BufTableInit(table->GetBufTab(), kStrTableBlock - 4, bufDefaultBuckets);
  pool->root0 = table;
  self->vtbl->PerformInit(self, table, nullptr);
  return table;
}

const spClassMethods* StrTableClass::Methods() {
  static const spClassMethods* table = [] {
    spClassMethods t = *spClass::Methods();
    t.New = New;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* StrTableClassDesc() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227BF, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(StrTableClass), 4));
    spClass::ConstructVariable(self, StrTableClass::Methods(), NewMethodVariable(StrTable::Methods()),
                               "StrTable", "spHandle", sizeof(StrTable), &kGuid);
    return self;
  }();
  return cls;
}
