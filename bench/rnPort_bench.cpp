// Pixel ports against plain memory: FillRect of a whole 1024 x 768 32-bit
// port against std::fill of its pixels, and a 1:1 Blit between two such
// ports against memcpy of their rows. Each iteration times both back to
// back; the counters give ms per call and the ratio (port / plain).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "BenchHost.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/rnPortSvc.h"

namespace {

constexpr INT32 kWidth = 1024;
constexpr INT32 kHeight = 768;

double PortBenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

rnPort* PortBenchMake() {
  BenchHost& b = TheBenchHost();
  rnPortSvc* svc = b.host->GetRnPort();
  const INT32 bounds[4] = {0, 0, kWidth, kHeight};
  return svc->Ops()->CreatePort(svc, b.pool, bounds, 4, 0, nullptr);
}

void PortBenchReport(benchmark::State& state, double port, double plain, const char* portName,
                     const char* plainName) {
  const double runs = static_cast<double>(state.iterations());
  state.counters[portName] = port * 1e3 / runs;
  state.counters[plainName] = plain * 1e3 / runs;
  state.counters["ratio"] = plain > 0 ? port / plain : 0;
}

void BM_FillRectVsFill(benchmark::State& state) {
  rnPort* port = PortBenchMake();
  if (!port) {
    state.SkipWithError("no port");
    return;
  }
  port->vtbl->LockPixels(port);
  UINT32* pixels = reinterpret_cast<UINT32*>(port->pixels.get());
  const size_t count = static_cast<size_t>(port->rowBytes / 4) * kHeight;
  const INT32 all[4] = {0, 0, kWidth, kHeight};
  double filled = 0, plain = 0;
  UINT32 color = 0x00102030;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    port->vtbl->FillRect(port, color, all);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    std::fill(pixels, pixels + count, color + 1);
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    filled += PortBenchSeconds(t1 - t0);
    plain += PortBenchSeconds(t2 - t1);
    state.SetIterationTime(PortBenchSeconds(t2 - t0));
    color += 2;
  }
  PortBenchReport(state, filled, plain, "FillRect_ms", "fill_ms");
  port->vtbl->UnlockPixels(port);
  port->vtbl->Release(port);
}
BENCHMARK(BM_FillRectVsFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_BlitVsMemcpy(benchmark::State& state) {
  rnPort* source = PortBenchMake();
  rnPort* target = PortBenchMake();
  if (!source || !target) {
    state.SkipWithError("no port");
    return;
  }
  const INT32 all[4] = {0, 0, kWidth, kHeight};
  source->vtbl->FillRect(source, 0x00336699, all);
  source->vtbl->LockPixels(source);
  target->vtbl->LockPixels(target);
  osDevice* device = target->vtbl->GetDrawDevice(target);
  const UINT8* from = source->pixels;
  UINT8* to = target->pixels;
  const size_t rowBytes = static_cast<size_t>(source->rowBytes);
  double blit = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    source->vtbl->Blit(source, device, all, all);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    for (INT32 y = 0; y < kHeight; ++y) std::memcpy(to + y * rowBytes, from + y * rowBytes, rowBytes);
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    blit += PortBenchSeconds(t1 - t0);
    plain += PortBenchSeconds(t2 - t1);
    state.SetIterationTime(PortBenchSeconds(t2 - t0));
  }
  PortBenchReport(state, blit, plain, "Blit_ms", "memcpy_ms");
  source->vtbl->UnlockPixels(source);
  target->vtbl->UnlockPixels(target);
  source->vtbl->Release(source);
  target->vtbl->Release(target);
}
BENCHMARK(BM_BlitVsMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
