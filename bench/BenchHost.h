// The one host of a benchmark run: the error service binds to the host made
// last, so every benchmark of the program shares this one.
#pragma once

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"

struct BenchHost {
  spInstance* host = nullptr;
  Pool* pool = nullptr;
};

// Made on first use with the authoring classes and one pool; never ended.
inline BenchHost& TheBenchHost() {
  static BenchHost* b = [] {
    auto* made = new BenchHost;
    made->host = spInstance::Create();
    made->host->Init();
    spClassTable* t = made->host->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
    mmSys* mm = made->host->GetMmSys();
    made->pool = mm->vtbl->NewPool(mm);
    return made;
  }();
  return *b;
}
