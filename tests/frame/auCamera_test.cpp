// The camera, view and ground units on real units of a host holding every
// class: their starting state, the clipping planes held apart and in front
// of the eye, the view angle and projection, the size kept with the
// picture, the view matrix with mirrored axes, the five view orientations,
// the default names from the counter the views, cameras, layers and
// sprites share, and the placed camera's wire box of its view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/Camera.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/auBBox.h"
#include "frame/auClassOps.h"
#include "frame/auFindRecord.h"
#include "frame/auRnView.h"
#include "frame/auUnitOps.h"
#include "frame/auViewNames.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"
#include "support/FileTestHost.h"
#include "support/RecordingRenderDevice.h"

namespace {

class CameraUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aucamera-", &dir_);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    CloseHostInFolder(host_, dir_);
  }

  template <typename T = auRnView>
  T* NewUnit(const CHAR* cls) {
    spClassTable* classes = host_->GetSpClassTable();
    auto* unitClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, cls));
    auObject* unit = auClassOps::NewUnit(unitClass, nullptr, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  static std::string NameOf(frObject* o) {
    CHAR name[kIdentSize] = "";
    o->Ops()->GetName(o, name);
    return name;
  }
  static mdCameraSettings Settings(auRnView* view) { return view->GetMdCamera()->attributes; }
  // A view of the given projection and planes, 320 x 240.
  static void Place(auRnView* view, REAL viewDistance, REAL hither, REAL yon) {
    mdCameraSettings& s = view->GetMdCamera()->attributes;
    s.viewDistance = viewDistance;
    s.hither = hither;
    s.yon = yon;
    s.orthographic = FALSE;
    s.size[0] = 320;
    s.size[1] = 240;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  std::vector<frObject*> made_;
};

// A view starts at style 21 on white with its hither plane brought in front
// of the eye; a camera keeps neither (style and colour 0), shows its
// vertices and has its own planes; the ground starts locked.
TEST_F(CameraUnitTest, UnitsStartWithTheirOwnProjectionStyleAndLevel) {
  auto* view = NewUnit("dgRnView");
  ASSERT_NE(view->GetMdCamera(), nullptr);
  EXPECT_EQ(view->GetViewStyle(), 21);
  EXPECT_EQ(view->GetBackColor().red, 255);
  EXPECT_EQ(view->GetBackColor().alpha, 0);
  EXPECT_FLOAT_EQ(Settings(view).viewDistance, 1000.0f);
  EXPECT_FLOAT_EQ(Settings(view).hither, -999.0f);
  EXPECT_FLOAT_EQ(Settings(view).yon, 2000.0f);

  auto* camera = NewUnit("dgRnCamera");
  EXPECT_EQ(camera->GetViewStyle(), 0);
  EXPECT_EQ(camera->GetBackColor().red, 0);
  EXPECT_NE(camera->GetObjFlags() & mdOBJ_SHOWVERTS, 0u);
  EXPECT_FLOAT_EQ(Settings(camera).viewDistance, 800.0f);
  EXPECT_FLOAT_EQ(Settings(camera).hither, -700.0f);
  EXPECT_FLOAT_EQ(Settings(camera).yon, 2600.0f);

  auto* ground = NewUnit<auGround>("auGround");
  EXPECT_EQ(ground->GetEditLevel(), geoLocked);
  EXPECT_NE(ground->GetMdGround(), nullptr);
}

// Each plane is set on a view at distance 1000 with hither -500 and yon
// 1500.
TEST_F(CameraUnitTest, ClippingPlanesStayApartAndInFrontOfTheEye) {
  struct Case {
    const char* what;
    bool yon;
    REAL value;
    REAL hither, yonAfter;
  };
  const Case cases[] = {
      {"hither inside", false, 100, 100, 1500},
      {"hither beyond yon gives yon - 1", false, 2500, 1499, 1500},
      {"hither at yon gives yon - 1", false, 1500, 1499, 1500},
      {"hither behind the eye stops short of it", false, -5000, -999, 1500},
      {"yon inside", true, 300, -500, 300},
      {"yon below hither + 1 gives hither + 1", true, -800, -500, -499},
  };
  auto* view = NewUnit("dgRnView");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(view, 1000, -500, 1500);
    if (c.yon)
      view->ViewOps()->SetYon(view, c.value);
    else
      view->ViewOps()->SetHither(view, c.value);
    EXPECT_FLOAT_EQ(view->GetHither(), c.hither);
    EXPECT_FLOAT_EQ(view->GetYon(), c.yonAfter);
  }
}

