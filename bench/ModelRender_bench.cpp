// A model of 200 objects drawn at 640 x 480: the tool's RenderModel on the
// authoring software device against the player's software component
// (`softrender`, loaded by the component manager from the components
// folder of the build) drawing the same World through the player's path,
// PerformUpdateRender with a render record filled as the player's view
// fills it. Both devices take the camera's projection and begin and end an
// update around each frame; frames alternate, so both see the same
// machine. The scene: a placed camera looking along +z at 200 boxes on a
// 20 x 10 grid, each turned its own way, drawn flat in colours of their
// own. Reported: ms per frame of each, the ratio authoring / player, the
// goal (at most 1.3), the pixels in which the two last frames differ and
// the pixels the boxes cover.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "BenchFolder.h"
#include "BenchModel.h"
#include "BenchRace.h"
#include "authoring/host/BuilderHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxMat4.h"
#include "core/net/ComponentManager.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/cvRender.h"
#include "core/render/rnPort.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/World.h"
#include "frame/auClassOps.h"
#include "frame/auModel.h"
#include "frame/auRnView.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/CameraSoftDevice.h"
#include "tools/ContentPackage.h"
#include "view/cvRenderView.h"

namespace model_render_bench {

constexpr INT32 kModelWidth = 640, kModelHeight = 480;
constexpr INT32 kModelObjects = 200, kModelColumns = 20;
constexpr REAL kModelGoal = 1.3f;

BOOL AcceptModelComponent(BOOL, const CHAR*, void*) { return TRUE; }

struct ModelRenderScene {
  ModelRenderScene() {
    folder = NewBenchFolder("modelrenderbench-");
    // The program's folder holds the build's components, where the
    // component manager looks for them.
    std::error_code ignored;
    std::filesystem::create_directory_symlink(KEMRA_BENCH_COMPONENTS_FOLDER, folder / "components", ignored);
    platform::SetDriveFolder('M', folder.c_str());
    platform::SetModuleFileName("M:\\prog.exe");
    host = OpenBuilderHost(0);
    if (!host) return;
    pool = host->pool;
    fxMat4 at = fxIdentityMat4;
    at.mY = 40.0f;
    at.mZ = -900.0f;
    model = NewBenchModel(host, at, &camera);
    if (!model) return;
    for (INT32 i = 0; i < kModelObjects; ++i) {
      auto* box = static_cast<auGeometry*>(NewBenchUnit(host, "auGeometry", model, PolyClass()));
      if (!box) return;
      auto* mesh = static_cast<Poly*>(box->GetMdGeom());
      ContentMakeBox(mesh, 14.0f);
      mesh->wireColor = ctColor{static_cast<UINT8>(60 + i % 7 * 30), static_cast<UINT8>(40 + i % 5 * 40),
                                static_cast<UINT8>(200 - i % 11 * 15), 255};
      fxMat4 m = fxIdentityMat4;
      fxMat4RotateY(m, static_cast<REAL>(i * 17 % 90));
      fxMat4RotateX(m, static_cast<REAL>(i * 29 % 60));
      const fxVect3 place{static_cast<REAL>(i % kModelColumns) * 40.0f - 380.0f,
                          static_cast<REAL>(i / kModelColumns) * 40.0f - 160.0f,
                          static_cast<REAL>(i % 3) * 60.0f};
      fxMat4Translate(m, place);
      box->GeoOps()->SetRelMatrix(box, &m);
      ++boxes;
    }
    view = static_cast<cvRender*>(cvRenderClass()->vtbl->New(cvRenderClass(), pool));
    args = static_cast<RenderArgs*>(pool->vtbl->Alloc(pool, sizeof(RenderArgs), FourCC("rarg")));
  }

