// The render components against the engine's own device: the reference
// scene at 640 x 480 drawn by `softrender` (loaded by the component manager
// from the components folder of the build) and by the program's software
// device in the player configuration, on one host, frames alternating so
// both see the same machine. Reported: frames per second of each and the
// ratio component / engine. Goal: at least 1.0 (the same code, its vector
// work through the routine table).
//
// `openglrender` against `softrender`: the same scene at 640 x 480, frames
// alternating, each OpenGL frame finished (glFinish) before its time is
// taken. Mesa's llvmpipe spreads its work over threads; the stated ratio is
// the one with llvmpipe held to one thread: BM_OpenglrenderThreads runs the
// comparison in two child runs of this program, with LP_NUM_THREADS=1 and
// with llvmpipe's default, and reports both ratios. Goal: at least 1.0 on
// one thread. Beside it, one Composite of a 1023-triangle batch of a bump
// map against the same batch drawn by the texture routine.
//
// `directrender` against `openglrender`, and a refined frame against nine
// plain ones: see BM_ReferenceSceneDirectrender.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "components/TexAlphaPlane.h"
#include "components/openglrender/OpenGLComposite.h"
#include "components/openglrender/OpenGLRenderBatch.h"
#include "core/kernel/Pool.h"
#include "core/kernel/osWindow.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spInstance.h"
#include "core/net/ComponentManager.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/cvRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/texture/rnTexMap.h"
#include "platform/LowThread.h"
#include "platform/win/Gl.h"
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

LRESULT BenchWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

HWND BenchWindow(INT32 width, INT32 height) {
  WNDCLASSA c{};
  c.lpfnWndProc = BenchWindowProc;
  c.lpszClassName = "kemrabenchgl";
  RegisterClassA(&c);  // once per process; later calls fail harmlessly
  return CreateWindowExA(0, "kemrabenchgl", "", 0, 0, 0, width, height, 0, 0, 0, nullptr);
}

rnRender* TakeComponent(spInstance* host, const char* name) {
  ComponentManager* manager = host->GetComponentManager();
  manager->Ops()->RequestComponent(manager, name, spCallbackRegistry::Register(&AcceptComponent), nullptr);
  return reinterpret_cast<rnRender*>(manager->Ops()->TakeComponent(manager, name));
}

// The llvmpipe threads a run had (LP_NUM_THREADS; 0 for llvmpipe's
// default), as a counter and as the run's label.
void LabelLlvmpipeThreads(benchmark::State& state) {
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.counters["lp_threads"] = threads && *threads ? std::atof(threads) : 0;
  state.SetLabel(threads && *threads ? std::string("LP_NUM_THREADS=") + threads : "llvmpipe default threads");
}

