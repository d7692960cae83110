// The buffer table behind every string table: one contiguous run of 32-bit
// words holding a header, hash bucket heads and back-to-back entries (a
// 12-byte header, then the data padded to 4 bytes), with in-place hash
// chains and an in-place free list. Its contents are position-independent:
// entries refer to each other by word index, so the table is saved as it lies.
//
// Binding layout (little-endian words; "index" counts 32-bit words from the
// table's start):
//   word 0            total size of the table in bytes
//   word 1            index of the first free entry (0 when none)
//   word 2            number of hash buckets N
//   words 3..3+N-1    bucket heads: index of the first entry of each chain
//   from word 3+N     entries
#pragma once

#include "core/kernel/piCom.h"

constexpr UINT32 bufEntryHeader = 12;     // bytes of an entry's header
constexpr UINT32 bufMaxPiece = 0xFFF4;    // 65524: most data bytes of a free entry
constexpr UINT32 bufDefaultBuckets = 17;  // buckets of a new table

// An entry's header (12 bytes), followed by its data.
struct bufEntry {
  UINT32 next;      // next entry of its hash chain (used) or of the free list (free); 0 ends
  UINT16 length;    // data bytes (a string: its length with the terminating zero)
  UINT16 refCount;  // 0 marks a free entry
  UINT32 value;     // a number attached to the entry
};
static_assert(sizeof(bufEntry) == bufEntryHeader);
static_assert(offsetof(bufEntry, length) == 4);
static_assert(offsetof(bufEntry, refCount) == 6);
static_assert(offsetof(bufEntry, value) == 8);

// The table's three header words; the bucket heads and the entries follow.
struct bufTable {
  UINT32 size;        // bytes of the whole table
  UINT32 firstFree;   // index of the first free entry, 0 when none
  UINT32 numBuckets;  // N

  UINT32 Words() const { return size / 4; }
  UINT32* Buckets() { return reinterpret_cast<UINT32*>(this) + 3; }
  // Where the entries begin: after the bucket heads (word 4 when N is 0).
  UINT32 FirstEntry() const { return numBuckets ? 3 + numBuckets : 4; }
  bufEntry* Entry(UINT32 index) {
    return reinterpret_cast<bufEntry*>(reinterpret_cast<UINT32*>(this) + index);
  }
  UINT8* Data(UINT32 index) { return reinterpret_cast<UINT8*>(reinterpret_cast<UINT32*>(this) + index + 3); }
};
static_assert(sizeof(bufTable) == 12);

// Words an entry of `length` data bytes occupies, header included.
inline UINT32 BufEntryWords(UINT32 length) { return 3 + (length + 3) / 4; }

// Lays out a new table over `size` bytes with n buckets: a size that is not
// a multiple of 4 becomes the next multiple of 4 less 12; the space after
// the bucket heads becomes free entries of at most bufMaxPiece data bytes,
// linked in address order. Answers FALSE (nothing written) when the size
// cannot hold the header and the bucket heads.
BOOL BufTableInit(bufTable* table, UINT32 size, UINT32 n);
// Extends the table to newSize bytes (rounded down to 4; at least 16 more
// than now, else nothing): the added space is zeroed and becomes free
// entries at the head of the free list.
void BufTableGrow(bufTable* table, UINT32 newSize);
// Merges each run of neighbouring free entries, cuts it again into pieces of
// at most bufMaxPiece data bytes, and rebuilds the free list in address order.
void BufTableCompact(bufTable* table);
// Compacts, then cuts the table after its last used entry (after the bucket
// heads when there is none); answers the size in bytes.
UINT32 BufTableTrim(bufTable* table);
// The entry holding exactly these bytes, or 0 (also for null or empty data).
UINT32 BufTableFind(bufTable* table, const void* data, UINT32 length);
// Stores the bytes in a free entry (count 1, value 0) linked at the head of
// its bucket's chain; 0 when no free entry fits.
UINT32 BufTableInsert(bufTable* table, const void* data, UINT32 length);
// Adds a reference to a used entry: 4 for an index that is no used entry, 3
// when the 16-bit count would wrap to 0.
void BufTableAddRef(bufTable* table, UINT32 index);
// Drops a reference and answers the count left; at 0 the entry is unlinked,
// pushed on the free list, its length rounded up to 4 and its data zeroed. A
// free entry stays as it is (0); an index that is no entry raises 4.
UINT32 BufTableRelease(bufTable* table, UINT32 index);
// Copies min(length, size) data bytes and answers that number.
UINT32 BufTableGet(bufTable* table, UINT32 index, void* destination, UINT32 size);
UINT32 BufTableLength(bufTable* table, UINT32 index);
UINT32 BufTableRefCount(bufTable* table, UINT32 index);
// Sets the value of an entry (4 for an index that is no entry); answers the previous one.
UINT32 BufTableSetValue(bufTable* table, UINT32 index, UINT32 value);
UINT32 BufTableGetValue(bufTable* table, UINT32 index);
// The data address of an entry. Raises 4 (and answers null) for an index
// before the first entry or whose header or data do not lie in the table.
UINT8* BufTableEntry(bufTable* table, UINT32 index);
// The same check without raising: the entry's header, or null.
bufEntry* BufTableHeader(bufTable* table, UINT32 index);
// The bucket of the bytes: the exclusive-or of the bytes taken as
// little-endian words (the last one padded with zeros), modulo N.
UINT32 BufTableHash(const bufTable* table, const void* data, UINT32 length);

// Large tables are looked up through an index by text kept beside the table
// in memory (never in it, so never saved): a hint whose answers are always
// checked against the table, kept up by the routines above and rebuilt
// whenever the table's header words and bucket heads show a change made
// elsewhere. A table that moved (its block resized) takes its index along
// with BufTableMoved; one whose words were replaced wholesale (read from a
// file or an image) drops it with BufTableForget.
void BufTableMoved(const bufTable* from, const bufTable* to);
void BufTableForget(const bufTable* table);

// TRUE when the table, as read from a file, can be used safely: at least
// one bucket; entries that tile the table exactly, none longer than
// bufMaxPiece and no used one empty; bucket chains through used entries of
// their bucket that hold every used entry once; a free list through free
// entries without a loop.
BOOL BufTableCheck(bufTable* table);
