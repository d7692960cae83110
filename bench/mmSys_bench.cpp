// Allocation and release of small blocks by the memory manager, against the
// C library's malloc and free with the same sizes and orders in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "player/PlayerConfiguration.h"
#include "revuriz/ToolConfiguration.h"

namespace {

constexpr int kBlocks = 256;
constexpr UINT32 kSizes[] = {8, 24, 40, 64, 100, 128, 16, 32};

mmHeap* g_heap = nullptr;

// The order in which a batch is released: last in first out, or shuffled.
std::vector<int> ReleaseOrder(bool shuffled) {
  std::vector<int> order(kBlocks);
  for (int i = 0; i < kBlocks; ++i) order[i] = kBlocks - 1 - i;
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(7));
  return order;
}

void BM_BlockAllocRelease(benchmark::State& state) {
  const std::vector<int> order = ReleaseOrder(state.range(0) != 0);
  std::vector<void*> blocks(kBlocks);
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; ++i) blocks[i] = BlockAlloc(g_heap, kSizes[i % 8], 0);
    for (int i : order) BlockRelease(g_heap, blocks[i]);
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_BlockAllocRelease)->Arg(0)->Arg(1)->ArgName("shuffled");

void BM_MallocFree(benchmark::State& state) {
  const std::vector<int> order = ReleaseOrder(state.range(0) != 0);
  std::vector<void*> blocks(kBlocks);
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; ++i) blocks[i] = std::malloc(kSizes[i % 8]);
    benchmark::DoNotOptimize(blocks.data());
    for (int i : order) std::free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_MallocFree)->Arg(0)->Arg(1)->ArgName("shuffled");

}  // namespace

int main(int argc, char** argv) {
  // The benchmarks' composition root: the tool's, whose host, application
  // and windows the tool's benchmarks make, then the player core's, which
  // the core's benchmarks carry in this program (its engine part again,
  // with the player's hooks over the authoring ones they replace).
  InstallToolConfiguration();
  InstallPlayerConfiguration();
  benchmark::Initialize(&argc, argv);
  spInstance* host = spInstance::Create();
  spFactoryTable factories{};
  factories.factory[spSvcMMLOW] = CreateMmLow;
  factories.factory[spSvcEX] = CreateExSys;
  factories.factory[spSvcMM] = CreateMmSys;
  host->Init(factories);  // the memory services are what is measured
  if (!host->GetMmSys()) return 1;
  g_heap = host->GetMmSys()->heap;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  spInstance::Release(host);
  return 0;
}
