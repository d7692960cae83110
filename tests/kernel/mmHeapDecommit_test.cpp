// Freed page runs under KEMRA_DECOMMIT_FREED_PAGES: a memory-manager segment
// given back and a large block of the ordinary low heap are decommitted at
// once, so that reading them after the free faults where it happens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "platform/LowMemory.h"
#include "support/TestHost.h"

namespace {

constexpr UINT32 kRunBytes = 1u << 20;  // fills a segment of its own; a run that would be kept warm

// Frees a page run of each kind and reads it; the death test's child starts
// with the option set, as the program would be started.
const UINT32* FreedSegmentBlock() {
  TestHost h;
  mmSys* mm = h.mm();
  Pool* pool = mm->vtbl->NewPool(mm);
  auto* block = static_cast<UINT32*>(pool->vtbl->Alloc(pool, kRunBytes, 0));
  block[kRunBytes / 8] = 7;
  pool->vtbl->ReleaseBlock(pool, block);
  return block;
}
const UINT32* FreedLowBlock() {
  auto* block = static_cast<UINT32*>(platform::LowAlloc(kRunBytes));
  block[kRunBytes / 8] = 7;
  platform::LowFree(block);
  return block;
}

UINT32 ReadAfterFree(const UINT32* (*freed)()) {
  const volatile UINT32* p = freed();
  return p[kRunBytes / 8];
}

TEST(mmHeapDecommitDeathTest, AFreedPageRunFaultsWhenRead) {
  struct Case {
    const char* name;
    const UINT32* (*freed)();
  } const cases[] = {
      {"a memory-manager segment given back", FreedSegmentBlock},
      {"a large block of the low heap", FreedLowBlock},
  };
  const char* set = std::getenv("KEMRA_DECOMMIT_FREED_PAGES");
  const std::string was = set ? set : "";
  setenv("KEMRA_DECOMMIT_FREED_PAGES", "1", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(ReadAfterFree(c.freed), "");
  }
  if (set)
    setenv("KEMRA_DECOMMIT_FREED_PAGES", was.c_str(), 1);
  else
    unsetenv("KEMRA_DECOMMIT_FREED_PAGES");
}

}  // namespace
