// What the fuzz targets over pool images share: the host that loads them
// (every built-in service and the authoring classes, so that images can
// name real classes), the count of live heap blocks, an image whose
// totalSize and checksum are made right, and the load-and-exercise run of
// the targets that work on the objects of a loaded pool.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "tests/support/ByteStream.h"
#include "tests/support/TestHost.h"

// Made on the runner's thread by the first input.
inline spInstance* PoolFuzzHost() {
  static spInstance* host = [] {
    spInstance* made = spInstance::Create();
    made->Init();
    spClassTable* classes = made->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    return made;
  }();
  return host;
}

inline void PoolFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

// Live blocks of the heap; the walker raises 2 (and the check fails) on a
// block that does not carry the magic or runs past its segment.
inline INT32 PoolFuzzLiveBlocks(mmSys* mm) {
  INT32 n = 0;
  INT32 code = 0;
  exTRY {
    mmBlockWalker walk(mm->heap);
    while (mmBlockHeader* h = walk.Next())
      if (h->refCount) ++n;
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  PoolFuzzCheck(code == exErrNone);
  return n;
}

// Whole words made right: totalSize the length less `trail` bytes at the
// end, the checksum the sum of the words before them.
inline std::vector<UINT8> PoolFuzzMadeRight(std::vector<UINT8> fixed, UINT32 trail) {
  const UINT32 total = static_cast<UINT32>(fixed.size()) - trail;
  std::memcpy(fixed.data() + 4, &total, 4);
  UINT32 sum = 0;
  for (size_t i = 0; i < total; i += 4) {
    UINT32 w;
    std::memcpy(&w, fixed.data() + i, 4);
    if (i != 8) sum += w;
  }
  std::memcpy(fixed.data() + 8, &sum, 4);
  return fixed;
}

// Loads a pool image; when it loads, hands the pool and the salt to
// exercise, then releases it. Every failed load and every release leaves the heap with
// exactly the live blocks it had. The pool is held twice while exercised:
// when memory runs short the memory manager releases pools held by nothing
// else, and what the exercise makes must not release the pool it is made in.
template <class Exercise>
void PoolFuzzLoadAndExercise(const std::vector<UINT8>& image, UINT32 salt, Exercise&& exercise) {
  mmSys* mm = PoolFuzzHost()->GetMmSys();
  const INT32 before = PoolFuzzLiveBlocks(mm);
  ByteStream in(image);
  Pool* pool = nullptr;
  const INT32 code = RaisedCode(
      [&] { pool = mm->vtbl->LoadPool(mm, &in, nullptr, static_cast<UINT32>(image.size()), nullptr); });
  PoolFuzzCheck((code == exErrNone) == (pool != nullptr));
  if (pool) {
    pool->vtbl->AddRef(pool);
    exercise(pool, salt);
    PoolFuzzLiveBlocks(mm);
    pool->vtbl->Release(pool);
    pool->vtbl->Release(pool);
  }
  PoolFuzzCheck(PoolFuzzLiveBlocks(mm) == before);
}

// The image made right (whole words, totalSize and checksum), exercised with
// a salt drawn from its bytes.
template <class Exercise>
void PoolFuzzRunLoaded(const std::vector<UINT8>& bytes, Exercise&& exercise) {
  if (bytes.size() < 68) return;
  const std::vector<UINT8> image = PoolFuzzMadeRight(
      std::vector<UINT8>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() & ~size_t(3))), 0);
  UINT32 salt = 0;
  for (size_t i = 0; i < bytes.size(); i += 97) salt = salt * 31 + bytes[i];
  PoolFuzzLoadAndExercise(image, salt, exercise);
}

// The input loaded as it is (it must fill its bytes, or all but 4),
// exercised with its size as the salt.
template <class Exercise>
void PoolFuzzRunAsIs(const std::vector<UINT8>& bytes, Exercise&& exercise) {
  if (bytes.size() < 68) return;
  PoolFuzzLoadAndExercise(bytes, static_cast<UINT32>(bytes.size()), exercise);
}

// Writes the pool with a mark of `type` and loads that image back, released
// at once; answers the code the write raised (0 when it wrote).
inline INT32 PoolFuzzMarkAndReload(Pool* pool, INT32 type) {
  ByteStream out;
  MarkArgs marked{type, 0};
  const INT32 code = RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, &marked); });
  if (code) return code;
  mmSys* mm = PoolFuzzHost()->GetMmSys();
  ByteStream in(out.bytes);
  Pool* again = nullptr;
  RaisedCode([&] { again = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); });
  if (again) again->vtbl->Release(again);
  return 0;
}
