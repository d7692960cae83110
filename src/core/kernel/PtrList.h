// PtrList: the kernel's singly linked list of pointers, nodes {next, data}
// from the low heap, the list two words (first and last node, both null
// when empty). It is frSlist (core/objects/frList.h: Append, Prepend,
// Remove, Clear, Count, NodeAt …) under the name the framework uses for it;
// a struct of its own, so that headers can declare it ahead.
#pragma once

#include "core/objects/frList.h"

struct PtrList : frSlist {};
using PtrListNode = frSlistNode;
