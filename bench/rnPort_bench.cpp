// Pixel ports against plain memory: FillRect of a whole 1024 x 768 32-bit
// port against std::fill of its pixels, a 1:1 Blit and CopyRect between two
// such ports against memcpy of their rows, BlendRect (kinds 1 to 3) and
// HalveRect against plain per-channel loops of the same formulas, and the
// drawing device's PaintRect of 512 x 512 against std::fill of those rows.
// Each iteration times both back to back; the counters give ms per call and
// the ratio (port / plain).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "BenchHost.h"
#include "BenchRace.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/rnPortSvc.h"

namespace {

// Races the port's drawing calls against hand-written loops over the same pixel memory. Ports come
// from PortBenchMake and stay locked through the race, because the plain side writes through raw
// pointers taken from them. Most benchmarks hand BenchRace a port lambda, a plain lambda and two
// counter names; the PaintRect one keeps its own clock and passes its totals to BenchReport. Both
// sides write to the same target port, and only times are compared, not pixels.
constexpr INT32 kWidth = 1024;
constexpr INT32 kHeight = 768;

// With the origin at 0, 0 the last two bounds are also the width and height, and PortBenchPattern
// relies on that when it reads bounds[3] as a row count. Callers check the result for null and
// release the port themselves.
rnPort* PortBenchMake(INT32 width = kWidth, INT32 height = kHeight) {
  BenchHost& b = TheBenchHost();
  rnPortSvc* svc = b.host->GetRnPort();
  const INT32 bounds[4] = {0, 0, width, height};
  return svc->Ops()->CreatePort(svc, b.pool, bounds, 4, 0, nullptr);
}

// Fills a port with a pattern of every channel value.
void PortBenchPattern(rnPort* port, UINT32 seed) {
  port->vtbl->LockPixels(port);
  auto* p = reinterpret_cast<UINT32*>(port->pixels.get());
  const size_t count = static_cast<size_t>(port->rowBytes / 4) * static_cast<size_t>(port->bounds[3]);
  // The multiplier is odd, so no two indexes below 2^32 share the low 32 bits that the cast keeps:
  // pixel 0 is the seed itself, pixel 1 is 2654435761 ^ seed.
  for (size_t i = 0; i < count; ++i) p[i] = static_cast<UINT32>(i * 2654435761u) ^ seed;
  port->vtbl->UnlockPixels(port);
}

void BM_FillRectVsFill(benchmark::State& state) {
  rnPort* port = PortBenchMake();
  if (!port) {
    state.SkipWithError("no port");
    return;
  }
  // The lock is held until the race is over, since the fill lambda keeps using the pointer read on
  // the next line.
  port->vtbl->LockPixels(port);
  UINT32* pixels = reinterpret_cast<UINT32*>(port->pixels.get());
  const size_t count = static_cast<size_t>(port->rowBytes / 4) * kHeight;
  const INT32 all[4] = {0, 0, kWidth, kHeight};
  UINT32 color = 0x00102030;
  BenchRace(
      state, [&] { port->vtbl->FillRect(port, color, all); },
      [&] {
        // The two sides share color by reference: FillRect writes 0x00102030, the fill 0x00102031,
        // then color moves on to 0x00102032, so the next pair brings new values again.
        std::fill(pixels, pixels + count, color + 1);
        color += 2;
      },
      "FillRect_ms", "fill_ms");
  port->vtbl->UnlockPixels(port);
  port->vtbl->Release(port);
}
// UseManualTime takes the time reported through SetIterationTime instead of the library's own
// clock, and MinTime repeats the run until about a second has been gathered.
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
  // Blit draws to a device, not to a port, so the target's own drawing device is fetched here. The
  // same rectangle serves as both areas, which keeps the copy 1:1.
  osDevice* device = target->vtbl->GetDrawDevice(target);
  const UINT8* from = source->pixels;
  UINT8* to = target->pixels;
  const size_t rowBytes = static_cast<size_t>(source->rowBytes);
  BenchRace(
      state, [&] { source->vtbl->Blit(source, device, all, all); },
      [&] {
        // One row size steps through both ports, which holds because they are made with the same
        // bounds and depth.
        for (INT32 y = 0; y < kHeight; ++y) std::memcpy(to + y * rowBytes, from + y * rowBytes, rowBytes);
      },
      "Blit_ms", "memcpy_ms");
  source->vtbl->UnlockPixels(source);
  target->vtbl->UnlockPixels(target);
  source->vtbl->Release(source);
  target->vtbl->Release(target);
}
BENCHMARK(BM_BlitVsMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The blends one channel at a time: unpack the four bytes, blend, pack.
template <INT32 Kind>
void PortBenchBlendChannels(UINT32* d, const UINT32* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    UINT32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      // Shifts bind tighter than &, so this shifts the byte down first and masks it afterwards.
      const UINT32 sc = s[i] >> shift & 0xFF, dc = d[i] >> shift & 0xFF;
      UINT32 c;
      // Kind is a compile-time constant. The source weighs 1/4, 1/2 or 3/4 for kinds 1, 2 and 3,
      // and each term is cut down before adding: source 200 and target 100 give 50 + 25 + 50 =
      // 125, 100 + 50 = 150 and 25 + 100 + 50 = 175. Two bytes of 255 give 253, 254 and 253, so no
      // sum spills into the next channel.
      if (Kind == 1)
        c = (sc >> 2) + (dc >> 2) + (dc >> 1);
      else if (Kind == 2)
        c = (sc >> 1) + (dc >> 1);
      else
        c = (dc >> 2) + (sc >> 1) + (sc >> 2);
      out |= (c & 0xFF) << shift;
    }
    d[i] = out;
  }
}