// On 320 x 240 the larger side is 320: a view distance of 160 / tan(h)
// shows it under the angle 2h.
TEST_F(CameraUnitTest, ViewAngleSetsTheProjectionAndReadsBack) {
  struct Case {
    REAL degrees;
    BOOL orthographic;
    REAL viewDistance;
    REAL angleBack;
  };
  const Case cases[] = {
      {5, TRUE, 6000, 0},
      {2, TRUE, 6000, 0},
      {90, FALSE, 160, 90},
      {60, FALSE, 160 / std::tan(30 * 0.017453292f), 60},
      {170, FALSE, 160 / std::tan(80 * 0.017453292f), 160},  // half angle held at 80
  };
  auto* view = NewUnit("dgRnView");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    Place(view, 1000, -500, 1500);
    view->ViewOps()->SetViewAngle(view, c.degrees);
    BOOL orthographic = -1;
    REAL viewDistance = 0;
    view->ViewOps()->GetProjection(view, &orthographic, &viewDistance);
    EXPECT_EQ(orthographic, c.orthographic);
    EXPECT_NEAR(viewDistance, c.viewDistance, 0.01f);
    EXPECT_NEAR(view->ViewOps()->GetViewAngle(view), c.angleBack, 0.01f);
  }
}

// The view scales its planes and view distance about the eye and its
// matrix by the inverse ratio; the camera keeps its planes' distances from
// the eye and its matrix. A width of 0, old or new, gives no ratio: the
// size alone changes.
TEST_F(CameraUnitTest, SetSizeKeepsThePicture) {
  struct Case {
    const char* what;
    const char* cls;
    INT32 oldWidth, newWidth;
    BOOL orthographic;
    REAL viewDistance, hither, yon, matrixScale;
  };
  const Case cases[] = {
      {"view doubled", "dgRnView", 320, 640, FALSE, 2000, -1000, 3000, 0.5f},
      {"view halved", "dgRnView", 320, 160, FALSE, 500, -250, 750, 2},
      {"orthographic view", "dgRnView", 320, 640, TRUE, 1000, -500, 1500, 0.5f},
      {"view from width 0", "dgRnView", 0, 640, FALSE, 1000, -500, 1500, 1},
      {"view to width 0", "dgRnView", 320, 0, FALSE, 1000, -500, 1500, 1},
      {"camera doubled", "dgRnCamera", 320, 640, FALSE, 2000, -1500, 500, 1},
      {"camera to width 0", "dgRnCamera", 320, 0, FALSE, 1000, -500, 1500, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* view = NewUnit(c.cls);
    Place(view, 1000, -500, 1500);
    view->GetMdCamera()->attributes.size[0] = c.oldWidth;
    view->GetMdCamera()->attributes.orthographic = c.orthographic;
    view->GeoOps()->SetRelMatrix(view, &fxIdentityMat4);
    const INT32 size[2] = {c.newWidth, 100};
    view->ViewOps()->SetSize(view, size);
    INT32 back[2] = {};
    view->ViewOps()->GetViewSize(view, back);
    EXPECT_EQ(back[0], c.newWidth);
    EXPECT_EQ(back[1], 100);
    EXPECT_FLOAT_EQ(Settings(view).viewDistance, c.viewDistance);
    EXPECT_FLOAT_EQ(view->GetHither(), c.hither);
    EXPECT_FLOAT_EQ(view->GetYon(), c.yon);
    fxMat4 rel;
    view->GeoOps()->GetRelMatrix(view, &rel);
    EXPECT_FLOAT_EQ(rel.mXX, c.matrixScale);
    EXPECT_FLOAT_EQ(rel.mZZ, c.matrixScale);
  }
}

// An unturned view's matrix is the identity with its mirrored rows
// negated; a camera's is moved back by its view distance, and its z
// mirror turns it about y as well.
TEST_F(CameraUnitTest, ViewMatrixMirrorsFlaggedAxes) {
  struct Case {
    const char* cls;
    UINT32 flags;
    fxVect3 diagonal;
    REAL z;
  };
  const Case cases[] = {
      {"dgRnView", 0, {1, 1, 1}, 0},
      {"dgRnView", mdGEOM_CAMERA_NEGX | mdGEOM_CAMERA_NEGZ, {-1, 1, -1}, 0},
      {"dgRnView", mdGEOM_CAMERA_NEGY, {1, -1, 1}, 0},
      {"dgRnCamera", 0, {1, 1, 1}, -800},
      {"dgRnCamera", mdGEOM_CAMERA_NEGZ, {1, 1, -1}, -800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.flags));
    auto* view = NewUnit(c.cls);
    view->GeoOps()->SetRelMatrix(view, &fxIdentityMat4);
    view->GetMdGeom()->SetGeomFlag(c.flags);
    fxMat4 m;
    view->ViewOps()->GetViewMatrix(view, &m);
    EXPECT_NEAR(m.mXX, c.diagonal[0], 1e-5f);
    EXPECT_NEAR(m.mYY, c.diagonal[1], 1e-5f);
    EXPECT_NEAR(m.mZZ, c.diagonal[2], 1e-5f);
    EXPECT_NEAR(m.mZ, c.z, 1e-3f);
  }
}

