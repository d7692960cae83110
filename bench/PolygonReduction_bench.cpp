// The Polygon Reduction panel's Reduce on a mesh of 20,000 vertices (a flat
// 200 x 100 grid, 39,402 triangles) with every vertex selected and the
// threshold at 10,000, so that half the vertices go: through the panel (its
// wait cursor, undo group, snapshot, and the texts and count labels
// refreshed after every removal) against the mesh unit's grade and removal
// loop alone on the same mesh, in the same run. Goal: the panel takes at
// most 1.25 times the loop's time. Printed: both times, their ratio, the
// goal and whether it is met, and the vertices each side left.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "BenchGoal.h"
#include "BuilderBenchTool.h"
#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "core/kernel/spClassTable.h"
#include "core/scene/meshes/Poly.h"
#include "frame/DigiModel.h"
#include "frame/auClassOps.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"
#include "framework/frRealEdit.h"
#include "platform/LowThread.h"
#include "revuriz/model/PolygonReductionPanel.h"

namespace polygon_reduction_bench {

constexpr INT32 kReduceColumns = 200, kReduceRows = 100;  // 20,000 vertices
constexpr INT32 kReduceVertices = kReduceColumns * kReduceRows;
constexpr float kReduceThreshold = kReduceVertices / 2;
constexpr double kReduceGoal = 1.25;

// The grid mesh under the model in its pool (without a model: alone in the
// host's scratch pool), every vertex 100 apart.
auPoly* ReduceGrid(BuilderHost* builder, frObject* model) {
  spClassTable* classes = builder->GetSpClassTable();
  auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auPoly"));
  auto* mesh = static_cast<auPoly*>(
      auClassOps::NewUnit(cls, model, model ? PoolOf(model) : builder->pool.get(), nullptr));
  if (!mesh) return nullptr;
  mesh->Ops()->SetName(mesh, "Grid");
  Poly* poly = mesh->GetMdPoly();
  for (INT32 y = 0; y < kReduceRows; ++y)
    for (INT32 x = 0; x < kReduceColumns; ++x) {
      const REAL v[3] = {100.0f * x, 100.0f * y, 0.0f};
      poly->hRelVerts = poly->hRelVerts->AddElem(v, nullptr);
    }
  for (INT32 y = 0; y + 1 < kReduceRows; ++y)
    for (INT32 x = 0; x + 1 < kReduceColumns; ++x) {
      const INT32 a = y * kReduceColumns + x, b = a + 1, c = a + kReduceColumns, d = c + 1;
      const INT32 first[3] = {3 * a, 3 * b, 3 * d}, second[3] = {3 * a, 3 * d, 3 * c};
      poly->hPolys = poly->hPolys->AddElem(first, nullptr);
      poly->hPolys = poly->hPolys->AddElem(second, nullptr);
    }
  mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
  return mesh;
}

// Every vertex of the mesh appended to the list, in order.
void SelectAll(frSelect* head, auPoly* mesh) {
  frSelect* last = head;
  while (last->Next()) last = last->Next();
  for (INT32 i = 0; i < kReduceVertices; ++i) {
    last = new frSelect(last);
    last->SetEntry(SelectKey{mesh, kPartVertex, i, 0, 0});
  }
}

struct ReduceRun {
  double panel = 0, alone = 0;
  INT32 panelLeft = 0, aloneLeft = 0;
  const char* failed = nullptr;
};

ReduceRun Run() {
  ReduceRun run;
  BuilderBenchTool tool("polygon-reduction-", 'R');
  BuilderHost* builder = AsBuilderHost(tool.host);
  // A new project gets its World only when the tool asks no questions of
  // its own: outside batch runs.
  tool.app->batch = FALSE;
  blDoc* doc = tool.app->OpenProject("R:\\reduce.bld", FALSE);
  blObject* item = doc ? doc->DocOps()->FindObjectName(doc, nullptr, "World") : nullptr;
  Pool* chunk = item ? item->BlOps()->LoadChunk(item) : nullptr;
  DigiModel* model = chunk ? DigiModel::Of(item->BlOps()->GetAuObject(item)) : nullptr;
  frSelect* selection = model ? model->ModelOps()->GetSelectList(model) : nullptr;
  if (!selection) {
    run.failed = "the project's World could not be had";
    return run;
  }

  // The loop alone, over a list of its own, on a mesh of the scratch pool:
  // what its arrays leave behind stays out of the World's pool.
  auPoly* mesh = ReduceGrid(builder, nullptr);
  if (!mesh) {
    run.failed = "the mesh could not be made";
    return run;
  }
  auto* list = new frSelect();
  SelectAll(list, mesh);
  auto t0 = std::chrono::steady_clock::now();
  mesh->MeshOps()->GradeSelectList(mesh, list);
  float c = kReduceVertices;
  BOOL removed = FALSE, above = FALSE;
  do {
    float least = 0;
    removed = mesh->MeshOps()->ReduceVertSelectList(mesh, list, TRUE, &least, FALSE);
    above = c > kReduceThreshold;
    c -= 1;
  } while (removed && above);
  auto t1 = std::chrono::steady_clock::now();
  run.alone = benchgoal::Milliseconds(t1 - t0);
  run.aloneLeft = mesh->PolyOps()->GetNumVerts(mesh);
  frSelect::DeleteChain(list);
  mesh->Ops()->HDispose(mesh);

  // Through the panel, over the model's selection.
  mesh = ReduceGrid(builder, model);
  SelectAll(selection, mesh);
  auto* panel = new PolygonReductionPanel(tool.app->GetFrameWindow(), frRect{40, 40, 240, 240}, 0, model);
  if (!panel->threshold) {
    run.failed = "the panel has no threshold field";
    panel->Destroy(1);
    return run;
  }
  panel->threshold->SetValue(kReduceThreshold);
  t0 = std::chrono::steady_clock::now();
  panel->Reduce();
  t1 = std::chrono::steady_clock::now();
  run.panel = benchgoal::Milliseconds(t1 - t0);
  run.panelLeft = mesh->PolyOps()->GetNumVerts(mesh);
  panel->Destroy(1);
  builder->undoHistory->Clear();
  selection->Clear();
  item->BlOps()->UnloadChunk(item);
  return run;
}

void BM_PolygonReductionPanelAgainstLoop(benchmark::State& state) {
  ReduceRun result;
  for (auto _ : state) {
    platform::RunOnLowStack([&] {
      result = Run();
      return 0;
    });
    state.SetIterationTime((result.panel + result.alone) / 1000.0);
  }
  if (result.failed) {
    state.SkipWithError(result.failed);
    return;
  }
  const double ratio =
      benchgoal::CountRatio(state, "panel_ms", result.panel, "loop_ms", result.alone, kReduceGoal);
  std::printf(
      "reduce 20,000 vertices to half: panel %.1f ms, loop alone %.1f ms, ratio %.3f, goal at most %.2f: "
      "%s; vertices left %d and %d\n",
      result.panel, result.alone, ratio, kReduceGoal, benchgoal::Verdict(ratio, kReduceGoal),
      result.panelLeft, result.aloneLeft);
}
BENCHMARK(BM_PolygonReductionPanelAgainstLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace polygon_reduction_bench
