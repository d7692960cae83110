// One Boolean operation, one run: two spheres of 1,984 triangles each (32
// rings of 32 segments), the second moved by about its radius so that they
// overlap by half, as poly units; the first unit's BooleanOperation (the
// other, 1, 0) (trim, marks, removal) against CGAL's corefinement
// difference of the same two meshes (exact constructions, Debian's
// libcgal-dev). Goal: at most 3 times CGAL's time. Reported: both times,
// the ratio, the goal and whether it is met, the triangles kept on our
// side and in CGAL's difference with their areas, and the time of our trim
// with the boxes off (every pair tried), which gives the same meshes.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "BenchBuilderHost.h"
#include "BenchGoal.h"
#include "BenchModel.h"
#include "authoring/host/BuilderHost.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "frame/auPoly.h"
#include "frame/auPolyBoolean.h"
#include "platform/LowThread.h"

namespace mesh_boolean_bench {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;

constexpr double kMeshBooleanGoal = 3.0;
// Rings count the steps from pole to pole, so 31 circles of vertices lie between the poles: 2 + 31
// * 32 = 994 vertices. Each segment has 2 pole triangles and 30 quads, so 32 * 62 = 1,984
// triangles.
constexpr int kRings = 32;
constexpr int kSegments = 32;
// About 0.97 long, against a radius of 1.
constexpr double kShift[3] = {0.93, 0.21, 0.17};

// The common source of both sides: the poly units and the CGAL meshes are built from these same
// float coordinates and vertex indexes.
struct Sphere {
  std::vector<std::array<float, 3>> verts;
  std::vector<std::array<int, 3>> tris;
};

// Builds a closed sphere of radius 1 around the given point. Vertex 0 is the top pole, then the
// circles follow from top to bottom, and the bottom pole comes last.
Sphere MakeSphere(const double* at) {
  Sphere s;
  s.verts.push_back({float(at[0]), float(at[1]), float(at[2] + 1)});
  for (int i = 1; i < kRings; ++i)
    for (int j = 0; j < kSegments; ++j) {
      const double th = M_PI * i / kRings, ph = 2 * M_PI * j / kSegments;
      s.verts.push_back({float(at[0] + std::sin(th) * std::cos(ph)),
                         float(at[1] + std::sin(th) * std::sin(ph)), float(at[2] + std::cos(th))});
    }
  s.verts.push_back({float(at[0]), float(at[1]), float(at[2] - 1)});
  const int south = static_cast<int>(s.verts.size()) - 1;
  // Index of point j on circle i, counted from 1 behind the top pole: v(1, 0) is 1 and v(2, 0) is
  // 33. The modulo joins the last segment to the first, v(1, 32) being 1 again; without it the
  // mesh would have an open seam.
  const auto v = [](int i, int j) { return 1 + (i - 1) * kSegments + (j % kSegments); };
  for (int j = 0; j < kSegments; ++j) {
    // All triangles run counterclockwise seen from outside. Keep this order when changing them:
    // the difference needs closed meshes whose faces agree on which side is out.
    s.tris.push_back({0, v(1, j), v(1, j + 1)});
    s.tris.push_back({south, v(kRings - 1, j + 1), v(kRings - 1, j)});
    for (int i = 1; i + 1 < kRings; ++i) {
      s.tris.push_back({v(i, j), v(i + 1, j), v(i + 1, j + 1)});
      s.tris.push_back({v(i, j), v(i + 1, j + 1), v(i, j + 1)});
    }
  }
  return s;
}

auPoly* NewSphereUnit(BuilderHost* host, const Sphere& s) {
  auto* mesh = static_cast<auPoly*>(NewBenchUnit(host, "auPoly", nullptr, nullptr));
  Poly* poly = mesh ? mesh->GetMdPoly() : nullptr;
  if (!poly) return nullptr;
  // AddElems returns the array to use from then on, so its result has to be stored back.
  for (const auto& p : s.verts) poly->hRelVerts = uArray::AddElems(poly->hRelVerts, p.data(), 1, nullptr);
  for (const auto& t : s.tris) {
    // The connections are offsets into the flat coordinate array, not vertex numbers: vertex 5 is
    // stored as 15.
    const VertConnect offsets = {t[0] * 3, t[1] * 3, t[2] * 3};
    poly->hPolys = uArray::AddElems(poly->hPolys, offsets, 1, nullptr);
  }
  mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
  mesh->MeshOps()->UpdateVertShadeArray(mesh);
  return mesh;
}

// When failed is set it names the reason, and the other fields are not to be used.
struct OurResult {
  const char* failed = nullptr;
  double ms = 0;
  // The trim alone, from the pass with the boxes off, while ms covers the whole operation with
  // them on.
  double plainTrimMs = 0;
  INT32 kept = 0;
  double area = 0;
};

// The area of the mesh's triangles (the units are not placed: their space
// is the world's).
double Area(auPoly* mesh) {
  const auPolyMethods* ops = mesh->MeshOps();
  double sum = 0;
  for (INT32 t = 0; t < ops->GetNumPolys(mesh); ++t) {
    polyInfo p{};
    p.index = t;
    ops->GetPolyInfo(mesh, &p);
    // Summed in double, so that adding up many small float triangles loses little.
    double c[3][3];
    for (INT32 k = 0; k < 3; ++k) {
      vertInfo v{p.vertInd[k], {}, {}};
      ops->GetRelVertInfo(mesh, &v);
      for (INT32 a = 0; a < 3; ++a) c[k][a] = v.point[a];
    }
    const double u[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
    const double w[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
    // The cross product of two edges; half its length is the triangle's area. Edges (1, 0, 0) and
    // (0, 1, 0) give z = 1 and an area of 0.5.
    const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2], z = u[0] * w[1] - u[1] * w[0];
    sum += 0.5 * std::sqrt(x * x + y * y + z * z);
  }
  return sum;
}

OurResult RunOurs(const Sphere& a, const Sphere& b) {
  OurResult r;
  platform::RunOnLowStack([&] {
    BenchBuilderHost bench("meshbooleanbench-");
    BuilderHost* host = bench.Open();
    if (!host) {
      r.failed = "no builder host";
      return 0;
    }
    // The first pass times just the trim with the boxes off, the second the whole operation with
    // them on. Both build new spheres, because the operations change the meshes they work on.
    for (BOOL skip : {FALSE, TRUE}) {
      auPoly* first = NewSphereUnit(host, a);
      auPoly* second = NewSphereUnit(host, b);
      if (!first || !second) {
        r.failed = "no poly unit";
        return 0;
      }
      // The switch outlives this call, so the former value is kept and put back once the clock has
      // been read.
      const BOOL was = SetBooleanBoxSkip(skip);
      const auto start = std::chrono::steady_clock::now();
      if (skip)
        first->MeshOps()->BooleanOperation(first, second, 1, 0);
      else
        first->MeshOps()->TrimByPolyObj(first, second);
      const double ms = benchgoal::Milliseconds(std::chrono::steady_clock::now() - start);
      SetBooleanBoxSkip(was);
      if (skip) {
        r.ms = ms;
        // The surface of the difference has parts of both spheres: the first outside the second,
        // and the second inside the first. So count and area are summed over both units, after the
        // timing.
        r.kept = first->MeshOps()->GetNumPolys(first) + second->MeshOps()->GetNumPolys(second);
        r.area = Area(first) + Area(second);
      } else {
        r.plainTrimMs = ms;
      }
      first->Ops()->HDispose(first);
      second->Ops()->HDispose(second);
    }
    return 0;
  });
  return r;
}

CgalMesh ToCgal(const Sphere& s) {
  CgalMesh m;
  std::vector<CgalMesh::Vertex_index> index;
  // The float coordinates convert to the exact kernel without rounding, so CGAL starts from the
  // very same points.
  for (const auto& p : s.verts) index.push_back(m.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
  for (const auto& t : s.tris) m.add_face(index[t[0]], index[t[1]], index[t[2]]);
  return m;
}

void BM_MeshBooleanAgainstCgal(benchmark::State& state) {
  const double origin[3] = {0, 0, 0};
  const Sphere a = MakeSphere(origin), b = MakeSphere(kShift);
  OurResult ours;
  double cgalMs = 0;
  size_t cgalFaces = 0;
  double cgalArea = 0;
  for (auto _ : state) {
    ours = RunOurs(a, b);
    if (ours.failed) break;
    // Converted before the clock starts, so building the meshes is not charged to CGAL. The two
    // inputs are not const, as corefinement cuts new edges into them.
    CgalMesh ca = ToCgal(a), cb = ToCgal(b), difference;
    const auto start = std::chrono::steady_clock::now();
    // Returns false when the result cannot be given as a manifold mesh, in which case there is no
    // time worth comparing.
    const bool ok = CGAL::Polygon_mesh_processing::corefine_and_compute_difference(ca, cb, difference);
    cgalMs = benchgoal::Milliseconds(std::chrono::steady_clock::now() - start);
    if (!ok) {
      state.SkipWithError("CGAL's difference failed");
      return;
    }
    cgalFaces = difference.number_of_faces();
    cgalArea = CGAL::to_double(CGAL::Polygon_mesh_processing::area(difference));
    // The manual time is in seconds, hence the division. It is the sum of both sides; the
    // comparison itself is in the counters.
    state.SetIterationTime((ours.ms + cgalMs) / 1000.0);
  }
  // A failure on our side leaves the loop before CGAL has run, so it is reported here, ahead of
  // any ratio.
  if (ours.failed) {
    state.SkipWithError(ours.failed);
    return;
  }
  const double ratio =
      benchgoal::CountRatio(state, "boolean_ms", ours.ms, "cgal_ms", cgalMs, kMeshBooleanGoal);
  state.counters["plain_trim_ms"] = ours.plainTrimMs;
  // The two areas are printed side by side as a check that both programs made the same solid. The
  // triangle counts may differ, since each side cuts its triangles in its own way.
  std::printf(
      "mesh boolean (two spheres of %zu triangles): BooleanOperation %.1f ms (%d triangles kept, area %.5f), "
      "CGAL difference %.1f ms (%zu faces, area %.5f), ratio %.2f, goal at most %.1f: %s; trim trying every "
      "pair %.1f ms\n",
      a.tris.size(), ours.ms, ours.kept, ours.area, cgalMs, static_cast<size_t>(cgalFaces), cgalArea, ratio,
      kMeshBooleanGoal, benchgoal::Verdict(ratio, kMeshBooleanGoal), ours.plainTrimMs);
}
// One iteration, so the printed figures are from a single run and not an average.
BENCHMARK(BM_MeshBooleanAgainstCgal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace mesh_boolean_bench
