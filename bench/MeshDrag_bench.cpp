// One drag step of one vertex of a poly unit of 50,000 triangles at edit
// level 2, as the model window's controller sends it: the vertex memoed
// (UITransformMemoPart), stepped by a small translation (UITransformPart,
// which closes the step with UpdateVertChange: the bounds with their plane
// fit and the shading) and ended (UITransformEndPart); against one
// RenderModel frame of that mesh at 640 x 480 on the authoring software
// device (goal at most 1: a drag step never costs more than the redraw).
// The mesh: a 250 x 100 grid of quads, two triangles each, over a wavy
// height field, seen by a placed camera looking along +z. The step moves
// the vertex by +0.25 and -0.25 along y in turn, so it stays near its
// place. Reported: ms per drag step and per frame, their ratio, the goal,
// whether it is met, and the pixels the mesh covers; a line for each run
// the library makes, the last one being the measure.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BenchBuilderHost.h"
#include "BenchGoal.h"
#include "BenchModel.h"
#include "BenchRace.h"
#include "authoring/host/BuilderHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/World.h"
#include "frame/auClassOps.h"
#include "frame/auModel.h"
#include "frame/auPoly.h"
#include "frame/auRnView.h"
#include "frame/frSelect.h"
#include "platform/LowThread.h"
#include "support/CameraSoftDevice.h"

namespace mesh_drag_bench {

constexpr INT32 kMeshDragWidth = 640, kMeshDragHeight = 480;
constexpr INT32 kGridColumns = 250, kGridRows = 100;  // quads: 2 x 250 x 100 = 50,000 triangles
constexpr INT32 kMeshTriangles = 2 * kGridColumns * kGridRows;
constexpr REAL kMeshDragGoal = 1.0f;

struct MeshDragScene {
  MeshDragScene() {
    host = bench.Open();
    if (!host) return;
    fxMat4 at = fxIdentityMat4;
    at.mZ = -900.0f;
    model = NewBenchModel(host, at, &camera);
    if (!model) return;
    mesh = static_cast<auPoly*>(NewBenchUnit(host, "auPoly", model, nullptr));
    if (!mesh) return;
    Poly* poly = mesh->GetMdPoly();
    if (!poly) return;
    // Vertices 2 apart in x and 4 in y, over (-250 ... 250) x (-200 ... 200).
    for (INT32 r = 0; r <= kGridRows; ++r)
      for (INT32 c = 0; c <= kGridColumns; ++c) {
        const REAL x = static_cast<REAL>(c) * 2.0f - 250.0f, y = static_cast<REAL>(r) * 4.0f - 200.0f;
        const std::array<REAL, 3> v = {x, y, 12.0f * std::sin(x / 20.0f) * std::cos(y / 25.0f)};
        poly->hRelVerts = uArray::AddElems(poly->hRelVerts, v.data(), 1, nullptr);
      }
    constexpr INT32 row = kGridColumns + 1;
    for (INT32 r = 0; r < kGridRows; ++r)
      for (INT32 c = 0; c < kGridColumns; ++c) {
        const INT32 a = r * row + c, b = a + 1, d = a + row, e = d + 1;
        const VertConnect first = {a * 3, d * 3, e * 3}, second = {a * 3, e * 3, b * 3};
        poly->hPolys = uArray::AddElems(poly->hPolys, first, 1, nullptr);
        poly->hPolys = uArray::AddElems(poly->hPolys, second, 1, nullptr);
      }
    poly->curveThresh = 45;
    poly->wireColor = ctColor{90, 170, 220, 255};
    mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
    mesh->MeshOps()->UpdateVertShadeArray(mesh);
    mesh->PolyOps()->ComputeBounds(mesh);
    mesh->GeoOps()->SetEditLevel(mesh, geoSubEdit);
    // The vertex in the middle of the grid.
    dragged = (kGridRows / 2) * row + kGridColumns / 2;
    triangles = poly->NumPolys();
  }