TEST_F(CameraUnitTest, ViewOrientationNamesTheFiveTurns) {
  struct Case {
    void (*turn)(fxMat4&, REAL);
    REAL degrees;
    REAL scale;
    INT32 orientation;
  };
  const Case cases[] = {
      {fxMat4RotateX, 90, 1, oriPlan},  {fxMat4RotateX, 0, 3, oriFront},  // scale is normalised away
      {fxMat4RotateY, 90, 1, oriRight}, {fxMat4RotateY, -90, 1, oriLeft}, {fxMat4RotateY, 180, 1, oriBack},
      {fxMat4RotateZ, 45, 1, oriNone},  {fxMat4RotateX, -90, 1, oriNone},
  };
  auto* view = NewUnit("dgRnView");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    fxMat4 m = fxIdentityMat4;
    fxMat4Scale(m, c.scale);
    c.turn(m, c.degrees);
    const fxVect3 away = {10, 20, 30};
    fxMat4PostTranslate(m, away);
    view->GeoOps()->SetRelMatrix(view, &m);
    EXPECT_EQ(view->ViewOps()->GetViewOrientation(view), c.orientation);
  }
}

// One counter: the first view takes the next number, a camera made after
// it the one after, a layer the one after that; the application reads the
// same counter.
TEST_F(CameraUnitTest, ViewsAndCamerasAreNamedFromTheSharedCounter) {
  const INT32 before = auViewNameCount();
  NewUnit<auGeometry>("auGeometry");
  EXPECT_EQ(NameOf(NewUnit("dgRnView")), "View" + std::to_string(before + 1));
  EXPECT_EQ(NameOf(NewUnit("dgRnCamera")), "Camera" + std::to_string(before + 2));
  EXPECT_EQ(NameOf(NewUnit<auObject>("auLayer")), "Layer" + std::to_string(before + 3));
  EXPECT_EQ(GetAuUnitOps().GetNameCounter(), before + 3);
}

