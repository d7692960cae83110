// The span fillers by themselves, and Mesa's rasteriser in the matching
// state as their peer. BM_SpanFill/<filler> fills a 320 x 240 frame with 240
// runs of 320 pixels (every pass-mask byte set, a depth-tested filler in
// front of every cell) across 256 x 256 maps at about one texel a pixel;
// BM_MesaFill/<mode> draws one screen-filling quad (two triangles) per
// iteration with the driver GALLIUM_DRIVER names (softpipe when unset; for
// single-threaded llvmpipe set GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=1).
// BM_LineFill/<filler> runs the line and edge fillers along the rows.
// All report Mpixels/s. A fixed iteration count makes the callgrind figure
// (instructions per pixel of each Fill* function) a plain division.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/render/SpanFillers.h"
#include "core/render/rnInfoBuffer.h"
#include "support/LowVector.h"
#include "support/MesaReference.h"

namespace {

constexpr INT32 kSpanBenchWidth = 320, kSpanBenchHeight = 240;
constexpr INT32 kSpanBenchShift = 8;  // 256 x 256 maps
// A fixed count fixes the pixels too: 50 x 320 x 240 = 3,840,000 for each span filler and 50 x 318
// x 238 = 3,784,200 for each line filler. These are the divisors for instruction counts, so a
// change here changes them.
constexpr INT32 kSpanBenchIterations = 50;

// The tables and maps the fillers read, with the frame and cells they are handed. levels and
// shared hold raw pointers into the other vectors, so once the constructor has run, none of those
// vectors may be resized or replaced.
struct SpanBench {
  LowVector<UINT8> light = LowVector<UINT8>(65536);
  LowVector<UINT8> blend = LowVector<UINT8>(262144);
  LowVector<INT16> bump = LowVector<INT16>(32768);
  LowVector<UINT8> coverage = LowVector<UINT8>(8192);
  LowVector<UINT8> pass = LowVector<UINT8>(kSpanBenchWidth, 1);
  LowVector<UINT32> texels0, texels1;
  LowVector<UINT8> side0, side1;
  LowVector<MapLevel> levels = LowVector<MapLevel>(3);
  LowVector<SpanShared> shared = LowVector<SpanShared>(1);
  std::vector<UINT32> frame = std::vector<UINT32>(kSpanBenchWidth * kSpanBenchHeight, 0x00406080);
  std::vector<rnInfoCell> cells = std::vector<rnInfoCell>(kSpanBenchWidth * kSpanBenchHeight);

