// PtrList: the kernel's singly linked list of pointers. Each node holds the
// next node and one pointer; the list itself is two words, the first and the
// last node (both null when empty). The nodes come from the low heap; the
// list never owns what its pointers point at.
#pragma once

#include "generic/Types.h"

struct PtrListNode {
  PtrListNode* next;
  void* data;
};

struct PtrList {
  PtrListNode* head = nullptr;
  PtrListNode* tail = nullptr;

  PtrList() = default;
  // Frees the nodes (Clear).
  ~PtrList();
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;

  // Adds the pointer in front or at the end; FALSE when no node could be had.
  BOOL Prepend(void* data);
  BOOL Append(void* data);
  // Unlinks the first node holding the pointer; answers the pointer, or null
  // when no node holds it.
  void* Remove(void* data);
  // Frees every node; the pointed-at objects are untouched.
  void Clear();

  BOOL IsEmpty() const { return head ? FALSE : TRUE; }
  INT32 Count() const;
  BOOL Contains(const void* data) const;
};
