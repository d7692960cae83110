// The buffer-table routines: laying out, growing, compacting and trimming
// the table, finding, inserting and releasing entries, and the check of a
// table that comes from a file.
#include "core/objects/bufTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/exSys.h"

namespace {

// Lays free entries over `bytes` bytes (a multiple of 4, at least 12) from
// word `index`: pieces of at most bufMaxPiece data bytes linked in address
// order, the last linking to `tail`. A piece is shortened when the rest
// after it could not hold a header. Answers the first piece; *last gets the
// last one.
UINT32 LayFreeRun(bufTable* t, UINT32 index, UINT32 bytes, UINT32 tail, UINT32* last) {
  constexpr UINT32 kPiece = bufEntryHeader + bufMaxPiece;  // 65536
  UINT32 first = index;
  for (;;) {
    UINT32 piece = bytes < kPiece ? bytes : kPiece;
    UINT32 rest = bytes - piece;
    if (rest != 0 && rest < bufEntryHeader) {
      piece -= bufEntryHeader;
      rest += bufEntryHeader;
    }
    bufEntry* e = t->Entry(index);
    e->length = static_cast<UINT16>(piece - bufEntryHeader);
    e->refCount = 0;
    e->value = 0;
    if (rest == 0) {
      e->next = tail;
      if (last) *last = index;
      return first;
    }
    e->next = index + piece / 4;
    index += piece / 4;
    bytes = rest;
  }
}

// The index by text of a large table. It lives beside the table, in the
// thread that uses it, and is a hint: every answer is checked against the
// table's own entries. It is trusted to hold every used entry while the
// table's header words and bucket heads equal the copy taken when it was
// last brought up to date: the routines of this file that change a table
// bring its index along, and any other change (an insert always changes a
// bucket head) shows as a difference, which drops the index.
constexpr UINT32 kIndexMinSteps = 16;    // chain steps of one lookup that earn a table an index
constexpr UINT32 kIndexMaxBuckets = 64;  // tables with more bucket heads are never indexed
constexpr UINT32 kIndexTables = 8;       // indexes kept per thread, the least used one replaced
constexpr UINT32 kIndexGone = 0xFFFFFFFFu;

struct bufIndexSlot {
  UINT32 hash;
  UINT32 entry;  // 0 empty, kIndexGone removed
};

struct bufTextIndex {
  const bufTable* table = nullptr;
  UINT32 size = 0, firstFree = 0, numBuckets = 0;
  UINT32 heads[kIndexMaxBuckets] = {};
  std::vector<bufIndexSlot> slots;  // open addressing, a power of two long
  UINT32 filled = 0;                // slots not empty (live and removed)
  bool duplicates = false;          // some text is stored twice: a release rebuilds
  // The free list holds exactly the table's free entries, each once: true
  // from a compaction of the whole table on, which lays the list so, while
  // the index is kept (insert, release, growth and trimming keep it so).
  bool freeListExact = false;
  uint64_t lastUse = 0;
};

struct bufTextIndexes {
  bufTextIndex items[kIndexTables];
  uint64_t clock = 0;
};

bufTextIndexes& TextIndexes() {
  thread_local bufTextIndexes indexes;
  return indexes;
}

UINT32 BufTextHash(const void* data, UINT32 length) {
  const UINT8* p = static_cast<const UINT8*>(data);
  UINT32 h = 2166136261u;
  for (UINT32 i = 0; i < length; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

const UINT32* HeadsOf(const bufTable* t) { return reinterpret_cast<const UINT32*>(t) + 3; }

void DropIndex(bufTextIndex& ix) {
  ix.table = nullptr;
  ix.filled = 0;
  ix.duplicates = false;
  ix.freeListExact = false;
  std::vector<bufIndexSlot>().swap(ix.slots);
}

void SnapshotIndex(bufTextIndex& ix, const bufTable* t) {
  ix.size = t->size;
  ix.firstFree = t->firstFree;
  ix.numBuckets = t->numBuckets;
  std::memcpy(ix.heads, HeadsOf(t), 4u * t->numBuckets);
}

bufTextIndex* IndexOfTable(const bufTable* t) {
  for (bufTextIndex& ix : TextIndexes().items)
    if (ix.table == t) return &ix;
  return nullptr;
}

// The table's index when it is up to date; a stale one is dropped.
bufTextIndex* SyncedIndex(const bufTable* t) {
  bufTextIndex* ix = IndexOfTable(t);
  if (!ix) return nullptr;
  if (ix->size != t->size || ix->firstFree != t->firstFree || ix->numBuckets != t->numBuckets ||
      std::memcmp(ix->heads, HeadsOf(t), 4u * t->numBuckets) != 0) {
    DropIndex(*ix);
    return nullptr;
  }
  ix->lastUse = ++TextIndexes().clock;
  return ix;
}

// Whether entry i is a used entry holding exactly these bytes.
bool EntryHolds(bufTable* t, UINT32 i, const void* data, UINT32 length) {
  const UINT32 words = t->Words();
  if (i < t->FirstEntry() || i >= words || words - i < 3) return false;
  const bufEntry* e = t->Entry(i);
  return e->refCount != 0 && e->length == length && BufEntryWords(length) <= words - i &&
         std::memcmp(t->Data(i), data, length) == 0;
}

// The live slot whose entry holds the bytes, or null.
bufIndexSlot* IndexLookup(bufTextIndex& ix, bufTable* t, const void* data, UINT32 length, UINT32 hash) {
  if (ix.slots.empty()) return nullptr;
  const size_t mask = ix.slots.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    bufIndexSlot& s = ix.slots[at];
    if (s.entry == 0) return nullptr;
    if (s.entry != kIndexGone && s.hash == hash && EntryHolds(t, s.entry, data, length)) return &s;
  }
}

void IndexPlace(bufTextIndex& ix, UINT32 hash, UINT32 entry);

// Lays the slots out again with room for twice the live ones.
void IndexResize(bufTextIndex& ix, size_t live) {
  size_t capacity = 64;
  while (capacity < 2 * live + 16) capacity *= 2;
  std::vector<bufIndexSlot> old;
  old.swap(ix.slots);
  ix.slots.assign(capacity, bufIndexSlot{0, 0});
  ix.filled = 0;
  for (const bufIndexSlot& s : old)
    if (s.entry != 0 && s.entry != kIndexGone) IndexPlace(ix, s.hash, s.entry);
}

void IndexPlace(bufTextIndex& ix, UINT32 hash, UINT32 entry) {
  if (2 * (static_cast<size_t>(ix.filled) + 1) > ix.slots.size()) {
    size_t live = 0;
    for (const bufIndexSlot& s : ix.slots) live += s.entry != 0 && s.entry != kIndexGone;
    IndexResize(ix, live + 1);
  }
  const size_t mask = ix.slots.size() - 1;
  size_t at = hash & mask;
  while (ix.slots[at].entry != 0) at = (at + 1) & mask;
  ix.slots[at] = bufIndexSlot{hash, entry};
  ++ix.filled;
}

// Makes an index of the table, replacing the least used one: every bucket
// chain walked from its head, so that of equal texts the first in its chain
// is the one indexed (the one BufTableFind answers). A chain that leaves
// the table, reaches a free entry or runs longer than the table could hold
// makes no index.
void BuildIndex(bufTable* t) {
  if (t->numBuckets == 0 || t->numBuckets > kIndexMaxBuckets) return;
  bufTextIndexes& all = TextIndexes();
  bufTextIndex* ix = &all.items[0];
  for (bufTextIndex& candidate : all.items) {
    if (candidate.table == t) {
      ix = &candidate;
      break;
    }
    const uint64_t use = candidate.table ? candidate.lastUse : 0;
    if (use < (ix->table ? ix->lastUse : 0)) ix = &candidate;
  }
  DropIndex(*ix);
  const UINT32 words = t->Words();
  const UINT32 first = t->FirstEntry();
  std::vector<UINT32> entries;
  for (UINT32 b = 0; b < t->numBuckets; ++b) {
    UINT32 steps = words;
    for (UINT32 i = t->Buckets()[b]; i != 0; i = t->Entry(i)->next) {
      if (i < first || i >= words || words - i < 3 || steps-- == 0) return;
      const bufEntry* e = t->Entry(i);
      if (e->refCount == 0 || BufEntryWords(e->length) > words - i) return;
      entries.push_back(i);
    }
  }
  IndexResize(*ix, entries.size());
  for (UINT32 i : entries) {
    const UINT32 length = t->Entry(i)->length;
    const UINT32 hash = BufTextHash(t->Data(i), length);
    if (IndexLookup(*ix, t, t->Data(i), length, hash))
      ix->duplicates = true;
    else
      IndexPlace(*ix, hash, i);
  }
  ix->table = t;
  SnapshotIndex(*ix, t);
  ix->lastUse = ++all.clock;
}

// TRUE when index is the start of an entry of the table. Indices come from
// handles, which content can set: an entry's header is changed only after
// it was found. A used entry is looked for in the table's index by text
// (when it has one) and then in its bucket's chain: the
// chains hold exactly the used entries (of a table made here, and of one
// read from a file once BufTableCheck passed it), so finding it there
// proves it starts an entry without walking the table. Anything else is
// found by the walk from the first entry (linear in the entries).
bool IsEntryStart(bufTable* t, UINT32 index) {
  UINT32 words = t->Words();
  const UINT32 first = t->FirstEntry();
  if (t->numBuckets != 0 && index >= first && index < words && words - index >= 3) {
    bufEntry* e = t->Entry(index);
    if (e->refCount != 0 && BufEntryWords(e->length) <= words - index) {
      // The index of a large table knows the entries that head their texts.
      if (bufTextIndex* ix = SyncedIndex(t)) {
        const bufIndexSlot* s =
            IndexLookup(*ix, t, t->Data(index), e->length, BufTextHash(t->Data(index), e->length));
        if (s && s->entry == index) return true;
      }
      UINT32 steps = words;
      for (UINT32 i = t->Buckets()[BufTableHash(t, t->Data(index), e->length)];
           i >= first && i < words && steps; i = t->Entry(i)->next, --steps)
        if (i == index) return true;
    }
  }
  for (UINT32 i = first; i < words && i <= index; i += BufEntryWords(t->Entry(i)->length))
    if (i == index) return true;
  return false;
}

// The header of an entry whose header and data lie in the table; raises 4
// (null) otherwise.
bufEntry* CheckedEntry(bufTable* t, UINT32 index) {
  bufEntry* e = BufTableHeader(t, index);
  if (!e) exTHROW(exErrInvalidParam);
  return e;
}

}  // namespace

UINT32 BufTableHash(const bufTable* table, const void* data, UINT32 length) {
  const UINT8* p = static_cast<const UINT8*>(data);
  UINT32 x = 0;
  for (UINT32 i = 0; i < length; ++i) x ^= static_cast<UINT32>(p[i]) << (8 * (i & 3));
  return table->numBuckets ? x % table->numBuckets : 0;
}

BOOL BufTableInit(bufTable* table, UINT32 size, UINT32 n) {
  BufTableForget(table);
  if (size & 3u) {
    if (size < 12 || size > 0xFFFFFFF0u) return FALSE;
    size = ((size + 3u) & ~3u) - 12u;
  }
  UINT32 first = n ? 3 + n : 4;
  if (n > 0x3FFFFFFFu - 4 || size < 4 * first) return FALSE;
  std::memset(table, 0, size);
  table->size = size;
  table->numBuckets = n;
  UINT32 bytes = size - 4 * first;
  if (bytes < bufEntryHeader) {
    table->size = 4 * first;  // no room for an entry: the table ends after the bucket heads
    return TRUE;
  }
  table->firstFree = LayFreeRun(table, first, bytes, 0, nullptr);
  return TRUE;
}

void BufTableGrow(bufTable* table, UINT32 newSize) {
  newSize &= ~3u;
  UINT32 old = table->size;
  if (newSize < old || newSize - old < 16) return;
  bufTextIndex* ix = SyncedIndex(table);
  std::memset(reinterpret_cast<UINT8*>(table) + old, 0, newSize - old);
  table->firstFree = LayFreeRun(table, old / 4, newSize - old, table->firstFree, nullptr);
  table->size = newSize;
  if (ix) SnapshotIndex(*ix, table);
}

namespace {

// The free entries of a table whose index knows its free list to hold them
// all, in address order; false (nothing gathered) when the list does not
// read as such a list after all.
bool GatherFreeEntries(bufTable* table, std::vector<UINT32>* out) {
  const UINT32 words = table->Words(), first = table->FirstEntry();
  for (UINT32 i = table->firstFree; i != 0; i = table->Entry(i)->next) {
    if (i < first || i >= words || words - i < 3 || out->size() >= words) return false;
    const bufEntry* e = table->Entry(i);
    if (e->refCount != 0 || BufEntryWords(e->length) > words - i) return false;
    out->push_back(i);
  }
  std::sort(out->begin(), out->end());
  return std::adjacent_find(out->begin(), out->end()) == out->end();
}

// The compaction from the free entries alone: each run of free entries that
// follow one another is cleared and laid again, and the list links the runs
// in address order, as the walk over every entry does.
void CompactFreeEntries(bufTable* table, const std::vector<UINT32>& free) {
  UINT32* link = &table->firstFree;
  for (size_t k = 0; k < free.size();) {
    const UINT32 run = free[k];
    UINT32 end = run + BufEntryWords(table->Entry(run)->length);
    for (++k; k < free.size() && free[k] == end; ++k) end += BufEntryWords(table->Entry(free[k])->length);
    const UINT32 bytes = (end - run) * 4;
    std::memset(table->Entry(run), 0, bytes);
    UINT32 last;
    *link = LayFreeRun(table, run, bytes, 0, &last);
    link = &table->Entry(last)->next;
  }
  *link = 0;
}

}  // namespace

void BufTableCompact(bufTable* table) {
  bufTextIndex* ix = SyncedIndex(table);
  if (ix && ix->freeListExact) {
    std::vector<UINT32> free;
    if (GatherFreeEntries(table, &free)) {
      CompactFreeEntries(table, free);
      SnapshotIndex(*ix, table);
      return;
    }
    ix->freeListExact = false;
  }
  UINT32 words = table->Words();
  UINT32* link = &table->firstFree;  // where the next free entry is linked
  UINT32 i = table->FirstEntry();
  while (i < words) {
    if (table->Entry(i)->refCount != 0) {
      i += BufEntryWords(table->Entry(i)->length);
      continue;
    }
    UINT32 run = i;
    while (i < words && table->Entry(i)->refCount == 0) i += BufEntryWords(table->Entry(i)->length);
    UINT32 bytes = (i - run) * 4;
    std::memset(table->Entry(run), 0, bytes);
    UINT32 last;
    *link = LayFreeRun(table, run, bytes, 0, &last);
    link = &table->Entry(last)->next;
  }
  *link = 0;
  if (ix) {
    SnapshotIndex(*ix, table);
    ix->freeListExact = true;
  }
}

UINT32 BufTableTrim(bufTable* table) {
  BufTableCompact(table);
  bufTextIndex* ix = SyncedIndex(table);
  UINT32 words = table->Words();
  UINT32 end = table->FirstEntry();  // just after the last used entry
  for (UINT32 i = end; i < words; i += BufEntryWords(table->Entry(i)->length))
    if (table->Entry(i)->refCount != 0) end = i + BufEntryWords(table->Entry(i)->length);
  if (end < words) {
    // The free list is in address order: it ends before the cut.
    UINT32* link = &table->firstFree;
    while (*link != 0 && *link < end) link = &table->Entry(*link)->next;
    *link = 0;
    table->size = end * 4;
  }
  if (ix) SnapshotIndex(*ix, table);
  return table->size;
}

UINT32 BufTableFind(bufTable* table, const void* data, UINT32 length) {
  if (!data || length == 0 || table->numBuckets == 0) return 0;
  if (bufTextIndex* ix = SyncedIndex(table)) {
    bufIndexSlot* s = IndexLookup(*ix, table, data, length, BufTextHash(data, length));
    return s ? s->entry : 0;
  }
  UINT32 steps = 0;
  UINT32 found = 0;
  for (UINT32 i = table->Buckets()[BufTableHash(table, data, length)]; i != 0; i = table->Entry(i)->next) {
    ++steps;
    bufEntry* e = table->Entry(i);
    if (e->length == length && std::memcmp(table->Data(i), data, length) == 0) {
      found = i;
      break;
    }
  }
  if (steps >= kIndexMinSteps) BuildIndex(table);
  return found;
}

UINT32 BufTableInsert(bufTable* table, const void* data, UINT32 length) {
  if (!data || length == 0 || length > 0xFFFFu || table->numBuckets == 0) return 0;
  UINT32 r = (length + 3) & ~3u;
  bufTextIndex* ix = SyncedIndex(table);
  UINT32* link = &table->firstFree;
  for (UINT32 i = *link; i != 0; i = *link) {
    bufEntry* e = table->Entry(i);
    if (e->length == r) {
      *link = e->next;
    } else if (e->length >= r + 16) {
      // The remainder keeps the taken entry's place in the free list.
      UINT32 rest = i + 3 + r / 4;
      bufEntry* re = table->Entry(rest);
      re->next = e->next;
      re->length = static_cast<UINT16>(e->length - r - bufEntryHeader);
      re->refCount = 0;
      re->value = 0;
      *link = rest;
    } else {
      link = &e->next;
      continue;
    }
    UINT32* head = &table->Buckets()[BufTableHash(table, data, length)];
    e->next = *head;
    *head = i;
    e->length = static_cast<UINT16>(length);
    e->refCount = 1;
    e->value = 0;
    std::memcpy(table->Data(i), data, length);
    std::memset(table->Data(i) + length, 0, r - length);
    if (ix) {
      // The new entry heads its chain: of equal texts it is the one found.
      const UINT32 hash = BufTextHash(data, length);
      if (bufIndexSlot* s = IndexLookup(*ix, table, data, length, hash)) {
        s->entry = i;
        ix->duplicates = true;
      } else {
        IndexPlace(*ix, hash, i);
      }
      SnapshotIndex(*ix, table);
    }
    return i;
  }
  return 0;
}

void BufTableAddRef(bufTable* table, UINT32 index) {
  if (!IsEntryStart(table, index) || table->Entry(index)->refCount == 0) {
    exTHROW(exErrInvalidParam);
    return;
  }
  bufEntry* e = table->Entry(index);
  if (e->refCount == 0xFFFF) {
    exTHROW(exErrRefCountCorrupt);
    return;
  }
  ++e->refCount;
}

UINT32 BufTableRelease(bufTable* table, UINT32 index) {
  if (!IsEntryStart(table, index)) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  bufEntry* e = table->Entry(index);
  if (e->refCount == 0) return 0;
  if (--e->refCount != 0) return e->refCount;
  bufTextIndex* ix = SyncedIndex(table);
  if (ix && ix->duplicates) {
    DropIndex(*ix);
    ix = nullptr;
  } else if (ix) {
    // The entry's count is 0 already: found by position, not by EntryHolds.
    const UINT32 hash = BufTextHash(table->Data(index), e->length);
    const size_t mask = ix->slots.size() - 1;
    for (size_t at = hash & mask; !ix->slots.empty() && ix->slots[at].entry != 0; at = (at + 1) & mask)
      if (ix->slots[at].entry == index) {
        ix->slots[at].entry = kIndexGone;
        break;
      }
  }
  UINT32* link = &table->Buckets()[BufTableHash(table, table->Data(index), e->length)];
  while (*link != 0 && *link != index) link = &table->Entry(*link)->next;
  if (*link == index) *link = e->next;
  e->next = table->firstFree;
  table->firstFree = index;
  e->length = static_cast<UINT16>((e->length + 3u) & ~3u);
  std::memset(table->Data(index), 0, e->length);
  if (ix) SnapshotIndex(*ix, table);
  return 0;
}

void BufTableMoved(const bufTable* from, const bufTable* to) {
  if (from == to) return;
  BufTableForget(to);
  if (bufTextIndex* ix = IndexOfTable(from)) ix->table = to;
}

void BufTableForget(const bufTable* table) {
  if (bufTextIndex* ix = IndexOfTable(table)) DropIndex(*ix);
}

bufEntry* BufTableHeader(bufTable* table, UINT32 index) {
  UINT32 words = table->Words();
  if (index < table->FirstEntry() || index >= words || words - index < 3 ||
      words - index < BufEntryWords(table->Entry(index)->length))
    return nullptr;
  return table->Entry(index);
}

UINT8* BufTableEntry(bufTable* table, UINT32 index) {
  return CheckedEntry(table, index) ? table->Data(index) : nullptr;
}

UINT32 BufTableGet(bufTable* table, UINT32 index, void* destination, UINT32 size) {
  bufEntry* e = CheckedEntry(table, index);
  if (!e) return 0;
  UINT32 n = e->length < size ? e->length : size;
  if (n) std::memcpy(destination, table->Data(index), n);
  return n;
}

UINT32 BufTableLength(bufTable* table, UINT32 index) {
  bufEntry* e = CheckedEntry(table, index);
  return e ? e->length : 0;
}

UINT32 BufTableRefCount(bufTable* table, UINT32 index) {
  bufEntry* e = CheckedEntry(table, index);
  return e ? e->refCount : 0;
}

UINT32 BufTableSetValue(bufTable* table, UINT32 index, UINT32 value) {
  if (!IsEntryStart(table, index)) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  bufEntry* e = table->Entry(index);
  UINT32 previous = e->value;
  e->value = value;
  return previous;
}

UINT32 BufTableGetValue(bufTable* table, UINT32 index) {
  bufEntry* e = CheckedEntry(table, index);
  return e ? e->value : 0;
}

// Every chain and the free list are walked once; marks[i] records what word
// i starts (an entry, used or free) and whether a walk has been there, so a
// link to anything but an unvisited entry of the right kind refuses the table.
BOOL BufTableCheck(bufTable* table) {
  enum : UINT8 { kNone, kUsed, kFree, kSeen };
  UINT32 words = table->Words();
  UINT32 n = table->numBuckets;
  if ((table->size & 3u) != 0 || words < 3 || n == 0 || n > words - 3) return FALSE;
  std::vector<UINT8> marks(words, kNone);
  UINT32 used = 0;
  for (UINT32 i = 3 + n; i < words;) {
    if (words - i < 3) return FALSE;
    bufEntry* e = table->Entry(i);
    UINT32 step = BufEntryWords(e->length);
    if (e->length > bufMaxPiece || words - i < step || (e->refCount != 0 && e->length == 0)) return FALSE;
    marks[i] = e->refCount != 0 ? kUsed : kFree;
    used += e->refCount != 0;
    i += step;
  }
  UINT32 chained = 0;
  for (UINT32 b = 0; b < n; ++b) {
    for (UINT32 i = table->Buckets()[b]; i != 0; i = table->Entry(i)->next) {
      if (i >= words || marks[i] != kUsed) return FALSE;
      if (BufTableHash(table, table->Data(i), table->Entry(i)->length) != b) return FALSE;
      marks[i] = kSeen;
      ++chained;
    }
  }
  if (chained != used) return FALSE;
  for (UINT32 i = table->firstFree; i != 0; i = table->Entry(i)->next) {
    if (i >= words || marks[i] != kFree) return FALSE;
    marks[i] = kSeen;
  }
  return TRUE;
}
