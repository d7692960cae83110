// A downloaded 1024 × 1024 JPEG turned into a material (WorldConvertRawData,
// a 32-bit map for a view whose device has a 32-bit screen) against a plain
// libjpeg decode of the same bytes (jpeg_read_scanlines into one RGB
// buffer). Each iteration sets up a fresh raw-data package untimed, then
// times both back to back; the counters give ms per call and the ratio
// (conversion / libjpeg).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "BenchHost.h"
#include "core/scene/world/WorldRawData.h"
#include "support/LibjpegImages.h"
#include "support/RawDataPackage.h"

namespace {

double RawDataBenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_ConvertRawDataVsLibjpeg(benchmark::State& state) {
  BenchHost& b = TheBenchHost();
  const std::vector<UINT8> jpeg = LibjpegEncode(LibjpegTestPattern(1024, 1024, 3), 75, false);
  RawDataScreenView view(b.host);
  double convert = 0, plain = 0;
  bool converted = true;
  for (auto _ : state) {
    RawDataPackage download(b.host, "Photo", "http://host/photo.jpg", jpeg);
    auto t0 = std::chrono::steady_clock::now();
    WorldConvertRawData(download.world(), download.pkg(), nullptr, nullptr);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    const LibjpegPicture decoded = LibjpegDecodeRgb(jpeg);
    benchmark::DoNotOptimize(decoded.samples.data());
    auto t2 = std::chrono::steady_clock::now();
    converted = converted && download.models()->numElems == 1;
    convert += RawDataBenchSeconds(t1 - t0);
    plain += RawDataBenchSeconds(t2 - t1);
    state.SetIterationTime(RawDataBenchSeconds(t2 - t0));
  }
  if (!converted) state.SkipWithError("the JPEG was not converted");
  const double runs = static_cast<double>(state.iterations());
  state.counters["ConvertRawData_ms"] = convert * 1e3 / runs;
  state.counters["libjpeg_ms"] = plain * 1e3 / runs;
  state.counters["ratio"] = plain > 0 ? convert / plain : 0;
}
BENCHMARK(BM_ConvertRawDataVsLibjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
