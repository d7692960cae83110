// Copying object graphs of 10,000 and 100,000 small objects into another
// pool with CopyObject, against a plain memcpy of the same blocks' bytes,
// both measured in the same run.
//
// The graph is a binary tree of 16-byte objects: each owns its two
// children, so CopyObject copies every object once, records each in the
// operation's copy list and asks that list for every handle it meets.
// Printed per size: ms per copy, ms for memcpy of the blocks, their ratio
// ("x memcpy") and the time per object. BM_CopyObjectScaling prints the
// ratio of the per-object cost at 100,000 objects to that at 10,000
// (linear: 1). Releasing a copy is not timed. An engine error stops a
// benchmark with its code.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "ScalingTurns.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"

namespace {

// Process processor time, as the pool image benchmark counts it: other
// work on the machine disturbs it less than the wall clock.
double CopyBenchSeconds(std::clock_t from) {
  return static_cast<double>(std::clock() - from) / CLOCKS_PER_SEC;
}

// A 16-byte class: the method table, two owned children, a word.
spClass* TreeNodeClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(spHandle::Methods(), "BnTreeNode", "spHandle", 16, nullptr);
    auto* info = static_cast<spClassInfo*>(platform::StaticAlloc(ClassInfoLength(2, 0), 4));
    info->numHandleOffsets = 2;
    info->numMethods = methNumspHandle;
    info->HandleOffsets()[0] = 1u << 4 | hoOwned;  // word 1: the left child
    info->HandleOffsets()[1] = 2u << 4 | hoOwned;  // word 2: the right child
    spClass::SetClassInfo(c, info);
    c->flags |= spfBuiltin;
    spClassTable* classes = TheBenchHost().host->GetSpClassTable();
    classes->Ops()->AddClass(classes, c);
    return c;
  }();
  return cls;
}

// A tree of n nodes in a pool of its own: node i owns nodes 2i + 1 and
// 2i + 2, so the copy recurses no deeper than log2(n).
class CopyBenchTree {
 public:
  explicit CopyBenchTree(int n) {
    mmSys* mm = TheBenchHost().host->GetMmSys();
    from_ = mm->vtbl->NewPool(mm);
    from_->vtbl->AddRef(from_);
    to_ = mm->vtbl->NewPool(mm);
    to_->vtbl->AddRef(to_);
    spClass* cls = TreeNodeClass();
    nodes_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      spHandle* o = cls->vtbl->New(cls, from_);
      reinterpret_cast<UINT32*>(o)[3] = static_cast<UINT32>(i);
      nodes_.push_back(o);
      if (i > 0)
        reinterpret_cast<UINT32*>(nodes_[static_cast<size_t>(i - 1) / 2])[1 + (i - 1) % 2] = LowWord(o);
    }
    copyBytes_ = 16u * static_cast<size_t>(n);
  }
  ~CopyBenchTree() {
    if (!nodes_.empty()) nodes_[0]->vtbl->Release(nodes_[0]);
    for (Pool* p : {from_, to_}) {
      p->vtbl->Release(p);
      p->vtbl->Release(p);  // the table's reference: the pool dies
    }
  }
  CopyBenchTree(const CopyBenchTree&) = delete;
  CopyBenchTree& operator=(const CopyBenchTree&) = delete;

  struct Times {
    double copy = 0, memcpy = 0;
    INT32 error = 0;  // the engine error raised, 0 for none
  };
  // One CopyObject of the whole tree and one memcpy of every block's bytes
  // into one buffer, timed apart; the copy is released after the clock stops.
  Times Run(std::vector<UINT8>* buffer) {
    Times t;
    spHandle* copy = nullptr;
    exTRY {
      const std::clock_t start = std::clock();
      copy = nodes_[0]->vtbl->CopyObject(nodes_[0], to_, 0);
      t.copy = CopyBenchSeconds(start);
      exPopTry(FALSE);
    }
    exCATCH {
      t.error = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    if (!t.error && !copy) t.error = -1;
    if (copy) copy->vtbl->Release(copy);
    buffer->resize(copyBytes_);
    const std::clock_t start = std::clock();
    UINT8* out = buffer->data();
    for (spHandle* o : nodes_) {
      std::memcpy(out, o, 16);
      out += 16;
    }
    benchmark::DoNotOptimize(buffer->data());
    benchmark::ClobberMemory();
    t.memcpy = CopyBenchSeconds(start);
    return t;
  }

 private:
  Pool* from_ = nullptr;
  Pool* to_ = nullptr;
  std::vector<spHandle*> nodes_;
  size_t copyBytes_ = 0;
};

void BM_CopyObject(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CopyBenchTree tree(n);
  std::vector<UINT8> buffer;
  double copy = 0, plain = 0;
  for (auto _ : state) {
    CopyBenchTree::Times t = tree.Run(&buffer);
    if (t.error) {
      state.SkipWithError(("error " + std::to_string(t.error)).c_str());
      return;
    }
    copy += t.copy;
    plain += t.memcpy;
    state.SetIterationTime(t.copy);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["copy ms"] = copy * 1e3 / runs;
  state.counters["memcpy ms"] = plain * 1e3 / runs;
  state.counters["ns/object"] = copy * 1e9 / runs / n;
  state.counters["x memcpy"] = plain > 0 ? copy / plain : 0;
}
BENCHMARK(BM_CopyObject)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The per-object cost of CopyObject at 100,000 objects over that at 10,000
// (linear: 1). The sizes take turns, so that both meet the same load on the
// machine; each is the fastest run.
void BM_CopyObjectScaling(benchmark::State& state) {
  INT32 error = 0;
  auto fastest = [&error](int n, double seconds) {
    CopyBenchTree tree(n);
    std::vector<UINT8> buffer;
    double best = 1e30;
    const std::clock_t start = std::clock();
    for (int runs = 0; !error && (runs < 3 || CopyBenchSeconds(start) < seconds); ++runs) {
      CopyBenchTree::Times t = tree.Run(&buffer);
      error = t.error;
      best = std::min(best, t.copy / n);
    }
    return best;
  };
  ReportPerObjectScaling(state, 4, error, fastest);
}
BENCHMARK(BM_CopyObjectScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
