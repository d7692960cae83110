// The winged-edge mesh's derived levels on a closed torus of 5,000 triangles
// (50 x 50 quads cut in two; level 1: 15,000 vertices, 15,000 faces, 30,000
// edges): (a) building level 1 with faces and edges (LodDepth 3) and (b) one
// smoothing pass of level 0 into level 1. Each is set against a memcpy of the
// level-0 arrays (vertices, edges, faces, positions: "*_vs_memcpy") and, when
// OpenSubdiv is installed, against its uniform refinement of one level and its
// primvar interpolation of the positions on the same torus ("*_vs_osd"). The
// peer's rules differ (Catmull-Clark limit weights, no crease weights in
// thousandths): only the cost is compared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchHost.h"
#include "ThreadClock.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Wing.h"
#include "platform/LowMemory.h"

#ifdef KEMRA_HAVE_OSD
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#endif

namespace {

// Builds a torus as a wing and times three jobs on it: building level 1, one smoothing pass, and a
// plain copy of the same size. The mesh helpers make a flat position list and a triangle index
// list, which feed both the wings and, when compiled in, the peer's refiner. The digest makes a
// second wing of its own after the timing, so a change in results shows in the benchmark's label
// without touching the measured times.
constexpr INT32 kWingBenchRings = 50, kWingBenchSegments = 50;

// Vertex (i, j) lands at index i * 50 + j, three REALs each; the triangle list computes its
// indices by the same formula, so the loop order here must not change.
std::vector<REAL> WingBenchTorusVerts() {
  std::vector<REAL> v;
  for (INT32 i = 0; i < kWingBenchRings; ++i)
    for (INT32 j = 0; j < kWingBenchSegments; ++j) {
      const double u = 2 * M_PI * i / kWingBenchRings, w = 2 * M_PI * j / kWingBenchSegments;
      v.push_back(static_cast<REAL>((2 + 0.75 * std::cos(w)) * std::cos(u)));
      v.push_back(static_cast<REAL>((2 + 0.75 * std::cos(w)) * std::sin(u)));
      v.push_back(static_cast<REAL>(0.75 * std::sin(w)));
    }
  return v;
}

std::vector<INT32> WingBenchTorusTris() {
  // The modulo joins the last ring and segment to the first, which closes the mesh. For i = j = 49
  // the corners are a = 2499, b = 49, c = 0, d = 2450.
  auto at = [](INT32 i, INT32 j) {
    return (i % kWingBenchRings) * kWingBenchSegments + j % kWingBenchSegments;
  };
  std::vector<INT32> t;
  for (INT32 i = 0; i < kWingBenchRings; ++i)
    for (INT32 j = 0; j < kWingBenchSegments; ++j) {
      const INT32 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      t.insert(t.end(), {a, b, c, a, c, d});
    }
  return t;
}

// Leaves a wing with level 0 filled and LodDepth 1. The vertices go in first because the face
// edges name them by index.
Wing* WingBenchTorus(const std::vector<REAL>& verts, const std::vector<INT32>& tris) {
  spClassTable* table = TheBenchHost().host->GetSpClassTable();
  spClass* cls = table->Ops()->FindClassByName(table, "Wing");
  auto* w = static_cast<Wing*>(cls->vtbl->New(cls, TheBenchHost().pool));
  for (size_t i = 0; i < verts.size(); i += 3) Wing::AddVert(w, 0, &verts[i], 0);
  REAL st[2] = {0, 0};
  for (size_t i = 0; i < tris.size(); i += 3) {
    mdWFace* f = Wing::AddFace(w, 0);
    // Edge k runs from corner k to the next one; the modulo takes the third edge back to corner 0.
    for (size_t k = 0; k < 3; ++k) Wing::AddBaseFaceEdge(w, 0, f, st, tris[i + k], tris[i + (k + 1) % 3], 0);
  }
  w->stNormBase = w->STNorms->numElems;
  w->LodDepth = 1;
  Wing::AddToLodDepth(w);
  return w;
}

// FNV-1a over bytes, folded to 32 bits so that a counter holds it exactly.
UINT32 WingBenchDigest(UINT32 h, const void* p, size_t n) {
  const auto* b = static_cast<const UINT8*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
  return h;
}
// An absent array hashes as one "-", so it gives a different digest from an empty array, which
// adds no bytes.
UINT32 WingBenchDigestArray(UINT32 h, uArray* a) {
  if (!a) return WingBenchDigest(h, "-", 1);
  return WingBenchDigest(h, uArray::GetElemPtr(a, 0),
                         static_cast<size_t>(a->numElems) * static_cast<size_t>(a->elemSize));
}

// A digest of what level building and smoothing give on the torus with
// creases, texture coordinates and normals: the level-0 and level-1 arrays,
// the texture records and the five areas after one pass. It changes only
// when their results change, which a change for speed must not do.
UINT32 WingBenchResultDigest(const std::vector<REAL>& verts, const std::vector<INT32>& tris) {
  spClassTable* table = TheBenchHost().host->GetSpClassTable();
  spClass* cls = table->Ops()->FindClassByName(table, "Wing");
  auto* w = static_cast<Wing*>(cls->vtbl->New(cls, TheBenchHost().pool));
  // Here i counts REALs, not vertices, so vertex 1 has i = 3 and gets 3 * 300 = 900. The values
  // run from 0 to 1800, mixing creased and plain vertices.
  for (size_t i = 0; i < verts.size(); i += 3)
    Wing::AddVert(w, 0, &verts[i], static_cast<UINT16>(i % 7 * 300));
  for (size_t i = 0; i < tris.size(); i += 3) {
    mdWFace* f = Wing::AddFace(w, 0);
    for (size_t k = 0; k < 3; ++k) {
      const size_t at = 3 * static_cast<size_t>(tris[i + k]);
      // The coordinates come from the vertex position alone, so every face gives the same pair at
      // a shared vertex.
      REAL st[2] = {verts[at], verts[at + 1] * 0.5f};
      Wing::AddBaseFaceEdge(w, 0, f, st, tris[i + k], tris[i + (k + 1) % 3],
                            static_cast<UINT16>(i % 5 * 700));
    }
  }
  w->stNormBase = w->STNorms->numElems;
  w->LodDepth = 3;
  Wing::AddToLodDepth(w);
  const INT32 nVerts = static_cast<INT32>(verts.size() / 3);
  // One size serves all five areas, so it takes the larger need: 15,000 level-1 vertices against
  // 5,000 level-0 faces.
  const size_t entries = static_cast<size_t>(std::max(w->NumVerts(1), w->NumFaces(0)));
  // The areas are hashed whole, so they start at zero: entries the pass leaves alone must not add
  // random bytes to the digest.
  std::vector<std::vector<mdValues>> areas(5, std::vector<mdValues>(entries, mdValues{{0, 0, 0}}));
  std::memcpy(areas[0].data(), verts.data(), 12 * static_cast<size_t>(nVerts));
  std::vector<mdValues*> low;
  for (auto& a : areas) {
    low.push_back(static_cast<mdValues*>(platform::LowAlloc(sizeof(mdValues) * entries)));
    std::memcpy(low.back(), a.data(), sizeof(mdValues) * entries);
  }
  w->vertValueBuff0 = low[0];
  w->vertValueBuff1 = low[1];
  w->normalValueBuff0 = low[2];
  w->normalValueBuff1 = low[3];
  w->faceValueBuff = low[4];
  w->updateLodDepth = 2;
  // The last argument is 1 here but 0 in the timed pass, so the digest covers a call that the
  // timing does not make.
  Wing::UpdateToLodDepth(w, nullptr, 1);
  UINT32 h = 2166136261u;
  for (INT32 l = 0; l < 2; ++l) {
    h = WingBenchDigestArray(h, w->VertsLod(l));
    h = WingBenchDigestArray(h, w->EdgesLod(l));
    h = WingBenchDigestArray(h, w->FacesLod(l));
  }
  h = WingBenchDigestArray(h, w->STNorms);
  for (mdValues* a : low) {
    h = WingBenchDigest(h, a, sizeof(mdValues) * entries);
    platform::LowFree(a);
  }
  // The areas are already freed, so the wing must drop its pointers to them before it is released.
  w->vertValueBuff0 = w->vertValueBuff1 = w->normalValueBuff0 = w->normalValueBuff1 = w->faceValueBuff =
      nullptr;
  w->vtbl->Release(w);
  return h;
}

// Processor seconds of one run of f, the mean of runs.
template <typename F>
double WingBenchSeconds(INT32 runs, F&& f) {
  // Loop overhead is part of the mean, and runs must be above zero.
  const double t0 = BenchThreadSeconds();
  for (INT32 i = 0; i < runs; ++i) {
    f();
    benchmark::ClobberMemory();
  }
  return (BenchThreadSeconds() - t0) / runs;
}

#ifdef KEMRA_HAVE_OSD
// The peer's interpolation calls Clear on each target, then AddWithWeight per source. The three
// packed floats let the positions be copied in with one memcpy.
struct WingBenchOsdVertex {
  float p[3];
  void Clear(void* = nullptr) { p[0] = p[1] = p[2] = 0; }
  void AddWithWeight(const WingBenchOsdVertex& src, float weight) {
    for (INT32 c = 0; c < 3; ++c) p[c] += weight * src.p[c];
  }
};
#endif

void BM_WingLevelOne(benchmark::State& state) {
  const std::vector<REAL> verts = WingBenchTorusVerts();
  const std::vector<INT32> tris = WingBenchTorusTris();
  Wing* w = WingBenchTorus(verts, tris);
  const INT32 nVerts = static_cast<INT32>(verts.size() / 3);

  // The level-0 arrays as one copy would move them.
  const size_t bytes = sizeof(mdWVert) * static_cast<size_t>(w->wingVertsLod0->numElems) +
                       sizeof(mdWEdge) * static_cast<size_t>(w->wingEdgesLod0->numElems) +
                       14 * static_cast<size_t>(w->wingFacesLod0->numElems) +
                       12 * static_cast<size_t>(nVerts);
  // Filling both buffers now keeps the first touch of their memory out of the timed copies.
  std::vector<UINT8> from(bytes, 1), to(bytes);

  // Each run steps the depth back to 1 before raising it to 3, so all runs start alike; the
  // measured time covers both calls.
  auto build = [&] {
    w->LodDepth = 1;
    Wing::AddToLodDepth(w);
    w->LodDepth = 3;
    Wing::AddToLodDepth(w);
  };
  // One untimed build, because the areas below are sized by the level-1 vertex count.
  build();
  const INT32 level1 = w->wingVertsLod1->numElems;
  std::vector<mdValues*> areas;
  for (INT32 i = 0; i < 4; ++i)
    areas.push_back(
        static_cast<mdValues*>(platform::LowAlloc(sizeof(mdValues) * static_cast<size_t>(level1))));
  areas.push_back(static_cast<mdValues*>(
      platform::LowAlloc(sizeof(mdValues) * static_cast<size_t>(w->wingFacesLod0->numElems))));
  auto smooth = [&] {
    w->vertValueBuff0 = areas[0];
    w->vertValueBuff1 = areas[1];
    w->normalValueBuff0 = areas[2];
    w->normalValueBuff1 = areas[3];
    w->faceValueBuff = areas[4];
    // Every pass starts from the same positions; this copy of 30,000 bytes counts in the smoothing
    // time.
    std::memcpy(areas[0], verts.data(), 12 * static_cast<size_t>(nVerts));
    w->updateLodDepth = 2;
    Wing::UpdateToLodDepth(w, nullptr, 0);
  };

  double buildSec = 0, smoothSec = 0, copySec = 0, osdRefine = 0, osdInterp = 0;
#ifdef KEMRA_HAVE_OSD
  using namespace OpenSubdiv;
  std::vector<int> perFace(tris.size() / 3, 3);
  Far::TopologyDescriptor desc;
  desc.numVertices = nVerts;
  desc.numFaces = static_cast<int>(perFace.size());
  desc.numVertsPerFace = perFace.data();
  // The descriptor holds bare pointers, so perFace and tris must live until Create has returned.
  desc.vertIndicesPerFace = tris.data();
  Sdc::Options sdc;
  sdc.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
  Far::TopologyRefiner* refiner = Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(
      desc, Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options(Sdc::SCHEME_CATMARK, sdc));
  Far::TopologyRefiner::UniformOptions one(1);
  // Without this the refiner skips part of the last level's topology, and the comparison with a
  // level that has edges would be uneven.
  one.fullTopologyInLastLevel = true;
  std::vector<WingBenchOsdVertex> osdVerts(static_cast<size_t>(nVerts));
  std::memcpy(osdVerts.data(), verts.data(), 12 * static_cast<size_t>(nVerts));
#endif
  for (auto _ : state) {
    // Each iteration overwrites these means, so the counters show the last one. Smoothing works on
    // the level that the last build left.
    buildSec = WingBenchSeconds(10, build);
    smoothSec = WingBenchSeconds(50, smooth);
    copySec = WingBenchSeconds(200, [&] { std::memcpy(to.data(), from.data(), bytes); });
#ifdef KEMRA_HAVE_OSD
    osdRefine = WingBenchSeconds(10, [&] {
      // RefineUniform refuses a refiner that is already refined, so each run drops the old level
      // first, within the timing.
      refiner->Unrefine();
      refiner->RefineUniform(one);
    });
    std::vector<WingBenchOsdVertex> refined(static_cast<size_t>(refiner->GetLevel(1).GetNumVertices()));
    // Made after the refinement and anew each iteration, since Unrefine discards the level it
    // reads.
    Far::PrimvarRefiner primvars(*refiner);
    WingBenchOsdVertex* src = osdVerts.data();
    WingBenchOsdVertex* dst = refined.data();
    osdInterp = WingBenchSeconds(50, [&] { primvars.Interpolate(1, src, dst); });
#endif
    // Only the wing's own work counts as iteration time; the copy and the peer appear in counters
    // alone.
    state.SetIterationTime(buildSec + smoothSec);
  }
  state.counters["build_ms"] = buildSec * 1e3;
  state.counters["smooth_ms"] = smoothSec * 1e3;
  state.counters["memcpy_ms"] = copySec * 1e3;
  // A zero ratio means that the divisor measured no time.
  state.counters["build_vs_memcpy"] = copySec > 0 ? buildSec / copySec : 0;
  state.counters["smooth_vs_memcpy"] = copySec > 0 ? smoothSec / copySec : 0;
#ifdef KEMRA_HAVE_OSD
  state.counters["osd_refine_ms"] = osdRefine * 1e3;
  state.counters["osd_interp_ms"] = osdInterp * 1e3;
  state.counters["build_vs_osd"] = osdRefine > 0 ? buildSec / osdRefine : 0;
  state.counters["smooth_vs_osd"] = osdInterp > 0 ? smoothSec / osdInterp : 0;
  delete refiner;
#endif
  char digest[24];
  std::snprintf(digest, sizeof digest, "digest %08x", WingBenchResultDigest(verts, tris));
  state.SetLabel(digest);
  state.counters["level1_edges"] = w->wingEdgesLod1 ? w->wingEdgesLod1->numElems : 0;
  w->vertValueBuff0 = w->vertValueBuff1 = w->normalValueBuff0 = w->normalValueBuff1 = w->faceValueBuff =
      nullptr;
  for (mdValues* a : areas) platform::LowFree(a);
  w->vtbl->Release(w);
}
BENCHMARK(BM_WingLevelOne)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
