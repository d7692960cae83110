// The model document road on real units: the application opens a model
// document on a World model as the project window's double click will
// (the model's viewer: OpenModelDocument, then the view window of its
// camera). The cameras and ground planes of the world's object list come
// under the model, each told so with update 11; a model without a camera
// gets a camera view with the document's bounds, transform and render size,
// and a ground plane by preference; the view window is found again by its
// camera, and the camera draws the model through the window's render
// device (RenderView into the authoring software device; the picture goes
// to $KEMRA_PNG_DIR for a person). A layer hidden as the Layers palette
// hides it, through the edit recorder, hides its units, and Edit > Undo
// chosen from the menu bar shows them again. With KEMRA_TEST_PICTURES
// naming a folder the main window's pixels go there as PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/prefs/DigiPrefs.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/render/rnRender.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/Particle.h"
#include "frame/DigiModel.h"
#include "frame/IKGeom.h"
#include "frame/auClassOps.h"
#include "frame/auLayer.h"
#include "frame/auModel.h"
#include "frame/auParticle.h"
#include "frame/auRnView.h"
#include "frame/auToolAccess.h"
#include "frame/auUnitOps.h"
#include "frame/frEditRecorder.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/model/ViewWindow.h"
#include "support/CameraSoftDevice.h"
#include "support/InjectedClicks.h"
#include "support/TestPictures.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/MenuBarChoice.h"
#include "tools/ContentPackage.h"

namespace {

constexpr UINT32 kCmdUndo = 40010;

// The view window's pane as the view units see it, until the view windows'
// own module gives their panes a render device: a render view ('rndv')
// drawing through the software device the test made.
struct PaneWithDevice {
  frView* pane = nullptr;
  rnRender* device = nullptr;
};
PaneWithDevice g_pane;

const auToolAccess* PaneAccess() {
  static auToolAccess access = [] {
    auToolAccess a = ToolAccess();
    a.ViewIsKindOf = [](frView* v, UINT32 tag) -> BOOL { return v == g_pane.pane && tag == FourCC("rndv"); };
    a.ViewRenderDevice = [](frView* v) { return v == g_pane.pane ? g_pane.device : nullptr; };
    a.ViewToolTag = [](frView*) -> UINT32 { return 0; };
    return a;
  }();
  return &access;
}

class ModelDocumentRoadTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    ASSERT_NE(builder->digiPrefs, nullptr);
    builder->undoHistory->Clear();
    frame = app->GetMainWindow();
    ASSERT_NE(GetMenu(frame), 0u);
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
    // The notices are heard on their way to the application's broadcast.
    AppSink() = frObject::GetUpdateSink();
    frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32 parm) {
      Heard().emplace_back(o, reason);
      if (AppSink()) AppSink()(o, reason, parm);
    });
  }
  void TearDown() override {
    frObject::SetUpdateSink(AppSink());
    Heard().clear();
    builder->undoHistory->Clear();
    if (model) model->Ops()->HDispose(model);
    BuilderAppFixture::TearDown();
  }
  static std::vector<std::pair<frObject*, INT32>>& Heard() {
    static std::vector<std::pair<frObject*, INT32>> heard;
    return heard;
  }
  static frUpdateSink& AppSink() {
    static frUpdateSink sink = nullptr;
    return sink;
  }
  static bool HeardAttached(frObject* unit) {
    return std::count(Heard().begin(), Heard().end(), std::make_pair(unit, INT32{frUpdAttached})) > 0;
  }

  spClass* Find(const CHAR* name) {
    spClassTable* classes = builder->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }
  // A unit of the class under parent, or top-level (in the pool's list of
  // top-level objects) without one.
  template <typename T = auGeometry>
  T* NewUnit(const CHAR* cls, frObject* parent = nullptr, const CHAR* engineClass = nullptr) {
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(Find(cls)), parent, builder->pool,
                                         engineClass ? Find(engineClass) : nullptr);
    EXPECT_NE(unit, nullptr);
    return static_cast<T*>(unit);
  }
  static Object* Engine(frObject* unit) { return static_cast<auObject*>(unit)->GetMdObj(); }
  static std::string NameOf(frObject* o) {
    CHAR name[kIdentSize] = "";
    o->Ops()->GetName(o, name);
    return name;
  }
  static bool Hidden(auGeometry* unit) { return (unit->GetObjFlags() & mdOBJ_DIGI_INVISIBLE) != 0; }
  // The model's children, in order.
  std::vector<frObject*> Children() const {
    std::vector<frObject*> out;
    for (frObject* c = model->Ops()->GetDownObj(model); c; c = c->Ops()->GetRightObj(c)) out.push_back(c);
    return out;
  }
  // The main window as PNG: into the fixture's folder, and for a person
  // into KEMRA_TEST_PICTURES when it names a folder.
  void Picture(const std::string& name) {
    EXPECT_TRUE(WriteWindowPng(frame, (dir_ / name).string()));
    if (const char* folder = std::getenv("KEMRA_TEST_PICTURES"))
      WriteWindowPng(frame, (std::filesystem::path(folder) / name).string());
  }

  BuilderHost* builder = nullptr;
  HWND frame = 0;
  auModel* model = nullptr;
};

// The model's world heads a list holding a camera view, a box and a ground
// plane outside the model: the camera and the ground come under the model,
// last, in list order, each told so; the box stays where it is, no camera
// or ground is made, and the view window opened on the camera is found by
// it and named after it.
TEST_F(ModelDocumentRoadTest, TheWorldsCameraAndGroundComeUnderTheModelAndItsViewOpens) {
  builder->digiPrefs->genGroundplane = TRUE;
  model = NewUnit<auModel>("auModel", nullptr, "World");
  auGeometry* inside = NewUnit("auGeometry", model);
  auto* camera = NewUnit<auRnView>("dgRnView");
  auGeometry* box = NewUnit("auGeometry");
  auGeometry* ground = NewUnit("auGround");
  Object* last = Engine(model);
  for (frObject* u : std::vector<frObject*>{camera, box, ground}) {
    Engine(u)->Ops()->Append(Engine(u), last);
    last = Engine(u);
  }
  Heard().clear();

  frWindow* doc = app->OpenModelDocument(model);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(app->FindModelDocument(model), doc);
  EXPECT_EQ(Children(), (std::vector<frObject*>{inside, camera, ground}));
  EXPECT_TRUE(HeardAttached(camera));
  EXPECT_TRUE(HeardAttached(ground));
  EXPECT_EQ(box->Ops()->GetUpObj(box), nullptr);
  EXPECT_EQ(Engine(model)->hNext.get(), Engine(box));
  EXPECT_EQ(Engine(camera)->hParent.get(), Engine(model));

  frWindow* view = app->OpenViewWindow(camera);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(app->FindViewWindow(LowWord(camera)), view);
  EXPECT_EQ(app->OpenViewWindow(camera), view);
  CHAR title[kIdentSize] = "";
  view->GetText(title, sizeof title);
  EXPECT_EQ(title, NameOf(camera));
  DrainMessages();
  Picture("model-document.png");

  Engine(box)->Ops()->Detach(Engine(box));
  box->Ops()->HDispose(box);
}

// A model without a camera gets a camera view, last under it: the view's
// position and size come from the default camera view's rectangle, its
// projection from the bounds, and the render size of 512 x 384 then scales
// its view distance and planes by r = 512 / the bounds' width and its
// transform, the identity scaled by 25, by 1 / r. With the preference a
// ground plane follows, its engine object named Ground_plane.
TEST_F(ModelDocumentRoadTest, AModelWithoutACameraGetsOneAndAGroundPlane) {
  builder->digiPrefs->genGroundplane = TRUE;
  model = NewUnit<auModel>("auModel", nullptr, "World");
  NewUnit("auGeometry", model);
  Heard().clear();

  ASSERT_NE(app->OpenModelDocument(model), nullptr);
  const std::vector<frObject*> children = Children();
  ASSERT_EQ(children.size(), 3u);
  auto* camera = static_cast<auRnView*>(children[1]);
  frObject* ground = children[2];
  EXPECT_TRUE(IsKindNamed(camera->GetClass(), "dgRnView"));
  EXPECT_FALSE(IsKindNamed(camera->GetClass(), "dgRnCamera"));
  EXPECT_TRUE(IsKindNamed(ground->GetClass(), "auGround"));
  EXPECT_TRUE(HeardAttached(camera));
  EXPECT_TRUE(HeardAttached(ground));
  EXPECT_EQ(NameOf(ground), "Ground_plane");

  const frRect bounds = DefaultWindowRect(bwCameraView);
  const REAL r = 512.0f / static_cast<REAL>(bounds.right - bounds.left);
  INT32 pos[2] = {}, size[2] = {};
  camera->ViewOps()->GetPosition(camera, pos);
  camera->ViewOps()->GetViewSize(camera, size);
  EXPECT_EQ((std::vector<INT32>{pos[0], pos[1], size[0], size[1]}),
            (std::vector<INT32>{bounds.left, bounds.top, 512, 384}));
  const mdCameraSettings& s = camera->GetMdCamera()->attributes;
  EXPECT_EQ(s.orthographic, FALSE);
  EXPECT_NEAR(s.viewDistance, 1000.0f * r, 0.01f);
  fxMat4 rel{};
  camera->GeoOps()->GetRelMatrix(camera, &rel);
  EXPECT_NEAR(rel.mXX, 25.0f / r, 1e-4f);
  EXPECT_NEAR(rel.mYY, 25.0f / r, 1e-4f);
  EXPECT_NEAR(rel.mZZ, 25.0f / r, 1e-4f);
  EXPECT_EQ((std::vector<REAL>{rel.mXY, rel.mXZ, rel.mYX, rel.mYZ, rel.mZX, rel.mZY, rel.mX, rel.mY, rel.mZ}),
            std::vector<REAL>(9, 0.0f));

  // Opened again, the model has its camera and ground: nothing is made.
  ASSERT_NE(app->OpenModelDocument(model), nullptr);
  EXPECT_EQ(Children().size(), 3u);
}

// The new camera draws the model through its view window's render device
// (the authoring software device, kept in step with the camera as the
// window keeps it): a box of half-size 1500 at (0, 0, 3000) in front of the
// camera at the origin, scaled by 25 / r, shows about the picture's centre
// on the white background, the ground plane made with it seen edge-on as
// the horizon through the centre. In view space the box is scaled by r / 25: its
// near face of half-size 1500 r / 25 at z 1500 r / 25, the eye 1000 r
// behind the screen plane, so the face spans the centre +- 1500 r / 25 x
// 1000 r / (1000 r + 1500 r / 25) = 60 r / 1.06 (90.9 pixels).
TEST_F(ModelDocumentRoadTest, TheNewCameraDrawsTheModelIntoItsViewWindowsDevice) {
  builder->digiPrefs->genGroundplane = TRUE;
  model = NewUnit<auModel>("auModel", nullptr, "World");
  auGeometry* box = NewUnit("auGeometry", model, "Poly");
  auto* mesh = static_cast<Poly*>(box->GetMdGeom());
  ContentMakeBox(mesh, 1500.0f);
  mesh->wireColor = ctColor{0xC8, 0x28, 0x28, 255};
  const fxMat4 ahead{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 3000};
  box->GeoOps()->SetRelMatrix(box, &ahead);
  ASSERT_NE(app->OpenModelDocument(model), nullptr);
  auto* camera = static_cast<auRnView*>(GetAuUnitOps().FindUnitBelow(model, auKindCamera));
  ASSERT_NE(camera, nullptr);
  auto* view = static_cast<ViewWindow*>(app->OpenViewWindow(camera));
  ASSERT_NE(view, nullptr);

  constexpr INT32 kWidth = 512, kHeight = 384;
  rnRender* device = nullptr;
  ASSERT_EQ(CreateSoftwareRenderer(host, &device), 0);
  ASSERT_EQ(SetUpCameraSoftDevice(device, kWidth, kHeight, camera->GetMdCamera()->attributes), 0u);
  const INT32 bounds[4] = {0, 0, kWidth, kHeight};
  g_pane = {reinterpret_cast<frView*>(view->pane), device};
  const auToolAccess* previous = SetToolAccess(PaneAccess());
  camera->ViewOps()->RenderView(camera, nullptr, g_pane.pane, bounds);
  SetToolAccess(previous);
  g_pane = {};

  std::vector<UINT32> frame(static_cast<size_t>(kWidth) * kHeight);
  rnPort* port = SoftRenderDevice::Of(device)->framePort;
  port->vtbl->LockPixels(port);
  for (INT32 y = 0; y < kHeight; ++y)
    for (INT32 x = 0; x < kWidth; ++x) {
      UINT32 p;
      std::memcpy(&p, port->pixels + y * port->rowBytes + 4 * x, 4);
      frame[static_cast<size_t>(y) * kWidth + x] = p & 0xFFFFFF;
    }
  port->vtbl->UnlockPixels(port);
  device->vtbl->Release(device);
  EXPECT_TRUE(SaveTestPicture("ModelDocumentRoad", "camera-view", kWidth, kHeight, frame));

  const REAL r = static_cast<REAL>(kWidth) / static_cast<REAL>(DefaultWindowRect(bwCameraView).right -
                                                               DefaultWindowRect(bwCameraView).left);
  const INT32 half = static_cast<INT32>(60.0f * r / 1.06f);
  auto at = [&](INT32 x, INT32 y) { return frame[static_cast<size_t>(y) * kWidth + x]; };
  constexpr UINT32 kWhite = 0xFFFFFF;
  const INT32 cx = kWidth / 2, cy = kHeight / 2;
  // Off the horizon row, where the ground plane shows edge-on.
  for (INT32 d : {0, half - 3, -(half - 3)}) {
    EXPECT_NE(at(cx + d, cy + 20), kWhite) << "inside the face at x " << cx + d;
    EXPECT_NE(at(cx + 20, cy + d), kWhite) << "inside the face at y " << cy + d;
  }
  for (INT32 d : {half + 3, -(half + 3)}) {
    EXPECT_EQ(at(cx + d, cy + 20), kWhite) << "outside the face at x " << cx + d;
    EXPECT_EQ(at(cx + 20, cy + d), kWhite) << "outside the face at y " << cy + d;
  }
  EXPECT_TRUE(at(10, cy) != kWhite || at(10, cy - 1) != kWhite) << "the ground plane's horizon";
  EXPECT_EQ(at(0, 0), kWhite);
  EXPECT_EQ(at(kWidth - 1, kHeight - 1), kWhite);
}

// Two units on the layer hidden as the Layers palette hides it (the toggle
// applied on the model through the edit recorder); a unit on no layer is
// left shown. Edit > Undo from the menu bar shows them again and the layer
// is visible.
TEST_F(ModelDocumentRoadTest, ALayerHiddenIsShownAgainByEditUndoFromTheMenuBar) {
  model = NewUnit<auModel>("auModel", nullptr, "World");
  auto* layer = NewUnit<auLayer>("auLayer");
  FrameEditRecorder().AddRemoveLayer(model, layer, TRUE);
  auGeometry* a = NewUnit("auGeometry", model);
  auGeometry* b = NewUnit("auGeometry", a);
  auGeometry* apart = NewUnit("auGeometry", model);
  for (auGeometry* u : {a, b}) u->GeoOps()->SetGeomLayer(u, layer);
  ASSERT_NE(app->OpenModelDocument(model), nullptr);
  builder->undoHistory->Clear();

  FrameEditRecorder().ToggleLayerVisible(model, layer);
  ASSERT_EQ(UndoSteps(), 1);
  EXPECT_FALSE(layer->IsVisible());
  EXPECT_TRUE(Hidden(a));
  EXPECT_TRUE(Hidden(b));
  EXPECT_FALSE(Hidden(apart));
  DrainMessages();
  Picture("layer-hidden.png");

  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", kCmdUndo));
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_TRUE(layer->IsVisible());
  for (auGeometry* u : {a, b, apart}) EXPECT_FALSE(Hidden(u)) << NameOf(u);
  Picture("layer-shown.png");
}

// The model document's update cycle: each turn of the application's pump
// steps the particles of its world model and solves its IK goals.
TEST_F(ModelDocumentRoadTest, ParticlesAndGoalsMoveOverTheApplicationsPump) {
  auto* world = NewUnit<DigiModel>("DigiModel", nullptr, "World");
  model = world;
  auGeometry* holder = NewUnit("auGeometry", world);
  auto* sparks = NewUnit<auParticle>("auParticle", holder);
  sparks->ParticleOps()->SetActive(sparks, TRUE);
  auGeometry* arm = NewUnit("auGeometry", holder);
  arm->Ops()->SetName(arm, "Arm");
  auto* goal = NewUnit<IKGeom>("IKGeom", world);
  goal->IKOps()->SetRef(goal, arm);
  goal->UnitOps()->OnAttach(goal);  // attached: the goal enters the model's list
  world->calcIK = TRUE;
  ASSERT_NE(app->OpenModelDocument(world), nullptr);
  for (INT32 i = 0; i < 3; ++i) app->PumpOnce();
  EXPECT_GT(sparks->GetMdParticle()->time, 0.0f);
  EXPECT_EQ(goal->GetIKRef(), arm);  // found by its name on the first cycle
}

}  // namespace
