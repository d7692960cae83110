// The selection list: construction and linking, deletion of chains, finding
// and storing entries, counting, and the part kinds' names.
#include "frame/frSelect.h"

#include "platform/LowMemory.h"

namespace {

// Every node made in this run gets the next number.
UINT32 g_selectSerials = 0;

// Kind names by part kind; kind 4 (edge) has none.
const CHAR* const kPartKindNames[] = {
    "",           // 0
    "Object",     // 1
    "Vert",       // 2
    "Poly",       // 3
    "",           // 4 edge
    "Key",        // 5
    "FractVert",  // 6
    "Behave",     // 7
    "Center",     // 8
    "ObjectRef",  // 9
    "Curve",      // 10
};

}  // namespace

void* frSelect::operator new(std::size_t bytes) noexcept { return platform::LowAlloc(bytes); }

void frSelect::operator delete(void* p) noexcept { platform::LowFree(p); }

frSelect::frSelect(frSelect* predecessor) : serial_(++g_selectSerials) {
  entry.index = kPartWhole;
  head_ = this;
  if (predecessor) InsertAfter(predecessor);
}

frSelect::frSelect(const frSelect& other) : serial_(++g_selectSerials) {
  entry.object = other.entry.object;
  entry.kind = other.entry.kind;
  entry.index = other.entry.index;
  entry.flags = other.entry.flags;
  entry.count = 0;
  head_ = this;
}

frSelect::~frSelect() {
  frSelect* after = next_;
  const bool wasHead = head_ == this;
  Unlink();
  // The nodes a deleted head leaves behind form a list of their own.
  if (wasHead)
    for (frSelect* n = after; n && n->head_ == this; n = n->next_) n->head_ = after;
}

UINT32 frSelect::GetTag() { return kTagSlct; }

BOOL frSelect::IsKindOf(UINT32 tag) { return tag == kTagSlct; }

void frSelect::Unlink() {
  if (!prev_ && !next_) return;
  Touch();
  if (prev_) prev_->next_ = next_;
  if (next_) next_->prev_ = prev_;
  prev_ = next_ = nullptr;
  head_ = this;
}

void frSelect::InsertAfter(frSelect* node) {
  if (!node || node == this) return;
  Unlink();
  prev_ = node;
  next_ = node->next_;
  if (next_) next_->prev_ = this;
  node->next_ = this;
  head_ = node->head_ ? node->head_ : node;
  Touch();
}

void frSelect::DeleteChain(frSelect* node) {
  if (!node) return;
  if (node->prev_) {
    node->Touch();
    node->prev_->next_ = nullptr;
    node->prev_ = nullptr;
  }
  // Each node is cut loose before it goes, so that no deletion walks or
  // relinks the nodes after it.
  for (frSelect* n = node; n;) {
    frSelect* next = n->next_;
    n->prev_ = n->next_ = nullptr;
    n->head_ = n;
    delete n;
    n = next;
  }
}

void frSelect::Clear() { DeleteChain(next_); }

frSelect* frSelect::Find(const SelectKey& key) {
  for (frSelect* n = next_; n; n = n->next_)
    if (n->entry.object == key.object && n->entry.kind == key.kind && n->entry.index == key.index) return n;
  return nullptr;
}

void frSelect::SetEntry(const SelectKey& key) {
  // Whether the node is shown in a list view can change with its object.
  if ((entry.object.get() == nullptr) != (key.object.get() == nullptr)) Touch();
  entry = key;
  entry.count = 0;
}

INT32 frSelect::Count() {
  INT32 n = 0;
  for (frSelect* s = next_; s; s = s->next_) ++n;
  return n;
}

frSelect* frSelect::GetAt(INT32 n) {
  if (n < 0) return nullptr;
  frSelect* s = next_;
  for (; s && n > 0; --n) s = s->next_;
  return s;
}

const CHAR* frSelect::GetPartKindName(INT32 kind) {
  if (kind < 0 || kind >= static_cast<INT32>(sizeof kPartKindNames / sizeof kPartKindNames[0])) return "";
  return kPartKindNames[kind];
}
