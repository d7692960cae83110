// Pool references held by undo commands.
#include "authoring/undo/UndoPoolRef.h"

#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"

UndoPoolRef::UndoPoolRef(const void* block) : pool_(block ? PoolOf(block) : nullptr) {
  // Balanced by the destructor's ReleaseCommandPool; copying is deleted because a copy would
  // release without its own AddRef.
  if (Pool* pool = pool_) pool->vtbl->AddRef(pool);
}

void ReleaseCommandPool(Pool* pool) {
  // An UndoPoolRef built from a null block arrives here with null.
  if (!pool) return;
  if (KepFile* file = pool->file)
    file->vtbl->ReleasePool(file, pool);
  else
    pool->vtbl->Release(pool);
}