void BM_ReferenceSceneOpenglrender(benchmark::State& state) {
  std::string why;
  if (!platform::WglAvailable(&why)) {
    state.SkipWithError(("no OpenGL here: " + why).c_str());
    return;
  }
  double glFps = 0, softFps = 0;
  const int loaded = platform::RunOnLowStack([&] {
    static spInstance* host = ReferenceScene::NewHost();
    rnRender* soft = TakeComponent(host, "render.sw.32");
    rnRender* gl = TakeComponent(host, "render.hw.ogl");
    HWND window = BenchWindow(kSceneWidth, kSceneHeight);
    if (!soft || !gl || !window) return 0;
    {
      ReferenceScene glScene(host), softScene(host);
      const INT32 bounds[4] = {0, 0, kSceneWidth, kSceneHeight};
      rnScreenMode mode{};
      mode.structSize = sizeof mode;
      mode.size[0] = kSceneWidth;
      mode.size[1] = kSceneHeight;
      mode.win = window;
      gl->Ops()->InitRender(gl, bounds, &mode);
      ReferenceScene::InitDevice(soft, kSceneWidth, kSceneHeight);
      for (rnRender* d : {soft, gl})
        for (INT32 flag : {rlFlags_SHOW_MDLINKS, rlFlags_SHOW_AXIS, rlFlags_SHOW_VERTS})
          d->Ops()->SetRenderFlag(d, flag, FALSE);
      glScene.Draw(gl, kSceneWidth, kSceneHeight);
      softScene.Draw(soft, kSceneWidth, kSceneHeight);
      double glSeconds = 0, softSeconds = 0;
      for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        glScene.Draw(gl, kSceneWidth, kSceneHeight);
        glFinish();
        glSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        softSeconds += SecondsOf(softScene, soft);
      }
      const double frames = static_cast<double>(state.iterations());
      glFps = glSeconds > 0 ? frames / glSeconds : 0;
      softFps = softSeconds > 0 ? frames / softSeconds : 0;
      gl->Ops()->UnLoadMaps(gl, glScene.pool());
      soft->Ops()->UnLoadMaps(soft, softScene.pool());
    }
    gl->vtbl->Release(gl);
    soft->vtbl->Release(soft);
    DestroyWindow(window);
    return 1;
  });
  if (!loaded) {
    state.SkipWithError("openglrender or softrender did not load, or no window");
    return;
  }
  state.counters["openglrender_fps"] = glFps;
  state.counters["softrender_fps"] = softFps;
  state.counters["ratio"] = softFps > 0 ? glFps / softFps : 0;
  LabelLlvmpipeThreads(state);
}
BENCHMARK(BM_ReferenceSceneOpenglrender)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Counters of a benchmark from a child run of this program with
// `environment` before it ("" for none); -1 for each it gave none.
std::vector<double> ChildCounters(const std::string& environment, const char* benchmark,
                                  const std::vector<const char*>& names) {
  std::vector<double> values(names.size(), -1.0);
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return values;
  const std::string command = environment + " '" + std::string(self, static_cast<size_t>(n)) +
                              "' --benchmark_filter='^" + benchmark + "/' --benchmark_format=json";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return values;
  std::string out;
  char buffer[4096];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  pclose(pipe);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string key = std::string("\"") + names[i] + "\": ";
    const size_t at = out.find(key);
    if (at != std::string::npos) values[i] = std::atof(out.c_str() + at + key.size());
  }
  return values;
}

// A counter of BM_ReferenceSceneOpenglrender from a child run of this
// program with `environment` before it ("" for none); -1 when it gave none.
double ChildCounter(const std::string& environment, const char* counter, double* glFps, double* softFps) {
  const std::vector<double> v = ChildCounters(environment, "BM_ReferenceSceneOpenglrender",
                                              {counter, "openglrender_fps", "softrender_fps"});
  *glFps = v[1];
  *softFps = v[2];
  return v[0];
}

void BM_OpenglrenderThreads(benchmark::State& state) {
  double one = -1, all = -1, oneGl = 0, oneSoft = 0, allGl = 0, allSoft = 0;
  for (auto _ : state) {
    one = ChildCounter("LP_NUM_THREADS=1", "ratio", &oneGl, &oneSoft);
    all = ChildCounter("env -u LP_NUM_THREADS", "ratio", &allGl, &allSoft);
  }
  if (one < 0 || all < 0) {
    state.SkipWithError("the child runs gave no ratio");
    return;
  }
  state.counters["ratio_one_thread"] = one;
  state.counters["gl_fps_one_thread"] = oneGl;
  state.counters["soft_fps_one_thread"] = oneSoft;
  state.counters["ratio_default_threads"] = all;
  state.counters["gl_fps_default_threads"] = allGl;
}
BENCHMARK(BM_OpenglrenderThreads)->Unit(benchmark::kSecond)->Iterations(1);

// `directrender` against `openglrender`: the reference scene at 640 x 480,
// frames alternating. The "ddraw" stand-in draws through OpenGL on Mesa as
// well, and shows each frame by reading it back, so its frames are finished
// when their time is taken; the OpenGL frames are finished by glFinish. The
// stated ratio is the one with llvmpipe on one thread
// (BM_DirectrenderThreads). Goal: at least 0.8.
//
// Directrender's view shows its frames in its own window: the scene's view
// window is given the benchmark's.
void DrawDirect(ReferenceScene& scene, rnRender* dx, HWND window) {
  scene.Draw(dx, kSceneWidth, kSceneHeight);
  scene.view()->GetWindow()->window = window;
}

