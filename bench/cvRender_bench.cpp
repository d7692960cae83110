// One frame of the render view (RenderPump) over a world of 1,000
// geometries (the world, nine groups of 110 leaves, every matrix changed each frame) into
// a device that only counts its calls and draws the world through the host's
// view, against the render traversal alone (RenderGeometryList) of the same
// world with the same arguments. Counters: ms per frame of both and their
// ratio (goal at most 1.10): what the pump adds around the traversal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "BenchHost.h"
#include "CountingRenderDevice.h"
#include "core/kernel/piCom.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/World.h"
#include "platform/LowMemory.h"
#include "view/cvRenderView.h"

namespace {

void ViewBenchLevelOfDetail(rnRender*, REAL, REAL, REAL, REAL) { ++countingDeviceCalls; }
BOOL ViewBenchBeginUpdate(rnRender*) {
  ++countingDeviceCalls;
  return TRUE;
}
void ViewBenchEndUpdate(rnRender*) { ++countingDeviceCalls; }
BOOL ViewBenchGetUpdateMode(rnRender*) { return FALSE; }
rnBackPort* ViewBenchEnterBackPort(rnRender*) {
  ++countingDeviceCalls;
  return nullptr;
}
void ViewBenchExitBackPort(rnRender*) { ++countingDeviceCalls; }
void ViewBenchDisplayRender(rnRender*, osDevice*, const INT32*, BOOL, BOOL) { ++countingDeviceCalls; }
// A 640 x 480 perspective view, as a fresh software device has it: the
// world's rollover test reads it to cast its ray.
void ViewBenchGetViewBounds(rnRender*, REAL* bounds) {
  const REAL b[6] = {0, 0, -2240, 640, 480, 16384};
  std::memcpy(bounds, b, sizeof b);
}
void ViewBenchGetViewProject(rnRender*, BOOL* orthographic, REAL* viewDistance) {
  *orthographic = FALSE;
  *viewDistance = 2560;
}
void ViewBenchGetViewOffset(rnRender*, REAL* offset) {
  offset[0] = 320;
  offset[1] = 240;
}
void ViewBenchSortGroup(rnRender*) { ++countingDeviceCalls; }
// As the software device outside update mode: the host's view draws the world once.
void ViewBenchPerformUpdateRender(rnRender*, void* model, void* parms) {
  ++countingDeviceCalls;
  cvRender* view = TheBenchHost().host->GetView();
  view->Ops()->HRenderGeom(view, static_cast<Geometry*>(model), static_cast<RenderArgs*>(parms));
}

rnRender* ViewBenchDevice() {
  static rnRender* device = [] {
    rnRenderMethods t = CountingDeviceTable();
    t.SetLevelOfDetail = ViewBenchLevelOfDetail;
    t.BeginUpdate = ViewBenchBeginUpdate;
    t.EndUpdate = ViewBenchEndUpdate;
    t.GetUpdateMode = ViewBenchGetUpdateMode;
    t.EnterBackPort = ViewBenchEnterBackPort;
    t.ExitBackPort = ViewBenchExitBackPort;
    t.DisplayRender = ViewBenchDisplayRender;
    t.PerformUpdateRender = ViewBenchPerformUpdateRender;
    t.GetViewBounds = ViewBenchGetViewBounds;
    t.BeginSortGroup = ViewBenchSortGroup;
    t.EndSortGroup = ViewBenchSortGroup;
    t.GetViewProject = ViewBenchGetViewProject;
    t.GetViewOffset = ViewBenchGetViewOffset;
    return MakeCountingDevice(t);
  }();
  return device;
}

double ViewBenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_RenderPump(benchmark::State& state) {
  countingDeviceCalls = 0;
  BenchHost& b = TheBenchHost();
  Pool* pool = b.pool;
  // The world: nine groups of 110 leaves, 1,000 geometries with the world itself.
  auto* world = static_cast<World*>(NewCountedGeometry(WorldClass(), pool, 0, 0, 0, nullptr));
  std::vector<Geometry*> all{world};
  UINT32 seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<REAL>(seed >> 8) / static_cast<REAL>(1u << 24);
  };
  for (INT32 g = 0; g < 9; ++g) {
    Geometry* group =
        NewCountedGeometry(GeometryClass(), pool, next() * 100, next() * 100, next() * 1000, world);
    all.push_back(group);
    for (INT32 i = 0; i < 110; ++i)
      all.push_back(
          NewCountedGeometry(GeometryClass(), pool, next() * 10, next() * 10, next() * 1000, group));
  }
  auto* view = static_cast<cvRender*>(cvRenderClass()->vtbl->New(cvRenderClass(), pool));
  const INT32 bounds[4] = {0, 0, 320, 240};
  view->Ops()->SetRenderBounds(view, bounds);
  view->Ops()->SetDisplayBounds(view, bounds);
  view->render = ViewBenchDevice();
  view->hModel = world;
  view->aaStartTime = 1e9f;  // no anti-alias start: the frames stay plain
  cvRender* previous = b.host->GetView();
  b.host->view = view;

  constexpr INT32 kFrames = 200;
  double pumped = 0, listed = 0;
  for (auto _ : state) {
    for (INT32 f = 0; f < kFrames; ++f) {
      world->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
      auto t0 = std::chrono::steady_clock::now();
      view->Ops()->RenderPump(view);
      benchmark::ClobberMemory();
      auto t1 = std::chrono::steady_clock::now();
      // The traversal alone, with the arguments the pump handed the device.
      world->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
      RenderArgs args = *view->rargs;
      auto t2 = std::chrono::steady_clock::now();
      Geometry::RenderGeometryList(world, &args);
      benchmark::ClobberMemory();
      auto t3 = std::chrono::steady_clock::now();
      pumped += ViewBenchSeconds(t1 - t0);
      listed += ViewBenchSeconds(t3 - t2);
    }
    state.SetIterationTime(pumped);
  }
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["pump_ms"] = pumped * 1e3 / frames;
  state.counters["list_ms"] = listed * 1e3 / frames;
  state.counters["ratio"] = listed > 0 ? pumped / listed : 0;
  state.counters["geometries"] = static_cast<double>(all.size());
  state.counters["calls"] = countingDeviceCalls;

  b.host->view = previous;
  view->hModel = nullptr;
  view->render = nullptr;
  view->vtbl->Release(view);
  world->vtbl->Release(world);
}
BENCHMARK(BM_RenderPump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
