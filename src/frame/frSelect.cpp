// The selection list: construction and linking, deletion and cloning of
// chains, finding and storing entries, counting, the part kinds' names,
// selecting, matching, merging, comparing, sorting and sending messages to
// the selected objects.
#include "frame/frSelect.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/kernel/spClass.h"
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

bool SameSelectEntry(const SelectKey& a, const SelectKey& b) {
  return a.object == b.object && a.kind == b.kind && a.index == b.index;
}

// The first node of a chain's entries: a list's head (no predecessor, an
// empty entry) stands for the nodes after it.
frSelect* FirstOfChain(frSelect* chain) {
  // The empty object tells a list's head from a loose chain: the first node answered by
  // ExtractObject is also its own head without a predecessor, but it holds an object and so counts
  // as an entry.
  if (chain && !chain->Prev() && chain->Head() == chain && !chain->entry.object) return chain->Next();
  return chain;
}

// One word of an entry as a number; the object by its address (below 2 GiB).
int64_t SelectFieldValue(const SelectKey& key, INT32 field) {
  switch (field) {
    case sfObject:
      return LowWord(key.object.get());
    case sfKind:
      return key.kind;
    case sfIndex:
      return key.index;
    case sfFlags:
      return key.flags;
    case sfCount:
      return key.count;
    default:
      return 0;
  }
}

void SendSelectMessage(const SelectKey& key, INT32 message, void* data) {
  frObject* object = key.object;
  if (!object) return;
  if (auto handle = object->Ops()->HandleMessage) handle(object, message, key.kind, key.index, data);
}

}  // namespace

// Because this operator is noexcept, a null result makes the new expression yield null without
// running the constructor; AppendCopy and SelectEntry test for that.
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
  // Taken before Unlink, which makes a linked node its own head and would let any node pass for
  // one here.
  const bool wasHead = head_ == this;
  Unlink();
  // The nodes a deleted head leaves behind form a list of their own.
  if (wasHead)
    for (frSelect* n = after; n && n->head_ == this; n = n->next_) n->head_ = after;
}

UINT32 frSelect::GetTag() { return kTagSlct; }

BOOL frSelect::IsKindOf(UINT32 tag) { return tag == kTagSlct; }

void frSelect::Unlink() {
  // A lone node leaves its change count as it was. Touch has to run while head_ still names the
  // old list, because the last step makes the node its own head.
  if (!prev_ && !next_) return;
  Touch();
  if (prev_) prev_->next_ = next_;
  if (next_) next_->prev_ = prev_;
  prev_ = next_ = nullptr;
  head_ = this;
}

