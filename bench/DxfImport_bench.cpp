// One DXF import, one run: a grid of 250 x 200 cells (100,000 triangles on
// 251 x 201 vertices) written by the DXF writer as one layer of 3DFACE
// entities, then read back by ReadDxf into a group unit (one poly unit,
// every corner merged with its neighbours' through the unit's weld index,
// finished by message 15); against reading the same file's groups alone
// with the reader's group reader. Goal: the import takes at most three
// times as long as its groups. Reported: both times, their ratio, the goal
// and whether it is met, and the triangles and vertices the import made.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "BenchBuilderHost.h"
#include "BenchGoal.h"
#include "BenchModel.h"
#include "authoring/host/BuilderHost.h"
#include "builder/DxfReader.h"
#include "builder/DxfWriter.h"
#include "builder/ModelExporter.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"
#include "platform/LowThread.h"

namespace dxf_import_bench {

constexpr double kDxfImportGoal = 3.0;
constexpr INT32 kCellsX = 250;
constexpr INT32 kCellsY = 200;
constexpr INT32 kBenchTriangles = 2 * kCellsX * kCellsY;

struct ImportResult {
  const char* failed = nullptr;
  double importMs = 0;
  double groupsMs = 0;
  INT32 groups = 0;
  INT32 vertices = 0;
  INT32 triangles = 0;
};

// The grid as a poly unit under root: a gently waved sheet, 1 model unit a
// cell, each cell two triangles.
auPoly* NewGrid(BuilderHost* host, frObject* root) {
  auto* mesh = static_cast<auPoly*>(NewBenchUnit(host, "auPoly", root, nullptr));
  Poly* poly = mesh ? mesh->GetMdPoly() : nullptr;
  if (!poly) return nullptr;
  mesh->Ops()->SetName(mesh, "Grid");
  for (INT32 y = 0; y <= kCellsY; ++y)
    for (INT32 x = 0; x <= kCellsX; ++x) {
      const REAL p[3] = {static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>((x * 7 + y * 3) % 5)};
      poly->hRelVerts = uArray::AddElems(poly->hRelVerts, p, 1, nullptr);
    }
  const auto at = [](INT32 x, INT32 y) { return (y * (kCellsX + 1) + x) * 3; };
  for (INT32 y = 0; y < kCellsY; ++y)
    for (INT32 x = 0; x < kCellsX; ++x) {
      const VertConnect a = {at(x, y), at(x + 1, y), at(x + 1, y + 1)};
      const VertConnect b = {at(x, y), at(x + 1, y + 1), at(x, y + 1)};
      poly->hPolys = uArray::AddElems(poly->hPolys, a, 1, nullptr);
      poly->hPolys = uArray::AddElems(poly->hPolys, b, 1, nullptr);
    }
  return mesh;
}

ImportResult Run() {
  ImportResult result;
  platform::RunOnLowStack([&] {
    BenchBuilderHost bench("dxfimportbench-");
    BuilderHost* host = bench.Open();
    if (!host) {
      result.failed = "no builder host";
      return 0;
    }
    auObject* source = NewBenchUnit(host, "auGroup", nullptr, nullptr);
    auObject* target = NewBenchUnit(host, "auGroup", nullptr, nullptr);
    if (!source || !target || !NewGrid(host, source)) {
      result.failed = "no grid";
      return 0;
    }
    ModelExporter* writer = CreateDxfWriter(host);
    writer->Ops()->SetFileName(writer, "N:\\grid.dxf");
    writer->Ops()->SetObjects(writer, source, 5, auPolyClass());
    const INT32 written = writer->Ops()->Write(writer);
    writer->Ops()->Release(writer);
    if (written != 1) {
      result.failed = "the writer wrote no grid.dxf";
      return 0;
    }
    fiSys* files = host->GetFiSys();

    // The groups alone.
    fiFile* stream = files->Ops()->OpenFile(files, "N:\\grid.dxf", fiModeRead, 0);
    auto start = std::chrono::steady_clock::now();
    DxfGroupReader groups(stream);
    DxfGroup g;
    while (groups.Read(&g)) ++result.groups;
    result.groupsMs = benchgoal::Milliseconds(std::chrono::steady_clock::now() - start);
    stream->vtbl->Release(stream);

    // The import.
    stream = files->Ops()->OpenFile(files, "N:\\grid.dxf", fiModeRead, 0);
    auto* list = new frSelect;
    start = std::chrono::steady_clock::now();
    ReadDxf(nullptr, stream, target, list);
    result.importMs = benchgoal::Milliseconds(std::chrono::steady_clock::now() - start);
    stream->vtbl->Release(stream);
    if (list->Count() == 1) {
      auto* mesh = static_cast<auPoly*>(list->Next()->entry.object.get());
      result.vertices = mesh->PolyOps()->GetNumVerts(mesh);
      result.triangles = mesh->PolyOps()->GetNumPolys(mesh);
    }
    delete list;
    target->Ops()->HDispose(target);
    source->Ops()->HDispose(source);
    return 0;
  });
  return result;
}

void BM_DxfImportAgainstItsGroups(benchmark::State& state) {
  ImportResult result;
  for (auto _ : state) {
    result = Run();
    if (result.failed) break;
    state.SetIterationTime((result.importMs + result.groupsMs) / 1000.0);
  }
  if (result.failed) {
    state.SkipWithError(result.failed);
    return;
  }
  if (result.triangles != kBenchTriangles) {
    state.SkipWithError("the import did not make the grid's triangles");
    return;
  }
  const double ratio = benchgoal::CountRatio(state, "import_ms", result.importMs, "groups_ms",
                                             result.groupsMs, kDxfImportGoal);
  std::printf(
      "DXF import (%d triangles, %d vertices from %d groups): import %.1f ms, groups alone %.1f ms, "
      "ratio %.2f, goal at most %.1f: %s\n",
      result.triangles, result.vertices, result.groups, result.importMs, result.groupsMs, ratio,
      kDxfImportGoal, benchgoal::Verdict(ratio, kDxfImportGoal));
}
BENCHMARK(BM_DxfImportAgainstItsGroups)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace dxf_import_bench
