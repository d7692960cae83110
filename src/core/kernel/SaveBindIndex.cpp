// The save's index from block address to bind position, and the one lookup
// helper every saver uses (BindListIndex): from the active index when the
// list has one, else by searching the list.
#include "core/kernel/SaveBindIndex.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/kernel/mmHeap.h"
#include "core/kernel/spHandle.h"
#include "core/objects/uArray.h"

namespace {

// The innermost active index of this thread; each links to the one before.
thread_local SaveBindIndex* g_activeSaveIndex = nullptr;

constexpr UINT32 kFibonacciHash = 0x9E3779B1u;  // 2^32 / golden ratio, odd
constexpr UINT32 kMinSlots = 8;

}  // namespace

SaveBindIndex::SaveBindIndex(uArray* bindList)
    : list_(bindList), count_(bindList ? bindList->GetNumElements() : 0) {
  if (count_ <= 0 || bindList->GetElemSize() != 4) return;
  const UINT32* words = static_cast<const UINT32*>(uArray::GetElemPtr(bindList, 0));
  if (MakeDirect(words)) {
    outer_ = g_activeSaveIndex;
    g_activeSaveIndex = this;
    return;
  }
  // At most two thirds of the slots are used, so a probe soon meets an
  // empty one; 12 bytes per block keep the table small.
  const uint64_t slots = static_cast<uint64_t>(count_) + static_cast<uint64_t>(count_) / 2 + kMinSlots;
  slots_ = static_cast<Slot*>(std::malloc(static_cast<size_t>(slots) * sizeof(Slot)));
  if (!slots_) return;
  slotCount_ = static_cast<UINT32>(slots);
  for (UINT32 i = 0; i < slotCount_; ++i) slots_[i] = Slot{0, -1};
  for (INT32 at = 0; at < count_; ++at) {
    const UINT32 word = words[at];
    UINT32 i = SlotOf(word);
    while (slots_[i].position >= 0 && slots_[i].word != word) i = Next(i);
    if (slots_[i].position < 0) slots_[i] = Slot{word, at};  // a repeated word keeps its first position
  }
  outer_ = g_activeSaveIndex;
  g_activeSaveIndex = this;
}

// The list's words are block addresses, which lie at least a block header
// apart: where they span at most a few slots per word, each word's distance
// from the lowest in header lengths is a slot of its own. False (nothing
// made) when they lie too far apart, two words share a slot, or the table
// cannot be allocated.
bool SaveBindIndex::MakeDirect(const UINT32* words) {
  UINT32 lowest = words[0], highest = words[0];
  for (INT32 at = 1; at < count_; ++at) {
    lowest = std::min(lowest, words[at]);
    highest = std::max(highest, words[at]);
  }
  const uint64_t slots = (highest - lowest) / kBlockHeaderBytes + 1;
  if (slots > 4 * static_cast<uint64_t>(count_) + 64) return false;
  INT32* direct = static_cast<INT32*>(std::malloc(static_cast<size_t>(slots) * sizeof(INT32)));
  if (!direct) return false;
  std::fill(direct, direct + slots, -1);
  for (INT32 at = 0; at < count_; ++at) {
    INT32& slot = direct[(words[at] - lowest) / kBlockHeaderBytes];
    if (slot >= 0 && words[slot] != words[at]) {
      std::free(direct);
      return false;
    }
    if (slot < 0) slot = at;  // a repeated word keeps its first position
  }
  words_ = words;
  lowest_ = lowest;
  direct_ = direct;
  directCount_ = static_cast<UINT32>(slots);
  return true;
}

SaveBindIndex::~SaveBindIndex() {
  if (!slots_ && !direct_) return;
  for (SaveBindIndex** link = &g_activeSaveIndex; *link; link = &(*link)->outer_) {
    if (*link != this) continue;
    *link = outer_;
    break;
  }
  std::free(slots_);
  std::free(direct_);
}

// The word's hash scaled to the slot count (the high bits of a product).
UINT32 SaveBindIndex::SlotOf(UINT32 word) const {
  return static_cast<UINT32>((static_cast<uint64_t>(word * kFibonacciHash) * slotCount_) >> 32);
}

UINT32 SaveBindIndex::Next(UINT32 slot) const { return slot + 1 == slotCount_ ? 0 : slot + 1; }

INT32 SaveBindIndex::Find(UINT32 word) const {
  if (direct_) return FindDirect(word);
  for (UINT32 i = SlotOf(word);; i = Next(i)) {
    const Slot& s = slots_[i];
    if (s.position < 0) return -1;
    if (s.word == word) return s.position;
  }
}

const SaveBindIndex* SaveBindIndex::For(const uArray* bindList) {
  for (const SaveBindIndex* index = g_activeSaveIndex; index; index = index->outer_)
    if (index->list_ == bindList && index->count_ == bindList->GetNumElements()) return index;
  return nullptr;
}

INT32 BindListIndex(uArray* bindList, UINT32 word) {
  if (!bindList) return -1;
  // The innermost save's table by address answers without a call.
  const SaveBindIndex* inner = g_activeSaveIndex;
  if (inner && inner->list_ == bindList && inner->direct_ && inner->count_ == bindList->GetNumElements())
    return inner->FindDirect(word);
  if (const SaveBindIndex* index = SaveBindIndex::For(bindList)) return index->Find(word);
  const INT32 n = bindList->GetNumElements();
  for (INT32 i = 0; i < n; ++i)
    if (*static_cast<const UINT32*>(uArray::GetElemPtr(bindList, i)) == word) return i;
  return -1;
}
