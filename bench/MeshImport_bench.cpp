// One model import, one run: ezdxf's torus of 250 x 200 quads (100,000
// triangles, written by tests/data/mesh/make_dxf.py --bench at build time)
// fed to a new poly unit as the DXF reader feeds it (each listed point
// scaled by 72 and welded through FindClosestVertex within 0.0001 with the
// import's weld index, each quad through AddNPoly), then finished by
// message 15 (centring, shading and the unit's cubic mapping); against
// assimp's post-processing of the same DXF file, loaded without it
// (JoinIdenticalVertices, GenSmoothNormals, GenUVCoords). Goal: the import
// takes at most twice assimp's time. Reported: both times, their ratio, the
// goal and whether it is met, the counts on both sides, and whether the
// mapping made texture coordinates (it does not while the mapping is a
// stand-in that leaves them at zero).
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchBuilderHost.h"
#include "BenchGoal.h"
#include "BenchModel.h"
#include "authoring/host/BuilderHost.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "frame/auPoly.h"
#include "platform/LowThread.h"
#include "support/DxfMeshList.h"

namespace mesh_import_bench {

using namespace dxf_mesh_list;

constexpr double kMeshImportGoal = 2.0;
constexpr INT32 kBenchTriangles = 100000;
struct ImportResult {
  const char* failed = nullptr;
  double ms = 0;
  INT32 vertices = 0;
  INT32 triangles = 0;
  bool mapped = false;  // some texture coordinate is not zero
};

// The import into a new unit of a host of its own, on a low stack.
ImportResult RunImport(const MeshList& list) {
  ImportResult result;
  platform::RunOnLowStack([&] {
    BenchBuilderHost bench("meshimportbench-");
    BuilderHost* host = bench.Open();
    if (!host) {
      result.failed = "no builder host";
      return 0;
    }
    auto* mesh = static_cast<auPoly*>(NewBenchUnit(host, "auPoly", nullptr, nullptr));
    if (!mesh || !mesh->GetMdPoly()) {
      result.failed = "no poly unit";
      return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    ImportMeshList(mesh, list);
    result.ms = benchgoal::Milliseconds(std::chrono::steady_clock::now() - start);
    Poly* poly = mesh->GetMdPoly();
    result.vertices = poly->NumVerts();
    result.triangles = poly->NumPolys();
    if (uArray* interps = poly->hInterps) {
      const INT32 values = interps->numElems * interps->elemSize / static_cast<INT32>(sizeof(REAL));
      const auto* st = values ? static_cast<const REAL*>(uArray::GetElemPtr(interps, 0)) : nullptr;
      for (INT32 i = 0; i < values && !result.mapped; ++i) result.mapped = st[i] != 0.0f;
    }
    mesh->Ops()->HDispose(mesh);
    return 0;
  });
  return result;
}

void BM_MeshImportAgainstAssimp(benchmark::State& state) {
  const std::string folder = KEMRA_BENCH_MESH_DIR;
  const MeshList list = ReadMeshList(folder + "/bench.txt");
  if (list.faces.size() * 2 != static_cast<size_t>(kBenchTriangles)) {
    state.SkipWithError("no bench.txt of 50,000 quads (make_dxf.py --bench, ezdxf)");
    return;
  }
  ImportResult import;
  double assimpMs = 0;
  unsigned assimpVertices = 0, assimpFaces = 0;
  for (auto _ : state) {
    import = RunImport(list);
    if (import.failed) break;
    Assimp::Importer importer;
    if (!importer.ReadFile(folder + "/bench.dxf", 0)) {
      state.SkipWithError("assimp cannot read bench.dxf");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    const aiScene* scene = importer.ApplyPostProcessing(aiProcess_JoinIdenticalVertices |
                                                        aiProcess_GenSmoothNormals | aiProcess_GenUVCoords);
    assimpMs = benchgoal::Milliseconds(std::chrono::steady_clock::now() - start);
    if (!scene) {
      state.SkipWithError("assimp's post-processing failed");
      return;
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      assimpVertices += scene->mMeshes[m]->mNumVertices;
      assimpFaces += scene->mMeshes[m]->mNumFaces;
    }
    state.SetIterationTime((import.ms + assimpMs) / 1000.0);
  }
  if (import.failed) {
    state.SkipWithError(import.failed);
    return;
  }
  if (import.triangles != kBenchTriangles) {
    state.SkipWithError("the import did not make the torus's triangles");
    return;
  }
  const double ratio =
      benchgoal::CountRatio(state, "import_ms", import.ms, "assimp_ms", assimpMs, kMeshImportGoal);
  std::printf(
      "mesh import (%d triangles, %d vertices welded from %zu listed): import %.1f ms, assimp "
      "post-processing "
      "%.1f ms (%u vertices, %u faces), ratio %.2f, goal at most %.1f: %s; cubic mapping %s\n",
      import.triangles, import.vertices, list.verts.size(), import.ms, assimpMs, assimpVertices, assimpFaces,
      ratio, kMeshImportGoal, benchgoal::Verdict(ratio, kMeshImportGoal),
      import.mapped ? "made texture coordinates" : "made none (a stand-in)");
}
BENCHMARK(BM_MeshImportAgainstAssimp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace mesh_import_bench
