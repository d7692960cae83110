// A hash index over one word of every element of a list (a uArray), from
// that word to the first position holding it. Searching such lists
// element by element made copying and loading large object graphs
// quadratic: a copy operation asks its list of {source, copy} pairs for
// every handle it meets, and a load finds and clears bind-list entries by
// block address.
//
// An index serves one owner (a copy operation's arguments, a pool that is
// binding an image) on this thread while it lives; owners may nest, the
// innermost found first. It answers what a search of the list from the
// front answers, as long as the list changes only as its owners change it:
// elements appended (indexed when it next looks), words set to 0 (a
// position it answers is checked against the list, and a stale one found
// again by a search), and the list moved by its owner, who says so with
// Moved. A list replaced or cut otherwise is indexed anew. Its table lies
// on the ordinary heap; when that cannot be had the index stays inactive
// and every answer comes from a search of the list: slower, never
// different.
//
// Words that lie close together (the block addresses of one pool's
// objects, for a copy or a load) are kept in a direct table instead: each
// word's distance from the lowest, in block header lengths, is its slot,
// so the table is small and neighbouring blocks share cache lines. The
// index turns to the hash for good, indexing the list anew, when two
// words fall in one slot or the words spread over many more slots than
// they fill.
#pragma once

#include "core/kernel/piCom.h"

struct uArray;

class ListWordIndex {
 public:
  // Indexes the word at byte keyOffset of each element of *list (elements
  // of at least keyOffset + 4 bytes). `list` is where the owner keeps the
  // list, read again at each look-up.
  ListWordIndex(const void* owner, const ptr32<uArray>* list, UINT32 keyOffset);
  ~ListWordIndex();
  ListWordIndex(const ListWordIndex&) = delete;
  ListWordIndex& operator=(const ListWordIndex&) = delete;

  // The first position of the list whose word is `word`; -1 when none.
  INT32 Find(UINT32 word);

  // The first position of `list` whose word at keyOffset is `word`: from
  // the owner's active index when it has one for that list, else by
  // searching the list. -1 when none.
  static INT32 Lookup(const void* owner, uArray* list, UINT32 keyOffset, UINT32 word);

  // Whether the owner has a working index for `list` at keyOffset.
  static bool Indexes(const void* owner, const uArray* list, UINT32 keyOffset);

  // The owner moved its list from `from` to `to`, elements kept (a list
  // that grew): its index, if any, follows instead of indexing anew.
  static void Moved(const void* owner, const uArray* from, const uArray* to);

 private:
  struct Slot {
    UINT32 word;     // 0: empty
    INT32 position;  // -1: held by no indexed element any more
  };
  static ListWordIndex* For(const void* owner);
  UINT32 WordAtPosition(const uArray* list, INT32 position) const;
  INT32 Search(const uArray* list, UINT32 word) const;
  void Reset();
  bool Grow();
  Slot* SlotOf(UINT32 word);
  void Insert(const uArray* list, UINT32 word, INT32 position);
  void CatchUp(const uArray* list);
  bool InsertDirect(const uArray* list, UINT32 word, INT32 position);
  bool GrowDirect(UINT32 word);
  INT32 FindDirect(const uArray* list, UINT32 word);

  const void* owner_;
  const ptr32<uArray>* listRef_;
  UINT32 keyOffset_;
  const uArray* list_ = nullptr;  // the list as last indexed
  INT32 indexed_ = 0;             // its elements indexed so far
  Slot* slots_ = nullptr;
  UINT32 slotCount_ = 0;  // a power of 2
  UINT32 shift_ = 32;     // 32 - log2(slotCount_): a hash's top bits pick the slot
  UINT32 used_ = 0;
  bool active_ = true;   // false once memory ran out
  bool hashed_ = false;  // the hash table serves, not the direct one
  // The direct table: slot i holds the word that lies i to i + 1 block
  // header lengths above directLow_, if any; lowWord_ and highWord_ bound
  // the words it holds.
  Slot* direct_ = nullptr;
  UINT32 directCount_ = 0;
  UINT32 directLow_ = 0;
  UINT32 lowWord_ = 0;
  UINT32 highWord_ = 0;
  ListWordIndex* outer_ = nullptr;
};
