// A poly unit of 9,000 triangles turned into a wing unit (UIPolyToWing:
// its level 0 of vertices, edges, faces and texture records built from the
// triangles, the unit put in the poly's place) and its levels built to
// depth 2 (LodDepth 2: level 1's vertices), against OpenSubdiv's refiner
// made from the same triangles and refined uniformly to level 1 (goal at
// most 2). The mesh: a closed torus of 45 x 100 quads cut in two. A wing
// builds no level past 65,535 texture records (its records are 16-bit
// indices) and a poly gives it one per corner: the next level needs one
// more per face and two per edge, seven per triangle in all, so 9,362
// triangles is the most that gets a level 1; a mesh of 10,000 triangles
// gets none. Each iteration makes a new poly, untimed; the peer's refiner
// is made and refined anew each time, as the wing is. Reported: ms per
// side, their ratio, the goal and whether it is met; both sides' vertex
// counts at level 1 must agree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "BenchBuilderHost.h"
#include "BenchGoal.h"
#include "BenchModel.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/Wing.h"
#include "frame/auPoly.h"
#include "frame/auWing.h"
#include "platform/LowThread.h"

#ifdef KEMRA_HAVE_OSD
#include <opensubdiv/far/topologyDescriptor.h>
#endif

namespace wing_convert_bench {

constexpr INT32 kRings = 45, kSegments = 100;  // 2 x 45 x 100 = 9,000 triangles
constexpr double kWingConvertGoal = 2.0;

struct TorusMesh {
  std::vector<REAL> verts;
  std::vector<INT32> tris;  // vertex indices
};

TorusMesh MakeTorus() {
  TorusMesh m;
  for (INT32 i = 0; i < kRings; ++i)
    for (INT32 j = 0; j < kSegments; ++j) {
      const double u = 2 * M_PI * i / kRings, w = 2 * M_PI * j / kSegments;
      m.verts.push_back(static_cast<REAL>((200 + 75 * std::cos(w)) * std::cos(u)));
      m.verts.push_back(static_cast<REAL>((200 + 75 * std::cos(w)) * std::sin(u)));
      m.verts.push_back(static_cast<REAL>(75 * std::sin(w)));
    }
  const auto at = [](INT32 i, INT32 j) { return (i % kRings) * kSegments + j % kSegments; };
  for (INT32 i = 0; i < kRings; ++i)
    for (INT32 j = 0; j < kSegments; ++j) {
      const INT32 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      m.tris.insert(m.tris.end(), {a, b, c, a, c, d});
    }
  return m;
}

// A poly unit of the torus under the group.
auPoly* NewTorusPoly(BuilderHost* host, frObject* group, const TorusMesh& m) {
  auto* poly = static_cast<auPoly*>(NewBenchUnit(host, "auPoly", group, nullptr));
  if (!poly) return nullptr;
  Poly* p = poly->GetMdPoly();
  p->hRelVerts =
      uArray::AddElems(p->hRelVerts, m.verts.data(), static_cast<INT32>(m.verts.size() / 3), nullptr);
  for (size_t t = 0; t < m.tris.size(); t += 3) {
    const VertConnect offsets = {3 * m.tris[t], 3 * m.tris[t + 1], 3 * m.tris[t + 2]};
    p->hPolys = uArray::AddElems(p->hPolys, offsets, 1, nullptr);
  }
  return poly;
}

void BM_PolyToWingAgainstRefiner(benchmark::State& state) {
  BenchBuilderHost bench{"wingconvertbench-"};
  BuilderHost* host = bench.Open();
  if (!host) {
    state.SkipWithError("no builder host");
    return;
  }
  const TorusMesh torus = MakeTorus();
  const INT32 numVerts = static_cast<INT32>(torus.verts.size() / 3);
  const char* failed = nullptr;
  double wingSec = 0, osdSec = 0;
  INT32 wingLevel1 = 0, osdLevel1 = 0;
  platform::RunOnLowStack([&] {
    auto* group = NewBenchUnit(host, "auGroup", nullptr, nullptr);
    if (!group) {
      failed = "no group unit";
      return 0;
    }
#ifdef KEMRA_HAVE_OSD
    using namespace OpenSubdiv;
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    std::vector<int> perFace(torus.tris.size() / 3, 3);
    Far::TopologyDescriptor desc;
    desc.numVertices = numVerts;
    desc.numFaces = static_cast<int>(perFace.size());
    desc.numVertsPerFace = perFace.data();
    desc.vertIndicesPerFace = torus.tris.data();
    Sdc::Options sdc;
    sdc.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
#endif
    for (auto _ : state) {
      auPoly* poly = NewTorusPoly(host, group, torus);
      auto* wing = static_cast<auWing*>(NewBenchUnit(host, "auWing", nullptr, nullptr));
      if (!poly || !wing) {
        failed = "no poly or wing unit";
        break;
      }
      const auto t0 = std::chrono::steady_clock::now();
      wing->WingOps()->UIPolyToWing(wing, poly);
      Wing* w = wing->GetMdWing();
      w->LodDepth = 2;
      Wing::AddToLodDepth(w);
      benchmark::ClobberMemory();
      const auto t1 = std::chrono::steady_clock::now();
      wingLevel1 = w->NumVerts(1);
      if (w->NumFaces(0) != static_cast<INT32>(torus.tris.size() / 3)) {
        failed = "the wing does not hold the poly's triangles";
        break;
      }
      wing->Ops()->HDispose(wing);
      double peer = 0;
#ifdef KEMRA_HAVE_OSD
      const auto t2 = std::chrono::steady_clock::now();
      Far::TopologyRefiner* refiner = Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, sdc));
      refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(1));
      benchmark::ClobberMemory();
      const auto t3 = std::chrono::steady_clock::now();
      osdLevel1 = refiner->GetLevel(1).GetNumVertices();
      delete refiner;
      peer = std::chrono::duration<double>(t3 - t2).count();
#endif
      const double own = std::chrono::duration<double>(t1 - t0).count();
      wingSec += own;
      osdSec += peer;
      state.SetIterationTime(own + peer);
    }
    group->Ops()->HDispose(group);
    return 0;
  });
  if (failed) {
    state.SkipWithError(failed);
    return;
  }
#ifndef KEMRA_HAVE_OSD
  state.SkipWithError("OpenSubdiv (libosd-dev) is not installed");
  return;
#endif
  if (wingLevel1 != osdLevel1) {
    state.SkipWithError("the levels built differ");
    return;
  }
  const double runs = static_cast<double>(state.iterations());
  const double ratio = benchgoal::CountRatio(state, "wing_ms", wingSec * 1e3 / runs, "osd_ms",
                                             osdSec * 1e3 / runs, kWingConvertGoal);
  state.counters["level1_verts"] = wingLevel1;
  std::printf(
      "poly to wing (9,000 triangles, depth 2): wing %.3f ms, OpenSubdiv %.3f ms, ratio %.3f, "
      "goal at most %.1f: %s\n",
      wingSec * 1e3 / runs, osdSec * 1e3 / runs, ratio, kWingConvertGoal,
      benchgoal::Verdict(ratio, kWingConvertGoal));
}
BENCHMARK(BM_PolyToWingAgainstRefiner)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace wing_convert_bench
