// JPEG texture maps against libjpeg alone: DecompressMap of a 1024 x 1024
// JPEG map into a 32-bit map, and a plain libjpeg decode of the same stream
// (jpeg_read_scanlines into one RGB buffer). Each iteration times both back
// to back in the thread's processor time (user and system: the pages a new
// map takes count), which other work on a loaded machine disturbs far less
// than the wall clock; the counters give ms per call and the ratio (map /
// libjpeg).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "BenchHost.h"
#include "ThreadClock.h"
#include "core/picture/JpegLib.h"
#include "core/picture/lwf/LwfCodec.h"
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
    const double t0 = BenchThreadSeconds();
    rnTexMap* out = jpeg->DecompressMap(32);
    benchmark::ClobberMemory();
    const double t1 = BenchThreadSeconds();
    TexConvBenchDecode(jpeg->Data(), bytes, pixels);
    benchmark::ClobberMemory();
    const double t2 = BenchThreadSeconds();
    if (out) out->Ops()->Release(out);
    map += t1 - t0;
    plain += t2 - t1;
    state.SetIterationTime(t2 - t0);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["DecompressMap_ms"] = map * 1e3 / runs;
  state.counters["libjpeg_ms"] = plain * 1e3 / runs;
  state.counters["ratio"] = plain > 0 ? map / plain : 0;
  jpeg->Ops()->Release(jpeg);
}
BENCHMARK(BM_DecompressMapVsLibjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A 256 x 256 map with gradients, edges and noise, as a texture might be.
rnTexMap* TexConvBenchTexture() {
  BenchHost& b = TheBenchHost();
  rnTexMap* map = NewTexMap(b.pool, 256, 256, 32);
  if (!map) return nullptr;
  UINT32 seed = 5;
  for (INT32 y = 0; y < 256; ++y) {
    auto* row = reinterpret_cast<UINT32*>(map->Data() + map->txRowBytes * y);
    for (INT32 x = 0; x < 256; ++x) {
      seed = seed * 1103515245u + 12345u;
      const UINT32 noise = seed >> 28;
      row[x] = 0xFF000000u | (static_cast<UINT32>(x) + noise) << 16 |
               static_cast<UINT32>((y + (x > 128) * 60) & 255) << 8 |
               static_cast<UINT32>((x + y) / 2 + noise);
    }
  }
  return map;
}

rnTexMap* TexConvBenchConvert(rnTexMap* map, INT32 type, INT32 quality) {
  rnCompressOptions options{type, FALSE, 8, FALSE, quality};
  return rnTexMap::ConvertMap(map, &options);
}

INT32 TexConvBenchFetchNothing(void*, INT32) { return 0; }

// LwfDecode of a blob's stream alone, with buffers taken once.
struct TexConvBenchLwf {
  LwfWorkBuffers work{};
  std::vector<uint64_t> mem[kLwfWorkBuffers];
  std::vector<UINT8> pixels = std::vector<UINT8>(256 * 256 * 4);
  void Decode(const UINT8* stream, INT32 bytes) {
    LwfDecodeParams p{};
    p.input = stream;
    p.inputLength = bytes;
    p.fetch = &TexConvBenchFetchNothing;
    p.qualityLimit = 1024;
    p.requestedWidth = p.requestedHeight = 256;
    LwfDecodeStart(&work);
    Give(3);
    LwfInfo info;
    LwfReadInfo(&info, &p, &work);
    LwfImage image{256, 256, pixels.data(), 1024, 2, 1, 1, 255};
    LwfDecodeWorkSizes(&image, &p, &work);
    for (int i = 0; i < kLwfWorkBuffers; ++i)
      if (i != 3) Give(i);
    p.callFlags = 3;
    p.byteBudget = bytes;
    p.endRow = 256;
    LwfDecode(&image, &p, &work);
  }
  void Give(int i) {
    mem[i].assign((static_cast<size_t>(work.sizes[i]) + 7) / 8, 0);
    work.buffers[i] = work.sizes[i] ? mem[i].data() : nullptr;
  }
};

// DecompressMap of a 256 x 256 wavelet map at quality 50 against LwfDecode
// of its stream alone (the glue's cost), and against DecompressMap of the
// same map as JPEG at the quality whose stream is about as large.
void BM_DecompressWaveletMap(benchmark::State& state) {
  rnTexMap* source = TexConvBenchTexture();
  rnTexMap* wave = source ? TexConvBenchConvert(source, rnCompWAVE, 50) : nullptr;
  if (!wave || wave->txType != txWAVE) {
    if (wave) wave->Ops()->Release(wave);
    if (source) source->Ops()->Release(source);
    state.SkipWithError("no wavelet map");
    return;
  }
  const UINT32 waveBytes = BlockHeader(wave)->size - kTexMapHeaderSize;
  rnTexMap* jpeg = nullptr;
  for (INT32 q = 100; q >= 1 && !jpeg; --q) {  // the largest JPEG not above the blob
    rnTexMap* j = TexConvBenchConvert(source, rnCompJPEG, q);
    if (j && j->txType == txJPEG && BlockHeader(j)->size - kTexMapHeaderSize <= waveBytes) {
      jpeg = j;
      state.counters["jpeg_quality"] = q;
    } else if (j) {
      j->Ops()->Release(j);
    }
  }
  TexConvBenchLwf alone;
  double map = 0, codec = 0, jpegMap = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    rnTexMap* out = wave->DecompressMap(32);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    alone.Decode(wave->Data() + 4, static_cast<INT32>(waveBytes) - 4);
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    rnTexMap* jout = jpeg ? jpeg->DecompressMap(32) : nullptr;
    benchmark::ClobberMemory();
    auto t3 = std::chrono::steady_clock::now();
    if (out) out->Ops()->Release(out);
    if (jout) jout->Ops()->Release(jout);
    map += TexConvBenchSeconds(t1 - t0);
    codec += TexConvBenchSeconds(t2 - t1);
    jpegMap += TexConvBenchSeconds(t3 - t2);
    state.SetIterationTime(TexConvBenchSeconds(t3 - t0));
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["wavelet_map_ms"] = map * 1e3 / runs;
  state.counters["LwfDecode_ms"] = codec * 1e3 / runs;
  state.counters["jpeg_map_ms"] = jpegMap * 1e3 / runs;
  state.counters["glue_ratio"] = codec > 0 ? map / codec : 0;
  state.counters["vs_jpeg_ratio"] = jpegMap > 0 ? map / jpegMap : 0;
  state.counters["blob_bytes"] = waveBytes;
  if (jpeg) jpeg->Ops()->Release(jpeg);
  wave->Ops()->Release(wave);
  source->Ops()->Release(source);
}
BENCHMARK(BM_DecompressWaveletMap)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
