// The hash index over one word of a list's elements (see the header).
#include "core/kernel/ListWordIndex.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/kernel/mmHeap.h"
#include "core/objects/uArray.h"

namespace {

// The innermost active index of this thread; each links to the one before.
thread_local ListWordIndex* g_activeListIndex = nullptr;

constexpr UINT32 kListIndexHash = 0x9E3779B1u;  // 2^32 / golden ratio, odd
constexpr UINT32 kListIndexFirstLog2 = 6;       // 64 slots to start with
constexpr UINT32 kListIndexLastLog2 = 30;
// The direct table: its first size, and how many more slots than words
// it may span before the hash serves instead. The extra slots let the
// words lie apart while they are few: a copy walking a tree depth first
// meets blocks far apart before the ones between them. The table is
// calloc'd, so slots never written cost no memory of their own.
constexpr UINT32 kListDirectFirst = 64;
constexpr uint64_t kListDirectSpread = 4;
constexpr uint64_t kListDirectSlack = uint64_t{1} << 18;
constexpr uint64_t kListDirectMost = uint64_t{1} << 30;

}  // namespace

ListWordIndex::ListWordIndex(const void* owner, const ptr32<uArray>* list, UINT32 keyOffset)
    : owner_(owner), listRef_(list), keyOffset_(keyOffset) {
  outer_ = g_activeListIndex;
  g_activeListIndex = this;
}

ListWordIndex::~ListWordIndex() {
  for (ListWordIndex** link = &g_activeListIndex; *link; link = &(*link)->outer_) {
    if (*link != this) continue;
    *link = outer_;
    break;
  }
  std::free(slots_);
  std::free(direct_);
}

ListWordIndex* ListWordIndex::For(const void* owner) {
  for (ListWordIndex* index = g_activeListIndex; index; index = index->outer_)
    if (index->owner_ == owner) return index;
  return nullptr;
}

INT32 ListWordIndex::Lookup(const void* owner, uArray* list, UINT32 keyOffset, UINT32 word) {
  if (!list) return -1;
  ListWordIndex* index = For(owner);
  if (index && index->keyOffset_ == keyOffset && index->listRef_->get() == list) return index->Find(word);
  const INT32 n = list->GetNumElements();
  for (INT32 i = 0; i < n; ++i) {
    UINT32 w;
    std::memcpy(&w, static_cast<const UINT8*>(uArray::GetElemPtr(list, i)) + keyOffset, 4);
    if (w == word) return i;
  }
  return -1;
}

bool ListWordIndex::Indexes(const void* owner, const uArray* list, UINT32 keyOffset) {
  const ListWordIndex* index = For(owner);
  return index && index->active_ && index->keyOffset_ == keyOffset && list && index->listRef_->get() == list;
}

void ListWordIndex::Moved(const void* owner, const uArray* from, const uArray* to) {
  ListWordIndex* index = For(owner);
  if (index && index->list_ == from) index->list_ = to;
}

UINT32 ListWordIndex::WordAtPosition(const uArray* list, INT32 position) const {
  UINT32 w;
  std::memcpy(
      &w, static_cast<const UINT8*>(uArray::GetElemPtr(const_cast<uArray*>(list), position)) + keyOffset_, 4);
  return w;
}

INT32 ListWordIndex::Search(const uArray* list, UINT32 word) const {
  const INT32 n = list->GetNumElements();
  for (INT32 i = 0; i < n; ++i)
    if (WordAtPosition(list, i) == word) return i;
  return -1;
}

void ListWordIndex::Reset() {
  if (slots_) std::memset(slots_, 0, static_cast<size_t>(slotCount_) * sizeof(Slot));
  std::free(direct_);
  direct_ = nullptr;
  directCount_ = 0;
  hashed_ = false;  // a new list may lie close together again
  used_ = 0;
  indexed_ = 0;
  list_ = nullptr;
}

// Makes the direct table (or a larger one) hold a slot for word as well as
// for every word it holds; false when the words would spread too thin or
// memory runs out.
bool ListWordIndex::GrowDirect(UINT32 word) {
  const UINT32 step = kBlockHeaderBytes;
  if (!direct_) {
    auto* fresh = static_cast<Slot*>(std::calloc(kListDirectFirst, sizeof(Slot)));
    if (!fresh) return false;
    direct_ = fresh;
    directCount_ = kListDirectFirst;
    directLow_ = lowWord_ = highWord_ = word;
    return true;
  }
  const UINT32 low = std::min(lowWord_, word);
  const UINT32 high = std::max(highWord_, word);
  const uint64_t need = (high - low) / step + 1;
  if (need > kListDirectSpread * (static_cast<uint64_t>(used_) + 1) + kListDirectSlack) return false;
  // Room for as many slots again on the side the table grows to: below
  // for a word under the table, above for one past its end.
  uint64_t count = std::max<uint64_t>(2 * need, kListDirectFirst);
  UINT32 newLow = directLow_;
  if (word < directLow_) {
    const uint64_t below = std::min<uint64_t>(count - need, low / step);
    newLow = low - static_cast<UINT32>(below) * step;
  }
  count = std::max<uint64_t>(count, (high - newLow) / step + 1);
  if (count > kListDirectMost) return false;
  auto* fresh = static_cast<Slot*>(std::calloc(static_cast<size_t>(count), sizeof(Slot)));
  if (!fresh) return false;
  // Every word held lies in [lowWord_, highWord_], so in the new table;
  // the slots outside that range are empty.
  const UINT32 last = (highWord_ - directLow_) / step;
  for (UINT32 i = (lowWord_ - directLow_) / step; i <= last; ++i)
    if (direct_[i].word != 0) fresh[(direct_[i].word - newLow) / step] = direct_[i];
  std::free(direct_);
  direct_ = fresh;
  directCount_ = static_cast<UINT32>(count);
  directLow_ = newLow;
  return true;
}

