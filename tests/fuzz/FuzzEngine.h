// What the targets that read files share: one host with every built-in
// service and the authoring classes, made on the runner's low-stack thread
// by the first input, a scratch file for the input's bytes (in a memory file
// system when there is one), the live-block count that shows a leak, and a
// check that says what failed before the fuzzer records the input. Include
// once per target; it brings FuzzRunner.h.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "platform/Paths.h"
#include "tests/fuzz/FuzzRunner.h"

struct FuzzEngine {
  spInstance* host = nullptr;
  std::filesystem::path file;  // where each input's bytes are written
  std::string enginePath;      // the same file as the engine names it
};

// The engine of this target; its scratch file is stem + a random number +
// extension, so that parallel runs differ.
inline FuzzEngine& TheFuzzEngine(const char* stem, const char* extension) {
  static FuzzEngine* e = [&] {
    auto* made = new FuzzEngine;
    made->host = spInstance::Create();
    made->host->Init();
    spClassTable* classes = made->host->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    made->file = FuzzScratchPath(stem, extension);
    made->enginePath = platform::EnginePath(made->file.c_str());
    return made;
  }();
  return *e;
}

// A failed check says what failed before the fuzzer records the input.
inline void FuzzCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

inline INT32 LiveBlocks(mmSys* mm) {
  INT32 n = 0;
  mmBlockWalker walk(mm->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount) ++n;
  return n;
}
