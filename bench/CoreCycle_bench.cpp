// One tick of a started core: CoreInstance::Idle and Paint of its 640 x 480
// 32-bit frame into a memory context, against memcpy of the frame's bytes
// in the same run; the counters give ms per cycle and the ratio (cycle /
// memcpy; the goal is at most 1.5). The core runs in process on an empty
// world. A core without a render view (before the view's operations and
// the main scene load exist) has no frame to paint: the benchmark says so
// instead of timing nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "BenchHost.h"
#include "core/kernel/exSys.h"
#include "platform/LowMemory.h"
#include "platform/win/Gdi.h"
#include "player/CoreInstance.h"

namespace {

constexpr INT32 kWidth = 640;
constexpr INT32 kHeight = 480;

const CHAR* CoreBenchText(const char* text) {
  auto* p = static_cast<CHAR*>(platform::LowAlloc(std::strlen(text) + 1));
  std::strcpy(p, text);
  return p;
}

void BM_CoreCycleVsMemcpy(benchmark::State& state) {
  BenchHost& bench = TheBenchHost();
  CoreModuleAttach(0);
  CoreInstance* core = nullptr;
  CoreCreateInstance(&core);
  CoreStartBlock b{};
  b.size = 80;
  b.right = kWidth;
  b.bottom = kHeight;
  b.pageUrl = CoreBenchText("http://example.test/page/");
  b.contentUrl = CoreBenchText("main.kwc");
  b.contentFile = CoreBenchText("main.kwc");
  core->vtbl->Start(core, &b);
  if (!core->player || !core->player->GetView()) {
    state.SkipWithError("the core has no render view yet: no frame to time");
  } else {
    HDC dc = CreateCompatibleDC(0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
    HGDIOBJ old = SelectObject(dc, target);
    std::vector<UINT8> from(static_cast<size_t>(kWidth) * kHeight * 4, 0x5A), to(from.size());
    PaintBlock paint{28, 0, 0, kWidth, kHeight, dc, 0};
    double cycle = 0, copy = 0;
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      core->vtbl->Idle(core);
      core->vtbl->Paint(core, &paint);
      auto t1 = std::chrono::steady_clock::now();
      std::memcpy(to.data(), from.data(), from.size());
      benchmark::ClobberMemory();
      auto t2 = std::chrono::steady_clock::now();
      cycle += std::chrono::duration<double>(t1 - t0).count();
      copy += std::chrono::duration<double>(t2 - t1).count();
      state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cycle_ms"] = cycle * 1000 / n;
    state.counters["memcpy_ms"] = copy * 1000 / n;
    state.counters["ratio"] = copy > 0 ? cycle / copy : 0;
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
  }
  core->vtbl->Release(core);
  // The other benchmarks run on the bench host.
  exBindInstance(bench.host);
}
BENCHMARK(BM_CoreCycleVsMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
