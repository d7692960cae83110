// libFuzzer target for pool images: the fuzz bytes are loaded as a pool
// image, header first and whole, once as they are, once with their
// totalSize and checksum made right (so that the splitting and binding of a
// made-up image is reached, which the checksum would otherwise stop), and
// once made right as writers of the format store images, their last 4 bytes
// after the image and outside totalSize and the checksum. Each
// load either raises an engine error or gives a pool whose blocks the heap
// walker accepts and that keeps the rule of a loaded pool (pointer words 0
// or blocks of the pool, object links objects, the tree consistent;
// LoadedPoolCheck.h); releasing the pool, or a failed load, leaves the heap
// with exactly the live blocks it had before.
//
// Engine code runs on a low stack: one platform::LowThread, started with the
// first input, makes the host (every built-in service and the authoring
// classes, so that images can name real classes) and runs every input while
// the fuzzer's thread waits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/ByteStream.h"
#include "tests/support/LoadedPoolCheck.h"

namespace {

// Made on the runner's thread by the first input.
spInstance* Host() {
  static spInstance* host = [] {
    spInstance* made = spInstance::Create();
    made->Init();
    spClassTable* classes = made->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    return made;
  }();
  return host;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// Live blocks of the heap; the walker raises 2 (and the check fails) on a
// block that does not carry the magic or runs past its segment.
INT32 LiveBlocks(mmSys* mm) {
  INT32 n = 0;
  INT32 code = 0;
  // clang-format off
  exTRY
    mmBlockWalker walk(mm->heap);
    while (mmBlockHeader* h = walk.Next())
      if (h->refCount) ++n;
    exPopTry(FALSE);
  exCATCH
    code = exGetErrorCode();
    exPopTry(FALSE);
  exEND
  Check(code == 0);
  return n;
}
// clang-format on

void LoadOnce(const std::vector<UINT8>& bytes, bool headerFirst) {
  mmSys* mm = Host()->GetMmSys();
  const INT32 before = LiveBlocks(mm);
  ByteStream in(bytes);
  Pool* pool = nullptr;
  INT32 code = 0;
  // clang-format off
  exTRY
    pool = mm->vtbl->LoadPool(mm, &in, nullptr, headerFirst ? 0 : static_cast<UINT32>(bytes.size()), nullptr);
    exPopTry(FALSE);
  exCATCH
    code = exGetErrorCode();
    exPopTry(FALSE);
  exEND
  Check((code == 0) == (pool != nullptr));
  Check(code == 0 || code == 7 || code == 12 || code == 22 || code == 1);
  if (pool) {
    Check(pool->refCount == 1 && pool->imageSize == 0 && pool->bindList.get() == nullptr);
    LiveBlocks(mm);
    AbortOnLoadedPoolFault(pool, headerFirst ? "image read header first" : "image read whole");
    pool->vtbl->Release(pool);
  }
  Check(LiveBlocks(mm) == before);
}
// clang-format on

// Whole words made right: totalSize the length less `trail` bytes at the
// end, the checksum the sum of the words before them.
std::vector<UINT8> MadeRight(std::vector<UINT8> fixed, UINT32 trail) {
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

void RunOne(const std::vector<UINT8>& bytes) {
  // A header claiming a large image that the input cannot hold would only
  // allocate it and fail its read (7); sizes beyond the largest block are
  // still tried (refused before anything is allocated).
  UINT32 claimed = 0;
  if (bytes.size() >= 8) std::memcpy(&claimed, bytes.data() + 4, 4);
  if (claimed <= (1u << 20) || claimed > mmMaxBlockSize - 4) LoadOnce(bytes, true);
  LoadOnce(bytes, false);
  if (bytes.size() < 68) return;
  const std::vector<UINT8> words(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() & ~size_t(3)));
  for (UINT32 trail : {0u, kPoolImageTrail}) {
    if (words.size() < 68 + trail) return;
    const std::vector<UINT8> fixed = MadeRight(words, trail);
    LoadOnce(fixed, true);
    LoadOnce(fixed, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}