// What the application asks of camera and ground units: the kinds told
// apart, the first of a kind found below a model, a view's bounds and its
// render size; a unit of another kind is left as it is.
TEST_F(CameraUnitTest, TheApplicationFindsAndSizesCamerasAndGrounds) {
  const auUnitOps& ops = GetAuUnitOps();
  auto* root = NewUnit<auGeometry>("auGroup");
  spClassTable* classes = host_->GetSpClassTable();
  auto make = [&](const CHAR* cls, frObject* parent) {
    return auClassOps::NewUnit(static_cast<auClass*>(classes->Ops()->FindClassByName(classes, cls)), parent,
                               host_->pool, nullptr);
  };
  auObject* plain = make("auGeometry", root);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(ops.FindUnitBelow(root, auKindCamera), nullptr);
  auObject* ground = make("auGround", plain);
  auObject* camera = make("dgRnCamera", root);
  auObject* view = NewUnit("dgRnView");
  struct Kind {
    frObject* unit;
    BOOL camera, ground;
  };
  const Kind kinds[] = {
      {plain, FALSE, FALSE}, {ground, FALSE, TRUE}, {camera, TRUE, FALSE}, {view, TRUE, FALSE}};
  for (const Kind& k : kinds) {
    EXPECT_EQ(ops.IsUnitKind(k.unit, auKindCamera), k.camera) << NameOf(k.unit);
    EXPECT_EQ(ops.IsUnitKind(k.unit, auKindGround), k.ground) << NameOf(k.unit);
  }
  EXPECT_EQ(ops.FindUnitBelow(root, auKindCamera), camera);
  EXPECT_EQ(ops.FindUnitBelow(root, auKindGround), ground);
  EXPECT_EQ(ops.FindUnitBelow(ground, auKindGround), nullptr);  // the model itself is not below it

  auto* v = static_cast<auRnView*>(view);
  v->GetMdCamera()->attributes.orthographic = TRUE;
  const INT32 bounds[4] = {10, 20, 650, 500};
  ops.SetViewBounds(v, bounds);
  INT32 pos[2] = {}, size[2] = {};
  v->ViewOps()->GetPosition(v, pos);
  v->ViewOps()->GetViewSize(v, size);
  EXPECT_EQ(pos[0], 10);
  EXPECT_EQ(pos[1], 20);
  EXPECT_EQ(size[0], 640);
  EXPECT_EQ(size[1], 480);
  EXPECT_EQ(Settings(v).orthographic, FALSE);
  EXPECT_FLOAT_EQ(Settings(v).viewDistance, 1000.0f);

  ops.SetRenderSize(v, 320, 200);
  v->ViewOps()->GetViewSize(v, size);
  EXPECT_EQ(size[0], 320);
  EXPECT_EQ(size[1], 200);
  ops.SetRenderSize(plain, 1, 1);
  ops.SetViewBounds(plain, bounds);
}

// An old file's luminance table is read and dropped whole, with or without
// its ";"; anything else is left for the statements after it.
TEST_F(CameraUnitTest, AnOldLuminanceTableIsPassedOver) {
  std::string table = "LuminanceMap {";
  for (INT32 i = 0; i < 7936; ++i) table += (i ? ", " : " ") + std::to_string(i % 256);
  table += " }";
  const std::string cases[] = {table + " ;\r\nNext", table + "\r\nNext", "Next"};
  auto* view = NewUnit("dgRnView");
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    std::ofstream(dir_ / "lum.txt", std::ios::binary) << text;
    trText in(host_);
    in.OpenRead("K:\\lum.txt");
    view->ViewOps()->ReadLumTab(view, &in);
    CHAR token[kIdentSize] = "";
    EXPECT_TRUE(in.vtbl->PeekToken(&in, token, sizeof token));
    EXPECT_STREQ(token, "Next");
  }
}

