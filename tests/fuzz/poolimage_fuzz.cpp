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
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/support/ByteStream.h"
#include "tests/support/LoadedPoolCheck.h"

namespace {

void LoadOnce(const std::vector<UINT8>& bytes, bool headerFirst) {
  mmSys* mm = PoolFuzzHost()->GetMmSys();
  const INT32 before = PoolFuzzLiveBlocks(mm);
  ByteStream in(bytes);
  Pool* pool = nullptr;
  INT32 code = 0;
  exTRY {
    pool = mm->vtbl->LoadPool(mm, &in, nullptr, headerFirst ? 0 : static_cast<UINT32>(bytes.size()), nullptr);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  PoolFuzzCheck((code == exErrNone) == (pool != nullptr));
  // 20: a compiled script class whose superclass no registered class bears.
  PoolFuzzCheck(code == exErrNone || code == exErrReadFailed || code == exErrFileCorrupt ||
                code == exErrClassMissing || code == exErrOutOfMemory || code == exErrNoSuperclass);
  if (pool) {
    PoolFuzzCheck(pool->refCount == 1 && pool->imageSize == 0 && pool->bindList.get() == nullptr);
    PoolFuzzLiveBlocks(mm);
    AbortOnLoadedPoolFault(pool, headerFirst ? "image read header first" : "image read whole");
    pool->vtbl->Release(pool);
  }
  PoolFuzzCheck(PoolFuzzLiveBlocks(mm) == before);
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
    const std::vector<UINT8> fixed = PoolFuzzMadeRight(words, trail);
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
