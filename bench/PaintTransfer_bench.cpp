// The paint transfer of a whole painted view against drawing that view: a
// world model (DigiModel) with a placed camera, 200 boxes and, filling the
// view in front of them, one painted mesh whose material holds a 512 x 512
// map. CompositeSTs moves a 640 x 480
// view in which every pixel shows a texel of the mesh (the texels spread
// over the map, each pixel painted) into the map, with its undo copy, on
// one authoring device; RenderModel draws the model at 640 x 480 on
// another. Reported: ms of each, the ratio transfer / frame and the goal
// (at most 0.5).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "BenchFolder.h"
#include "BenchModel.h"
#include "BenchRace.h"
#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/math/fxMat4.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/World.h"
#include "frame/DigiModel.h"
#include "frame/auMaterial.h"
#include "frame/auRnView.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/CameraSoftDevice.h"
#include "tools/ContentPackage.h"

namespace paint_transfer_bench {

constexpr INT32 kWidth = 640, kHeight = 480;
constexpr INT32 kMapShift = 9;  // 512 x 512
constexpr INT32 kBoxes = 200;
constexpr REAL kGoal = 0.5f;

struct PaintScene {
  PaintScene() {
    folder = NewBenchFolder("painttransferbench-");
    platform::SetDriveFolder('M', folder.c_str());
    platform::SetModuleFileName("M:\\prog.exe");
    host = OpenBuilderHost(0);
    if (!host) return;
    host->undoHistory->SetLimit(1);
    model = static_cast<DigiModel*>(NewBenchUnit(host, "DigiModel", nullptr, WorldClass()));
    if (!model) return;
    camera = static_cast<auRnView*>(NewBenchUnit(host, "dgRnCamera", model, nullptr));
    if (!camera) return;
    fxMat4 at = fxIdentityMat4;
    at.mY = 40.0f;
    at.mZ = -900.0f;
    camera->GeoOps()->SetWorldMatrix(camera, &at);
    for (INT32 i = 0; i < kBoxes; ++i) {
      auto* box = static_cast<auGeometry*>(NewBenchUnit(host, "auPoly", model, nullptr));
      if (!box) return;
      ContentMakeBox(static_cast<Poly*>(box->GetMdGeom()), 14.0f);
      fxMat4 m = fxIdentityMat4;
      fxMat4RotateY(m, static_cast<REAL>(i * 17 % 90));
      const fxVect3 place{static_cast<REAL>(i % 20) * 40.0f - 380.0f,
                          static_cast<REAL>(i / 20) * 40.0f - 160.0f, static_cast<REAL>(i % 3) * 60.0f};
      fxMat4Translate(m, place);
      box->GeoOps()->SetRelMatrix(box, &m);
      if (i == 0) painted = box;
    }
    // The painted mesh fills the view in front of the boxes, drawn with its map.
    ContentMakeBox(static_cast<Poly*>(painted->GetMdGeom()), 420.0f);
    fxMat4 front = fxIdentityMat4;
    front.mY = 40.0f;
    front.mZ = -250.0f;
    painted->GeoOps()->SetRelMatrix(painted, &front);
    auto* material = static_cast<auMaterial*>(NewBenchUnit(host, "auMaterial", nullptr, nullptr));
    if (!material || !material->MatOps()->CreateMap(material, kMapShift, kMapShift, 4)) return;
    painted->GeoOps()->SetMaterial(painted, material);
    painted->GetMdGeom()->objectId = 7;
    ready = true;
  }

  std::filesystem::path folder;
  BuilderHost* host = nullptr;
  DigiModel* model = nullptr;
  auRnView* camera = nullptr;
  auGeometry* painted = nullptr;
  bool ready = false;
};

PaintScene& ThePaintScene() {
  static PaintScene* scene = new PaintScene();
  return *scene;
}

// The painted view: every pixel the mesh's texel at its place scaled onto
// the map, painted (alpha 100), in a colour of its own.
void PaintView(rnRender* device, INT32 id) {
  SoftRenderDevice* soft = SoftRenderDevice::Of(device);
  soft->renderStyle = mdMAT_UNUSED1;
  rnPort* port = soft->framePort;
  port->vtbl->LockPixels(port);
  rnInfoCell* cells = InfoCells<rnInfoCell>(&soft->infoBuffer);
  const INT32 pitch = soft->infoBuffer.pitch;
  const INT32 side = 1 << kMapShift;
  for (INT32 y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<UINT32*>(port->pixels.get() + y * port->rowBytes);
    for (INT32 x = 0; x < kWidth; ++x) {
      const UINT32 s = static_cast<UINT32>(x * side / kWidth), t = static_cast<UINT32>(y * side / kHeight);
      cells[y * pitch + x].info = static_cast<UINT32>(id) << 20 | t << kMapShift | s;
      row[x] = 0x64000000u | static_cast<UINT32>(x & 0xFF) << 16 | static_cast<UINT32>(y & 0xFF) << 8 | 0x40;
    }
  }
  port->vtbl->UnlockPixels(port);
}

void BM_PaintTransferAgainstModelFrame(benchmark::State& state) {
  const char* failed = nullptr;
  platform::RunOnLowStack([&] {
    PaintScene& s = ThePaintScene();
    rnRender* paint = nullptr;
    rnRender* frame = nullptr;
    CreateSoftwareRenderer(s.host, &paint);
    CreateSoftwareRenderer(s.host, &frame);
    if (!s.ready || !paint || !frame) {
      failed = "the scene or a device was not made";
    } else {
      Camera* cam = s.camera->GetMdCamera();
      SetUpCameraSoftDevice(paint, kWidth, kHeight, cam->attributes);
      SetUpCameraSoftDevice(frame, kWidth, kHeight, cam->attributes);
      PaintView(paint, 7);
      const INT32 bounds[4] = {0, 0, kWidth, kHeight};
      BenchRace(
          state, [&] { s.model->DigiOps()->CompositeSTs(s.model, paint, bounds); },
          [&] {
            frame->Ops()->BeginUpdate(frame);
            s.model->ModelOps()->RenderModel(s.model, s.camera, frame, FALSE);
            frame->Ops()->EndUpdate(frame);
          },
          "transfer_ms", "frame_ms");
      s.host->undoHistory->Clear();
    }
    if (paint) paint->vtbl->Release(paint);
    if (frame) frame->vtbl->Release(frame);
    return 0;
  });
  if (failed) {
    state.SkipWithError(failed);
    return;
  }
  state.counters["goal"] = kGoal;
  state.counters["goal_met"] = state.counters["ratio"] <= kGoal ? 1 : 0;
}
BENCHMARK(BM_PaintTransferAgainstModelFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace paint_transfer_bench
