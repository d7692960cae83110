// One tick of a started core: CoreInstance::Idle and Paint of its 640 x 480
// 32-bit frame into a memory context, against memcpy of the frame's bytes
// in the same run; the counters give ms per cycle and the ratio (cycle /
// memcpy; the goal is at most 1.5). The core runs in process on an empty
// world (a package file with a document and nothing else), over the
// recording render device whose back port is a real 32-bit port of the
// frame's size, until the core loads its render component itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "CoreBenchStart.h"
#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/kernel/exSys.h"
#include "core/objects/StrTable.h"
#include "core/render/cvRender.h"
#include "core/render/rnPort.h"
#include "core/render/rnPortSvc.h"
#include "platform/Paths.h"
#include "platform/win/Gdi.h"
#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"
#include "player/PlayerTestKit.h"
#include "support/DibContext.h"
#include "support/RecordingRenderDevice.h"

namespace {

constexpr INT32 kWidth = 640;
constexpr INT32 kHeight = 480;

void BM_CoreCycleVsMemcpy(benchmark::State& state) {
  BenchHost& bench = TheBenchHost();
  // An empty world: a package with a document and the master record.
  const pkgtest::TempDir dir;
  const std::string file = playertest::WriteEmptyPackage(dir);
  CoreModuleAttach(0);
  CoreInstance* core = nullptr;
  CoreCreateInstance(&core);
  CoreStartBlock b = CoreBenchStartBlock(file, kWidth, kHeight);
  const INT32 started = core->vtbl->Start(core, &b);
  PlayerInstance* player = core->player;
  cvRender* view = player ? player->GetView() : nullptr;
  if (started != 0 || !view) {
    state.SkipWithError("the core did not start on the empty world");
  } else {
    // The frame: a real 32-bit port behind the recording device.
    CoreBindInstance(player);
    auto device = std::make_unique<RecordingRenderDevice>(player);
    rnPortSvc* ports = player->GetRnPort();
    const INT32 bounds[4] = {0, 0, kWidth, kHeight};
    rnPort* port = ports->Ops()->CreatePort(ports, player->pool.get(), bounds, 4, 0, nullptr);
    device->SetAnswer("EnterBackPort", LowWord(port));
    device->SetAnswer("GetScreenDepth", 32);
    rnRender* d = device->device();
    d->vtbl->AddRef(d);
    view->render = d;

    DibContext context(kWidth, kHeight);
    std::vector<UINT8> from(static_cast<size_t>(kWidth) * kHeight * 4, 0x5A), to(from.size());
    PaintBlock paint{28, 0, 0, kWidth, kHeight, context.dc(), 0};
    double cycle = 0, copy = 0;
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      core->vtbl->Idle(core);
      core->vtbl->Paint(core, &paint);
      benchmark::ClobberMemory();
      auto t1 = std::chrono::steady_clock::now();
      std::memcpy(to.data(), from.data(), from.size());
      benchmark::ClobberMemory();
      auto t2 = std::chrono::steady_clock::now();
      cycle += std::chrono::duration<double>(t1 - t0).count();
      copy += std::chrono::duration<double>(t2 - t1).count();
      state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
      device->ClearLog();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cycle_ms"] = cycle * 1000 / n;
    state.counters["memcpy_ms"] = copy * 1000 / n;
    state.counters["ratio"] = copy > 0 ? cycle / copy : 0;
    core->vtbl->Stop(core);
    port->vtbl->Release(port);
    device.reset();
  }
  core->vtbl->Release(core);
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::temp_directory_path() / "kemra-corecycle-bench.kep", ignored);
  // The other benchmarks run on the bench host.
  exBindInstance(bench.host);
}
BENCHMARK(BM_CoreCycleVsMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
