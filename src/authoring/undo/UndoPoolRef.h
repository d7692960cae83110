// The reference an undo command holds on the pool of what it edits, so the
// pool stays while the command may still be applied. Given back exactly
// once, when the command is destroyed: applied or not, pruned by the
// history's limit, cleared or deleted with the history.
#pragma once

#include "generic/ptr32.h"

struct Pool;

// Gives back a command's reference to a pool: through the package file's
// ReleasePool when the pool belongs to one, directly otherwise.
void ReleaseCommandPool(Pool* pool);

class UndoPoolRef {
 public:
  // A reference on the pool that holds the block; none for null.
  explicit UndoPoolRef(const void* block);
  ~UndoPoolRef() { ReleaseCommandPool(pool_); }
  UndoPoolRef(const UndoPoolRef&) = delete;
  UndoPoolRef& operator=(const UndoPoolRef&) = delete;

  Pool* Get() const { return pool_; }

 private:
  ptr32<Pool> pool_;
};