template <INT32 Kind>
void BM_BlendRectVsChannels(benchmark::State& state) {
  rnPort* source = PortBenchMake();
  rnPort* target = PortBenchMake();
  if (!source || !target) {
    state.SkipWithError("no port");
    return;
  }
  // Different seeds keep source and target apart at every index. Blending also reads the target it
  // writes, so its pixels change from pass to pass.
  PortBenchPattern(source, 0x12345678);
  PortBenchPattern(target, 0x9ABCDEF0);
  source->vtbl->LockPixels(source);
  target->vtbl->LockPixels(target);
  const auto* from = reinterpret_cast<const UINT32*>(source->pixels.get());
  auto* to = reinterpret_cast<UINT32*>(target->pixels.get());
  const INT32 all[4] = {0, 0, kWidth, kHeight}, origin[2] = {0, 0};
  BenchRace(
      state, [&] { source->vtbl->BlendRect(source, target, origin, all, Kind); },
      [&] {
        for (INT32 y = 0; y < kHeight; ++y)
          PortBenchBlendChannels<Kind>(to + y * kWidth, from + y * kWidth, kWidth);
      },
      "BlendRect_ms", "channels_ms");
  source->vtbl->Release(source);
  target->vtbl->Release(target);
}
BENCHMARK(BM_BlendRectVsChannels<1>)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BlendRectVsChannels<2>)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BlendRectVsChannels<3>)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A 2048 x 1536 port halved onto a 1024 x 768 one.
void BM_HalveRectVsChannels(benchmark::State& state) {
  rnPort* source = PortBenchMake(2 * kWidth, 2 * kHeight);
  rnPort* target = PortBenchMake();
  if (!source || !target) {
    state.SkipWithError("no port");
    return;
  }
  PortBenchPattern(source, 0x0F1E2D3C);
  source->vtbl->LockPixels(source);
  target->vtbl->LockPixels(target);
  const auto* from = reinterpret_cast<const UINT32*>(source->pixels.get());
  auto* to = reinterpret_cast<UINT32*>(target->pixels.get());
  const INT32 all[4] = {0, 0, kWidth, kHeight}, origin[2] = {0, 0};
  BenchRace(
      state, [&] { source->vtbl->HalveRect(source, target, origin, all, 2.0f); },
      [&] {
        for (INT32 y = 0; y < kHeight; ++y) {
          // Source rows are 2 * kWidth pixels long and target row y covers source rows 2y and 2y +
          // 1: y = 1 starts at pixel 4096, which is row 2, and b is row 3.
          const UINT32* a = from + 2 * y * 2 * kWidth;
          const UINT32* b = a + 2 * kWidth;
          for (INT32 x = 0; x < kWidth; ++x) {
            UINT32 out = 0;
            // Only the three low bytes are averaged, and the top byte of the result stays 0. The
            // mean is cut down: 10 + 11 + 12 + 14 = 47 gives 11, and four times 255 gives 255
            // again.
            for (int shift = 0; shift < 24; shift += 8) {
              const UINT32 sum = (a[2 * x] >> shift & 0xFF) + (a[2 * x + 1] >> shift & 0xFF) +
                                 (b[2 * x] >> shift & 0xFF) + (b[2 * x + 1] >> shift & 0xFF);
              out |= (sum >> 2) << shift;
            }
            to[y * kWidth + x] = out;
          }
        }
      },
      "HalveRect_ms", "channels_ms");
  source->vtbl->Release(source);
  target->vtbl->Release(target);
}
BENCHMARK(BM_HalveRectVsChannels)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_CopyRectVsMemcpy(benchmark::State& state) {
  rnPort* source = PortBenchMake();
  rnPort* target = PortBenchMake();
  if (!source || !target) {
    state.SkipWithError("no port");
    return;
  }
  PortBenchPattern(source, 0x55AA55AA);
  source->vtbl->LockPixels(source);
  target->vtbl->LockPixels(target);
  const UINT8* from = source->pixels;
  UINT8* to = target->pixels;
  const size_t rowBytes = static_cast<size_t>(source->rowBytes);
  const INT32 all[4] = {0, 0, kWidth, kHeight}, origin[2] = {0, 0};
  // Unlike Blit, CopyRect takes the target port itself, so no drawing device is involved.
  BenchRace(
      state, [&] { source->vtbl->CopyRect(source, target, origin, all); },
      [&] {
        for (INT32 y = 0; y < kHeight; ++y) std::memcpy(to + y * rowBytes, from + y * rowBytes, rowBytes);
      },
      "CopyRect_ms", "memcpy_ms");
  source->vtbl->Release(source);
  target->vtbl->Release(target);
}
BENCHMARK(BM_CopyRectVsMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PaintRectVsFill(benchmark::State& state) {
  rnPort* port = PortBenchMake();
  if (!port) {
    state.SkipWithError("no port");
    return;
  }
  osDevice* device = port->vtbl->GetDrawDevice(port);
  port->vtbl->LockPixels(port);
  auto* pixels = reinterpret_cast<UINT32*>(port->pixels.get());
  const INT32 square[4] = {100, 100, 611, 611};  // 512 x 512 with PaintRect's one further
  ctColor color{10, 20, 30, 0};
  double paint = 0, plain = 0;
  // The square fits in the caches, so the two take turns going first.
  bool paintFirst = true;
  for (auto _ : state) {
    auto paintOnce = [&] {
      auto t0 = std::chrono::steady_clock::now();
      device->vtbl->PaintRect(device, square, &color);
      // Makes the compiler treat the written pixels as seen, so the writes can't be dropped or
      // moved past the second clock reading.
      benchmark::ClobberMemory();
      paint += BenchSeconds(std::chrono::steady_clock::now() - t0);
    };
    auto fillOnce = [&] {
      auto t0 = std::chrono::steady_clock::now();
      // Rows 100 to 611 and 512 pixels from column 100 cover the same square as PaintRect.
      // Stepping by kWidth requires rows without padding.
      for (INT32 y = 100; y < 612; ++y) std::fill_n(pixels + y * kWidth + 100, 512, UINT32{color.blue} + 1);
      benchmark::ClobberMemory();
      plain += BenchSeconds(std::chrono::steady_clock::now() - t0);
    };
    const auto start = std::chrono::steady_clock::now();
    if (paintFirst) {
      paintOnce();
      fillOnce();
    } else {
      fillOnce();
      paintOnce();
    }
    // The iteration's time spans both sides, whichever went first; the split between them is kept
    // in paint and plain.
    state.SetIterationTime(BenchSeconds(std::chrono::steady_clock::now() - start));
    paintFirst = !paintFirst;
    ++color.blue;
  }
  BenchReport(state, paint, plain, "PaintRect_ms", "fill_ms");
  port->vtbl->UnlockPixels(port);
  port->vtbl->Release(port);
}
BENCHMARK(BM_PaintRectVsFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
