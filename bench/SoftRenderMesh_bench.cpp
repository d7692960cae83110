// The software device's mesh path against Mesa, at 640 x 480, through the
// device's own operations (poly lists sorted, assembled, projected and
// rasterised; sprites bound and blended):
// - BM_DeviceCubeAndSprite: the benchmark scene's cube (RasterScene.h) as a
//   flat poly list in perspective with culling off (so about twice its area
//   is rasterised) and a 256 x 256 alpha sprite in front, against the peer
//   drawing the same cube and a 256 x 256 quad blended by its texels'
//   alpha ("blend");
// - BM_DeviceSphereMesh: a 20,000-triangle sphere-mapped grid
//   (mdMAT_SPHERE_MAP, a base map and a light map) against the peer drawing
//   the same triangles with two textures modulated ("mesh").
// The peer runs with GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=1 and with
// softpipe; counters are frames per second and the ratios ours / peer.
//
// With KEMRA_BENCH_FRAME_DIR set, each timed benchmark writes its last
// frame there as raw bytes (blend.frame for the cube and sprite, mesh.frame
// for the grid: the pixels, then the info cells),
// so that a change to the rasteriser can be checked byte for byte.
//
// For callgrind, BM_DeviceMeshCounted and BM_DeviceSpriteCounted run 2 and 4
// frames; the difference of a pair is two frames' instructions:
//   valgrind --tool=callgrind --toggle-collect='SoftRenderDevice::*'
//     build/bin/kemra_bench --benchmark_filter='BM_Device.*Counted'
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
#include "core/objects/uArray.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPolyList.h"
#include "core/render/rnPort.h"
#include "core/texture/rnLightList.h"
#include "core/texture/rnTexMap.h"
#include "platform/LowThread.h"