  SpanBench() {
    BuildLightTable(light.data());
    BuildBlendTable(blend.data(), 255, FALSE);
    for (size_t i = 0; i < bump.size(); ++i) bump[i] = static_cast<INT16>((i * 2654435761u >> 20) - 2048);
    // 1 << 16 = 65536 texels, one 256 x 256 map. All four planes get this size before the loop
    // below takes their addresses, since a later resize could move them.
    const size_t n = size_t{1} << (2 * kSpanBenchShift);
    texels0.resize(n);
    texels1.resize(n);
    side0.resize(n);
    side1.resize(n);
    for (size_t i = 0; i < n; ++i) {
      // The low bit is forced on, so no texel of the first map is zero.
      texels0[i] = static_cast<UINT32>(i * 2654435761u) | 0x01;
      texels1[i] = static_cast<UINT32>(i * 40503u + 0x808080);
      side0[i] = static_cast<UINT8>(i * 7);
      side1[i] = static_cast<UINT8>(i * 13 + 1);
    }
    // Two of the three levels are filled, one for each texel map with its side plane; the third
    // stays as it was constructed.
    for (int k = 0; k < 2; ++k) {
      MapLevel& l = levels[k];
      l.vShift = 2 * kSpanBenchShift - 6;
      l.hShift = kSpanBenchShift;
      // With a shift of 8 this is 0xFF00 and columnMask is 0xFF. Together they cover 0xFFFF,
      // exactly the 65536 texels, so an index masked by them cannot leave the map.
      l.rowMask = ((1u << kSpanBenchShift) - 1) << kSpanBenchShift;
      l.columnMask = (1u << kSpanBenchShift) - 1;
      l.tileShift = 8;
      l.texels = k ? texels1.data() : texels0.data();
      l.sidePlane = k ? side1.data() : side0.data();
      for (int i = 0; i < 4; ++i) {
        // Before the shifts the four S offsets are -13000, -4000, 5000 and 14000, and the T
        // offsets 7000, 2000, -3000 and -8000, so both signs occur.
        l.offsetS[i] = (i * 9000 - 13000) << kSpanBenchShift;
        l.offsetT[i] = (7000 - i * 5000) << l.vShift;
      }
    }
    shared[0] = SpanShared{blend.data(), light.data(), bump.data(), coverage.data(), nullptr, pass.data()};
  }
  // Puts every cell back to a depth of 1.0e30, far behind anything drawn here, so each iteration
  // meets the same cells whatever the last one stored. The frame is not reset.
  void ClearCells() {
    for (rnInfoCell& c : cells) c = rnInfoCell{0, 1.0e30f};
  }
};

// Built on the first call and kept until the process ends. The benchmarks call it ahead of their
// timed loops, so filling the tables is not measured.
SpanBench& TheSpanBench() {
  static SpanBench* b = new SpanBench;
  return *b;
}

void BM_SpanFill(benchmark::State& state) {
  const auto id = static_cast<FillerId>(state.range(0));
  state.SetLabel(FillerName(id));
  SpanBench& b = TheSpanBench();
  SpanFiller<rnInfoCell> filler = SpanFillerOf<rnInfoCell>(id);
  SpanStart start{};
  start.count = 14;
  start.color = 0xFFC08040;
  start.styleChannel = 1;
  REAL grads[kMaxSpanAttributes] = {};
  // One texel as a fraction of the map, 1/256. At this step a run of 320 pixels covers 1.25 maps,
  // so values[1] goes from 0.1 to about 1.35 and crosses the map's edge.
  const REAL texel = 1.0f / (1 << kSpanBenchShift);
  grads[1] = texel;
  grads[2] = texel / 8;
  grads[3] = texel * 0.9f;
  grads[4] = texel / 4;
  grads[10] = texel;
  grads[11] = texel / 3;
  for (auto _ : state) {
    // Clearing the cells is kept out of the measured time.
    state.PauseTiming();
    b.ClearCells();
    state.ResumeTiming();
    for (INT32 y = 0; y < kSpanBenchHeight; ++y) {
      start.values[0] = 10.0f;
      start.values[1] = 0.1f;
      // Each row starts one texel further down: y = 239 gives 239/256, about 0.93, and values[4]
      // about 0.65.
      start.values[2] = y * texel;
      start.values[3] = 0.3f;
      start.values[4] = y * texel * 0.7f;
      start.values[10] = 0.2f;
      start.values[11] = y * texel;
      start.values[12] = 0.8f;
      filler(kSpanBenchWidth, 1, 0x100000, b.shared.data(), b.frame.data() + y * kSpanBenchWidth,
             b.cells.data() + y * kSpanBenchWidth, b.levels.data(), &start, grads);
    }
    benchmark::ClobberMemory();
  }
  state.counters["Mpixels_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSpanBenchWidth * kSpanBenchHeight / 1e6,
                         benchmark::Counter::kIsRate);
}
// DenseRange includes both ends, so every id from Flat to the last filler gets a run of its own.
BENCHMARK(BM_SpanFill)
    ->DenseRange(static_cast<int>(FillerId::Flat), kFillerCount - 1)
    ->Iterations(kSpanBenchIterations)
    ->Unit(benchmark::kMillisecond);

// The line and edge fillers over the same frame: 238 runs of 318 pixels
// along rows, the neighbour one row below, the minor coordinate drifting a
// quarter pixel along each run.
void BM_LineFill(benchmark::State& state) {
  // The argument indexes both this array and names, so the two must keep the same order, and the
  // DenseRange at the registration must match their length.
  const LineFiller<rnInfoCell> fillers[] = {FillLine<rnInfoCell>, FillLineSmooth<rnInfoCell>,
                                            FillOutline<rnInfoCell>, FillOutlineSmooth<rnInfoCell>,
                                            FillEdgeSmooth<rnInfoCell>};
  const char* const names[] = {"FillLine", "FillLineSmooth", "FillOutline", "FillOutlineSmooth",
                               "FillEdgeSmooth"};
  const INT32 which = static_cast<INT32>(state.range(0));
  state.SetLabel(names[which]);
  SpanBench& b = TheSpanBench();
  // A copy, so that setting blendSecond does not alter the block the span fillers use. Its other
  // pointers still lead to the tables of the common SpanBench.
  LowVector<SpanShared> shared(1);
  shared[0] = b.shared[0];
  shared[0].blendSecond = b.blend.data();
  LineStart start{};
  start.count = 5;
  start.color = 0xFFC08040;
  REAL grads[kMaxVertSize] = {};
  // Over 318 pixels this adds about 0.248, taking values[0] from 0.3 to about 0.55, so it never
  // reaches the next whole pixel.
  grads[0] = 0.25f / kSpanBenchWidth;
  grads[2] = -0.001f;
  constexpr INT32 kRun = kSpanBenchWidth - 2;
  for (auto _ : state) {
    state.PauseTiming();
    b.ClearCells();
    state.ResumeTiming();
    for (INT32 y = 1; y < kSpanBenchHeight - 1; ++y) {
      start.values[0] = 0.3f;
      start.values[2] = 10.0f;
      // The one-pixel border keeps the neighbour row inside the buffers: the last run starts at
      // 238 x 320 + 1 = 76161 and ends at 76478, and its neighbour ends at 76798, below 76800.
      const INT32 at = y * kSpanBenchWidth + 1;
      fillers[which](kRun, 1, kSpanBenchWidth, 0x100000, shared.data(), b.frame.data() + at,
                     b.cells.data() + at, b.levels.data(), &start, grads);
    }
    benchmark::ClobberMemory();
  }
  state.counters["Mpixels_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRun * (kSpanBenchHeight - 2) / 1e6,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineFill)->DenseRange(0, 4)->Iterations(kSpanBenchIterations)->Unit(benchmark::kMillisecond);

// The Mesa peer's modes, with the filler each matches.
enum MesaFillMode { kMesaFlat, kMesaNearest, kMesaLinear, kMesaBlend, kMesaAlphaTest, kMesaModulate };
// Indexed by MesaFillMode, so the order must follow the enum.
const char* const kMesaFillNames[] = {"flat (FillFlat)",          "nearest (FillMap)",
                                      "linear (FillMapSmooth)",   "blend (FillMapAlpha)",
                                      "alpha test (FillMaskMap)", "two textures (FillSphereMap)"};

void BM_MesaFill(benchmark::State& state) {
  static std::unique_ptr<MesaReference> mesa;
  static std::string why;
  // Kept across the modes once it opens. After a failure the pointer stays null, so the next mode
  // tries again.
  if (!mesa) mesa = MesaReference::Open(kSpanBenchWidth, kSpanBenchHeight, &why);
  if (!mesa) {
    state.SkipWithError(why.c_str());
    return;
  }
  const auto mode = static_cast<MesaFillMode>(state.range(0));
  state.SetLabel(std::string(kMesaFillNames[mode]) + " on " + mesa->Renderer());
  mesa->SetDepthRange(0.0f, 100.0f);
  MesaTexture t0, t1;
  t0.width = t0.height = t1.width = t1.height = 1 << kSpanBenchShift;
  SpanBench& b = TheSpanBench();
  // The same texels the span fillers read, so both sides sample equal maps.
  t0.texels.assign(b.texels0.begin(), b.texels0.end());
  t1.texels.assign(b.texels1.begin(), b.texels1.end());
  t0.linear = mode == kMesaLinear;
  MesaTexState how;
  how.blend = mode == kMesaBlend;
  how.alphaTest = mode == kMesaAlphaTest;
  how.modulate = mode == kMesaModulate;
  // s = 320/256 = 1.25 and t = 240/256 = 0.9375, which gives one texel a pixel.
  const float w = kSpanBenchWidth, h = kSpanBenchHeight, s = w / 256.0f, t = h / 256.0f;
  const MesaTexVertex a{0, 0, 10, 1, 0, 0, 0, 0}, bb{w, 0, 10, 1, s, 0, s, 0}, c{w, h, 10, 1, s, t, s, t},
      d{0, h, 10, 1, 0, t, 0, t};
  const std::vector<MesaTexTriangle> quad = {{{a, bb, c}}, {{a, c, d}}};
  const std::vector<MesaTriangle> flat = {{{{0, 0, 10}, {w, 0, 10}, {w, h, 10}}, 0xFFC08040},
                                          {{{0, 0, 10}, {w, h, 10}, {0, h, 10}}, 0xFFC08040}};
  for (auto _ : state) {
    // Inside the timed loop, unlike ClearCells in the span benchmarks. Depth returns to 100,
    // behind the quad at 10, and the colour matches the span frame's initial one except in the top
    // byte.
    mesa->Clear(0xFF406080, 100.0f);
    if (mode == kMesaFlat) {
      mesa->DrawTriangles(flat);
    } else {
      mesa->DrawTexturedTriangles(quad, t0, &t1, how);
    }
    mesa->Finish();
  }
  state.counters["Mpixels_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSpanBenchWidth * kSpanBenchHeight / 1e6,
                         benchmark::Counter::kIsRate);
}
// Runs for at least a second instead of a fixed count; the rate stays right because it is computed
// from state.iterations().
BENCHMARK(BM_MesaFill)->DenseRange(kMesaFlat, kMesaModulate)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
