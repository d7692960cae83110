// The Direct3D device's texture creation against memcpy: a 256 x 256 map of
// 32 bits made into a texture by the device on the "ddraw" stand-in (a
// surface made through the render target's DirectDraw object, locked, its
// texels converted, unlocked, the colour key set, the table entry taken; the
// stand-in, as a driver of managed textures does, hands the texels to
// OpenGL when the texture is first drawn with and keeps released textures'
// memory for new ones): one level with bilinear filtering, the mip chain of
// rounded 2 x 2 averages with trilinear; and a memcpy of the map's texels
// into a buffer of their size. Each pass times both back to back (the
// fastest of each kept, since the machine's load disturbs them) after the
// last texture was let go. Reported: microseconds of each and the ratio
// CreateTexture / memcpy (goals: at most 3 for one level, at most 5 with
// the mip chain); beside them the device's own share, ConvertTexels into
// the texture's locked levels, as a ratio of the memcpy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "components/directrender/D3DRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "core/texture/rnTexMap.h"
#include "platform/LowThread.h"
#include "platform/win/User.h"
#include "support/ReferenceScene.h"

namespace {

constexpr INT32 kDxBenchSide = 256;
constexpr INT32 kDxBenchView = 64;

LRESULT DxBenchWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

double DxBenchSeconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void DxBenchCreate(benchmark::State& state, UINT32 filter) {
  double createBest = 1e30, copyBest = 1e30, convertBest = 1e30;
  bool ready = false;
  platform::RunOnLowStack([&] {
    static spInstance* host = ReferenceScene::NewHost();
    WNDCLASSA c{};
    c.lpfnWndProc = DxBenchWindowProc;
    c.lpszClassName = "dxtexturebenchwindow";
    RegisterClassA(&c);
    HWND window =
        CreateWindowExA(0, "dxtexturebenchwindow", "", 0, 0, 0, kDxBenchView, kDxBenchView, 0, 0, 0, nullptr);
    Pool* pool = host->pool;
    auto* d = static_cast<D3DRenderDevice*>(pool->vtbl->Alloc(pool, sizeof(D3DRenderDevice), 0));
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    d->vtbl = D3DRenderMethods();
    d->refCount = 1;
    rnScreenMode mode{};
    mode.structSize = sizeof mode;
    mode.size[0] = kDxBenchView;
    mode.size[1] = kDxBenchView;
    mode.win = window;
    mode.hardware = 1;
    const INT32 bounds[4] = {0, 0, kDxBenchView, kDxBenchView};
    rnTexMap* map = NewTexMap(pool, kDxBenchSide, kDxBenchSide, 32);
    if (d->Ops()->InitRender(d, bounds, &mode) == 0 && map) {
      ready = true;
      d->renderFlags = filter;
      for (INT32 y = 0; y < kDxBenchSide; ++y)
        for (INT32 x = 0; x < kDxBenchSide; ++x) {
          const UINT32 v = static_cast<UINT32>(x) << 16 | static_cast<UINT32>(y) << 8 | ((x ^ y) & 0xFF);
          std::memcpy(map->Data() + y * map->txRowBytes + 4 * x, &v, 4);
        }
      const size_t bytes = size_t{kDxBenchSide} * kDxBenchSide * 4;
      std::vector<UINT8> copy(bytes);
      for (auto _ : state) {
        for (INT32 pass = 0; pass < 20; ++pass) {
          d->Ops()->UnLoadMaps(d, nullptr);
          auto t0 = std::chrono::steady_clock::now();
          D3DRenderDevice::CreateTexture(d, map, FALSE);
          createBest = std::min(createBest, DxBenchSeconds(t0));
          t0 = std::chrono::steady_clock::now();
          std::memcpy(copy.data(), map->Data(), bytes);
          benchmark::DoNotOptimize(copy.data());
          benchmark::ClobberMemory();
          copyBest = std::min(copyBest, DxBenchSeconds(t0));
          // The device's own share: the texels converted into the locked
          // top level (and the mip chain's levels) of the texture just made.
          IDirectDrawSurface4* surface =
              D3DRenderDevice::EntrySurface(d, static_cast<INT32>(map->txRef.word()));
          DDSURFACEDESC2 desc{};
          desc.dwSize = sizeof desc;
          if (surface && surface->Lock(nullptr, &desc, 0, 0) >= 0) {
            t0 = std::chrono::steady_clock::now();
            D3DRenderDevice::ConvertTexels(d, map, surface, &desc, FALSE, 255, 255);
            convertBest = std::min(convertBest, DxBenchSeconds(t0));
            surface->Unlock(nullptr);
          }
        }
      }
      d->Ops()->UnLoadMaps(d, nullptr);
    }
    if (map) map->vtbl->Release(map);
    d->vtbl->Release(d);
    DestroyWindow(window);
    return 0;
  });
  if (!ready) {
    state.SkipWithError("the device did not set up");
    return;
  }
  state.counters["create_us"] = createBest * 1e6;
  state.counters["memcpy_us"] = copyBest * 1e6;
  state.counters["ratio"] = createBest / copyBest;
  state.counters["convert_us"] = convertBest * 1e6;
  state.counters["convert_ratio"] = convertBest / copyBest;
}

void BM_DxCreateTextureOneLevel(benchmark::State& state) { DxBenchCreate(state, rlFlags_TEXFILTER_BILINEAR); }
void BM_DxCreateTextureMipChain(benchmark::State& state) {
  DxBenchCreate(state, rlFlags_TEXFILTER_TRILINEAR);
}
BENCHMARK(BM_DxCreateTextureOneLevel)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DxCreateTextureMipChain)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
