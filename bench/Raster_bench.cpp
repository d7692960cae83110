// The polygon rasteriser against Mesa: set-up, depth test and the flat
// filler over the benchmark scene (RasterScene.h) at 640 x 480, each frame
// clearing the cells and the frame first, against the peer program
// raster_mesa_peer drawing the same triangles with GALLIUM_DRIVER=llvmpipe
// LP_NUM_THREADS=1 and with softpipe (frames timed to glFinish). Counters:
// Mpixels/s of rasterised pixels (every pixel of every triangle, drawn or
// hidden) for ours and both peers, and the ratios ours / peer. Goal: at
// least 1 against single-threaded llvmpipe, at least 5 against softpipe.
// BM_RasterFillMode/<mode> draws the quad as a textured sprite in each fill
// mode against the peer in the matching state.
//
// BM_RasterFrameCounted and BM_RasterTinyTriangles (4096 triangles of about
// a pixel each) run fixed counts of 10 and 20 frames, for callgrind: the
// difference of a pair is 10 frames' instructions, per rasterised pixel and
// per triangle set-up:
//   valgrind --tool=callgrind --toggle-collect='RenderPolygon*'
//     build/bin/kemra_bench --benchmark_filter='BM_RasterTinyTriangles|BM_RasterFrameCounted'
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "RasterBenchDevice.h"
#include "RasterPeer.h"
#include "RasterScene.h"
#include "core/render/SelectSpanFiller.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/render/rnRaster.h"
#include "core/texture/rnTexMap.h"
#include "platform/LowThread.h"