  BenchBuilderHost bench{"meshdragbench-"};
  BuilderHost* host = nullptr;
  auModel* model = nullptr;
  auRnView* camera = nullptr;
  auPoly* mesh = nullptr;
  INT32 dragged = 0;
  INT32 triangles = 0;
};

MeshDragScene& TheMeshDragScene() {
  static MeshDragScene* scene = new MeshDragScene();
  return *scene;
}

// The pixels of the frame that are not the black background.
INT32 DrawnPixels(rnRender* device) {
  rnPort* port = SoftRenderDevice::Of(device)->framePort;
  const UINT8* base = port->pixels ? port->pixels.get() : static_cast<const UINT8*>(port->ownPixels.get());
  static const UINT8 kBlack[3] = {0, 0, 0};
  INT32 drawn = 0;
  for (INT32 y = 0; y < kMeshDragHeight; ++y)
    for (INT32 x = 0; x < kMeshDragWidth; ++x)
      if (std::memcmp(base + y * port->rowBytes + 4 * x, kBlack, 3) != 0) ++drawn;
  return drawn;
}

// Engine code runs on a low stack: the loop runs on one, and the step
// matrices a transform record points at lie on it.
void BM_MeshDragStepAgainstModelFrame(benchmark::State& state) {
  const char* failed = nullptr;
  INT32 drawn = 0;
  REAL moved = 0;
  platform::RunOnLowStack([&] {
    MeshDragScene& s = TheMeshDragScene();
    if (!s.host || !s.camera || !s.mesh || s.triangles != kMeshTriangles) {
      failed = "the mesh was not made";
      return 0;
    }
    rnRender* device = nullptr;
    CreateSoftwareRenderer(s.host, &device);
    if (!device) {
      failed = "no authoring software device";
      return 0;
    }
    Camera* cam = s.camera->GetMdCamera();
    SetUpCameraSoftDevice(device, kMeshDragWidth, kMeshDragHeight, cam->attributes);
    const ctColor black{0, 0, 0, 255};
    device->Ops()->SetBackColor(device, &black);
    auto frame = [&] {
      device->Ops()->BeginUpdate(device);
      s.model->ModelOps()->RenderModel(s.model, s.camera, device, FALSE);
      device->Ops()->EndUpdate(device);
    };
    fxMat4 steps[2] = {fxIdentityMat4, fxIdentityMat4};
    steps[0].mY = 0.25f;
    steps[1].mY = -0.25f;
    INT32 turn = 0;
    auPoly* mesh = s.mesh;
    const auObjectMethods* ops = mesh->UnitOps();
    const REAL before =
        static_cast<const REAL*>(uArray::GetElemPtr(mesh->GetMdPoly()->hRelVerts, s.dragged))[1];
    frame();
    BenchRace(
        state,
        [&] {
          XformRec xform{howXForm_Matrix4, nullptr, 0, &steps[turn]};
          turn ^= 1;
          ops->UITransformMemoPart(mesh, kPartVertex, s.dragged);
          ops->UITransformPart(mesh, kPartVertex, s.dragged, &xform);
          ops->UITransformEndPart(mesh, kPartVertex, s.dragged);
        },
        frame, "drag_ms", "frame_ms");
    // The work timed was done: a step from where the vertex was moves it
    // by 0.25 along y (one more step, untimed, when the loop ended with
    // the vertex back in place), and the frame shows the mesh.
    auto dragY = [&] {
      return static_cast<const REAL*>(uArray::GetElemPtr(mesh->GetMdPoly()->hRelVerts, s.dragged))[1];
    };
    if (turn == 0) {
      XformRec xform{howXForm_Matrix4, nullptr, 0, &steps[0]};
      ops->UITransformMemoPart(mesh, kPartVertex, s.dragged);
      ops->UITransformPart(mesh, kPartVertex, s.dragged, &xform);
      ops->UITransformEndPart(mesh, kPartVertex, s.dragged);
    }
    moved = dragY() - before;
    drawn = DrawnPixels(device);
    device->vtbl->Release(device);
    return 0;
  });
  if (failed) {
    state.SkipWithError(failed);
    return;
  }
  if (std::fabs(moved - 0.25f) > 1e-3f) {
    state.SkipWithError("the drag step did not move the vertex");
    return;
  }
  if (drawn == 0) {
    state.SkipWithError("the frame shows nothing of the mesh");
    return;
  }
  const double ratio = state.counters["ratio"];
  state.counters["goal"] = kMeshDragGoal;
  state.counters["goal_met"] = ratio <= kMeshDragGoal ? 1 : 0;
  state.counters["triangles"] = kMeshTriangles;
  state.counters["drawn_pixels"] = drawn;
  std::printf("mesh drag (%lld steps): drag step %.3f ms, frame %.3f ms, ratio %.3f, goal at most %.1f: %s\n",
              static_cast<long long>(state.iterations()), static_cast<double>(state.counters["drag_ms"]),
              static_cast<double>(state.counters["frame_ms"]), ratio, static_cast<double>(kMeshDragGoal),
              benchgoal::Verdict(ratio, kMeshDragGoal));
}
BENCHMARK(BM_MeshDragStepAgainstModelFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace mesh_drag_bench