// Records word at position unless an earlier position still holds it;
// false when the direct table cannot hold it (another word has its slot).
bool ListWordIndex::InsertDirect(const uArray* list, UINT32 word, INT32 position) {
  if (word == 0) return true;  // never asked for: a cleared word
  const UINT32 step = kBlockHeaderBytes;
  const bool fits = direct_ && word >= directLow_ && (word - directLow_) / step < directCount_;
  if (!fits && !GrowDirect(word)) return false;
  Slot& s = direct_[(word - directLow_) / step];
  if (s.word == 0) {
    s = Slot{word, position};
    ++used_;
    lowWord_ = std::min(lowWord_, word);
    highWord_ = std::max(highWord_, word);
  } else if (s.word != word) {
    return false;
  } else if (s.position < 0 || WordAtPosition(list, s.position) != word) {
    s.position = position;  // the earlier position was cleared since
  }
  return true;
}

INT32 ListWordIndex::FindDirect(const uArray* list, UINT32 word) {
  if (!direct_ || word < directLow_) return -1;
  const UINT32 at = (word - directLow_) / kBlockHeaderBytes;
  if (at >= directCount_) return -1;
  Slot& s = direct_[at];
  if (s.word != word || s.position < 0) return -1;
  if (s.position < list->GetNumElements() && WordAtPosition(list, s.position) == word) return s.position;
  // Cleared in place since it was indexed: a later position may hold it
  // (-1 remembers that none does).
  s.position = Search(list, word);
  return s.position;
}

// Doubles the table (or makes the first one); false when it cannot.
bool ListWordIndex::Grow() {
  const UINT32 log2 = slots_ ? 33 - shift_ : kListIndexFirstLog2;
  if (log2 > kListIndexLastLog2) return false;
  const UINT32 count = 1u << log2;
  auto* fresh = static_cast<Slot*>(std::calloc(count, sizeof(Slot)));
  if (!fresh) return false;
  Slot* old = slots_;
  const UINT32 oldCount = slotCount_;
  slots_ = fresh;
  slotCount_ = count;
  shift_ = 32 - log2;
  for (UINT32 i = 0; i < oldCount; ++i)
    if (old[i].word != 0) *SlotOf(old[i].word) = old[i];
  std::free(old);
  return true;
}

// The slot holding word, or the empty slot where it would go.
ListWordIndex::Slot* ListWordIndex::SlotOf(UINT32 word) {
  const UINT32 mask = slotCount_ - 1;
  for (UINT32 i = (word * kListIndexHash) >> shift_;; i = (i + 1) & mask) {
    Slot* s = &slots_[i];
    if (s->word == word || s->word == 0) return s;
  }
}

// Records word at position unless an earlier position still holds it.
void ListWordIndex::Insert(const uArray* list, UINT32 word, INT32 position) {
  if (word == 0) return;  // never asked for: a cleared word
  if ((used_ + 1) * 2 > slotCount_ && !Grow()) {
    active_ = false;
    return;
  }
  Slot* s = SlotOf(word);
  if (s->word == 0) {
    *s = Slot{word, position};
    ++used_;
  } else if (s->position < 0 || WordAtPosition(list, s->position) != word) {
    s->position = position;  // the earlier position was cleared since
  }
}

void ListWordIndex::CatchUp(const uArray* list) {
  const INT32 n = list->GetNumElements();
  if (list != list_ || n < indexed_) {
    Reset();  // a list replaced or cut: indexed anew
    list_ = list;
  }
  for (INT32 i = indexed_; i < n && active_; ++i) {
    const UINT32 word = WordAtPosition(list, i);
    if (hashed_) {
      Insert(list, word, i);
    } else if (!InsertDirect(list, word, i)) {
      // Spread out: the hash indexes the whole list from its start.
      std::free(direct_);
      direct_ = nullptr;
      directCount_ = 0;
      used_ = 0;
      hashed_ = true;
      i = -1;
    }
  }
  indexed_ = n;
}

INT32 ListWordIndex::Find(UINT32 word) {
  const uArray* list = listRef_->get();
  if (!list) return -1;
  if (active_ && word != 0) CatchUp(list);
  if (!active_ || word == 0) return Search(list, word);
  if (!hashed_) return FindDirect(list, word);
  if (!slots_) return -1;  // nothing indexed: no element holds a word but 0
  Slot* s = SlotOf(word);
  if (s->word == 0 || s->position < 0) return -1;
  if (s->position < list->GetNumElements() && WordAtPosition(list, s->position) == word) return s->position;
  // Cleared in place since it was indexed: a later position may hold it
  // (-1 remembers that none does).
  s->position = Search(list, word);
  return s->position;
}
