// Saving and loading pools of 10,000 and 100,000 small objects through a
// memory stream, against zlib's inflate of the same image compressed and a
// plain memcpy of it, all measured in the same run. Save + load is timed on
// its own: releasing the loaded pool (a walk over every object of the heap)
// is not part of it.
//
// Printed per size: image bytes per second of save + load, the time per
// object, the save and load parts, and "x inflate" (save + load time over
// the time zlib takes to inflate the same image compressed). BM_PoolScaling
// prints the ratio of the per-object cost at 100,000 objects to that at
// 10,000. An engine error stops a benchmark with its code.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ScalingTurns.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "tests/support/ByteStream.h"

namespace {

// Times are the process's processor time, not the wall clock's: other work
// on the machine then disturbs them less (the host's worker thread is idle).
struct ProcessClock {
  using time_point = std::clock_t;
  static time_point now() { return std::clock(); }
};

double ProcessSeconds(ProcessClock::time_point from) {
  return static_cast<double>(ProcessClock::now() - from) / CLOCKS_PER_SEC;
}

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

// The host, made once; pools come and go, so that the heap a save walks
// holds only the pool being measured.
spInstance* Host() {
  static spInstance* host = [] {
    spInstance* h = spInstance::Create();
    h->Init();
    spClassTable* classes = h->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    classes->Ops()->AddClass(classes, LinkClass());
    return h;
  }();
  return host;
}

// A pool of n linked objects and its string table. The object at position
// i of the bind list points at the one at (i - 1) / 2: a saved chain word
// holds the target's position in 16 bits, and in this tree every target
// stands below position 65,536 for up to 131,000 objects, where a link to
// the object before would not.
class LinkPool {
 public:
  explicit LinkPool(int n) {
    mmSys* mm = Host()->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    pool_->vtbl->AddRef(pool_);  // held here, so that making room never releases it
    spClass* strings = StrTableClassDesc();
    strings->vtbl->New(strings, pool_);
    for (int i = 0; i < n; ++i) {
      spHandle* o = LinkClass()->vtbl->New(LinkClass(), pool_);
      reinterpret_cast<UINT32*>(o)[2] = static_cast<UINT32>(i);
    }
    // Linked in the order a save collects them (the heap's), which need not
    // be the order they were made in.
    std::vector<UINT32*> objects;
    mmBlockWalker walk(pool_->heap);
    while (mmBlockHeader* h = walk.Next())
      if (h->refCount && h->pool.get() == pool_ && FromLowWord<spClass>(h->tag) == LinkClass())
        objects.push_back(static_cast<UINT32*>(BlockData(h)));
    for (size_t i = 1; i < objects.size(); ++i) objects[i][1] = LowWord(objects[(i - 1) / 2]);
  }
  ~LinkPool() {
    pool_->vtbl->Release(pool_);
    pool_->vtbl->Release(pool_);  // the table's reference: the pool dies
  }
  LinkPool(const LinkPool&) = delete;
  LinkPool& operator=(const LinkPool&) = delete;

  // One save and one load, timed apart; the loaded pool is released after
  // the clock stops. The stream writes into the buffer of the last image,
  // so that it measures the save and not the C library taking pages. The
  // image is left in `image`.
  struct Times {
    double save = 0, load = 0;
    INT32 error = 0;  // the engine error raised, 0 for none
  };
  Times SaveLoad(std::vector<UINT8>* image) {
    Times t;
    mmSys* mm = Host()->GetMmSys();
    ByteStream out;
    out.bytes = std::move(*image);
    out.bytes.clear();
    ByteStream in;
    Pool* loaded = nullptr;
    exTRY {
      ProcessClock::time_point start = ProcessClock::now();
      pool_->vtbl->WriteToStream(pool_, &out, nullptr);
      t.save = ProcessSeconds(start);
      in.bytes = std::move(out.bytes);
      start = ProcessClock::now();
      loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr);
      t.load = ProcessSeconds(start);
      exPopTry(FALSE);
    }
    exCATCH {
      t.error = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    if (loaded) loaded->vtbl->Release(loaded);
    *image = std::move(in.bytes);
    return t;
  }