rnRender* InitDirect(spInstance* host, HWND window, INT32 globalAA) {
  rnRender* dx = TakeComponent(host, "render.hw.dx");
  if (!dx) return nullptr;
  const INT32 bounds[4] = {0, 0, kSceneWidth, kSceneHeight};
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = kSceneWidth;
  mode.size[1] = kSceneHeight;
  mode.win = window;
  mode.hardware = 1;
  mode.globalAA = globalAA;
  if (dx->Ops()->InitRender(dx, bounds, &mode) != 0) {
    dx->vtbl->Release(dx);
    return nullptr;
  }
  for (INT32 flag : {rlFlags_SHOW_MDLINKS, rlFlags_SHOW_AXIS, rlFlags_SHOW_VERTS})
    dx->Ops()->SetRenderFlag(dx, flag, FALSE);
  return dx;
}

void BM_ReferenceSceneDirectrender(benchmark::State& state) {
  std::string why;
  if (!platform::WglAvailable(&why)) {
    state.SkipWithError(("no OpenGL here: " + why).c_str());
    return;
  }
  double dxFps = 0, glFps = 0;
  const int loaded = platform::RunOnLowStack([&] {
    static spInstance* host = ReferenceScene::NewHost();
    HWND dxWindow = BenchWindow(kSceneWidth, kSceneHeight), glWindow = BenchWindow(kSceneWidth, kSceneHeight);
    rnRender* dx = InitDirect(host, dxWindow, 0);
    rnRender* gl = TakeComponent(host, "render.hw.ogl");
    if (!dx || !gl || !dxWindow || !glWindow) return 0;
    {
      ReferenceScene dxScene(host), glScene(host);
      const INT32 bounds[4] = {0, 0, kSceneWidth, kSceneHeight};
      rnScreenMode mode{};
      mode.structSize = sizeof mode;
      mode.size[0] = kSceneWidth;
      mode.size[1] = kSceneHeight;
      mode.win = glWindow;
      gl->Ops()->InitRender(gl, bounds, &mode);
      for (INT32 flag : {rlFlags_SHOW_MDLINKS, rlFlags_SHOW_AXIS, rlFlags_SHOW_VERTS})
        gl->Ops()->SetRenderFlag(gl, flag, FALSE);
      DrawDirect(dxScene, dx, dxWindow);
      glScene.Draw(gl, kSceneWidth, kSceneHeight);
      double dxSeconds = 0, glSeconds = 0;
      for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        DrawDirect(dxScene, dx, dxWindow);
        dxSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t0 = std::chrono::steady_clock::now();
        glScene.Draw(gl, kSceneWidth, kSceneHeight);
        glFinish();
        glSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      }
      const double frames = static_cast<double>(state.iterations());
      dxFps = dxSeconds > 0 ? frames / dxSeconds : 0;
      glFps = glSeconds > 0 ? frames / glSeconds : 0;
      dx->Ops()->UnLoadMaps(dx, dxScene.pool());
      gl->Ops()->UnLoadMaps(gl, glScene.pool());
    }
    dx->vtbl->Release(dx);
    gl->vtbl->Release(gl);
    DestroyWindow(dxWindow);
    DestroyWindow(glWindow);
    return 1;
  });
  if (!loaded) {
    state.SkipWithError("directrender or openglrender did not load, or no window");
    return;
  }
  state.counters["directrender_fps"] = dxFps;
  state.counters["openglrender_fps"] = glFps;
  state.counters["ratio"] = glFps > 0 ? dxFps / glFps : 0;
  LabelLlvmpipeThreads(state);
}
BENCHMARK(BM_ReferenceSceneDirectrender)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DirectrenderThreads(benchmark::State& state) {
  std::vector<double> one, all;
  const std::vector<const char*> names = {"ratio", "directrender_fps", "openglrender_fps"};
  for (auto _ : state) {
    one = ChildCounters("LP_NUM_THREADS=1", "BM_ReferenceSceneDirectrender", names);
    all = ChildCounters("env -u LP_NUM_THREADS", "BM_ReferenceSceneDirectrender", names);
  }
  if (one[0] < 0 || all[0] < 0) {
    state.SkipWithError("the child runs gave no ratio");
    return;
  }
  state.counters["ratio_one_thread"] = one[0];
  state.counters["dx_fps_one_thread"] = one[1];
  state.counters["gl_fps_one_thread"] = one[2];
  state.counters["ratio_default_threads"] = all[0];
}
BENCHMARK(BM_DirectrenderThreads)->Unit(benchmark::kSecond)->Iterations(1);

