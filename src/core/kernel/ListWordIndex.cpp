// The hash index over one word of a list's elements (see the header).
#include "core/kernel/ListWordIndex.h"

#include <cstdlib>
#include <cstring>

#include "core/objects/uArray.h"

namespace {

// The innermost active index of this thread; each links to the one before.
thread_local ListWordIndex* g_activeListIndex = nullptr;

constexpr UINT32 kListIndexHash = 0x9E3779B1u;  // 2^32 / golden ratio, odd
constexpr UINT32 kListIndexFirstLog2 = 6;       // 64 slots to start with
constexpr UINT32 kListIndexLastLog2 = 30;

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
  std::memcpy(&w, static_cast<const UINT8*>(uArray::GetElemPtr(const_cast<uArray*>(list), position)) + keyOffset_,
              4);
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
  used_ = 0;
  indexed_ = 0;
  list_ = nullptr;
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
  for (INT32 i = indexed_; i < n && active_; ++i) Insert(list, WordAtPosition(list, i), i);
  indexed_ = n;
}

INT32 ListWordIndex::Find(UINT32 word) {
  const uArray* list = listRef_->get();
  if (!list) return -1;
  if (active_ && word != 0) CatchUp(list);
  if (!active_ || word == 0) return Search(list, word);
  if (!slots_) return -1;  // nothing indexed: no element holds a word but 0
  Slot* s = SlotOf(word);
  if (s->word == 0 || s->position < 0) return -1;
  if (s->position < list->GetNumElements() && WordAtPosition(list, s->position) == word) return s->position;
  // Cleared in place since it was indexed: a later position may hold it
  // (-1 remembers that none does).
  s->position = Search(list, word);
  return s->position;
}