// A new camera stands at its screen plane, the view distance in front of
// its eye; to view and back from view it moves along its view axis.
// Dragging its hither (0) or yon (1) point moves that plane to where the
// point lands along the camera's axis, whichever way the camera faces; a
// step across the axis, another index or another kind of step leaves the
// planes.
TEST_F(CameraUnitTest, ACameraStandsAtItsScreenPlaneAndItsPlanesAreDragged) {
  auto* camera = NewUnit("dgRnCamera");
  fxMat4 world;
  camera->GeoOps()->GetWorldMatrix(camera, &world);
  EXPECT_NEAR(world.mZ, -800.0f, 1e-3f);
  camera->ViewOps()->ConvertToView(camera);
  camera->GeoOps()->GetWorldMatrix(camera, &world);
  EXPECT_NEAR(world.mZ, 0.0f, 1e-3f);
  camera->ViewOps()->ConvertFromView(camera);
  camera->GeoOps()->GetWorldMatrix(camera, &world);
  EXPECT_NEAR(world.mZ, -800.0f, 1e-3f);

  struct Case {
    const char* what;
    REAL turnY;
    INT32 index;
    INT32 how;
    fxVect3 step;
    REAL hither, yon;
  };
  const Case cases[] = {
      {"hither forward", 0, 0, howXForm_Matrix4, {0, 0, 50}, -650, 2600},
      {"yon back", 0, 1, howXForm_Matrix4, {0, 0, -100}, -700, 2500},
      {"hither of a camera turned round", 180, 0, howXForm_Matrix4, {0, 0, 50}, -750, 2600},
      {"across the axis", 0, 0, howXForm_Matrix4, {30, 40, 0}, -700, 2600},
      {"index 2", 0, 2, howXForm_Matrix4, {0, 0, 50}, -700, 2600},
      {"another kind", 0, 0, howXForm_Norm, {0, 0, 50}, -700, 2600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fxMat4 rel = fxIdentityMat4;
    fxMat4RotateY(rel, c.turnY);
    camera->GeoOps()->SetRelMatrix(camera, &rel);
    camera->ViewOps()->SetHither(camera, -700);
    camera->ViewOps()->SetYon(camera, 2600);
    fxMat4 step = fxIdentityMat4;
    fxMat4PostTranslate(step, c.step);
    XformRec xform{c.how, nullptr, 0, &step};
    camera->UnitOps()->UITransformPart(camera, kPartVertex, c.index, &xform);
    EXPECT_NEAR(camera->GetHither(), c.hither, 1e-2f);
    EXPECT_NEAR(camera->GetYon(), c.yon, 1e-2f);
  }
}

// A view's copy is named anew from the shared counter; a camera's copy is
// the geometry unit's and keeps its name.
TEST_F(CameraUnitTest, AViewsCopyTakesTheNextViewName) {
  auto* view = NewUnit("dgRnView");
  auto* viewCopy = static_cast<auObject*>(view->Ops()->HCopy(view, host_->pool, nullptr, 0));
  ASSERT_NE(viewCopy, nullptr);
  made_.push_back(viewCopy);
  EXPECT_EQ(NameOf(viewCopy), "View" + std::to_string(auViewNameCount()));
  EXPECT_NE(NameOf(viewCopy), NameOf(view));

  auto* camera = NewUnit("dgRnCamera");
  const INT32 count = auViewNameCount();
  auto* cameraCopy = static_cast<auObject*>(camera->Ops()->HCopy(camera, host_->pool, nullptr, 0));
  ASSERT_NE(cameraCopy, nullptr);
  made_.push_back(cameraCopy);
  EXPECT_EQ(auViewNameCount(), count);
}

// Before a plane is dragged its distance goes into the history unapplied:
// undo puts the plane back, redo takes the drag again; other parts of the
// camera record no plane.
TEST_F(CameraUnitTest, ADraggedClipPlaneIsUndone) {
  UndoHistory* history = host_->undoHistory;
  history->SetLimit(-1);
  auto* camera = NewUnit("dgRnCamera");
  camera->GeoOps()->SetRelMatrix(camera, &fxIdentityMat4);
  fxMat4 step = fxIdentityMat4;
  const fxVect3 forward = {0, 0, 50};
  fxMat4PostTranslate(step, forward);
  for (INT32 plane : {0, 1}) {
    SCOPED_TRACE(plane);
    auto distance = [&] { return plane == 0 ? camera->GetHither() : camera->GetYon(); };
    const REAL before = distance();
    camera->SetFrameFlags(camera->frameFlags & ~ffDirty);
    camera->UnitOps()->UITransformMemoPart(camera, kPartVertex, plane);
    EXPECT_NE(camera->frameFlags & ffDirty, 0u);
    XformRec xform{howXForm_Matrix4, nullptr, 0, &step};
    camera->UnitOps()->UITransformPart(camera, kPartVertex, plane, &xform);
    EXPECT_NEAR(distance(), before + 50, 1e-2f);
    history->Undo();
    EXPECT_NEAR(distance(), before, 1e-2f);
    history->Redo();
    EXPECT_NEAR(distance(), before + 50, 1e-2f);
    history->Undo();
  }
  history->Clear();
  camera->UnitOps()->UITransformMemoPart(camera, kPartVertex, 2);
  EXPECT_EQ(history->undoStack.head, nullptr);
}

// The view's wire box: made twice, one box named after the camera stays,
// the camera's first child, a third of the 320 x 240 view out to each side
// and their mean deep, standing on the screen plane in purple wire. Each
// making is one undo step: undoing the second brings the first box back.
TEST_F(CameraUnitTest, MakingTheViewCubeTwiceLeavesOneBox) {
  UndoHistory* history = host_->undoHistory;
  history->SetLimit(-1);
  auto* camera = NewUnit<dgRnCamera>("dgRnCamera");
  camera->Ops()->SetName(camera, "Eye");
  Place(camera, 800, -700, 2600);
  auto* marker = NewUnit<auGeometry>("auGroup");
  made_.pop_back();
  const attachInfo under{camera, nullptr};
  FrameEditRecorder().Attach(marker, &under);
  history->Clear();
  const auto children = [&] {
    std::vector<std::string> names;
    for (frObject* c = camera->Ops()->GetDownObj(camera); c; c = c->Ops()->GetRightObj(c))
      names.push_back(NameOf(c));
    return names;
  };

  camera->CameraOps()->UIMakeViewCube(camera);
  frObject* first = camera->Ops()->GetDownObj(camera);
  camera->CameraOps()->UIMakeViewCube(camera);
  ASSERT_EQ(children(), (std::vector<std::string>{"EyeBounds", NameOf(marker)}));
  auto* box = static_cast<auBBox*>(camera->Ops()->GetDownObj(camera));
  EXPECT_NE(static_cast<frObject*>(box), first);
  ASSERT_TRUE(IsKindNamed(box->GetClass(), "auBBox"));

  const auto vertex = [&](INT32 i) {
    vertInfo v{i, {}, {}};
    box->PolyOps()->GetVertInfo(box, &v);
    return std::vector<REAL>{v.point[0], v.point[1], v.point[2]};
  };
  EXPECT_EQ(vertex(0), (std::vector<REAL>{-106, -80, -93}));
  EXPECT_EQ(vertex(6), (std::vector<REAL>{106, 80, 93}));
  fxMat4 placed;
  box->GeoOps()->GetRelMatrix(box, &placed);
  EXPECT_EQ((std::vector<REAL>{placed.mX, placed.mY, placed.mZ}), (std::vector<REAL>{0, 0, 800}));
  const ctColor color = box->GetMdGeom()->wireColor;
  EXPECT_EQ((std::vector<INT32>{color.red, color.green, color.blue, color.alpha}),
            (std::vector<INT32>{128, 0, 128, 0}));
  EXPECT_EQ(box->GeoOps()->GetRenderStyle(box), mdMAT_WIREFRAME);
  EXPECT_EQ(box->PolyOps()->GetCull(box), -1);
  EXPECT_EQ(box->editLevel, geoObjectEdit);

  history->Undo();
  EXPECT_EQ(camera->Ops()->GetDownObj(camera), first);
  EXPECT_EQ(children().size(), 2u);
  history->Undo();
  EXPECT_EQ(children(), std::vector<std::string>{NameOf(marker)});
}

// The view window's settings exchange the camera's projection and light
// model: applied, undone and redone.
TEST_F(CameraUnitTest, CameraSettingsAreAppliedAndUndone) {
  UndoHistory* history = host_->undoHistory;
  history->SetLimit(-1);
  auto* view = NewUnit("dgRnView");
  Camera* camera = view->GetMdCamera();
  const mdCameraSettings before = camera->attributes;
  const mdLightModelAttributes lightBefore = camera->lightModel;
  const mdCameraSettings after = {500, -100, 900, TRUE, {100, 50}};
  mdLightModelAttributes lightAfter = lightBefore;
  lightAfter.fogActive = !lightBefore.fogActive;
  lightAfter.fogBounds[1] = 1234;
  FrameEditRecorder().CameraSettings(view, &after, &lightAfter);
  auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  EXPECT_TRUE(same(camera->attributes, after));
  EXPECT_TRUE(same(camera->lightModel, lightAfter));
  history->Undo();
  EXPECT_TRUE(same(camera->attributes, before));
  EXPECT_TRUE(same(camera->lightModel, lightBefore));
  history->Redo();
  EXPECT_TRUE(same(camera->attributes, after));
  history->Clear();
}

// A view turned to look at a unit keeps its place; its z axis runs to the
// unit's world position.
TEST_F(CameraUnitTest, PointAtTurnsTheViewTowardsTheUnit) {
  auto* view = NewUnit("dgRnView");
  auto* target = NewUnit<auGeometry>("auGeometry");
  fxMat4 place = fxIdentityMat4;
  const fxVect3 from = {10, 0, 0}, to = {10, 0, -90};
  fxMat4PostTranslate(place, from);
  view->GeoOps()->SetRelMatrix(view, &place);
  place = fxIdentityMat4;
  fxMat4PostTranslate(place, to);
  target->GeoOps()->SetRelMatrix(target, &place);
  view->ViewOps()->PointAt(view, target);
  fxMat4 world;
  view->GeoOps()->GetWorldMatrix(view, &world);
  EXPECT_NEAR(world.mX, 10, 1e-4f);
  EXPECT_NEAR(world.mZ, 0, 1e-4f);
  EXPECT_NEAR(world.mZX, 0, 1e-4f);
  EXPECT_NEAR(world.mZZ, -1, 1e-4f);
  EXPECT_NEAR(world.mYY, 1, 1e-4f);
}

// Through a recording device (the eye at z = -d, the screen plane at 0) a
// camera 1000 in front of the screen, looking along z, shows its hither and
// yon points on one line of sight: at the sub-object level a bound find
// selects both in order, a point find the nearer; away from them, at
// another level or for another kind, nothing is found.
TEST_F(CameraUnitTest, ACamerasPlanePointsArePickedAtTheSubObjectLevel) {
  RecordingRenderDevice device(host_);
  auto* camera = NewUnit("dgRnCamera");
  camera->GeoOps()->SetRelMatrix(camera, &fxIdentityMat4);
  fxMat4 view = fxIdentityMat4;
  view.mZ = 1000;
  REAL centre[3] = {};
  const fxVect3 hitherAt = {0, 0, 1000 + 800 - 700};
  device.ops()->ProjectPoint(device.device(), 3, 0, hitherAt, centre);
  struct Case {
    const char* what;
    INT32 findHow;
    INT32 level;
    INT32 kind;
    REAL dx;
    std::vector<INT32> selected;
  };
  const Case cases[] = {
      {"bound: both points", FIND_SUBPART_BY_BOUND, geoSubEdit, kPartVertex, 0, {0, 1}},
      {"point: the nearer", FIND_SUBPART_BY_2D_POINT, geoSubEdit, kPartVertex, 0, {0}},
      {"bound, away from them", FIND_SUBPART_BY_BOUND, geoSubEdit, kPartVertex, 30, {}},
      {"bound at the object level", FIND_SUBPART_BY_BOUND, geoObjectEdit, kPartVertex, 0, {}},
      {"bound for faces", FIND_SUBPART_BY_BOUND, geoSubEdit, kPartFace, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera->GeoOps()->SetEditLevel(camera, c.level);
    auFindRecord rec{};
    rec.viewMat = view;
    rec.render = device.device();
    const INT32 x = static_cast<INT32>(centre[0] + c.dx), y = static_cast<INT32>(centre[1]);
    rec.rect[0] = x - 2;
    rec.rect[1] = y - 2;
    rec.rect[2] = x + 2;
    rec.rect[3] = y + 2;
    rec.bestDepth = 1e30f;
    frSelect head;
    head.SetEntry(SelectKey{nullptr, c.kind, -1, 0, 0});
    INT32 found = 7;  // left alone when nothing is found
    camera->UnitOps()->Find(camera, c.findHow, &rec, &found, &head);
    std::vector<INT32> indices;
    for (const frSelect* n = &head; n; n = n->Next())
      if (n->entry.object) indices.push_back(n->entry.index);
    EXPECT_EQ(indices, c.selected);
    EXPECT_EQ(found, c.selected.empty() ? 7 : 1);
    if (c.findHow == FIND_SUBPART_BY_2D_POINT) EXPECT_NEAR(rec.bestDepth, centre[2], 1e-3f);
    head.Clear();
  }
}

// Before the scene the selected plane point is drawn with the engine
// object's id; after it, for the whole object, the camera's axes when the
// device shows axes.
TEST_F(CameraUnitTest, TheSelectedPlanePointAndTheAxesAreDrawn) {
  RecordingRenderDevice device(host_);
  auto* camera = NewUnit("dgRnCamera");
  camera->GeoOps()->SetRelMatrix(camera, &fxIdentityMat4);
  camera->SetObjId(9);
  fxMat4 view = fxIdentityMat4;
  view.mZ = 100;
  XformRec xform{0, device.device(), infoXForm_PreRender, &view};
  struct Case {
    INT32 index;
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {0, {"SetObjectInfo(9)", "RenderSelectVert([0 0 200])", "SetObjectInfo(0)"}},
      {1, {"SetObjectInfo(9)", "RenderSelectVert([0 0 3500])", "SetObjectInfo(0)"}},
      {2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    device.ClearLog();
    camera->UnitOps()->RenderSelectPart(camera, kPartVertex, c.index, &xform);
    EXPECT_EQ(device.Texts(), c.drawn);
  }
  xform.xformInfo = infoXForm_PostRender;
  device.ClearLog();
  camera->UnitOps()->RenderSelectPart(camera, kPartVertex, 0, &xform);
  device.ops()->SetRenderFlag(device.device(), rlFlags_SHOW_AXIS, FALSE);
  camera->UnitOps()->RenderSelectPart(camera, kPartObject, -1, &xform);
  EXPECT_TRUE(device.Texts("RenderSelectVert").empty());
  EXPECT_TRUE(device.Texts("RenderAxis").empty());
  device.ops()->SetRenderFlag(device.device(), rlFlags_SHOW_AXIS, TRUE);
  camera->UnitOps()->RenderSelectPart(camera, kPartObject, -1, &xform);
  EXPECT_EQ(device.Texts("RenderAxis").size(), 1u);
}

}  // namespace
