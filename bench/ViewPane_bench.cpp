// A view pane of 640 x 480 over a model of 500 boxes: the repaint after one
// small box changes (its notice invalidates its screen rectangle, at least
// 92 x 92 pixels, and the pane paints) against a full repaint (the whole
// view invalidated and painted), in the same run, each repeated. Goal: the
// small repaint takes at most 0.2 of the full one. Printed: both times per
// repaint, their ratio, the goal and whether it is met.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchGoal.h"
#include "BuilderBenchTool.h"
#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "core/kernel/spClassTable.h"
#include "core/scene/meshes/Poly.h"
#include "frame/DigiModel.h"
#include "frame/auClassOps.h"
#include "frame/auRnView.h"
#include "frame/auUnitOps.h"
#include "platform/LowThread.h"
#include "revuriz/model/ViewPane.h"
#include "tools/ContentPackage.h"

namespace view_pane_bench {

constexpr INT32 kPaneW = 640, kPaneH = 480;
constexpr INT32 kBoxes = 500;  // 25 x 20, ahead of the camera
constexpr INT32 kRepaints = 20;
constexpr double kPaneGoal = 0.2;

struct PaneRun {
  double partial = 0, full = 0;  // ms per repaint
  const char* failed = nullptr;
};

PaneRun Run() {
  PaneRun run;
  BuilderBenchTool tool("view-pane-", 'V');
  BuilderHost* builder = AsBuilderHost(tool.host);
  if (builder) builder->Ops()->LoadScriptTypes(builder, builder->pool);
  // Opened as a person opens it: a batch run would save and close it.
  tool.app->batch = FALSE;
  blDoc* doc = tool.app->OpenProject("V:\\pane.bld", FALSE);
  blObject* item = doc ? doc->DocOps()->FindObjectName(doc, nullptr, "World") : nullptr;
  DigiModel* model =
      item && item->BlOps()->LoadChunk(item) ? DigiModel::Of(item->BlOps()->GetAuObject(item)) : nullptr;
  spClassTable* classes = builder ? builder->GetSpClassTable() : nullptr;
  auto* viewClass =
      classes ? static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "dgRnView")) : nullptr;
  auto* boxClass =
      classes ? static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auGeometry")) : nullptr;
  spClass* polyClass = classes ? classes->Ops()->FindClassByName(classes, "Poly") : nullptr;
  if (!model || !viewClass || !boxClass || !polyClass) {
    run.failed = "the project's World could not be had";
    return run;
  }
  auto* camera = static_cast<auRnView*>(auClassOps::NewUnit(viewClass, model, PoolOf(model), nullptr));
  if (!camera) {
    run.failed = "the camera view could not be made";
    return run;
  }
  const INT32 size[2] = {kPaneW, kPaneH};
  camera->ViewOps()->SetSize(camera, size);
  std::vector<auGeometry*> boxes;
  for (INT32 i = 0; i < kBoxes; ++i) {
    auto* box = static_cast<auGeometry*>(auClassOps::NewUnit(boxClass, model, PoolOf(model), polyClass));
    if (!box) break;
    ContentMakeBox(static_cast<Poly*>(box->GetMdGeom()), 40.0f);
    const fxMat4 at{1,   0, 0, 0, 1, 0, 0, 0, 1, -2400.0f + 200.0f * (i % 25), -1800.0f + 200.0f * (i / 25),
                    6000};
    box->GeoOps()->SetRelMatrix(box, &at);
    boxes.push_back(box);
  }
  auto* pane = new ViewPane(tool.app->GetFrameWindow(), frRect{0, 0, kPaneW, kPaneH}, camera, 0);
  if (!pane->device || static_cast<INT32>(boxes.size()) != kBoxes) {
    run.failed = "the pane or its boxes could not be made";
    pane->Destroy(1);
    return run;
  }
  pane->Refresh();
  pane->Paint();

  auGeometry* small = boxes[kBoxes / 2 + 12];
  const fxVect3 step{10, 0, 0}, back{-10, 0, 0};
  auto t0 = std::chrono::steady_clock::now();
  for (INT32 i = 0; i < kRepaints; ++i) {
    fxMat4 m;
    small->GeoOps()->GetRelMatrix(small, &m);
    fxMat4PostTranslate(m, i % 2 ? back : step);
    small->GeoOps()->SetRelMatrix(small, &m);
    pane->Notify(small, 3, nullptr);
    pane->Paint();
  }
  auto t1 = std::chrono::steady_clock::now();
  run.partial = benchgoal::Milliseconds(t1 - t0) / kRepaints;
  t0 = std::chrono::steady_clock::now();
  for (INT32 i = 0; i < kRepaints; ++i) {
    pane->Refresh();
    pane->Paint();
  }
  t1 = std::chrono::steady_clock::now();
  run.full = benchgoal::Milliseconds(t1 - t0) / kRepaints;
  pane->Destroy(1);
  builder->undoHistory->Clear();
  return run;
}

void BM_ViewPaneSmallRepaintAgainstFull(benchmark::State& state) {
  PaneRun result;
  for (auto _ : state) {
    platform::RunOnLowStack([&] {
      result = Run();
      return 0;
    });
    state.SetIterationTime((result.partial + result.full) * kRepaints / 1000.0);
  }
  if (result.failed) {
    state.SkipWithError(result.failed);
    return;
  }
  const double ratio =
      benchgoal::CountRatio(state, "small_ms", result.partial, "full_ms", result.full, kPaneGoal);
  std::printf(
      "640 x 480 view of %d boxes: repaint after one small box changed %.2f ms, full repaint %.2f ms, ratio "
      "%.3f, goal at most %.2f: %s\n",
      kBoxes, result.partial, result.full, ratio, kPaneGoal, benchgoal::Verdict(ratio, kPaneGoal));
}
BENCHMARK(BM_ViewPaneSmallRepaintAgainstFull)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace view_pane_bench
