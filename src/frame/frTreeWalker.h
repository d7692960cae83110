// frTreeWalker: a depth-first walk over the units below a root in tree
// order, optionally only those of one class. The project document finds its
// packages with it, and the host builds them in its order.
#pragma once

#include "frame/frObject.h"

struct spClass;

// Walk flags.
constexpr UINT32 frWalkChildren = 4;  // descend into children (else the root's children only)

class frTreeWalker {
 public:
  // Walks the units below root (not root itself); with a class filter only
  // units of that class or a class derived from it are answered.
  frTreeWalker(frObject* root, UINT32 flags, spClass* classFilter);

  // The next unit in tree order; null at the end.
  frObject* Next();

 private:
  frObject* Step(frObject* from) const;

  frObject* root_;
  frObject* current_ = nullptr;
  UINT32 flags_;
  spClass* filter_;
  bool started_ = false;
};
