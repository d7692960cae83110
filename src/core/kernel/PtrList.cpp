// The kernel's pointer list: nodes from the low heap.
#include "core/kernel/PtrList.h"

#include "platform/LowMemory.h"

namespace {

// The node stores the pointer itself, and the list's code frees only nodes, leaving what data
// points at to the caller.
PtrListNode* NewPtrListNode(void* data) {
  auto* node = static_cast<PtrListNode*>(platform::LowAlloc(sizeof(PtrListNode)));
  if (!node) return nullptr;
  node->next = nullptr;
  node->data = data;
  return node;
}

}  // namespace

PtrList::~PtrList() { Clear(); }

// A failed allocation returns FALSE before head or tail is touched, so the list stays as it was.
BOOL PtrList::Prepend(void* data) {
  PtrListNode* node = NewPtrListNode(data);
  if (!node) return FALSE;
  node->next = head;
  head = node;
  // The first node is also the last: with tail left null, the next Append would overwrite head and
  // lose this node.
  if (!tail) tail = node;
  return TRUE;
}

BOOL PtrList::Append(void* data) {
  PtrListNode* node = NewPtrListNode(data);
  if (!node) return FALSE;
  if (tail)
    tail->next = node;
  else
    head = node;
  tail = node;
  return TRUE;
}

// Unlinks the first match only, so a duplicate stays. Null means not found, but removing a stored
// null returns null too.
void* PtrList::Remove(void* data) {
  PtrListNode* previous = nullptr;
  for (PtrListNode* node = head; node; previous = node, node = node->next) {
    if (node->data != data) continue;
    if (previous)
      previous->next = node->next;
    else
      head = node->next;
    // Falls back to null when the only node goes, so Append never links through a freed node.
    if (tail == node) tail = previous;
    platform::LowFree(node);
    return data;
  }
  return nullptr;
}

void PtrList::Clear() {
  PtrListNode* node = head;
  head = tail = nullptr;
  while (node) {
    // Read before the free, which takes the link with it.
    PtrListNode* next = node->next;
    platform::LowFree(node);
    node = next;
  }
}

// Walks the whole list, so the cost grows with its length.
INT32 PtrList::Count() const {
  INT32 n = 0;
  for (const PtrListNode* node = head; node; node = node->next) ++n;
  return n;
}

BOOL PtrList::Contains(const void* data) const {
  for (const PtrListNode* node = head; node; node = node->next)
    if (node->data == data) return TRUE;
  return FALSE;
}