  std::filesystem::path folder;
  BuilderHost* host = nullptr;
  Pool* pool = nullptr;
  auModel* model = nullptr;
  auRnView* camera = nullptr;
  INT32 boxes = 0;
  cvRender* view = nullptr;    // the player's view, which the component calls back to draw the World
  RenderArgs* args = nullptr;  // the player's render record
};

ModelRenderScene& TheModelRenderScene() {
  static ModelRenderScene* scene = new ModelRenderScene();
  return *scene;
}

// The frame's size, the camera's projection, a black background and no
// axes, vertices or links shown.
void SetUpDevice(rnRender* device, Camera* camera) {
  SetUpCameraSoftDevice(device, kModelWidth, kModelHeight, camera->attributes);
  const ctColor black{0, 0, 0, 255};
  device->Ops()->SetBackColor(device, &black);
}

// One frame of the player: the record filled as its view fills it (the
// camera's mirrored world matrix inverted and moved back by the view
// distance, the eye, the view scale of the view matrix, winding 1), then
// the World drawn by the device between beginning and ending an update.
void PlayerFrame(ModelRenderScene& s, rnRender* device) {
  RenderArgs* args = s.args;
  std::memset(static_cast<void*>(args), 0, sizeof(RenderArgs));
  args->size = sizeof(RenderArgs);
  args->winding = 1;
  Camera* cam = s.camera->GetMdCamera();
  cam->Ops()->UpdateAbsMat(cam);
  fxMat4 m;
  cam->Ops()->GetAbsMat(cam, &m);
  args->eyePt[0] = m.mX;
  args->eyePt[1] = m.mY;
  args->eyePt[2] = m.mZ;
  fxMat4Invert(m, args->viewMat);
  const fxVect3 back = {0.0f, 0.0f, -cam->attributes.viewDistance};
  fxMat4PostTranslate(args->viewMat, back);
  const fxMat4& v = args->viewMat;
  args->viewScale = std::sqrt(v.mXX * v.mXX + v.mXY * v.mXY + v.mXZ * v.mXZ);
  args->renderH = device;
  args->isActiveView = 1;
  cvRender* oldView = s.host->view;
  s.host->view = s.view;
  s.view->render = device;
  if (device->Ops()->BeginUpdate(device))
    device->Ops()->PerformUpdateRender(device, s.model->GetMdGeom(), args);
  device->Ops()->EndUpdate(device);
  s.view->render = nullptr;
  s.host->view = oldView;
}

// One frame of the tool: the model drawn through the camera unit between
// beginning and ending an update.
void AuthoringFrame(ModelRenderScene& s, rnRender* device) {
  device->Ops()->BeginUpdate(device);
  s.model->ModelOps()->RenderModel(s.model, s.camera, device, FALSE);
  device->Ops()->EndUpdate(device);
}

// The pixels (of 4 bytes) in which the two devices' frame buffers differ,
// and those of the first that are not the black background.
INT32 DifferingPixels(rnRender* a, rnRender* b, INT32* drawn) {
  rnPort* pa = SoftRenderDevice::Of(a)->framePort;
  rnPort* pb = SoftRenderDevice::Of(b)->framePort;
  const UINT8* ba = pa->pixels ? pa->pixels.get() : static_cast<const UINT8*>(pa->ownPixels.get());
  const UINT8* bb = pb->pixels ? pb->pixels.get() : static_cast<const UINT8*>(pb->ownPixels.get());
  static const UINT8 kBlack[3] = {0, 0, 0};
  INT32 differing = 0;
  *drawn = 0;
  for (INT32 y = 0; y < kModelHeight; ++y)
    for (INT32 x = 0; x < kModelWidth; ++x) {
      const UINT8* pixel = ba + y * pa->rowBytes + 4 * x;
      if (std::memcmp(pixel, bb + y * pb->rowBytes + 4 * x, 3) != 0) ++differing;
      if (std::memcmp(pixel, kBlack, 3) != 0) ++*drawn;
    }
  return differing;
}

void BM_ModelRenderAgainstPlayerComponent(benchmark::State& state) {
  const char* failed = nullptr;
  INT32 differing = -1, drawn = 0;
  platform::RunOnLowStack([&] {
    ModelRenderScene& s = TheModelRenderScene();
    if (!s.host || s.boxes != kModelObjects || !s.view || !s.args) {
      failed = "the model was not made";
      return 0;
    }
    ComponentManager* manager = s.host->GetComponentManager();
    if (manager)
      manager->Ops()->RequestComponent(manager, "render.sw.32",
                                       spCallbackRegistry::Register(&AcceptModelComponent), nullptr);
    auto* player = manager
                       ? reinterpret_cast<rnRender*>(manager->Ops()->TakeComponent(manager, "render.sw.32"))
                       : nullptr;
    rnRender* authoring = nullptr;
    CreateSoftwareRenderer(s.host, &authoring);
    if (!player || !authoring) {
      failed = "softrender did not load from the components folder, or no authoring device";
      if (player) player->vtbl->Release(player);
      if (authoring) authoring->vtbl->Release(authoring);
      return 0;
    }
    Camera* cam = s.camera->GetMdCamera();
    SetUpDevice(authoring, cam);
    SetUpDevice(player, cam);
    AuthoringFrame(s, authoring);
    PlayerFrame(s, player);
    BenchRace(
        state, [&] { AuthoringFrame(s, authoring); }, [&] { PlayerFrame(s, player); }, "authoring_ms",
        "player_ms");
    differing = DifferingPixels(authoring, player, &drawn);
    authoring->vtbl->Release(authoring);
    player->vtbl->Release(player);
    return 0;
  });
  if (failed) {
    state.SkipWithError(failed);
    return;
  }
  state.counters["goal"] = kModelGoal;
  state.counters["differing_pixels"] = differing;
  state.counters["drawn_pixels"] = drawn;
}
BENCHMARK(BM_ModelRenderAgainstPlayerComponent)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace model_render_bench
