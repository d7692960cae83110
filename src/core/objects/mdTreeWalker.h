// Walkers over engine data: ArrayIterator over the elements of an array and
// mdTreeWalker over a tree of Objects, depth first, parents before children.
#pragma once

#include "core/objects/Object.h"
#include "core/objects/uArray.h"

// Answers the address of each element in turn, then null from then on.
struct ArrayIterator {
  ptr32<uArray> array;  // forgotten at the end
  INT32 index;          // the next element

  explicit ArrayIterator(uArray* a) : array(a), index(0) {}
  void* Next();
};
static_assert(sizeof(ArrayIterator) == 8);

// mdTreeWalker flags.
enum mdTreeWalkFlags : UINT32 {
  mdWalkStart = 1,     // the start object itself is a candidate
  mdWalkSiblings = 2,  // walk the start's later siblings too (the walk's root is the start's parent)
  mdWalkChildren = 4,  // descend into children
};

// A depth-first walk below a root that answers the objects of a class (any
// object when the class is null).
struct mdTreeWalker {
  ptr32<Object> root;
  ptr32<Object> current;  // the next answer, or null at the end
  ptr32<spClass> cls;
  UINT32 flags;  // mdTreeWalkFlags

  mdTreeWalker(Object* start, UINT32 flags, spClass* cls);
  void Reset(Object* start);
  Object* Next();

 private:
  void Advance();
};
static_assert(sizeof(mdTreeWalker) == 16);
