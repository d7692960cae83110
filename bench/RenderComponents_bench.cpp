// The render components against the engine's own device: the reference
// scene at 640 x 480 drawn by `softrender` (loaded by the component manager
// from the components folder of the build) and by the program's software
// device in the player configuration, on one host, frames alternating so
// both see the same machine. Reported: frames per second of each and the
// ratio component / engine. Goal: at least 1.0 (the same code, its vector
// work through the routine table). The hardware components join this
// benchmark once they make devices.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spInstance.h"
#include "core/net/ComponentManager.h"
#include "core/render/SoftRenderDevice.h"
#include "platform/LowThread.h"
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

}  // namespace
