// Singly and doubly linked pointer lists. Nodes come from the low heap; a
// node that cannot be had raises error 1.
#include "core/objects/frList.h"

#include "core/kernel/exSys.h"

namespace {

// Only item is filled in here. frSlist::Append never sets next, so it relies on the node arriving
// with null links; otherwise walks would run past the tail.
template <class Node>
Node* NewNode(void* item) {
  Node* n = platform::LowNew<Node>();
  if (!n) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  n->item = item;
  return n;
}

}  // namespace

// frSlist

void frSlist::Append(void* item) {
  frSlistNode* n = NewNode<frSlistNode>(item);
  if (!n) return;
  if (tail)
    tail->next = n;
  else
    head = n;
  tail = n;
}

void frSlist::AppendUnique(void* item) {
  if (!Find(item)) Append(item);
}

void frSlist::Prepend(void* item) {
  frSlistNode* n = NewNode<frSlistNode>(item);
  if (!n) return;
  n->next = head;
  head = n;
  if (!tail) tail = n;
}

// With a, b, a in the list, inserting x after a gives a, x, b, a, x.
void frSlist::InsertAfter(void* item, void* newItem) {
  if (!item) {
    Prepend(newItem);
    return;
  }
  for (frSlistNode* p = head; p; p = p->next) {
    if (p->item.get() != item) continue;
    frSlistNode* n = NewNode<frSlistNode>(newItem);
    if (!n) return;
    n->next = p->next;
    p->next = n;
    if (tail.get() == p) tail = n;
    // Without this step, a newItem equal to item would match again and the loop would keep
    // inserting.
    p = n;  // the new node itself is not examined
  }
}

void frSlist::InsertAt(INT32 position, void* item) {
  if (position <= 0) {
    Prepend(item);
    return;
  }
  if (!head) {
    Append(item);
    return;
  }
  frSlistNode* p = head;
  // Stops early at the last node. For a, b, c and position 2 it steps once, to b, and the new node
  // lands between b and c.
  for (INT32 i = 1; i < position && p->next; ++i) p = p->next;
  frSlistNode* n = NewNode<frSlistNode>(item);
  if (!n) return;
  n->next = p->next;
  p->next = n;
  if (tail.get() == p) tail = n;
}

void* frSlist::Remove(void* item) {
  frSlistNode* prev = nullptr;
  for (frSlistNode* p = head; p; prev = p, p = p->next) {
    if (p->item.get() != item) continue;
    if (prev)
      prev->next = p->next;
    else
      head = p->next;
    // When the only node goes, prev is null, so head and tail both end up null.
    if (tail.get() == p) tail = prev;
    platform::LowFree(p);
    return item;
  }
  return nullptr;
}

void* frSlist::PopFront() {
  frSlistNode* p = head;
  if (!p) return nullptr;
  void* item = p->item;
  head = p->next;
  if (!head) tail = nullptr;
  platform::LowFree(p);
  return item;
}

frSlistNode* frSlist::Find(void* item) const {
  for (frSlistNode* p = head; p; p = p->next)
    if (p->item.get() == item) return p;
  return nullptr;
}

// An index equal to the count steps off the last node and gives null.
frSlistNode* frSlist::NodeAt(INT32 index) const {
  if (index < 0) return nullptr;
  frSlistNode* p = head;
  for (INT32 i = 0; p && i < index; ++i) p = p->next;
  return p;
}

INT32 frSlist::Count() const {
  INT32 n = 0;
  for (frSlistNode* p = head; p; p = p->next) ++n;
  return n;
}

void frSlist::Clear() {
  frSlistNode* p = head;
  head = nullptr;
  tail = nullptr;
  while (p) {
    // The link must be read before the node holding it is freed.
    frSlistNode* next = p->next;
    platform::LowFree(p);
    p = next;
  }
}

void frSlist::CopyFrom(const frSlist* other) {
  // Copying a list onto itself would otherwise clear the source before it is read.
  if (other == this) return;
  Clear();
  for (frSlistNode* p = other->head; p; p = p->next) Append(p->item);
}

// frDlist

frDlistNode* frDlist::Append(void* item) {
  frDlistNode* n = NewNode<frDlistNode>(item);
  if (!n) return nullptr;
  n->prev = tail;
  if (tail)
    tail->next = n;
  else
    head = n;
  tail = n;
  return n;
}

frDlistNode* frDlist::Prepend(void* item) {
  frDlistNode* n = NewNode<frDlistNode>(item);
  if (!n) return nullptr;
  n->next = head;
  if (head)
    head->prev = n;
  else
    tail = n;
  head = n;
  return n;
}

// The node's own links replace the trailing pointer of frSlist::Remove. A missing neighbour means
// the node was head or tail, and a sole node takes both else branches, leaving the list empty.
void* frDlist::Remove(void* item) {
  for (frDlistNode* p = head; p; p = p->next) {
    if (p->item.get() != item) continue;
    if (p->prev)
      p->prev->next = p->next;
    else
      head = p->next;
    if (p->next)
      p->next->prev = p->prev;
    else
      tail = p->prev;
    platform::LowFree(p);
    return item;
  }
  return nullptr;
}

void* frDlist::PopFront() {
  frDlistNode* p = head;
  if (!p) return nullptr;
  void* item = p->item;
  head = p->next;
  // The new head still points back at the node about to be freed, so that link is cut first.
  if (head)
    head->prev = nullptr;
  else
    tail = nullptr;
  platform::LowFree(p);
  return item;
}

void frDlist::Clear() {
  // Only next is followed, so prev links to nodes already freed are never read.
  frDlistNode* p = head;
  head = nullptr;
  tail = nullptr;
  while (p) {
    frDlistNode* next = p->next;
    platform::LowFree(p);
    p = next;
  }
}