 private:
  Pool* pool_ = nullptr;
};

std::vector<UINT8> Compress(const std::vector<UINT8>& image) {
  uLongf n = compressBound(static_cast<uLong>(image.size()));
  std::vector<UINT8> packed(n);
  if (compress2(packed.data(), &n, image.data(), static_cast<uLong>(image.size()), Z_DEFAULT_COMPRESSION) !=
      Z_OK)
    return {};
  packed.resize(n);
  return packed;
}

// The mean time of inflating the image compressed (zlib's default level),
// in seconds, over at least 0.1 s of inflates.
double InflateSeconds(const std::vector<UINT8>& image) {
  const std::vector<UINT8> packed = Compress(image);
  std::vector<UINT8> out(image.size());
  int reps = 0;
  const ProcessClock::time_point start = ProcessClock::now();
  do {
    uLongf n = static_cast<uLongf>(out.size());
    uncompress(out.data(), &n, packed.data(), static_cast<uLong>(packed.size()));
    benchmark::DoNotOptimize(out.data());
    ++reps;
  } while (ProcessSeconds(start) < 0.1);
  return ProcessSeconds(start) / reps;
}

void BM_PoolSaveLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  LinkPool pool(n);
  std::vector<UINT8> image;
  double save = 0, load = 0;
  for (auto _ : state) {
    LinkPool::Times t = pool.SaveLoad(&image);
    if (t.error) {
      state.SkipWithError(("error " + std::to_string(t.error)).c_str());
      return;
    }
    save += t.save;
    load += t.load;
    state.SetIterationTime(t.save + t.load);
  }
  const double runs = static_cast<double>(state.iterations());
  const double each = (save + load) / runs;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
  state.counters["image bytes"] = static_cast<double>(image.size());
  state.counters["ns/object"] = each * 1e9 / n;
  state.counters["save ms"] = save * 1e3 / runs;
  state.counters["load ms"] = load * 1e3 / runs;
  state.counters["x inflate"] = each / InflateSeconds(image);  // both means
}
BENCHMARK(BM_PoolSaveLoad)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The per-object cost of save + load at 100,000 objects over that at
// 10,000 (linear: 1). The sizes take turns, a pool of one size at a time,
// so that both meet the same load on the machine; each is the fastest run.
void BM_PoolScaling(benchmark::State& state) {
  INT32 error = 0;
  auto fastest = [&error](int n, double seconds) {
    LinkPool pool(n);
    std::vector<UINT8> image;
    double best = 1e30;
    const ProcessClock::time_point start = ProcessClock::now();
    for (int runs = 0; !error && (runs < 3 || ProcessSeconds(start) < seconds); ++runs) {
      LinkPool::Times t = pool.SaveLoad(&image);
      error = t.error;
      best = std::min(best, (t.save + t.load) / n);
    }
    return best;
  };
  ReportPerObjectScaling(state, 6, error, fastest);
}
BENCHMARK(BM_PoolScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PoolImageInflate(benchmark::State& state) {
  LinkPool pool(static_cast<int>(state.range(0)));
  std::vector<UINT8> image;
  pool.SaveLoad(&image);
  const std::vector<UINT8> packed = Compress(image);
  std::vector<UINT8> out(image.size());
  for (auto _ : state) {
    uLongf n = static_cast<uLongf>(out.size());
    uncompress(out.data(), &n, packed.data(), static_cast<uLong>(packed.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
  state.counters["packed bytes"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_PoolImageInflate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PoolImageMemcpy(benchmark::State& state) {
  LinkPool pool(static_cast<int>(state.range(0)));
  std::vector<UINT8> image;
  pool.SaveLoad(&image);
  std::vector<UINT8> copy(image.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), image.data(), image.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_PoolImageMemcpy)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