// A refined frame of the reference scene through `directrender` (global
// anti-aliasing high: 9 passes, the world walked once and the other 8
// replayed, each blended in system memory) against 9 plain frames. Goal:
// at most 0.6.
void BM_RefinedFrameDirectrender(benchmark::State& state) {
  std::string why;
  if (!platform::WglAvailable(&why)) {
    state.SkipWithError(("no OpenGL here: " + why).c_str());
    return;
  }
  double refinedSeconds = 0, plainSeconds = 0;
  const int loaded = platform::RunOnLowStack([&] {
    static spInstance* host = ReferenceScene::NewHost();
    HWND window = BenchWindow(kSceneWidth, kSceneHeight);
    rnRender* dx = window ? InitDirect(host, window, 2) : nullptr;
    if (!dx) return 0;
    {
      ReferenceScene scene(host);
      DrawDirect(scene, dx, window);
      for (auto _ : state) {
        dx->Ops()->SetRenderFlag(dx, rlFlags_GLOBAL_AA_HIGH, TRUE);
        scene.view()->rargs->motion = 1;
        auto t0 = std::chrono::steady_clock::now();
        DrawDirect(scene, dx, window);
        refinedSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        dx->Ops()->SetRenderFlag(dx, rlFlags_GLOBAL_AA_HIGH, FALSE);
        scene.view()->rargs->motion = 0;
        t0 = std::chrono::steady_clock::now();
        for (INT32 i = 0; i < 9; ++i) DrawDirect(scene, dx, window);
        plainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      }
      dx->Ops()->UnLoadMaps(dx, scene.pool());
    }
    dx->vtbl->Release(dx);
    DestroyWindow(window);
    return 1;
  });
  if (!loaded) {
    state.SkipWithError("directrender did not load, or no window");
    return;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["refined_ms"] = frames > 0 ? 1000 * refinedSeconds / frames : 0;
  state.counters["nine_plain_ms"] = frames > 0 ? 1000 * plainSeconds / frames : 0;
  state.counters["ratio"] = plainSeconds > 0 ? refinedSeconds / plainSeconds : 0;
}
BENCHMARK(BM_RefinedFrameDirectrender)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One Composite of a 1023-triangle batch whose map 0 is a bump map, against
// the same triangles drawn by the texture routine (projection, batching and
// the OpenGL draw, finished).
void BM_CompositeBumpBatch(benchmark::State& state) {
  std::string why;
  if (!platform::WglAvailable(&why)) {
    state.SkipWithError(("no OpenGL here: " + why).c_str());
    return;
  }
  double compositeBest = 1e30, textureBest = 1e30;
  const int made = platform::RunOnLowStack([&] {
    static spInstance* host = ReferenceScene::NewHost();
    Pool* pool = host->pool;
    HWND window = BenchWindow(kSceneWidth, kSceneHeight);
    auto* d = static_cast<OpenGLRenderDevice*>(pool->vtbl->Alloc(pool, sizeof(OpenGLRenderDevice), 0));
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    d->vtbl = OpenGLRenderMethods();
    d->refCount = 1;
    const INT32 bounds[4] = {0, 0, kSceneWidth, kSceneHeight};
    rnScreenMode mode{};
    mode.structSize = sizeof mode;
    mode.size[0] = kSceneWidth;
    mode.size[1] = kSceneHeight;
    mode.win = window;
    if (d->Ops()->InitRender(d, bounds, &mode) != 0) return 0;
    d->Ops()->SetViewProject(d, FALSE, 600.0f);
    d->Ops()->SetViewYon(d, 10000.0f);
    d->lineColor = ctColor{255, 255, 255, 255};
    // Map 0: 64 x 64 heights; map 1: a 128 x 128 sphere map.
    rnTexMap* bump = NewTexMap(pool, 64, 64, 32);
    rnTexMap* sphere = NewTexMap(pool, 128, 128, 32);
    for (INT32 y = 0; y < 64; ++y)
      for (INT32 x = 0; x < 64; ++x) {
        const UINT32 v = static_cast<UINT32>(((x * 7) ^ (y * 13)) & 0xFF) << 24 | 0x808080u;
        std::memcpy(bump->Data() + y * bump->txRowBytes + 4 * x, &v, 4);
      }
    for (INT32 y = 0; y < 128; ++y)
      for (INT32 x = 0; x < 128; ++x) {
        const UINT32 v = static_cast<UINT32>(x * 2) << 16 | static_cast<UINT32>(y * 2) << 8 | 0x40u;
        std::memcpy(sphere->Data() + y * sphere->txRowBytes + 4 * x, &v, 4);
      }
    bump->SetFlags(txHasBump);
    TakeAlphaPlane(bump);
    d->Ops()->BindMap(d, bump);
    // 1023 triangles of a 33 x 31 grid of quads over most of the view.
    std::vector<REAL> floats;
    for (INT32 i = 0; i < 1023; ++i) {
      const REAL x = static_cast<REAL>((i / 2) % 33) * 16 - 264,
                 y = static_cast<REAL>((i / 2) / 33) * 14 - 217;
      const REAL corners[2][3][2] = {{{0, 0}, {16, 0}, {0, 14}}, {{16, 0}, {16, 14}, {0, 14}}};
      for (const auto& c : corners[i % 2]) {
        const REAL v[7] = {x + c[0],
                           y + c[1],
                           100.0f,
                           c[0] / 16,
                           c[1] / 14,
                           (x + c[0]) / 600 + 0.5f,
                           (y + c[1]) / 500 + 0.5f};
        floats.insert(floats.end(), v, v + 7);
      }
    }
    ptr32<rnTexMap> maps[2] = {bump, sphere};
    // The batch as the compositing routine keeps it, from one projection.
    std::vector<GlCompositeVertex> batch;
    {
      GlRoutine routine = GlBatchBegin(d, mdMAT_SPHERE_MAP, bump, sphere, kGlCullNone);
      for (INT32 i = 0; i < 1023; ++i) {
        const REAL* t = floats.data() + 21 * i;
        GlBatchAdd(d, routine, t, t + 7, t + 14, 7);
      }
      const auto* first = reinterpret_cast<const GlCompositeVertex*>(d->batchBuffer.get());
      batch.assign(first, first + 3 * d->batchCount);
      d->batchCount = 0;
      GlBatchEnd(d, routine);
    }
    std::vector<GlCompositeVertex> work(batch.size());
    for (auto _ : state) {
      for (INT32 pass = 0; pass < 10; ++pass) {
        work = batch;
        d->state |= glsCompositeNew;
        glFinish();
        auto t0 = std::chrono::steady_clock::now();
        Composite(d, bump, sphere, work.data(), static_cast<INT32>(work.size()));
        glFinish();
        compositeBest = std::min(
            compositeBest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        t0 = std::chrono::steady_clock::now();
        d->Ops()->RenderPolys(d, mdMAT_MAP, floats.data(), 7, 1023, maps);
        glFinish();
        textureBest = std::min(textureBest,
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
    }
    d->vtbl->Release(d);
    bump->vtbl->Release(bump);
    sphere->vtbl->Release(sphere);
    DestroyWindow(window);
    return 1;
  });
  if (!made) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  state.counters["composite_us"] = compositeBest * 1e6;
  state.counters["texture_routine_us"] = textureBest * 1e6;
  state.counters["ratio"] = textureBest > 0 ? compositeBest / textureBest : 0;
}
BENCHMARK(BM_CompositeBumpBatch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
