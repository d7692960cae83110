// PoolIterator: walks the objects of a pool model by model through its model
// array (the pool's root 2), over each model's tree with mdTreeWalker, or
// over each model's authoring-unit tree when the class asked for is an
// authoring-unit class.
#pragma once

#include "core/objects/mdTreeWalker.h"

enum PoolIteratorFlags : UINT32 {
  piDeep = 1,  // walk each model's descendants too
};

struct PoolIterator {
  ptr32<Pool> pool;
  INT32 modelIndex;            // the model being walked; -1 before the first
  ptr32<spHandle> nextResult;  // the pending result
  ptr32<mdTreeWalker> walker;  // over the current model's tree (low heap)
  ptr32<void> auWalker;        // unused: a unit walk starts again from the model's unit on each call
  ptr32<spClass> cls;          // null: every object
  UINT32 flags;                // PoolIteratorFlags

  PoolIterator(Pool* pool, spClass* cls, UINT32 flags);
  ~PoolIterator();  // frees its walkers
  PoolIterator(const PoolIterator&) = delete;
  PoolIterator& operator=(const PoolIterator&) = delete;

  void Reset(Pool* pool);
  spHandle* Next();

 private:
  spHandle* Fetch(spHandle* after);
  spHandle* StartModel(spHandle* model);
};
static_assert(sizeof(PoolIterator) == 28);

// TRUE when cls is the class of that name or derives from it: the kind test
// for classes known here only by name (their modules come later).
BOOL IsKindNamed(const spClass* cls, const CHAR* name);

// The walk over an authoring unit and the units below it (the frame's
// frTreeWalker: root, flags as mdTreeWalker's, class filter), which the
// authoring tools answer through AuthoringAccess: the unit after `after`
// (the first when null) whose name equals `name` (any name when null). Without
// the tools it answers no units.
spHandle* AuthoringUnitWalk(spHandle* unit, UINT32 flags, spClass* cls, const CHAR* name, spHandle* after);