namespace {

constexpr INT32 kSpriteSide = 256;

struct MeshBench {
  rnRender* render = nullptr;
  SoftRenderDevice* device = nullptr;
  // The cube in view space and its triangles; the grid and its arrays.
  std::vector<REAL> cube;
  uArray* cubeTris = nullptr;
  std::vector<REAL> grid;
  std::vector<REAL> gridShades;
  uArray* gridTris = nullptr;
  uArray* gridAttrs = nullptr;
  rnTexMap* sprite = nullptr;
  rnTexMap* base = nullptr;
  rnTexMap* light = nullptr;
};

uArray* IntArray(const std::vector<INT32>& v) {
  BenchHost& h = TheBenchHost();
  uArray* a = NewArray(uArrayClassDesc(), h.pool, 1, 12, static_cast<INT32>(v.size() / 3));
  std::memcpy(a->Ops()->GetElemPtr(a, 0), v.data(), v.size() * 4);
  return a;
}

MeshBench& TheMeshBench() {
  static MeshBench* made = [] {
    auto* b = new MeshBench;
    b->device = StartRasterBenchDevice(&b->render);
    BenchHost& h = TheBenchHost();
    // The cube of the scene, unprojected: the first twelve triangles.
    const std::vector<RasterBenchTriangle> scene = RasterBenchScene();
    const REAL d = 4.0f * kRasterBenchWidth;
    std::vector<INT32> tris;
    for (size_t i = 0; i < 12; ++i)
      for (INT32 k = 0; k < 3; ++k) {
        const float* v = scene[i].v[k];
        const REAL z = d * v[2] / (d - v[2]);  // projected depth back to view z
        const REAL s = d / (d + z);
        tris.push_back(static_cast<INT32>(b->cube.size()));
        b->cube.push_back((v[0] - kRasterBenchWidth / 2) / s);
        b->cube.push_back((kRasterBenchHeight / 2 - v[1]) / s);
        b->cube.push_back(z);
      }
    b->cubeTris = IntArray(tris);
    // The grid.
    const std::vector<RasterBenchMeshVertex> verts = RasterBenchMeshVertices();
    const std::vector<int> gridTris = RasterBenchMeshTriangles();
    for (const RasterBenchMeshVertex& v : verts) {
      b->grid.insert(b->grid.end(), {v.x, v.y, 0.0f});
      b->gridShades.insert(b->gridShades.end(), {v.normal[0], v.normal[1], v.normal[2], 0.0f});
    }
    std::vector<INT32> offsets;
    std::vector<REAL> attrs;
    for (int k : gridTris) {
      offsets.push_back(3 * k);
      attrs.push_back(verts[static_cast<size_t>(k)].s);
      attrs.push_back(verts[static_cast<size_t>(k)].t);
    }
    b->gridTris = IntArray(offsets);
    b->gridAttrs = NewArray(uArrayClassDesc(), h.pool, 1, 8, static_cast<INT32>(attrs.size() / 2));
    std::memcpy(b->gridAttrs->Ops()->GetElemPtr(b->gridAttrs, 0), attrs.data(), attrs.size() * 4);
    // The maps: a 256 x 256 sprite with alpha, the grid's base and light maps.
    b->sprite = NewTexMap(h.pool, kSpriteSide, kSpriteSide, 32);
    auto* texels = static_cast<UINT32*>(rnTexMap::GetDataPtr(b->sprite));
    for (INT32 y = 0; y < kSpriteSide; ++y)
      for (INT32 x = 0; x < kSpriteSide; ++x)
        texels[y * kSpriteSide + x] = UINT32((x ^ y) & 0xFF) << 24 | UINT32(x) << 16 | UINT32(y) << 8 | 0x40;
    b->sprite->SetFlags(txHasAlphaComp);
    b->base = NewTexMap(h.pool, kRasterSpriteSide, kRasterSpriteSide, 32);
    const std::vector<uint32_t> first = RasterBenchSprite(false);
    std::memcpy(rnTexMap::GetDataPtr(b->base), first.data(), first.size() * 4);
    b->light = NewTexMap(h.pool, kRasterSpriteSide, kRasterSpriteSide, 32);
    const std::vector<uint32_t> second = RasterBenchSprite(true);
    std::memcpy(rnTexMap::GetDataPtr(b->light), second.data(), second.size() * 4);
    return b;
  }();
  return *made;
}

void ClearFrame(MeshBench& b) {
  rnPort* port = b.device->framePort;
  const INT32 all[4] = {0, 0, kRasterBenchWidth, kRasterBenchHeight};
  port->vtbl->FillRect(port, 0xFF000000u, all);
  SoftRenderDevice::ClearInfoBuffer(b.device, &b.device->infoBuffer);
}

void DrawCubeAndSprite(MeshBench& b) {
  const rnRenderMethods* ops = b.render->Ops();
  ops->BeginSortGroup(b.render);
  const UINT32 nv = static_cast<UINT32>(b.cube.size() / 3);
  auto* list =
      reinterpret_cast<rnPolyList*>(ops->GetObjPtr(b.render, ops->AllocPolylist(b.render, 12, nv, 0)));
  std::memcpy(list->Positions(), b.cube.data(), b.cube.size() * 4);
  list->triangles = b.cubeTris;
  list->cull = 0;
  const ctColor color{0x90, 0xC0, 0x5A, 255};
  ops->SetLineColor(b.render, &color, nullptr);
  ops->RenderPolyList(b.render, mdMAT_FLATSHADE, list);
  // The sprite's centre at the frame's centre, in front of the cube.
  const REAL at[3] = {0, 0, -100};
  ops->RenderSprite(b.render, b.sprite, at, 1);
}

void DrawSphereMesh(MeshBench& b) {
  const rnRenderMethods* ops = b.render->Ops();
  ops->BeginSortGroup(b.render);
  const UINT32 nv = static_cast<UINT32>(b.grid.size() / 3);
  const UINT32 np = static_cast<UINT32>(kRasterMeshSide * kRasterMeshSide * 2);
  auto* list =
      reinterpret_cast<rnPolyList*>(ops->GetObjPtr(b.render, ops->AllocPolylist(b.render, np, nv, nv)));
  std::memcpy(list->Positions(), b.grid.data(), b.grid.size() * 4);
  std::memcpy(list->Shades(), b.gridShades.data(), b.gridShades.size() * 4);
  list->triangles = b.gridTris;
  list->attrs = b.gridAttrs;
  list->numAttrs = 2;
  list->map0 = b.base;
  list->map1 = b.light;
  list->cull = 0;
  ops->RenderPolyList(b.render, mdMAT_SPHERE_MAP, list);
}

void SaveFrame(const MeshBench& b, const char* name) {
  const char* dir = std::getenv("KEMRA_BENCH_FRAME_DIR");
  if (!dir || !*dir) return;
  const rnPort* port = b.device->framePort;
  const auto* pixels = port->pixels ? port->pixels.get() : static_cast<const UINT8*>(port->ownPixels.get());
  const rnInfoBuffer& ib = b.device->infoBuffer;
  const std::string path = std::string(dir) + "/" + name + ".frame";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(pixels, 1, static_cast<size_t>(port->rowBytes) * kRasterBenchHeight, f);
    std::fwrite(ib.cells.get(), 1, static_cast<size_t>(ib.cellSize) * ib.pitch * kRasterBenchHeight, f);
    std::fclose(f);
  }
}