void frSelect::InsertAfter(frSelect* node) {
  if (!node || node == this) return;
  // Leaving the old list counts a change there and the Touch at the end counts one in the new
  // list, so a view over either can notice the move. A move within one list counts twice.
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
    // One change is counted however many nodes go, and it must be counted before head_ is reset
    // below. The nodes before this one stay linked, ending at its old predecessor.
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

frSelect* frSelect::CloneChain() {
  frSelect* first = new frSelect(*this);
  frSelect* last = first;
  // A failed copy makes last null, which ends the loop; Abandon then frees the copies made so far,
  // so the caller gets the full chain or nothing.
  for (frSelect* n = next_; n && last; n = n->next_) last = AppendCopy(last, n);
  return last ? first : Abandon(first);
}

frSelect* frSelect::AppendCopy(frSelect* last, frSelect* node) {
  frSelect* copy = new frSelect(*node);
  if (copy) copy->InsertAfter(last);
  return copy;
}

frSelect* frSelect::Abandon(frSelect* chain) {
  DeleteChain(chain);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Selecting

frSelect* frSelect::Select(frObject* object, INT32 kind, INT32 index, INT32 mode) {
  SelectKey key{};
  key.object = object;
  key.kind = kind;
  key.index = index;
  return SelectEntry(key, mode);
}

frSelect* frSelect::SelectEntry(const SelectKey& key, INT32 mode) {
  if (frSelect* found = Find(key)) {
    ++found->entry.count;
    if (mode == kSelectRemove || mode == kSelectToggle) {
      delete found;
      return nullptr;
    }
    return found;
  }
  if (mode == kSelectRemove) return nullptr;
  // A part takes the place of its whole object; a key is a part of the
  // object's behaviour and leaves it selected.
  if (key.kind != kPartObject && key.kind != kPartKey) {
    SelectKey whole{};
    whole.object = key.object;
    whole.kind = kPartObject;
    whole.index = kPartWhole;
    // Deleting null does nothing when the object was not selected as a whole. With (A, 1, -1)
    // listed, adding vertex (A, 2, 5) removes the first entry and lists the second.
    delete Find(whole);
  }
  frSelect* node = new frSelect(this);
  if (node) node->SetEntry(key);
  return node;
}

void frSelect::SelectList(frSelect* chain, INT32 mode) {
  // Each added entry goes in right after this node, so the order turns round: entries A, B added
  // to an empty list come out as B, A.
  for (frSelect* n = FirstOfChain(chain); n; n = n->next_) SelectEntry(n->entry, mode);
}

// ---------------------------------------------------------------------------
// Matching

BOOL frSelect::MatchEntry(const SelectKey& pattern, const SelectKey& key, spClass* itsClass) {
  if (pattern.object && pattern.object != key.object) return FALSE;
  if (pattern.kind != 0 && pattern.kind != key.kind) return FALSE;
  if (pattern.index != kPartWhole && pattern.index != key.index) return FALSE;
  if (itsClass) {
    frObject* object = key.object;
    if (!object || !object->IsA(itsClass)) return FALSE;
  }
  return TRUE;
}

frSelect* frSelect::FindMatch(const SelectKey& pattern, spClass* itsClass) {
  for (frSelect* n = next_; n; n = n->next_)
    if (MatchEntry(pattern, n->entry, itsClass)) return n;
  return nullptr;
}

frObject* frSelect::GetMatchObject(spClass* itsClass, INT32 kind, INT32 index) {
  SelectKey pattern{};
  pattern.kind = kind;
  pattern.index = index;
  frSelect* found = FindMatch(pattern, itsClass);
  return found ? found->entry.object.get() : nullptr;
}

void frSelect::KeepMatching(const SelectKey& pattern, spClass* itsClass) {
  for (frSelect* n = next_; n;) {
    frSelect* next = n->next_;
    if (!MatchEntry(pattern, n->entry, itsClass)) delete n;
    n = next;
  }
}

frSelect* frSelect::CopyMatching(const SelectKey& pattern, spClass* itsClass) {
  frSelect* list = new frSelect();
  frSelect* last = list;
  for (frSelect* n = next_; n && last; n = n->next_) {
    if (MatchEntry(pattern, n->entry, itsClass)) last = AppendCopy(last, n);
  }
  return last ? list : Abandon(list);
}

// ---------------------------------------------------------------------------
// Merging and extracting

void frSelect::MergeFrom(frSelect* chain) {
  // The walk needs the true end of this list, and last then follows each moved node to keep the
  // chain's order. Merging B, C into A, B deletes the incoming B and gives A, B, C. Find also sees
  // nodes moved earlier, so duplicates within the chain collapse to the first.
  frSelect* last = this;
  while (last->next_) last = last->next_;
  for (frSelect* n = FirstOfChain(chain); n;) {
    frSelect* next = n->next_;
    if (n != this) {
      if (Find(n->entry))
        delete n;
      else {
        n->InsertAfter(last);
        last = n;
      }
    }
    n = next;
  }
}

frSelect* frSelect::ExtractObject(frObject* object) {
  frSelect* first = nullptr;
  frSelect* last = nullptr;
  for (frSelect* n = next_; n;) {
    frSelect* next = n->next_;
    if (n->entry.object.get() == object) {
      if (!first) {
        // Once unlinked, the first node is its own head; later ones take over that head through
        // InsertAfter, which also unlinks them from this list. The chain has no empty head node.
        n->Unlink();
        first = n;
      } else {
        n->InsertAfter(last);
      }
      last = n;
    }
    n = next;
  }
  return first;
}

frSelect* frSelect::DistinctObjects() {
  frSelect* list = new frSelect();
  frSelect* last = list;
  for (frSelect* n = next_; n && last; n = n->next_) {
    bool seen = false;
    for (frSelect* d = list->next_; d && !seen; d = d->next_) seen = d->entry.object == n->entry.object;
    if (!seen) last = AppendCopy(last, n);
  }
  return last ? list : Abandon(list);
}

INT32 frSelect::CompareList(frSelect* other) {
  bool all = true, none = true;
  for (frSelect* n = other ? other->next_ : nullptr; n; n = n->next_) {
    if (Find(n->entry))
      none = false;
    else
      all = false;
  }
  // Testing all first gives 1 for an empty or null other list, where both flags are still true.
  // With A, C here and A, B in the other, A clears none and B clears all, so the answer is 2.
  if (all) return 1;
  return none ? 3 : 2;
}

void frSelect::SortByField(INT32 field, BOOL ascending) {
  std::vector<frSelect*> nodes;
  for (frSelect* n = next_; n; n = n->next_) nodes.push_back(n);
  std::vector<frSelect*> sorted = nodes;
  std::stable_sort(sorted.begin(), sorted.end(), [&](frSelect* a, frSelect* b) {
    const int64_t x = SelectFieldValue(a->entry, field), y = SelectFieldValue(b->entry, field);
    // Descending swaps the comparison instead of reversing the result, so equal values keep their
    // order either way: kinds 2 (A), 3 (B), 2 (C) become B, A, C.
    return ascending ? x < y : x > y;
  });
  // Relinking would raise the change count even if nothing moved, so a list already in order is
  // left untouched.
  if (sorted == nodes) return;
  frSelect* last = this;
  for (frSelect* n : sorted) {
    n->InsertAfter(last);
    last = n;
  }
}

// ---------------------------------------------------------------------------
// Messages

void frSelect::SendMessage(INT32 message, void* data) {
  SendMessageMatching(SelectKey{nullptr, 0, kPartWhole, 0, 0}, message, data, nullptr);
}

void frSelect::SendMessageMatching(const SelectKey& pattern, INT32 message, void* data, spClass* itsClass) {
  // Nodes are told apart by their serials: a node made during the walk at
  // a visited node's address is a new node.
  std::unordered_set<UINT32> visited;
  frSelect* n = next_;
  while (n) {
    // The insert comes first, so a node that fails the match is marked visited too and is not
    // tested again after a restart.
    if (!visited.insert(n->serial_).second || !MatchEntry(pattern, n->entry, itsClass)) {
      n = n->next_;
      continue;
    }
    // The handler may delete n, so its follower and entry are taken before the call and n is not
    // read afterwards. An equal change count means next still stands; otherwise the walk goes back
    // to next_ and skips the serials already seen. This node itself must outlive the walk.
    frSelect* next = n->next_;
    const UINT32 shape = Changes();
    const SelectKey key = n->entry;
    SendSelectMessage(key, message, data);
    n = Changes() == shape ? next : next_;
  }
}

void frSelect::SendMessageToObjects(INT32 message, void* data) {
  // The messages walk a separate list of copies, so a handler that alters this list does not
  // restart the walk, and an object it newly selects gets no message in this round.
  frSelect* objects = DistinctObjects();
  if (!objects) return;
  objects->SendMessage(message, data);
  DeleteChain(objects);
}