namespace {

struct RasterBench {
  rnRender* render = nullptr;
  SoftRenderDevice* device = nullptr;
  std::vector<RasterBenchTriangle> scene;
  double pixels = 0;  // rasterised pixels of one frame
};

int64_t gCounted = 0;
void CountRun(INT32 len, INT32, UINT32, const SpanShared*, UINT32*, rnInfoCell*, const MapLevel*,
              const SpanStart*, const REAL*) {
  gCounted += len;
}

void DrawScene(RasterBench& b, SpanFiller<rnInfoCell> filler) {
  for (const RasterBenchTriangle& t : b.scene) {
    b.device->lineColor = {static_cast<UINT8>(t.color >> 16), static_cast<UINT8>(t.color >> 8),
                           static_cast<UINT8>(t.color), 255};
    RenderPolygon<rnInfoCell>(b.device, filler, t.v[0], t.v[1], t.v[2], 5, 0);
  }
}

void ClearFrame(RasterBench& b) {
  rnPort* port = b.device->framePort;
  const INT32 all[4] = {0, 0, kRasterBenchWidth, kRasterBenchHeight};
  port->vtbl->FillRect(port, 0xFF000000u, all);
  SoftRenderDevice::ClearInfoBuffer(b.device, &b.device->infoBuffer);
}

RasterBench& TheRasterBench() {
  static RasterBench* made = [] {
    auto* b = new RasterBench;
    b->device = StartRasterBenchDevice(&b->render);
    b->scene = RasterBenchScene();
    // Every run of every triangle: the filler testing itself sees them all.
    ClearFrame(*b);
    b->device->maskPass = TRUE;
    gCounted = 0;
    DrawScene(*b, CountRun);
    b->device->maskPass = FALSE;
    b->pixels = static_cast<double>(gCounted);
    return b;
  }();
  return *made;
}

void BM_RasterFrame(benchmark::State& state) {
  // The set-up's records live on the stack, which engine code needs low.
  RasterBench* bench = nullptr;
  double seconds = 0;
  platform::RunOnLowStack([&] {
    bench = &TheRasterBench();
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      ClearFrame(*bench);
      DrawScene(*bench, FillFlat<rnInfoCell>);
      benchmark::ClobberMemory();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return 0;
  });
  RasterBench& b = *bench;
  static const double llvmpipe = PeerMsPerFrame({"GALLIUM_DRIVER=llvmpipe", "LP_NUM_THREADS=1"}, "flat", 40);
  static const double softpipe = PeerMsPerFrame({"GALLIUM_DRIVER=softpipe"}, "flat", 40);
  const double megapixels = b.pixels / 1e6;
  const double ours = seconds > 0 ? megapixels * static_cast<double>(state.iterations()) / seconds : 0;
  state.counters["pixels"] = b.pixels;
  state.counters["ours_Mpix_s"] = ours;
  if (llvmpipe > 0) {
    state.counters["llvmpipe1_Mpix_s"] = megapixels / (llvmpipe / 1e3);
    state.counters["ratio_llvmpipe1"] = ours / (megapixels / (llvmpipe / 1e3));
  }
  if (softpipe > 0) {
    state.counters["softpipe_Mpix_s"] = megapixels / (softpipe / 1e3);
    state.counters["ratio_softpipe"] = ours / (megapixels / (softpipe / 1e3));
  }
}
BENCHMARK(BM_RasterFrame)->Unit(benchmark::kMillisecond);

// The scene with its quad as the sprite of RasterScene.h in a fill mode,
// the filler picked by the fill-mode selection, against the peer drawing
// the sprite in the matching state: flat (FillFlat), nearest (FillMap),
// linear (FillMapSmooth), blend (FillMapAlpha), alpha test (FillMaskMap),
// two textures modulated (FillSphereMap). The side plane is the sprite's
// alpha bytes, given directly.
struct FillModeRow {
  const char* peer;
  rnStyle style;
  UINT8 flags;  // of the sprite map
};
constexpr FillModeRow kFillModes[] = {
    {"flat", mdMAT_FLATSHADE, 0},
    {"nearest", mdMAT_MAP, 0},
    {"linear", mdMAT_MAP | mdMAT_ANTIALIAS, 0},
    {"blend", mdMAT_MAP, txHasAlphaComp},
    {"alphatest", mdMAT_MASK_MAP, 0},
    {"modulate", mdMAT_SPHERE_MAP, 0},
};

rnTexMap* SpriteMap(bool second, UINT8 flags) {
  BenchHost& h = TheBenchHost();
  rnTexMap* map = NewTexMap(h.pool, kRasterSpriteSide, kRasterSpriteSide, 32);
  const std::vector<uint32_t> texels = RasterBenchSprite(second);
  std::memcpy(rnTexMap::GetDataPtr(map), texels.data(), texels.size() * 4);
  map->SetFlags(flags | txConverted);
  if (flags) {
    auto* side = static_cast<UINT8*>(h.pool->vtbl->Alloc(h.pool, kRasterSpriteSide * kRasterSpriteSide, 0));
    for (size_t i = 0; i < texels.size(); ++i) side[i] = static_cast<UINT8>(texels[i] >> 24);
    map->txAlphaRef = side;
  }
  return map;
}

void BM_RasterFillMode(benchmark::State& state) {
  const FillModeRow& row = kFillModes[state.range(0)];
  RasterBench* bench = nullptr;
  double seconds = 0;
  std::string filler;
  platform::RunOnLowStack([&] {
    bench = &TheRasterBench();
    RasterBench& b = *bench;
    rnTexMap* maps[3] = {SpriteMap(false, row.flags), SpriteMap(true, 0), nullptr};
    if (row.style != mdMAT_SPHERE_MAP) maps[1]->Ops()->Release(maps[1]), maps[1] = nullptr;
    // The quad's vertices: x, y, z, s and t of both maps, intensity, w.
    const size_t quad = b.scene.size() - 2;
    const REAL corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const INT32 cornerOf[2][3] = {{0, 1, 2}, {0, 2, 3}};
    REAL sprite[2][3][9];
    for (INT32 h = 0; h < 2; ++h)
      for (INT32 k = 0; k < 3; ++k) {
        const REAL* v = b.scene[quad + h].v[k];
        const REAL* c = corner[cornerOf[h][k]];
        const REAL values[9] = {v[0], v[1], v[2], c[0], c[1], c[0], c[1], 1.0f, 1.0f};
        std::memcpy(sprite[h][k], values, sizeof values);
      }
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      ClearFrame(b);
      for (size_t i = 0; i < quad; ++i) {
        const RasterBenchTriangle& t = b.scene[i];
        b.device->lineColor = {static_cast<UINT8>(t.color >> 16), static_cast<UINT8>(t.color >> 8),
                               static_cast<UINT8>(t.color), 255};
        RenderPolygon<rnInfoCell>(b.device, FillFlat<rnInfoCell>, t.v[0], t.v[1], t.v[2], 5, 0);
      }
      b.device->lineColor = {0xE0, 0xC0, 0x40, 255};
      UINT32 flags = ALL_CLIP;
      const FillerId id = SelectFiller<rnInfoCell>(b.device, row.style, maps, &flags, 0);
      filler = FillerName(id);
      for (INT32 h = 0; h < 2; ++h)
        RenderPolygon<rnInfoCell>(b.device, SpanFillerOf<rnInfoCell>(id), sprite[h][0], sprite[h][1],
                                  sprite[h][2], 9, flags & ~static_cast<UINT32>(ALL_CLIP));
      ResetFillState(b.device);
      benchmark::ClobberMemory();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    for (rnTexMap* map : maps)
      if (map) map->Ops()->Release(map);
    return 0;
  });
  RasterBench& b = *bench;
  state.SetLabel(std::string(row.peer) + " (" + filler + ")");
  const double llvmpipe = PeerMsPerFrame({"GALLIUM_DRIVER=llvmpipe", "LP_NUM_THREADS=1"}, row.peer, 40);
  const double softpipe = PeerMsPerFrame({"GALLIUM_DRIVER=softpipe"}, row.peer, 40);
  const double megapixels = b.pixels / 1e6;
  const double ours = seconds > 0 ? megapixels * static_cast<double>(state.iterations()) / seconds : 0;
  state.counters["ours_Mpix_s"] = ours;
  if (llvmpipe > 0) {
    state.counters["llvmpipe1_Mpix_s"] = megapixels / (llvmpipe / 1e3);
    state.counters["ratio_llvmpipe1"] = ours / (megapixels / (llvmpipe / 1e3));
  }
  if (softpipe > 0) {
    state.counters["softpipe_Mpix_s"] = megapixels / (softpipe / 1e3);
    state.counters["ratio_softpipe"] = ours / (megapixels / (softpipe / 1e3));
  }
}
BENCHMARK(BM_RasterFillMode)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Fixed counts for callgrind: one frame of the scene, and 4096 triangles of
// about a pixel each.
void BM_RasterFrameCounted(benchmark::State& state) {
  double pixels = 0;
  platform::RunOnLowStack([&] {
    RasterBench& b = TheRasterBench();
    pixels = b.pixels;
    for (auto _ : state) {
      ClearFrame(b);
      DrawScene(b, FillFlat<rnInfoCell>);
    }
    return 0;
  });
  state.counters["pixels"] = pixels;
}
BENCHMARK(BM_RasterFrameCounted)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterFrameCounted)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_RasterTinyTriangles(benchmark::State& state) {
  std::vector<RasterBenchTriangle> tiny;
  for (INT32 i = 0; i < 4096; ++i) {
    const float x = static_cast<float>(8 + (i % 64) * 9), y = static_cast<float>(8 + (i / 64) * 7);
    RasterBenchTriangle t{{{x, y, 1, 1, 1}, {x + 1.2f, y + 0.3f, 1, 1, 1}, {x + 0.2f, y + 1.1f, 1, 1, 1}},
                          0xFFFFFFFFu};
    tiny.push_back(t);
  }
  platform::RunOnLowStack([&] {
    RasterBench& b = TheRasterBench();
    for (auto _ : state) {
      SoftRenderDevice::ClearInfoBuffer(b.device, &b.device->infoBuffer);
      for (const RasterBenchTriangle& t : tiny)
        RenderPolygon<rnInfoCell>(b.device, FillFlat<rnInfoCell>, t.v[0], t.v[1], t.v[2], 5, 0);
    }
    return 0;
  });
  state.counters["triangles"] = 4096;
}
BENCHMARK(BM_RasterTinyTriangles)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterTinyTriangles)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
