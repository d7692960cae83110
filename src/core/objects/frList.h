// Plain linked lists of pointers: frSlist (singly linked) and frDlist (doubly
// linked), used by the authoring side and the undo history. A list is two
// words (zeroed is empty) and may sit inside engine data, so its nodes come
// from the low heap and every link is a 32-bit pointer. The lists never free
// their items.
#pragma once

#include "core/kernel/piCom.h"

// A node of frSlist (8 bytes).
struct frSlistNode {
  ptr32<frSlistNode> next;
  ptr32<void> item;
};
static_assert(sizeof(frSlistNode) == 8);

struct frSlist {
  ptr32<frSlistNode> head;
  ptr32<frSlistNode> tail;

  void Append(void* item);
  // Appends unless a node already holds the item.
  void AppendUnique(void* item);
  void Prepend(void* item);
  // Inserts newItem after every node holding item; a null item prepends.
  void InsertAfter(void* item, void* newItem);
  // Position 0 (or below) prepends; else inserts after the node at that
  // position counting from 1, or after the last node when the list is shorter.
  void InsertAt(INT32 position, void* item);
  // Unlinks the first node holding the item; answers the item, or null.
  void* Remove(void* item);
  void* PopFront();
  frSlistNode* Find(void* item) const;
  // The node at a 0-based position, or null when the list is shorter.
  frSlistNode* NodeAt(INT32 index) const;
  INT32 Count() const;
  // Frees the nodes, not the items.
  void Clear();
  // Makes this list a new list of the other's items (its old nodes are freed).
  void CopyFrom(const frSlist* other);
};
static_assert(sizeof(frSlist) == 8);

// A node of frDlist (12 bytes).
struct frDlistNode {
  ptr32<frDlistNode> prev;
  ptr32<frDlistNode> next;
  ptr32<void> item;
};
static_assert(sizeof(frDlistNode) == 12);

struct frDlist {
  ptr32<frDlistNode> head;
  ptr32<frDlistNode> tail;

  frDlistNode* Append(void* item);
  frDlistNode* Prepend(void* item);
  // Unlinks the first node holding the item; answers the item, or null.
  void* Remove(void* item);
  // The first item, unlinked; null for an empty list.
  void* PopFront();
  void Clear();
};
static_assert(sizeof(frDlist) == 8);
