// The one host of a benchmark run, shared by every benchmark that asks for
// it. Other benchmarks make hosts of their own (the tool's, a builder host,
// the player core's) and release them; a released host that was bound
// leaves the error record without a host, so that what a later benchmark
// raises on the shared host would find no error service and end the whole
// run. Asking for the host binds the error record to it again.
#pragma once

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"

struct BenchHost {
  spInstance* host = nullptr;
  Pool* pool = nullptr;
};

// Made on first use with the authoring classes and one pool; never ended.
// Every call leaves the error record bound to it.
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
  if (exGetSys() != b->host->GetExSys()) exBindInstance(b->host);
  return *b;
}
