// The index of one save from block address to bind position. Every saver
// finds the position of a block it points at with BindListIndex (spHandle.h);
// searching the bind list made that quadratic in the pool's size, so
// SavePool builds this index once per save and BindListIndex answers from it
// while the save runs.
#pragma once

#include "core/kernel/mmHeap.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spHandle.h"

struct uArray;

// A hash table over the words of a saving bind list (4-byte block
// addresses), on the ordinary heap: the engine heap and the bind list stay
// as they are. While it lives it is the index BindListIndex uses for that
// list on this thread (saves may nest: the innermost one is found first).
// The list must not change while it lives; a save does not change it. When
// the table cannot be allocated the index stays inactive and BindListIndex
// searches the list as before: the save is slower, never different.
class SaveBindIndex {
 public:
  explicit SaveBindIndex(uArray* bindList);
  ~SaveBindIndex();
  SaveBindIndex(const SaveBindIndex&) = delete;
  SaveBindIndex& operator=(const SaveBindIndex&) = delete;

  // The 0-based position of the first element equal to word; -1 when none.
  INT32 Find(UINT32 word) const;

  // The active index of this list on this thread, or null.
  static const SaveBindIndex* For(const uArray* bindList);

  // What BindListIndex answers for the word in this index's list (which
  // has not changed), without finding the index first.
  INT32 Position(uArray* bindList, UINT32 word) const {
    if (direct_) return FindDirect(word);
    return slots_ ? Find(word) : BindListIndex(bindList, word);
  }

 private:
  // BindListIndex asks the innermost index's table by address itself.
  friend INT32 BindListIndex(uArray* bindList, UINT32 word);

  struct Slot {
    UINT32 word;
    INT32 position;  // -1: empty
  };
  UINT32 SlotOf(UINT32 word) const;
  UINT32 Next(UINT32 slot) const;
  bool MakeDirect(const UINT32* words);
  // The table by address's answer.
  INT32 FindDirect(UINT32 word) const {
    if (word < lowest_) return -1;
    const UINT32 slot = (word - lowest_) / kBlockHeaderBytes;
    if (slot >= directCount_) return -1;
    const INT32 at = direct_[slot];
    return at >= 0 && words_[at] == word ? at : -1;
  }

  const uArray* list_;
  INT32 count_;
  Slot* slots_ = nullptr;
  UINT32 slotCount_ = 0;
  // Where the list's blocks lie close together: positions by the word's
  // distance from the lowest in block-header lengths (-1 none), in place of
  // the hash table.
  const UINT32* words_ = nullptr;
  UINT32 lowest_ = 0;
  INT32* direct_ = nullptr;
  UINT32 directCount_ = 0;
  SaveBindIndex* outer_ = nullptr;  // the index active before this one
};
