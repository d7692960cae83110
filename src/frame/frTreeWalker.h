// frTreeWalker: a pre-order walk over a tree of frObjects from a start
// object, never climbing past its bound, answering the objects of one class.
// The subtree operations of frObject walk with flags 5 (the start and its
// descendants); the project document finds its packages with it, and the
// host builds them in its order.
#pragma once

#include "frame/frObject.h"

struct spClass;

// Walk flags.
enum frTreeWalkFlags : UINT32 {
  frWalkStart = 1,     // the start object itself is a candidate
  frWalkSiblings = 2,  // the bound is the start's parent: the start's later siblings are walked too
  frWalkChildren = 4,  // descend into children (else only the start and, with 2, its later siblings)
};

class frTreeWalker {
 public:
  // classFilter: only objects whose class is a kind of it are answered
  // (null: every object).
  frTreeWalker(frObject* start, UINT32 flags, spClass* classFilter = nullptr);

  // The current object, then the walk advances: to the first child (flag
  // 4), else to the right sibling unless the object is the bound, else up
  // the parents to the first with a right sibling; reaching the bound ends
  // the walk. Null at the end.
  frObject* Next();

 private:
  void Advance();
  BOOL Passes(frObject* o) const;

  frObject* bound_;
  frObject* current_;
  UINT32 flags_;
  spClass* filter_;
};
