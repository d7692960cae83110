// JPEG texture maps against libjpeg alone: DecompressMap of a 1024 x 1024
// JPEG map into a 32-bit map, and a plain libjpeg decode of the same stream
// (jpeg_read_scanlines into one RGB buffer). Each iteration times both back
// to back; the counters give ms per call and the ratio (map / libjpeg).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchHost.h"
#include "core/picture/JpegLib.h"
#include "core/texture/rnTexMap.h"

namespace {

constexpr INT32 kTexConvBenchSide = 1024;

double TexConvBenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A smooth picture with some detail, as a material's map might be.
rnTexMap* TexConvBenchJpegMap() {
  BenchHost& b = TheBenchHost();
  rnTexMap* map = NewTexMap(b.pool, kTexConvBenchSide, kTexConvBenchSide, 32);
  if (!map) return nullptr;
  for (INT32 y = 0; y < kTexConvBenchSide; ++y) {
    auto* row = reinterpret_cast<UINT32*>(map->Data() + map->txRowBytes * y);
    for (INT32 x = 0; x < kTexConvBenchSide; ++x)
      row[x] = 0xFF000000u | static_cast<UINT32>(x / 4) << 16 | static_cast<UINT32>(y / 4) << 8 |
               static_cast<UINT32>(((x ^ y) & 63) * 4);
  }
  rnCompressOptions options{rnCompJPEG, FALSE, 8, FALSE, 75};
  rnTexMap* jpeg = rnTexMap::ConvertMap(map, &options);
  map->Ops()->Release(map);
  if (jpeg && jpeg->txType != txJPEG) {
    jpeg->Ops()->Release(jpeg);
    jpeg = nullptr;
  }
  return jpeg;
}

// libjpeg alone over the stream: header, start, every scanline, finish.
void TexConvBenchDecode(const UINT8* data, UINT32 bytes, std::vector<UINT8>& pixels) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<UINT8*>(data), bytes);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
  pixels.resize(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + rowBytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

void BM_DecompressMapVsLibjpeg(benchmark::State& state) {
  rnTexMap* jpeg = TexConvBenchJpegMap();
  if (!jpeg) {
    state.SkipWithError("no JPEG map (the JPEG glue did not compress)");
    return;
  }
  const UINT32 bytes = BlockHeader(jpeg)->size - kTexMapHeaderSize;
  std::vector<UINT8> pixels;
  double map = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    rnTexMap* out = jpeg->DecompressMap(32);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    TexConvBenchDecode(jpeg->Data(), bytes, pixels);
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    if (out) out->Ops()->Release(out);
    map += TexConvBenchSeconds(t1 - t0);
    plain += TexConvBenchSeconds(t2 - t1);
    state.SetIterationTime(TexConvBenchSeconds(t2 - t0));
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["DecompressMap_ms"] = map * 1e3 / runs;
  state.counters["libjpeg_ms"] = plain * 1e3 / runs;
  state.counters["ratio"] = plain > 0 ? map / plain : 0;
  jpeg->Ops()->Release(jpeg);
}
BENCHMARK(BM_DecompressMapVsLibjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