template <void (*Draw)(MeshBench&)>
void TimedFrames(benchmark::State& state, const char* peerMode) {
  double seconds = 0;
  platform::RunOnLowStack([&] {
    MeshBench& b = TheMeshBench();
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      ClearFrame(b);
      Draw(b);
      benchmark::ClobberMemory();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    SaveFrame(b, peerMode);
    return 0;
  });
  const double ours = seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0;
  const double llvmpipe = PeerMsPerFrame({"GALLIUM_DRIVER=llvmpipe", "LP_NUM_THREADS=1"}, peerMode, 20);
  const double softpipe = PeerMsPerFrame({"GALLIUM_DRIVER=softpipe"}, peerMode, 20);
  state.counters["ours_fps"] = ours;
  if (llvmpipe > 0) {
    state.counters["llvmpipe1_fps"] = 1e3 / llvmpipe;
    state.counters["ratio_llvmpipe1"] = ours * llvmpipe / 1e3;
  }
  if (softpipe > 0) {
    state.counters["softpipe_fps"] = 1e3 / softpipe;
    state.counters["ratio_softpipe"] = ours * softpipe / 1e3;
  }
}

void BM_DeviceCubeAndSprite(benchmark::State& state) { TimedFrames<DrawCubeAndSprite>(state, "blend"); }
BENCHMARK(BM_DeviceCubeAndSprite)->Unit(benchmark::kMillisecond);

void BM_DeviceSphereMesh(benchmark::State& state) { TimedFrames<DrawSphereMesh>(state, "mesh"); }
BENCHMARK(BM_DeviceSphereMesh)->Unit(benchmark::kMillisecond);

void BM_DeviceMeshCounted(benchmark::State& state) {
  platform::RunOnLowStack([&] {
    MeshBench& b = TheMeshBench();
    for (auto _ : state) DrawSphereMesh(b);
    return 0;
  });
  state.counters["triangles"] = kRasterMeshSide * kRasterMeshSide * 2;
}
BENCHMARK(BM_DeviceMeshCounted)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceMeshCounted)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_DeviceSpriteCounted(benchmark::State& state) {
  platform::RunOnLowStack([&] {
    MeshBench& b = TheMeshBench();
    const REAL at[3] = {0, 0, -100};
    for (auto _ : state) {
      SoftRenderDevice::ClearInfoBuffer(b.device, &b.device->infoBuffer);
      b.render->Ops()->RenderSprite(b.render, b.sprite, at, 1);
    }
    return 0;
  });
  state.counters["pixels"] = kSpriteSide * kSpriteSide;
}
BENCHMARK(BM_DeviceSpriteCounted)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceSpriteCounted)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
