// What the targets that read a chunk into a table of a pool share: one host
// with the built-in services over a memory file system, made on the runner's
// low-stack thread by the first input, and a pool held for one input in
// which the chunk's bytes are read into a new table.
#pragma once

#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "tests/support/ByteStream.h"
#include "tests/support/TestHost.h"

// Made on the runner's thread by the first input.
inline spInstance* ChunkHost() {
  static spInstance* host = [] {
    spInstance* made = spInstance::Create();
    made->Init(MemoryFactoryTable());
    return made;
  }();
  return host;
}

// A new pool of the host, held while the input runs.
class ChunkPool {
 public:
  ChunkPool() {
    mmSys* mm = ChunkHost()->GetMmSys();
    pool = mm->vtbl->NewPool(mm);
    pool->vtbl->AddRef(pool);
  }
  ~ChunkPool() {
    pool->vtbl->Release(pool);
    pool->vtbl->Release(pool);
  }
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // Reads bytes as a chunk into a new table of cls: *table is the table as
  // the read leaves it, *ok what the read answered (FALSE when it raised);
  // answers the code raised, 0 for none.
  template <class T>
  INT32 Read(spClass* cls, const std::vector<UINT8>& bytes, T** table, BOOL* ok) {
    *table = static_cast<T*>(cls->vtbl->New(cls, pool));
    ByteStream in(bytes);
    *ok = FALSE;
    return RaisedCode([&] { *ok = (*table)->Ops()->SerializeFromFile(*table, &in, table); });
  }

  Pool* pool;
};
