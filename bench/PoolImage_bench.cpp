// Saving and loading a pool of 10,000 small objects (each pointing at the one
// made before it) through a memory stream, against a plain memcpy of the same
// image bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "tests/support/ByteStream.h"

namespace {

constexpr int kObjects = 10000;

// A 12-byte class: the method table, a pointer to another object, a word.
spClass* LinkClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(spHandle::Methods(), "BnLink", "spHandle", 12, nullptr);
    auto* info = static_cast<spClassInfo*>(platform::StaticAlloc(ClassInfoLength(1, 0), 4));
    info->numHandleOffsets = 1;
    info->numMethods = methNumspHandle;
    info->HandleOffsets()[0] = 1u << 4;  // word 1: a plain object pointer
    spClass::SetClassInfo(c, info);
    c->flags |= spfBuiltin;
    return c;
  }();
  return cls;
}

// The host and the pool of linked objects, made once.
struct Fixture {
  spInstance* host = nullptr;
  Pool* pool = nullptr;
  Fixture() {
    host = spInstance::Create();
    host->Init();
    spClassTable* classes = host->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    classes->Ops()->AddClass(classes, LinkClass());
    mmSys* mm = host->GetMmSys();
    pool = mm->vtbl->NewPool(mm);
    pool->vtbl->AddRef(pool);
    spClass* strings = StrTableClassDesc();
    strings->vtbl->New(strings, pool);
    spHandle* previous = nullptr;
    for (int i = 0; i < kObjects; ++i) {
      spHandle* o = LinkClass()->vtbl->New(LinkClass(), pool);
      reinterpret_cast<UINT32*>(o)[1] = LowWord(previous);
      reinterpret_cast<UINT32*>(o)[2] = static_cast<UINT32>(i);
      previous = o;
    }
  }
  std::vector<UINT8> Save() {
    ByteStream out;
    pool->vtbl->WriteToStream(pool, &out, nullptr);
    return out.bytes;
  }
};

Fixture& TheFixture() {
  static Fixture* f = new Fixture;  // lives until the process ends
  return *f;
}

void BM_PoolSaveLoad(benchmark::State& state) {
  Fixture& f = TheFixture();
  mmSys* mm = f.host->GetMmSys();
  size_t bytes = 0;
  for (auto _ : state) {
    ByteStream in(f.Save());
    bytes = in.bytes.size();
    Pool* loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr);
    benchmark::DoNotOptimize(loaded);
    loaded->vtbl->Release(loaded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["image bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PoolSaveLoad)->Unit(benchmark::kMillisecond);

void BM_PoolImageMemcpy(benchmark::State& state) {
  const std::vector<UINT8> image = TheFixture().Save();
  std::vector<UINT8> copy(image.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), image.data(), image.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_PoolImageMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace
