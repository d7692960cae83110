// The view window's camera unit on real units of a host holding every
// class: the view window's messages, applied once and kept out of the undo
// history; presets handed down to the views below; the material recorded
// and undone; the window opened through the application; the camera
// joining a digitizer world model's pool list; the view and camera records
// written and read back; the bounds round the frustum; and the name
// counter the views and layers share in a fresh program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/PoolTestKit.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/ModelArray.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/Camera.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/auClassOps.h"
#include "frame/auLayer.h"
#include "frame/auRnView.h"
#include "frame/auToolAccess.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "support/FileTestHost.h"

namespace {

fxMat4 Translation(REAL x, REAL y, REAL z) {
  fxMat4 m = fxIdentityMat4;
  const fxVect3 t = {x, y, z};
  fxMat4PostTranslate(m, t);
  return m;
}

class ViewUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("dgrnview-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
  }
  void TearDown() override {
    if (history_) history_->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    CloseHostInFolder(host_, dir_);
  }

  // A unit of the class under parent (null: a new root, disposed at the
  // end).
  template <typename T = dgRnView>
  T* NewUnit(const CHAR* cls, frObject* parent = nullptr) {
    spClassTable* classes = host_->GetSpClassTable();
    auto* unitClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, cls));
    auObject* unit = auClassOps::NewUnit(unitClass, parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  static fxMat4 Rel(auGeometry* unit) {
    fxMat4 m;
    unit->GeoOps()->GetRelMatrix(unit, &m);
    return m;
  }
  static void SetPreset(auGeometry* unit, INT32 n, const fxMat4& m) {
    *static_cast<fxMat4*>(uArray::GetElemPtr(unit->GetPresetArray(), n)) = m;
  }
  INT32 UndoGroups() const {
    INT32 n = 0;
    for (frSlistNode* g = history_->undoStack.head; g; g = g->next) ++n;
    return n;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  std::vector<frObject*> made_;
};

// Each message goes to a fresh view placed at (5, 6, 7) at the object
// level, inside a group the caller opened: the view changes as the message
// says, and the history holds nothing afterwards, neither a group of its
// own nor the caller's.
TEST_F(ViewUnitTest, TheViewWindowsMessagesAreAppliedOnceAndNotRecorded) {
  fxMat4 mirrorX = fxIdentityMat4;
  mirrorX.mXX = -1;
  const fxMat4 placement = Translation(1, 2, 3);
  const INT32 subEdit = geoSubEdit;
  geoConstraint constraint{};
  constraint.dofType = geoDofZYX;
  constraint.minRange[0] = -3;
  constraint.grids[6] = 0.5f;
  struct Case {
    const char* what;
    INT32 level;  // before the message
    INT32 message, kind;
    const void* data;
    REAL relX, applyX;  // after: the placement's and the drag matrix's x
    INT32 levelAfter;
    bool constrained;
  };
  const Case cases[] = {
      {"2: the drag memo takes the placement", geoObjectEdit, 2, kPartObject, nullptr, 5, 5, 1, false},
      {"2 on a locked view", geoLocked, 2, kPartObject, nullptr, 5, 0, 0, false},
      {"7: mirrored in x", geoObjectEdit, 7, kPartObject, &mirrorX, -5, 0, 1, false},
      {"18: a new edit level", geoObjectEdit, 18, kPartObject, &subEdit, 5, 0, 2, false},
      {"27: the whole object placed", geoObjectEdit, 27, kPartObject, &placement, 1, 0, 1, false},
      {"27: placed by its centre", geoObjectEdit, 27, kPartCenter, &placement, 1, 0, 1, false},
      {"27 for a vertex", geoObjectEdit, 27, kPartVertex, &placement, 5, 0, 1, false},
      {"27 on a locked view", geoLocked, 27, kPartObject, &placement, 5, 0, 0, false},
      {"44: a constraint record", geoObjectEdit, 44, kPartObject, &constraint, 5, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* view = NewUnit("dgRnView");
    const fxMat4 placed = Translation(5, 6, 7);
    view->GeoOps()->SetRelMatrix(view, &placed);
    view->SetApplyMat(&fxIdentityMat4);
    view->GeoOps()->SetEditLevel(view, c.level);
    history_->BeginGroup();
    view->Ops()->HandleMessage(view, c.message, c.kind, -1, const_cast<void*>(c.data));
    history_->EndGroup();
    EXPECT_NEAR(Rel(view).mX, c.relX, 1e-5f);
    EXPECT_NEAR(view->applyMat.mX, c.applyX, 1e-5f);
    EXPECT_EQ(view->editLevel, c.levelAfter);
    EXPECT_EQ(std::memcmp(&view->constraint, &constraint, sizeof constraint) == 0, c.constrained);
    EXPECT_EQ(history_->undoStack.head, nullptr);
  }
}

// Other messages go to the geometry unit, 29 among them, which makes the
// viewer: the application opens the view's window; without an application
// nothing opens.
TEST_F(ViewUnitTest, MakeViewerAsksTheApplicationForTheViewWindow) {
  static std::vector<frObject*> opened;
  opened.clear();
  auToolAccess access = ToolAccess();
  access.OpenViewWindow = [](frObject* camera) { opened.push_back(camera); };
  auto* view = NewUnit("dgRnView");
  view->Ops()->HandleMessage(view, frMsgMakeViewer, kPartObject, -1, nullptr);
  const auToolAccess* was = SetToolAccess(&access);
  view->Ops()->HandleMessage(view, frMsgMakeViewer, kPartObject, -1, nullptr);
  SetToolAccess(was);
  EXPECT_EQ(opened, std::vector<frObject*>{view});
}

// A view hands the preset down to the views below it (a camera among them,
// whose own preset is the geometry unit's and so recorded) and not to
// other units, then takes its own without recording it; a preset it does
// not have changes nothing.
TEST_F(ViewUnitTest, APresetGoesDownToTheViewsBelow) {
  auto* top = NewUnit("dgRnView");
  auto* view = NewUnit("dgRnView", top);
  auto* camera = NewUnit("dgRnCamera", top);
  auto* plain = NewUnit<auGeometry>("auGeometry", top);
  const fxMat4 plainBefore = Rel(plain), cameraBefore = Rel(camera);
  auGeometry* const units[] = {top, view, camera, plain};
  for (INT32 i = 0; i < 4; ++i) SetPreset(units[i], 1, Translation(10.0f * (i + 1), 0, 0));

  top->GeoOps()->UIHSetGeomPreset(top, 1);
  EXPECT_FLOAT_EQ(Rel(top).mX, 10);
  EXPECT_FLOAT_EQ(Rel(view).mX, 20);
  EXPECT_FLOAT_EQ(Rel(camera).mX, 30);
  EXPECT_FLOAT_EQ(Rel(plain).mX, plainBefore.mX);
  EXPECT_EQ(UndoGroups(), 1);  // the camera's
  history_->Undo();
  EXPECT_FLOAT_EQ(Rel(camera).mZ, cameraBefore.mZ);
  EXPECT_FLOAT_EQ(Rel(top).mX, 10);
  EXPECT_FLOAT_EQ(Rel(view).mX, 20);

  history_->Clear();
  top->GeoOps()->UIHSetGeomPreset(top, 3);
  EXPECT_FLOAT_EQ(Rel(top).mX, 10);
  EXPECT_EQ(history_->undoStack.head, nullptr);
}

// Message 9 puts the material on through the undo history: undone and
// redone; the material it already has, or none again, records nothing.
TEST_F(ViewUnitTest, TheMaterialIsRecordedAndUndone) {
  auto* view = NewUnit("dgRnView");
  auto* material = NewUnit<auMaterial>("auMaterial");
  ASSERT_EQ(view->GeoOps()->GetMaterial(view), nullptr);
  view->DgViewOps()->UISetMaterial(view, nullptr);
  EXPECT_EQ(history_->undoStack.head, nullptr);

  view->Ops()->HandleMessage(view, 9, kPartObject, -1, material);
  EXPECT_EQ(view->GeoOps()->GetMaterial(view), material);
  EXPECT_EQ(UndoGroups(), 1);
  view->DgViewOps()->UISetMaterial(view, material);
  EXPECT_EQ(UndoGroups(), 1);
  history_->Undo();
  EXPECT_EQ(view->GeoOps()->GetMaterial(view), nullptr);
  history_->Redo();
  EXPECT_EQ(view->GeoOps()->GetMaterial(view), material);
  history_->Clear();
  view->GeoOps()->SetMaterial(view, nullptr);
}

// A view under a digitizer world model puts its engine camera in the
// pool's model list; under another unit it does not, nor does a camera,
// whose binding is the geometry unit's.
TEST_F(ViewUnitTest, AViewUnderADigitizerWorldModelJoinsThePoolsModels) {
  auto* digi = NewUnit<auGeometry>("DigiModel");
  auto* group = NewUnit<auGeometry>("auGroup");
  auto listed = [this](auRnView* v) {
    ModelArray* models = host_->pool->root2;
    return models && models->Ops()->FindModel(models, v->GetMdCamera());
  };
  EXPECT_TRUE(listed(NewUnit("dgRnView", digi)));
  EXPECT_FALSE(listed(NewUnit("dgRnView", group)));
  EXPECT_FALSE(listed(NewUnit("dgRnCamera", digi)));
}

// On a 320 x 240 view with its eye 1000 behind the screen, the hither
// plane 500 and the yon plane 2000 in front of the eye: the yon rectangle
// is 640 x 480 (320 x 240 orthographically), and the sphere's centre is
// the middle of the box round both rectangles.
TEST_F(ViewUnitTest, TheBoundsAreTheSphereRoundTheFrustum) {
  struct Case {
    const char* what;
    BOOL orthographic;
    REAL hither, yon;
    fxCubeBounds box;
    REAL centreZ, radius;
  };
  const Case cases[] = {
      // sqrt(320^2 + 240^2 + 750^2) = 850
      {"perspective", FALSE, -500, 1000, {-320, -240, 500, 320, 240, 2000}, 1250, 850},
      // sqrt(160^2 + 120^2 + 150^2) = 250
      {"orthographic", TRUE, -500, -200, {-160, -120, 500, 160, 120, 800}, 650, 250},
  };
  auto* view = NewUnit("dgRnView");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mdCameraSettings& s = view->GetMdCamera()->attributes;
    s = mdCameraSettings{1000, c.hither, c.yon, c.orthographic, {320, 240}};
    view->GeoOps()->ComputeBounds(view);
    const Geometry* g = view->GetMdGeom();
    EXPECT_NEAR(g->relCenter[0], 0, 1e-4f);
    EXPECT_NEAR(g->relCenter[1], 0, 1e-4f);
    EXPECT_NEAR(g->relCenter[2], c.centreZ, 1e-3f);
    EXPECT_NEAR(g->relRadius, c.radius, 1e-2f);
    const REAL* got = &g->relCube.minx;
    const REAL* want = &c.box.minx;
    for (INT32 i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << i;
  }
}

// A view and a camera under it, each away from its defaults, written as a
// unit file and read back equal.
class ViewFileTest : public ViewUnitTest {
 protected:
  void SetUp() override {
    ViewUnitTest::SetUp();
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    if (!ObjRefTableOfPool(host_->pool))
      spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), host_->pool);
  }

  frObject* ReadFile(const CHAR* path) {
    trText in(host_);
    in.OpenRead(path);
    frObjectClass* readers = frObjectClassDesc();
    if (!readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                       kGeometryFileVersion))
      return nullptr;
    ReadArgs args{&in, host_->pool, nullptr, 0};
    frObject* read = readers->Ops()->ReadObjectList(readers, &args);
    if (read) made_.push_back(read);
    return read;
  }

  struct ViewState {
    INT32 position[2];
    INT32 style;
    ctColor color;
    mdCameraSettings settings;
  };
  static void Set(auRnView* v, const ViewState& s) {
    v->ViewOps()->SetPosition(v, s.position);
    v->ViewOps()->SetViewStyle(v, s.style);
    v->ViewOps()->SetBackColor(v, &s.color);
    v->GetMdCamera()->attributes.size[0] = s.settings.size[0];
    v->GetMdCamera()->attributes.size[1] = s.settings.size[1];
    v->ViewOps()->SetProjection(v, s.settings.orthographic, s.settings.viewDistance);
    v->ViewOps()->SetYon(v, s.settings.yon);
    v->ViewOps()->SetHither(v, s.settings.hither);
  }
  static void ExpectState(auRnView* v, const ViewState& s) {
    INT32 pos[2] = {};
    v->ViewOps()->GetPosition(v, pos);
    EXPECT_EQ(pos[0], s.position[0]);
    EXPECT_EQ(pos[1], s.position[1]);
    EXPECT_EQ(v->GetViewStyle(), s.style);
    const ctColor color = v->GetBackColor();
    EXPECT_EQ(std::memcmp(&color, &s.color, sizeof color), 0);
    const mdCameraSettings& got = v->GetMdCamera()->attributes;
    EXPECT_EQ(got.orthographic, s.settings.orthographic);
    EXPECT_FLOAT_EQ(got.viewDistance, s.settings.viewDistance);
    EXPECT_FLOAT_EQ(got.hither, s.settings.hither);
    EXPECT_FLOAT_EQ(got.yon, s.settings.yon);
    EXPECT_EQ(got.size[0], s.settings.size[0]);
    EXPECT_EQ(got.size[1], s.settings.size[1]);
  }
};

TEST_F(ViewFileTest, AViewAndACameraWrittenAndReadBackAreEqual) {
  const ViewState viewState = {{12, 34}, 5, {10, 20, 30, 40}, {1500, -300, 4000, TRUE, {400, 300}}};
  const ViewState cameraState = {{-7, 9}, 3, {200, 100, 50, 0}, {900, -100, 3000, FALSE, {320, 200}}};
  auto* view = NewUnit("dgRnView");
  auto* camera = NewUnit("dgRnCamera", view);
  Set(view, viewState);
  Set(camera, cameraState);
  const fxMat4 placed = Translation(1, 2, 3);
  camera->GeoOps()->SetRelMatrix(camera, &placed);
  CHAR viewName[kIdentSize] = "", cameraName[kIdentSize] = "";
  view->Ops()->GetName(view, viewName);
  camera->Ops()->GetName(camera, cameraName);

  WriteArgs wr{nullptr, 0, 0};
  ASSERT_EQ(view->Ops()->WriteFile(view, "K:\\views.mdl", &wr), TRUE);
  frObject* back = ReadFile("K:\\views.mdl");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back, view);
  ASSERT_STREQ(back->GetClass()->className.get(), "dgRnView");
  frObject* backCamera = back->Ops()->GetDownObj(back);
  ASSERT_NE(backCamera, nullptr);
  ASSERT_STREQ(backCamera->GetClass()->className.get(), "dgRnCamera");
  CHAR name[kIdentSize] = "";
  back->Ops()->GetName(back, name);
  EXPECT_STREQ(name, viewName);
  backCamera->Ops()->GetName(backCamera, name);
  EXPECT_STREQ(name, cameraName);
  {
    SCOPED_TRACE("view");
    ExpectState(static_cast<auRnView*>(back), viewState);
  }
  {
    SCOPED_TRACE("camera");
    ExpectState(static_cast<auRnView*>(backCamera), cameraState);
    EXPECT_FLOAT_EQ(Rel(static_cast<auGeometry*>(backCamera)).mZ, 3);
  }
}

// The views, cameras, layers and sprites count on one counter from 1 for
// the program run: in a fresh program the first view is View1 and a layer
// made after it Layer2.
TEST(ViewNameCounter, TheFirstLayerAfterOneViewIsLayer2) {
  EXPECT_EXIT(
      {
        PoolHost h;
        Pool* pool = h.NewPool();
        spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
        std::string names;
        for (const char* cls : {"dgRnView", "auLayer"}) {
          auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(h.Find(cls)), nullptr, pool, nullptr);
          CHAR name[kIdentSize] = "";
          if (unit) unit->Ops()->GetName(unit, name);
          names += std::string(names.empty() ? "" : " ") + name;
        }
        std::fprintf(stderr, "%s\n", names.c_str());
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "^View1 Layer2\n$");
}

}  // namespace
