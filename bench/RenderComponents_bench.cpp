// The render components against the engine's own device: the reference
// scene at 640 x 480 drawn by `softrender` (loaded by the component manager
// from the components folder of the build) and by the program's software
// device in the player configuration, on one host, frames alternating so
// both see the same machine. Reported: frames per second of each and the
// ratio component / engine. Goal: at least 1.0 (the same code, its vector
// work through the routine table). The hardware components join this
// benchmark once they make devices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "components/openglrender/OpenGLComposite.h"
#include "components/openglrender/OpenGLRenderBatch.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spInstance.h"
#include "core/net/ComponentManager.h"
#include "core/render/SoftRenderDevice.h"
#include "core/texture/rnTexMap.h"
#include "platform/LowThread.h"
#include "platform/win/User.h"
#include "platform/win/Wgl.h"
#include "support/ReferenceScene.h"

namespace {

constexpr INT32 kSceneWidth = 640, kSceneHeight = 480;

BOOL AcceptComponent(BOOL, const CHAR*, void*) { return TRUE; }

double SecondsOf(ReferenceScene& scene, rnRender* device) {
  const auto t0 = std::chrono::steady_clock::now();
  scene.Draw(device, kSceneWidth, kSceneHeight);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ReferenceSceneSoftrender(benchmark::State& state) {
  // Engine code needs its stack low; the scenes' records live on it.
  double componentFps = 0, engineFps = 0;
  const int loaded = platform::RunOnLowStack([&] {
    // One host for the whole run: the error service stays bound to it.
    static spInstance* host = ReferenceScene::NewHost();
    ComponentManager* manager = host->GetComponentManager();
    manager->Ops()->RequestComponent(manager, "render.sw.32", spCallbackRegistry::Register(&AcceptComponent),
                                     nullptr);
    auto* component = reinterpret_cast<rnRender*>(manager->Ops()->TakeComponent(manager, "render.sw.32"));
    if (!component) return 0;
    rnRender* engine = nullptr;
    CreatePlayerSoftwareRenderer(host, &engine);
    {
      ReferenceScene componentScene(host), engineScene(host);
      ReferenceScene::InitDevice(component, kSceneWidth, kSceneHeight);
      ReferenceScene::InitDevice(engine, kSceneWidth, kSceneHeight);
      for (rnRender* d : {component, engine})
        for (INT32 flag : {rlFlags_SHOW_MDLINKS, rlFlags_SHOW_AXIS, rlFlags_SHOW_VERTS})
          d->Ops()->SetRenderFlag(d, flag, FALSE);
      // A first frame each binds the textures.
      componentScene.Draw(component, kSceneWidth, kSceneHeight);
      engineScene.Draw(engine, kSceneWidth, kSceneHeight);
      double componentSeconds = 0, engineSeconds = 0;
      for (auto _ : state) {
        componentSeconds += SecondsOf(componentScene, component);
        engineSeconds += SecondsOf(engineScene, engine);
      }
      const double frames = static_cast<double>(state.iterations());
      componentFps = componentSeconds > 0 ? frames / componentSeconds : 0;
      engineFps = engineSeconds > 0 ? frames / engineSeconds : 0;
      // The scenes' pools go: each device lets go of the maps it bound there.
      component->Ops()->UnLoadMaps(component, componentScene.pool());
      engine->Ops()->UnLoadMaps(engine, engineScene.pool());
    }
    component->vtbl->Release(component);
    engine->vtbl->Release(engine);
    return 1;
  });
  if (!loaded) {
    state.SkipWithError("softrender did not load from the components folder");
    return;
  }
  state.counters["softrender_fps"] = componentFps;
  state.counters["engine_fps"] = engineFps;
  state.counters["ratio"] = engineFps > 0 ? componentFps / engineFps : 0;
}
BENCHMARK(BM_ReferenceSceneSoftrender)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One Composite of a 1023-triangle bump batch (a 64 x 64 bump map through a
// 256 x 256 sphere map with alpha) against the same triangles drawn with
// the texture routine (begin, 1023 adds, the flush), both on an OpenGL
// device on Mesa at 640 x 480. The batch is the one the two-texture routine
// collects from the triangles; each pass composites a fresh copy of it
// after a batch begin. The fastest pass of each is kept (the machine's load
// disturbs them). Reported: microseconds of each and composite / texture.
void BM_GlCompositeBumpBatch(benchmark::State& state) {
  double compositeBest = 1e30, textureBest = 1e30;
  std::string error;
  const int ran = platform::RunOnLowStack([&] {
    if (!platform::WglAvailable(&error)) return 0;
    BenchHost& b = TheBenchHost();
    WNDCLASSA c{};
    c.lpfnWndProc = [](HWND, uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; };
    c.lpszClassName = "glcompositebench";
    RegisterClassA(&c);
    const HWND window =
        CreateWindowExA(0, "glcompositebench", "", 0, 0, 0, kSceneWidth, kSceneHeight, 0, 0, 0, nullptr);
    auto* d = static_cast<OpenGLRenderDevice*>(b.pool->vtbl->Alloc(b.pool, sizeof(OpenGLRenderDevice), 0));
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    d->vtbl = OpenGLRenderMethods();
    d->refCount = 1;
    const INT32 bounds[4] = {0, 0, kSceneWidth, kSceneHeight};
    rnScreenMode mode{};
    mode.structSize = sizeof mode;
    mode.size[0] = kSceneWidth;
    mode.size[1] = kSceneHeight;
    mode.win = window;
    if (!window || d->Ops()->InitRender(d, bounds, &mode) != 0) {
      error = "the device did not start";
      return 0;
    }
    d->Ops()->SetViewProject(d, FALSE, 500.0f);
    d->Ops()->SetViewYon(d, 10000.0f);
    d->lineColor = ctColor{255, 255, 255, 255};
    auto newMap = [&](INT32 side, UINT8 flags) {
      rnTexMap* m = NewTexMap(b.pool, side, side, 32);
      auto* plane = static_cast<UINT8*>(b.pool->vtbl->Alloc(b.pool, side * side, kTexAlphaPlaneTag));
      for (INT32 y = 0; y < side; ++y)
        for (INT32 x = 0; x < side; ++x) {
          const UINT32 v = 0xFF000000u | static_cast<UINT32>(x * 255 / side) << 16 |
                           static_cast<UINT32>(y * 255 / side) << 8 | 0x40u;
          std::memcpy(m->Data() + y * m->txRowBytes + 4 * x, &v, 4);
          plane[y * side + x] = static_cast<UINT8>((x * 7 + y * 13) | 1);
        }
      m->txAlphaRef = plane;
      m->SetFlags(flags);
      return m;
    };
    rnTexMap* bump = newMap(64, txHasBump | txBumpConverted);
    rnTexMap* sphere = newMap(256, txHasAlphaComp);
    // 1023 triangles of a 32 x 16 grid inside the view at depth 0 (projected
    // one to one, none clipped): x, y, z, u, v, s1, t1.
    std::vector<REAL> corners;
    const REAL cw = REAL(kSceneWidth - 2) / 32, ch = REAL(kSceneHeight - 2) / 16;
    for (INT32 t = 0; t < kGlBatchTriangles; ++t) {
      const INT32 cell = t / 2, gx = cell % 32, gy = cell / 32;
      const REAL x0 = 1 + gx * cw - kSceneWidth / 2.0f, y0 = 1 + gy * ch - kSceneHeight / 2.0f;
      const REAL pts[3][2] = {{x0, y0}, {x0 + cw, (t & 1) ? y0 + ch : y0}, {(t & 1) ? x0 : x0 + cw, y0 + ch}};
      for (const auto& p : pts) {
        const REAL u = (p[0] + kSceneWidth / 2.0f) / 160, v = (p[1] + kSceneHeight / 2.0f) / 120;
        corners.insert(corners.end(), {p[0], p[1], 0.0f, u, v, u * 0.5f, v * 0.5f});
      }
    }
    auto addAll = [&](GlRoutine routine) {
      for (INT32 t = 0; t < kGlBatchTriangles; ++t) {
        const REAL* v = &corners[static_cast<size_t>(t) * 21];
        GlBatchAdd(d, routine, v, v + 7, v + 14, 7);
      }
    };
    // The batch the two-texture routine collects (1023 triangles, not yet
    // flushed), kept as it was batched.
    addAll(GlBatchBegin(d, mdMAT_SPHERE_MAP, bump, sphere, kGlCullNone));
    const INT32 vertices = d->batchCount * 3;
    const auto* first = reinterpret_cast<const GlCompositeVertex*>(GlBatchFirst(d));
    const std::vector<GlCompositeVertex> batch(first, first + vertices);
    GlBatchEnd(d, kGlTwoTextureRoutine);
    std::vector<GlCompositeVertex> work(batch.size());
    for (auto _ : state) {
      for (INT32 pass = 0; pass < 5; ++pass) {
        std::copy(batch.begin(), batch.end(), work.begin());
        d->state |= glsCompositeNew;
        glFinish();
        auto t0 = std::chrono::steady_clock::now();
        Composite(d, bump, sphere, work.data(), vertices);
        glFinish();
        compositeBest = std::min(
            compositeBest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        t0 = std::chrono::steady_clock::now();
        const GlRoutine texture = GlBatchBegin(d, mdMAT_MAP, sphere, nullptr, kGlCullNone);
        addAll(texture);
        GlBatchEnd(d, texture);
        glFinish();
        textureBest = std::min(textureBest,
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
    }
    state.counters["triangles"] = vertices / 3;
    d->Ops()->UnLoadMaps(d, nullptr);
    bump->vtbl->Release(bump);
    sphere->vtbl->Release(sphere);
    d->vtbl->Release(d);
    DestroyWindow(window);
    return 1;
  });
  if (!ran) {
    state.SkipWithError(("no OpenGL device: " + error).c_str());
    return;
  }
  state.counters["composite_us"] = compositeBest * 1e6;
  state.counters["texture_us"] = textureBest * 1e6;
  state.counters["ratio"] = compositeBest / textureBest;
}
BENCHMARK(BM_GlCompositeBumpBatch)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
