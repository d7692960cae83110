// The geometry unit's editing on real units of a host holding every class,
// with an undo history for their commands: the degree-of-freedom
// conversions and drag steps against the numpy reference
// (tests/tools/geometry_reference.py), grid values, constraints on a drag,
// the edit-transform palette, keypad nudges, picking the centre and the
// move tool's axis handles through a recording render device, drawing the
// selection, the refusals of a move and of a locked unit, the
// inverse-kinematics steps, and placements that leave a unit as it is
// under a parent scaled to 0.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/PoolTestKit.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxAxisAmount.h"
#include "core/math/fxEuler.h"
#include "core/objects/spObjRefTable.h"
#include "core/render/ctColor.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/trText.h"
#include "frame/GeometryTestMat.h"
#include "frame/auClassOps.h"
#include "frame/auFindRecord.h"
#include "frame/auGeometry.h"
#include "frame/auLayer.h"
#include "frame/auToolAccess.h"
#include "frame/frBuilderAccess.h"
#include "frame/frSelect.h"
#include "platform/win/PlaySound.h"
#include "support/RecordingRenderDevice.h"

namespace {

struct GeoRefDofCase {
  INT32 type;
  REAL dof[7];
  REAL matrix[12];
  REAL back[7];
};
struct GeoRefDragCase {
  const char* name;
  INT32 how;
  BOOL objectRelative;
  BOOL underParent;
  REAL step[12];
  REAL expected[12];
};
struct GeoRefKeypadCase {
  INT32 key;
  BOOL objectRelative;
  REAL expected[12];
};
#include "data/frame/GeometryReference.inc"

// Euler XYZ angles in degrees, then a move.
fxMat4 Turned(REAL ax, REAL ay, REAL az, REAL x, REAL y, REAL z) {
  static const INT32 kXYZ[3] = {0, 1, 2};
  const fxVect3 angles = {ax, ay, az};
  fxMat4 m;
  fxEulerToMat4(angles, m, kXYZ);
  m.mX = x;
  m.mY = y;
  m.mZ = z;
  return m;
}

::testing::AssertionResult MatNear(const fxMat4& actual, const fxMat4& expected, REAL tolerance) {
  for (INT32 i = 0; i < 12; ++i) {
    const REAL a = (&actual.mXX)[i], e = (&expected.mXX)[i];
    if (!(std::fabs(a - e) <= tolerance)) {
      std::string text =
          "element " + std::to_string(i) + ": " + std::to_string(a) + " vs " + std::to_string(e);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// The application's side for the tests: the move tool, the preference and
// the active view's camera, as each test sets them.
struct TestTool {
  static auMoveToolState& State() {
    static auMoveToolState state{};
    return state;
  }
  static BOOL& ObjectRelative() {
    static BOOL on = FALSE;
    return on;
  }
  static BOOL& HasCamera() {
    static BOOL has = FALSE;
    return has;
  }
  static fxMat4& Camera() {
    static fxMat4 camera = fxIdentityMat4;
    return camera;
  }
  static constexpr auToolAccess kAccess = {
      .MoveToolState = []() -> auMoveToolState* { return &State(); },
      .IsObjectRelative = []() -> BOOL { return ObjectRelative(); },
      .GetActiveCameraMatrix = [](fxMat4* m) -> BOOL {
        if (HasCamera()) *m = Camera();
        return HasCamera();
      },
      .OpenViewWindow = nullptr,
  };
};

// The units' update notices of reason 3.
std::vector<frObject*>& Updates() {
  static std::vector<frObject*> updates;
  return updates;
}

class GeometryEditTest : public testing::Test {
 protected:
  GeometryEditTest() {
    // The support service, which plays the system's sound.
    if (!h_.host()->GetOsSup()) {
      void* support = nullptr;
      if (CreateOsSupSvc(h_.host(), &support) == 0) h_.host()->SetService(spSvcOSSUP, support);
    }
    history_->SetLimit(-1);
    previousHistory_ = frObject::SetEditHistory(history_);
    previousAccess_ = SetToolAccess(&TestTool::kAccess);
    TestTool::State() = auMoveToolState{};
    TestTool::ObjectRelative() = FALSE;
    TestTool::HasCamera() = FALSE;
    previousSink_ = frObject::GetUpdateSink();
    frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) {
      if (reason == 3) Updates().push_back(o);
    });
    Updates().clear();
  }
  ~GeometryEditTest() override {
    frObject::SetUpdateSink(previousSink_);
    SetToolAccess(previousAccess_);
    frObject::SetEditHistory(previousHistory_);
    delete history_;
    pool_->vtbl->Release(pool_);
  }

  auGeometry* NewGeo(const char* className = "auGeometry", frObject* parent = nullptr) {
    auto* cls = static_cast<auClass*>(h_.Find(className));
    return static_cast<auGeometry*>(auClassOps::NewUnit(cls, parent, pool_, nullptr));
  }
  static void SetRel(auGeometry* u, const fxMat4& m) { u->GeoOps()->SetRelMatrix(u, &m); }
  static fxMat4 Rel(auGeometry* u) {
    fxMat4 m;
    u->GeoOps()->GetRelMatrix(u, &m);
    return m;
  }
  static fxMat4 World(auGeometry* u) {
    fxMat4 m;
    u->GeoOps()->GetWorldMatrix(u, &m);
    return m;
  }
  static INT32 Send(auGeometry* u, INT32 message, void* data, INT32 type = 1) {
    return u->Ops()->HandleMessage(u, message, type, -1, data);
  }
  // One drag: memo, one step, end, in one undo group.
  void Drag(auGeometry* u, INT32 how, void* where) {
    history_->BeginGroup();
    XformRec xform{};
    xform.xformHow = how;
    xform.xformWhere = where;
    Send(u, 2, nullptr);
    Send(u, 3, &xform);
    Send(u, 4, nullptr);
    history_->EndGroup();
  }

  // A pool with its object-reference table, which layers are reached by.
  static Pool* WithRefTable(Pool* pool) {
    if (!ObjRefTableOfPool(pool)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
    return pool;
  }

  PoolHost h_;
  Pool* pool_ = WithRefTable(h_.NewPool());
  UndoHistory* history_ = new UndoHistory;
  UndoHistory* previousHistory_ = nullptr;
  const auToolAccess* previousAccess_ = nullptr;
  frUpdateSink previousSink_ = nullptr;
};

// Every dofType converts both ways as the reference does; a matrix read
// back rebuilds the components within 0.001 degrees; other codes leave the
// output as it was.
TEST_F(GeometryEditTest, ConversionsOfEveryDofTypeMatchTheReference) {
  auGeometry* u = NewGeo();
  const auGeometryMethods* ops = u->GeoOps();
  for (const GeoRefDofCase& c : kGeoRefDofCases) {
    SCOPED_TRACE(c.type);
    fxMat4 m = fxIdentityMat4;
    ops->DOFToMatrix(u, c.type, c.dof, &m);
    EXPECT_TRUE(MatNear(m, MatOf(c.matrix), 1e-5f));
    REAL dof[7] = {};
    const fxMat4 given = MatOf(c.matrix);
    ops->MatrixToDOF(u, c.type, &given, dof);
    for (INT32 i = 0; i < 7; ++i) {
      EXPECT_NEAR(dof[i], c.back[i], 1e-3) << i;
      EXPECT_NEAR(dof[i], c.dof[i], 1e-3) << i;  // the round trip
    }
    EXPECT_TRUE(MatNear(given, MatOf(c.matrix), 0)) << "the matrix given is left as it is";
  }
  for (INT32 code : {0, 64, 71, 133, 135}) {
    SCOPED_TRACE(code);
    REAL dof[7] = {9, 9, 9, 9, 9, 9, 9};
    fxMat4 m = GeoTestMat(3, 1, 2, 3);
    ops->MatrixToDOF(u, code, &m, dof);
    ops->DOFToMatrix(u, code, dof, &m);
    for (REAL v : dof) EXPECT_EQ(v, 9);
    EXPECT_TRUE(MatNear(m, GeoTestMat(3, 1, 2, 3), 0));
  }
}

TEST_F(GeometryEditTest, GridValueIsTheNearestMultiple) {
  auGeometry* u = NewGeo();
  for (const auto& c : kGeoRefGridValues)
    EXPECT_NEAR(u->GeoOps()->GridValue(u, c[0], c[1]), c[2], 1e-5) << c[0] << " on " << c[1];
  // A grid of 0 leaves the value rather than make it NaN.
  EXPECT_EQ(u->GeoOps()->GridValue(u, 3.5f, 0), 3.5f);
}

// Object- and screen-relative steps under a turned parent and without one,
// Norm and DOFInc steps, each a drag that undo takes back as one step.
TEST_F(GeometryEditTest, DragStepsMatchTheReference) {
  for (const GeoRefDragCase& c : kGeoRefDragCases) {
    SCOPED_TRACE(c.name);
    auGeometry* parent = NewGeo();
    SetRel(parent, MatOf(kGeoRefParent));
    auGeometry* u = NewGeo("auGeometry", c.underParent ? parent : nullptr);
    SetRel(u, MatOf(kGeoRefApply));
    TestTool::ObjectRelative() = c.objectRelative;
    REAL step[12];
    for (INT32 i = 0; i < 12; ++i) step[i] = c.step[i];
    Drag(u, c.how, step);
    EXPECT_TRUE(MatNear(Rel(u), MatOf(c.expected), 1e-4f));
    EXPECT_TRUE(MatNear(u->applyMat, MatOf(c.expected), 1e-4f)) << "the drag matrix follows";
    history_->Undo();
    EXPECT_TRUE(MatNear(Rel(u), MatOf(kGeoRefApply), 1e-6f));
  }
  // An increment without a geometry parent, and a kind of step the unit
  // does not know, change nothing.
  auGeometry* alone = NewGeo();
  SetRel(alone, MatOf(kGeoRefApply));
  REAL inc[12] = {0, 0, 0, 5, 0, 0, 1};
  Drag(alone, howXForm_DOFInc, inc);
  Drag(alone, howXForm_Time, inc);
  EXPECT_TRUE(MatNear(Rel(alone), MatOf(kGeoRefApply), 1e-6f));
}

// The keypad moves the unit by the grid step of the dominant axis in the
// parent's frame, the screen step turned by the active view's camera;
// other keys, and a unit without a geometry parent, do not move.
TEST_F(GeometryEditTest, KeypadNudgesMoveByTheGridStep) {
  TestTool::HasCamera() = TRUE;
  TestTool::Camera() = MatOf(kGeoRefCamera);
  for (const GeoRefKeypadCase& c : kGeoRefKeypadCases) {
    SCOPED_TRACE(c.key);
    auGeometry* parent = NewGeo();
    SetRel(parent, MatOf(kGeoRefParent));
    auGeometry* u = NewGeo("auGeometry", parent);
    SetRel(u, MatOf(kGeoRefApply));
    TestTool::ObjectRelative() = c.objectRelative;
    INT32 key = c.key;
    Send(u, 50, &key);
    EXPECT_TRUE(MatNear(Rel(u), MatOf(c.expected), 1e-4f));
    history_->Undo();
    EXPECT_TRUE(MatNear(Rel(u), MatOf(kGeoRefApply), 1e-6f)) << "one undo step";
  }
  auGeometry* parent = NewGeo();
  auGeometry* u = NewGeo("auGeometry", parent);
  auGeometry* alone = NewGeo();
  for (INT32 key : {53, 55, 0}) Send(u, 50, &key);
  INT32 six = 54;
  Send(alone, 50, &six);
  EXPECT_TRUE(MatNear(Rel(u), fxIdentityMat4, 0));
  EXPECT_TRUE(MatNear(Rel(alone), fxIdentityMat4, 0));
}

// Lock bit 3 (x) with range 0 to 10: a drag to x = 12 stops at 10 and so
// does the drag matrix; a further step that the clamp brings back to the
// present placement changes nothing and sends no update.
TEST_F(GeometryEditTest, ALockedComponentClampsTheDragAndItsMatrix) {
  auGeometry* u = NewGeo();
  u->constraint.lockFlags = 1 << 3;
  u->constraint.minRange[3] = 0;
  u->constraint.maxRange[3] = 10;
  SetRel(u, GeoTestMat(1, 4, 1, 0));
  fxMat4 step = GeoTestMat(1, 8, 0, 0);
  Drag(u, howXForm_Matrix4, &step);
  EXPECT_TRUE(MatNear(Rel(u), GeoTestMat(1, 10, 1, 0), 1e-5f));
  EXPECT_TRUE(MatNear(u->applyMat, GeoTestMat(1, 10, 1, 0), 1e-5f));

  Updates().clear();
  step = GeoTestMat(1, 5, 0, 0);
  history_->BeginGroup();
  XformRec xform{howXForm_Matrix4, nullptr, 0, &step};
  Send(u, 3, &xform);
  history_->EndGroup();
  EXPECT_TRUE(MatNear(Rel(u), GeoTestMat(1, 10, 1, 0), 1e-5f));
  EXPECT_TRUE(Updates().empty());

  // With a grid on y (step 0.5) a drag lands on the grid.
  u->constraint.gridFlags = 1 << 4;
  u->constraint.grids[4] = 0.5f;
  step = GeoTestMat(1, 0, 0.3f, 0);
  Drag(u, howXForm_Matrix4, &step);
  EXPECT_NEAR(Rel(u).mY, 1.5f, 1e-5);
}

// The palette in world mode with no component given leaves the unit where
// it is under a moved and turned parent; a given world component lands in
// the world; the current placement is recorded for undo.
TEST_F(GeometryEditTest, PaletteSetsGivenComponentsInWorldOrRelativeValues) {
  auGeometry* parent = NewGeo();
  SetRel(parent, Turned(30, -20, 45, 5, -3, 8));
  auGeometry* u = NewGeo("auGeometry", parent);
  SetRel(u, Turned(0, 25, 10, 1, 2, 3));
  const fxMat4 world = World(u), rel = Rel(u);

  for (INT32 order : {0, -1}) {
    SCOPED_TRACE(order);
    PartialXForm rec{};
    rec.axisOrder[0] = order;
    rec.axisOrder[1] = 1;
    rec.axisOrder[2] = 2;
    rec.world = TRUE;
    Send(u, 49, &rec);
    EXPECT_TRUE(MatNear(World(u), world, 1e-4f));
  }

  PartialXForm rec{};
  rec.axisOrder[0] = 0;
  rec.axisOrder[1] = 1;
  rec.axisOrder[2] = 2;
  rec.world = TRUE;
  rec.values[3] = 20;
  rec.given[3] = 1;
  history_->BeginGroup();
  Send(u, 49, &rec);
  history_->EndGroup();
  EXPECT_NEAR(World(u).mX, 20, 1e-4);
  EXPECT_NEAR(World(u).mY, world.mY, 1e-4);
  history_->Undo();
  EXPECT_TRUE(MatNear(Rel(u), rel, 1e-4f));

  // Relative values: the scale component.
  rec.world = FALSE;
  rec.given[3] = 0;
  rec.values[6] = 2;
  rec.given[6] = 1;
  Send(u, 49, &rec);
  EXPECT_NEAR(fxVect3Magnitude(Rel(u).Row(0)), 2, 1e-4);
  EXPECT_NEAR(Rel(u).mZ, rel.mZ, 1e-4);
}

// Picking through a recording render device with the view of a 320 x 240
// screen (eye at z = -d, the screen plane at z = 0).
class GeometryPickTest : public GeometryEditTest {
 protected:
  // The pick rectangle of 4 x 4 pixels around a point.
  auFindRecord Around(REAL x, REAL y) {
    auFindRecord rec{};
    rec.viewMat = fxIdentityMat4;
    rec.render = device_.device();
    const INT32 ix = static_cast<INT32>(x), iy = static_cast<INT32>(y);
    rec.rect[0] = ix - 2;
    rec.rect[1] = iy - 2;
    rec.rect[2] = ix + 2;
    rec.rect[3] = iy + 2;
    rec.bestDepth = 1e30f;
    return rec;
  }
  // HFind from u with an entry of the kind asked for.
  INT32 Pick(auGeometry* u, INT32 kind, auFindRecord* rec, frSelect* select, INT32 index = -1) {
    select->SetEntry(SelectKey{nullptr, kind, index, 0, 0});
    INT32 found = 0;
    u->UnitOps()->HFind(u, FIND_SUBPART_BY_BOUND, rec, &found, select);
    return found;
  }

  // The last call of that operation.
  const RecordedCall& Call(const char* name) {
    const RecordedCall* last = nullptr;
    for (const RecordedCall& c : device_.Calls())
      if (c.name == name) last = &c;
    return *last;
  }

  RecordingRenderDevice device_{h_.host()};
};

TEST_F(GeometryPickTest, TheCentreIsPickedAtLevelsTwoAndFiveOnly) {
  auGeometry* u = NewGeo();
  SetRel(u, GeoTestMat(1, 30, -20, 0));
  REAL at[3];
  const fxVect3 origin = {30, -20, 0};
  device_.ops()->ProjectPoint(device_.device(), 3, 0, origin, at);
  for (INT32 level = 0; level <= 5; ++level) {
    SCOPED_TRACE(level);
    u->editLevel = level;
    auFindRecord rec = Around(at[0], at[1]);
    frSelect select;
    const BOOL expected = level == 2 || level == 5;
    EXPECT_EQ(Pick(u, 8, &rec, &select), expected ? 1 : 0);
    EXPECT_EQ(select.entry.object.get(), expected ? u : nullptr);
    if (expected) {
      EXPECT_EQ(select.entry.kind, 8);
      EXPECT_EQ(select.entry.index, 0);
    }
  }
  // An entry that asked for an index gets the centre as a new entry after it.
  u->editLevel = geoSubEdit;
  auFindRecord rec = Around(at[0], at[1]);
  frSelect head;
  frSelect* asked = new frSelect(&head);
  EXPECT_EQ(Pick(u, 8, &rec, asked, 3), 1);
  EXPECT_EQ(asked->entry.index, 3);
  ASSERT_NE(asked->Next(), nullptr);
  EXPECT_EQ(asked->Next()->entry.object.get(), u);
  // Away from the point nothing is found.
  head.Clear();
  rec = Around(at[0] + 20, at[1]);
  frSelect none;
  EXPECT_EQ(Pick(u, 8, &rec, &none), 0);
}

// The move tool's handles: X and Y of a unit at the view's centre, Z of a
// unit turned so that its Z axis runs along the view's x; of two handles
// under the pick point the nearer wins, in either order. The tool learns
// the axis, the unit, the unit's view origin and whether a handle was hit.
TEST_F(GeometryPickTest, AxisHandlesArePickedTheNearerWinning) {
  TestTool::State().active = TRUE;
  struct Case {
    fxMat4 placement;
    REAL x, y;  // the pick point on the screen
    INT32 axis;
  };
  const Case cases[] = {
      {fxIdentityMat4, 180, 120, 1},
      {fxIdentityMat4, 160, 100, 2},
      {Turned(0, 90, 0, 0, 0, 0), 180, 120, 3},
      {fxIdentityMat4, 160, 120, 0},  // the origin itself: no handle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    auGeometry* u = NewGeo();
    SetRel(u, c.placement);
    TestTool::State().axis = 0;
    TestTool::State().unit = nullptr;
    auFindRecord rec = Around(c.x, c.y);
    frSelect select;
    EXPECT_EQ(Pick(u, 11, &rec, &select, 4), c.axis ? 1 : 0);
    EXPECT_EQ(TestTool::State().hit, c.axis ? TRUE : FALSE);
    EXPECT_EQ(TestTool::State().axis, c.axis);
    if (c.axis) {
      EXPECT_EQ(select.entry.object.get(), u);
      EXPECT_EQ(select.entry.kind, 11);
      EXPECT_EQ(select.entry.index, 4);
      EXPECT_EQ(TestTool::State().unit, u);
    }
  }

  // Two units with an X handle under the point: the far one at the screen
  // plane, the near one halfway to the eye, moved left so that its handle
  // meets the ray.
  REAL d = 0;
  BOOL ortho = FALSE;
  device_.ops()->GetViewProject(device_.device(), &ortho, &d);
  for (BOOL nearFirst : {FALSE, TRUE}) {
    SCOPED_TRACE(nearFirst);
    auGeometry* group = NewGeo();
    auGeometry* first = NewGeo("auGeometry", group);
    auGeometry* second = NewGeo("auGeometry", group);
    auGeometry* nearUnit = nearFirst ? first : second;
    auGeometry* farUnit = nearFirst ? second : first;
    SetRel(nearUnit, GeoTestMat(1, -10, 0, -d / 2));
    SetRel(farUnit, fxIdentityMat4);
    auFindRecord rec = Around(180, 120);
    frSelect select;
    EXPECT_EQ(Pick(first, 11, &rec, &select), 1);
    EXPECT_EQ(select.entry.object.get(), nearUnit);
    EXPECT_EQ(TestTool::State().unit, nearUnit);
  }

  // At another edit level, or with the tool inactive, nothing is tried.
  auGeometry* u = NewGeo();
  for (INT32 level : {0, 2}) {
    u->editLevel = level;
    auFindRecord rec = Around(180, 120);
    frSelect select;
    EXPECT_EQ(Pick(u, 11, &rec, &select), 0);
  }
  u->editLevel = geoObjectEdit;
  TestTool::State().active = FALSE;
  auFindRecord rec = Around(180, 120);
  frSelect select;
  EXPECT_EQ(Pick(u, 11, &rec, &select), 0);
}

// The selection's box through world and view, and the axes with unit rows
// when the device shows axes; a hidden unit draws nothing.
TEST_F(GeometryPickTest, TheSelectionDrawsTheBoxAndTheAxes) {
  auGeometry* u = NewGeo();
  SetRel(u, GeoTestMat(2, 1, 2, 3));
  u->GetMdGeom()->relCube = fxCubeBounds{-1, -1, -1, 1, 1, 1};
  fxMat4 view = GeoTestMat(1, 0, 0, 100);
  XformRec xform{0, device_.device(), infoXForm_PostRender, &view};
  Send(u, 11, &xform);
  ASSERT_EQ(device_.Texts("RenderBounds").size(), 1u);
  EXPECT_TRUE(MatNear(MatOf(Call("RenderBounds").args[0].reals.data()), GeoTestMat(2, 1, 2, 103), 1e-6f));
  EXPECT_EQ(Call("RenderBounds").args[1].reals, (std::vector<REAL>{-1, -1, -1, 1, 1, 1}));
  EXPECT_TRUE(device_.Texts("RenderAxis").empty());

  device_.ops()->SetRenderFlag(device_.device(), 2, TRUE);
  device_.ClearLog();
  Send(u, 11, &xform);
  ASSERT_EQ(device_.Texts("RenderAxis").size(), 1u);
  EXPECT_TRUE(MatNear(MatOf(Call("RenderAxis").args[0].reals.data()), GeoTestMat(1, 1, 2, 103), 1e-6f));

  device_.ClearLog();
  xform.xformInfo = infoXForm_PreRender;
  Send(u, 11, &xform);
  u->GetMdObj()->flags |= mdOBJ_INVISIBLE;
  xform.xformInfo = infoXForm_PostRender;
  Send(u, 11, &xform);
  EXPECT_TRUE(device_.Texts("RenderBounds").empty());
}

// Message 17 to the unit's own child, itself or its present parent plays
// the system's sound and changes nothing; to another unit it makes the
// unit that unit's first child, keeping its world place.
TEST_F(GeometryEditTest, AMoveIntoItsOwnSubtreeIsRefusedWithTheSystemSound) {
  auGeometry* parent = NewGeo();
  auGeometry* u = NewGeo("auGeometry", parent);
  auGeometry* child = NewGeo("auGeometry", u);
  auGeometry* other = NewGeo();
  auGeometry* otherChild = NewGeo("auGeometry", other);
  SetRel(parent, GeoTestMat(2, 1, 0, 0));
  SetRel(other, Turned(0, 0, 90, 5, 5, 5));
  const fxMat4 world = World(u);
  for (auGeometry* target : {child, u, parent}) {
    platform::ClearSoundsPlayed();
    Send(u, 17, target);
    EXPECT_EQ(platform::SoundsPlayed().size(), 1u);
    EXPECT_EQ(u->Ops()->GetUpObj(u), parent);
    EXPECT_EQ(child->Ops()->GetUpObj(child), u);
  }
  platform::ClearSoundsPlayed();
  Send(u, 17, other);
  EXPECT_TRUE(platform::SoundsPlayed().empty());
  EXPECT_EQ(u->Ops()->GetUpObj(u), other);
  EXPECT_EQ(other->Ops()->GetDownObj(other), u);
  EXPECT_EQ(u->Ops()->GetRightObj(u), otherChild);
  EXPECT_TRUE(MatNear(World(u), world, 1e-5f));
}

// A locked unit ignores drags, removal, moves and placements from the
// palette.
TEST_F(GeometryEditTest, ALockedUnitIgnoresDragsRemovalAndPalettePlacements) {
  auGeometry* parent = NewGeo();
  auGeometry* u = NewGeo("auGeometry", parent);
  auGeometry* other = NewGeo();
  SetRel(u, GeoTestMat(1, 1, 2, 3));
  u->GeoOps()->SetEditLevel(u, geoLocked);
  fxMat4 step = GeoTestMat(1, 5, 0, 0);
  Drag(u, howXForm_Matrix4, &step);
  fxMat4 placement = GeoTestMat(3, 0, 0, 0);
  Send(u, 27, &placement);
  PartialXForm rec{};
  rec.values[3] = 50;
  rec.given[3] = 1;
  Send(u, 49, &rec);
  history_->BeginGroup();
  Send(u, 1, nullptr);
  history_->EndGroup();
  platform::ClearSoundsPlayed();
  Send(u, 17, other);
  EXPECT_EQ(platform::SoundsPlayed().size(), 1u);
  EXPECT_TRUE(MatNear(Rel(u), GeoTestMat(1, 1, 2, 3), 0));
  EXPECT_EQ(u->Ops()->GetUpObj(u), parent);

  // Unlocked, the palette's placement and the removal take effect.
  u->GeoOps()->SetEditLevel(u, geoObjectEdit);
  Send(u, 27, &placement);
  EXPECT_TRUE(MatNear(Rel(u), placement, 0));
  history_->BeginGroup();
  Send(u, 1, nullptr);
  history_->EndGroup();
  EXPECT_EQ(parent->Ops()->GetDownObj(parent), nullptr);
  history_->Undo();
  EXPECT_EQ(parent->Ops()->GetDownObj(parent), u);
}

// SetEditLevel keeps only the levels 0 to 2; message 18 changes the level
// through an undoable command only when it differs.
TEST_F(GeometryEditTest, EditLevels) {
  auGeometry* u = NewGeo();
  for (INT32 level : {2, 3, 4, 5, -1, 0}) u->GeoOps()->SetEditLevel(u, level);
  EXPECT_EQ(u->editLevel, geoLocked);
  INT32 level = geoSubEdit;
  Send(u, 18, &level);
  EXPECT_EQ(u->editLevel, geoSubEdit);
  Send(u, 18, &level);
  history_->Undo();
  EXPECT_EQ(u->editLevel, geoLocked);
}

// ikFollowAngle turns at most 10 degrees a call, however far the target;
// a smaller turn is taken whole. Straight behind, the cosine of two
// opposite unit vectors comes out a little below -1 (-1.00000012 for the
// last case): the turn is still 10 degrees, not NaN.
TEST_F(GeometryEditTest, IkFollowAngleTurnsAtMostTenDegrees) {
  struct Case {
    fxVect3 pivot, follow, target;
    REAL degrees;  // the turn expected
  };
  const Case cases[] = {
      {{10, 0, 0}, {10, 0, 0}, {0, 10, 0}, 10},         // a quarter turn
      {{10, 0, 0}, {10, 0, 0}, {-10, 0.0001f, 0}, 10},  // almost behind
      {{10, 0, 0}, {10, 0, 0}, {10 * std::cos(0.05f), 10 * std::sin(0.05f), 0}, 2.8647890f},  // 0.05 radians
      {{0.37f, 0.88f, 1.3f}, {0, 0, 0}, {-0.74f, -1.76f, -2.6f}, 10},  // straight behind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    auGeometry* u = NewGeo();
    fxVect3 follow = {c.follow[0], c.follow[1], c.follow[2]};
    u->GeoOps()->ikFollowAngle(u, &c.target, &follow, &c.pivot, 1);
    fxMat4 rel = Rel(u);
    REAL axis[3];
    REAL angle = 0;
    fxRotationToAxisAmount(rel, axis, &angle);
    EXPECT_NEAR(angle * 57.29578f, c.degrees, 1e-3);
    EXPECT_TRUE(MatNear(u->applyMat, Rel(u), 1e-6f));
    EXPECT_NEAR(fxVect3Magnitude(follow), fxVect3Magnitude(c.follow), 1e-4) << "the follow point turns along";
  }
}

// ikHFollow turns the units up to, not including, the child of a model.
TEST_F(GeometryEditTest, IkHFollowStopsAtAModel) {
  auGeometry* model = NewGeo("auModel");
  auGeometry* upper = NewGeo("auGeometry", model);
  auGeometry* lower = NewGeo("auGeometry", upper);
  SetRel(lower, GeoTestMat(1, 10, 0, 0));
  const fxVect3 target = {0, 15, 0};
  fxVect3 follow = {12, 0, 0};
  lower->GeoOps()->ikHFollow(lower, &target, &follow, 0.001f, 1);
  EXPECT_FALSE(MatNear(Rel(lower), GeoTestMat(1, 10, 0, 0), 1e-3f)) << "the lower unit turned";
  EXPECT_TRUE(MatNear(Rel(upper), fxIdentityMat4, 0));
  EXPECT_TRUE(MatNear(Rel(model), fxIdentityMat4, 0));
}

// ikMatch with lock bit 8: a unit held in place asks its ancestors, nearest
// first, to move by 0.2 of the remaining world offset; without the bit the
// ancestors stay.
TEST_F(GeometryEditTest, IkMatchMovesAncestorsByFifthSteps) {
  for (BOOL ancestors : {TRUE, FALSE}) {
    SCOPED_TRACE(ancestors);
    auGeometry* top = NewGeo();
    auGeometry* parent = NewGeo("auGeometry", top);
    auGeometry* u = NewGeo("auGeometry", parent);
    SetRel(parent, GeoTestMat(1, 1, 0, 0));
    u->constraint.lockFlags = (ancestors ? 0x100 : 0) | (7 << 3);  // position held at 0
    const fxMat4 target = GeoTestMat(1, 11, 0, 0);
    const REAL distance = u->GeoOps()->ikMatch(u, &target);
    EXPECT_TRUE(MatNear(Rel(u), fxIdentityMat4, 1e-5f));
    EXPECT_TRUE(MatNear(Rel(parent), GeoTestMat(1, ancestors ? 3 : 1, 0, 0), 1e-5f));
    EXPECT_TRUE(MatNear(Rel(top), fxIdentityMat4, 0)) << "the parent took the step unhindered";
    EXPECT_NEAR(distance, ancestors ? 0 : 10, 1e-5);
  }
}

// Under a parent scaled to 0 nothing can be inverted: picking finds nothing
// and the placements that go through an inverse stay as they were.
TEST_F(GeometryPickTest, ASingularParentLeavesPlacementsAndPicksNothing) {
  auGeometry* parent = NewGeo();
  auGeometry* u = NewGeo("auGeometry", parent);
  SetRel(parent, GeoTestMat(0, 5, 0, 0));
  SetRel(u, GeoTestMat(1, 1, 2, 3));
  const fxMat4 rel = Rel(u);

  TestTool::State().active = TRUE;
  auFindRecord rec = Around(160, 120);
  frSelect select;
  EXPECT_EQ(Pick(u, 11, &rec, &select), 0);

  const fxVect3 target = {9, 9, 9};
  fxVect3 follow = {1, 1, 1};
  u->GeoOps()->ikFollowPos(u, &target, &follow);
  u->GeoOps()->ikFollowAngle(u, &target, &follow, &follow, 1);
  u->GeoOps()->ikMatch(u, &rec.viewMat);
  const fxMat4 delta = GeoTestMat(1, 4, 4, 4);
  u->GeoOps()->SetWorldMatrixThruStart(u, &delta, FALSE, FALSE);
  PartialXForm partial{};
  partial.world = TRUE;
  Send(u, 49, &partial);
  fxMat4 step = GeoTestMat(1, 1, 0, 0);
  Drag(u, howXForm_Matrix4, &step);
  EXPECT_TRUE(MatNear(Rel(u), rel, 0));
  for (INT32 i = 0; i < 3; ++i) EXPECT_EQ(follow[i], 1) << "the follow point stays";
}

// Scale removal puts each unit's accumulated scale into its engine
// object's bounds and leaves unit rows; a unit scaled to nothing (rows
// shorter than 0.00001) keeps its rows and counts its scale as 1.
TEST_F(GeometryEditTest, ScaleRemovalMovesTheScaleIntoTheGeometry) {
  auGeometry* u = NewGeo();
  auGeometry* child = NewGeo("auGeometry", u);
  auGeometry* flat = NewGeo("auGeometry", u);
  SetRel(u, GeoTestMat(2, 1, 0, 0));
  SetRel(child, GeoTestMat(3, 0, 1, 0));
  const fxMat4 squashed = GeoTestMat(0, 0, 3, 0);
  SetRel(flat, squashed);
  for (auGeometry* g : {u, child, flat}) {
    g->GetMdGeom()->relRadius = 1;
    g->GetMdGeom()->relCube = fxCubeBounds{-1, -1, -1, 1, 1, 1};
  }
  history_->BeginGroup();
  Send(u, 42, nullptr);
  history_->EndGroup();
  EXPECT_NEAR(child->GetMdGeom()->relCube.maxx, 6, 1e-5);
  EXPECT_NEAR(child->GetMdGeom()->relRadius, 6, 1e-5);
  EXPECT_NEAR(flat->GetMdGeom()->relRadius, 2, 1e-5) << "the parent's 2 times 1";
  EXPECT_TRUE(MatNear(Rel(u), GeoTestMat(1, 1, 0, 0), 1e-6f));
  EXPECT_TRUE(MatNear(Rel(child), GeoTestMat(1, 0, 1, 0), 1e-6f));
  EXPECT_TRUE(MatNear(Rel(flat), squashed, 0)) << "its rows not turned into (0, 0, 1)";
  EXPECT_TRUE(child->GetMdGeom()->GetGeomFlag(mdGEOM_RELMAT_CHANGED));
  EXPECT_EQ(h_.host()->GetOsSup()->cursorShape, 1) << "the wait cursor is gone";
  history_->Undo();
  EXPECT_TRUE(MatNear(Rel(child), GeoTestMat(3, 0, 1, 0), 1e-6f));
}

// Start placements and presets: set from the subtree's placements and put
// back through undoable commands.
TEST_F(GeometryEditTest, StartPlacementsAndPresetsComeBack) {
  auGeometry* u = NewGeo();
  auGeometry* child = NewGeo("auGeometry", u);
  SetRel(u, GeoTestMat(1, 1, 0, 0));
  SetRel(child, GeoTestMat(1, 0, 2, 0));
  Send(u, 40, nullptr);
  EXPECT_TRUE(MatNear(child->absStartMat, GeoTestMat(1, 1, 2, 0), 0));
  u->GeoOps()->HGetGeomPreset(u, 2);
  SetRel(u, GeoTestMat(5, 5, 5, 5));
  SetRel(child, GeoTestMat(5, 5, 5, 5));
  Send(u, 41, nullptr);
  EXPECT_TRUE(MatNear(Rel(u), GeoTestMat(1, 1, 0, 0), 0));
  EXPECT_TRUE(MatNear(Rel(child), GeoTestMat(1, 0, 2, 0), 0));
  SetRel(child, GeoTestMat(5, 5, 5, 5));
  history_->BeginGroup();
  u->GeoOps()->UIHSetGeomPreset(u, 2);
  u->GeoOps()->UIHSetGeomPreset(u, 3);  // no such preset
  history_->EndGroup();
  EXPECT_TRUE(MatNear(Rel(child), GeoTestMat(1, 0, 2, 0), 0));
  history_->Undo();
  EXPECT_TRUE(MatNear(Rel(child), GeoTestMat(5, 5, 5, 5), 0));
}

// Message 36 sets the engine's wire colour through an undoable property
// change.
TEST_F(GeometryEditTest, TheWireColourChangesWithUndo) {
  auGeometry* u = NewGeo();
  const ctColor before = u->GetMdGeom()->wireColor;
  ctColor red{255, 0, 0, 255};
  Send(u, 36, &red);
  EXPECT_EQ(u->GetMdGeom()->wireColor.red, 255);
  EXPECT_EQ(u->GetMdGeom()->wireColor.green, 0);
  history_->Undo();
  EXPECT_EQ(u->GetMdGeom()->wireColor.red, before.red);
  EXPECT_EQ(u->GetMdGeom()->wireColor.green, before.green);
}

// A world change through the start placement: the world start times the
// change, taken into the parent's space, with the start's position or
// rotation kept when asked.
TEST_F(GeometryEditTest, WorldChangeThroughTheStartPlacement) {
  auGeometry* parent = NewGeo();
  auGeometry* u = NewGeo("auGeometry", parent);
  SetRel(parent, GeoTestMat(1, 10, 0, 0));
  SetRel(u, Turned(0, 0, 90, 1, 2, 3));
  u->GeoOps()->HSetStartMatrix(u, FALSE);
  const fxMat4 delta = Turned(0, 0, 90, 0, 0, 5);
  struct Case {
    BOOL lockPos, lockRot;
    fxMat4 expected;
  };
  const Case cases[] = {
      {FALSE, FALSE, Turned(0, 0, 180, -12, 11, 8)},  // (11, 2, 3) turned 90 about Z, moved, less the parent
      {TRUE, FALSE, Turned(0, 0, 180, 1, 2, 3)},
      {FALSE, TRUE, Turned(0, 0, 90, -12, 11, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lockPos << c.lockRot);
    u->GeoOps()->SetWorldMatrixThruStart(u, &delta, c.lockPos, c.lockRot);
    EXPECT_TRUE(MatNear(Rel(u), c.expected, 1e-5f));
  }
}

// Ungrouping: the children move to the unit's parent in order, before the
// unit's right neighbour, keeping their world places; the unit goes; undo
// brings everything back.
TEST_F(GeometryEditTest, UngroupHandsTheChildrenToTheParent) {
  auGeometry* parent = NewGeo();
  auGeometry* u = NewGeo("auGeometry", parent);
  auGeometry* right = NewGeo("auGeometry", parent);
  auGeometry* a = NewGeo("auGeometry", u);
  auGeometry* b = NewGeo("auGeometry", u);
  SetRel(u, Turned(0, 0, 30, 4, 0, 0));
  SetRel(b, GeoTestMat(1, 0, 1, 0));
  const fxMat4 worldB = World(b);
  history_->BeginGroup();
  Send(u, 28, nullptr);
  history_->EndGroup();
  std::vector<frObject*> order;
  for (frObject* o = parent->Ops()->GetDownObj(parent); o; o = o->Ops()->GetRightObj(o)) order.push_back(o);
  EXPECT_EQ(order, (std::vector<frObject*>{a, b, right}));
  EXPECT_TRUE(MatNear(World(b), worldB, 1e-5f));
  history_->Undo();
  order.clear();
  for (frObject* o = parent->Ops()->GetDownObj(parent); o; o = o->Ops()->GetRightObj(o)) order.push_back(o);
  EXPECT_EQ(order, (std::vector<frObject*>{u, right}));
  EXPECT_EQ(a->Ops()->GetUpObj(a), u);
}

// Message 7 mirrors the placements of the unit's subtree and its start
// placement (a turn about Z mirrored in x turns the other way); undo
// mirrors back.
TEST_F(GeometryEditTest, MirroringTakesTheSubtreeAndTheStartPlacement) {
  auGeometry* u = NewGeo();
  auGeometry* child = NewGeo("auGeometry", u);
  SetRel(u, Turned(0, 0, 30, 1, 2, 3));
  SetRel(child, GeoTestMat(1, 4, 0, 0));
  u->startMat = GeoTestMat(1, 5, 0, 0);
  fxMat4 mirror = fxIdentityMat4;
  mirror.mXX = -1;
  history_->BeginGroup();
  Send(u, 7, &mirror);
  history_->EndGroup();
  EXPECT_TRUE(MatNear(Rel(u), Turned(0, 0, -30, -1, 2, 3), 1e-5f));
  EXPECT_TRUE(MatNear(Rel(child), GeoTestMat(1, -4, 0, 0), 1e-5f));
  EXPECT_TRUE(MatNear(u->startMat, GeoTestMat(1, -5, 0, 0), 1e-5f));
  history_->Undo();
  EXPECT_TRUE(MatNear(Rel(u), Turned(0, 0, 30, 1, 2, 3), 1e-5f));
  EXPECT_TRUE(MatNear(Rel(child), GeoTestMat(1, 4, 0, 0), 1e-5f));
}

// UIHSetFlag sends the settings change to the child geometry units that
// take part in writing and to theirs, not to the unit itself nor below a
// unit that is not written.
TEST_F(GeometryEditTest, SettingsGoToTheWrittenDescendants) {
  auGeometry* u = NewGeo();
  auGeometry* child = NewGeo("auGeometry", u);
  auGeometry* grandchild = NewGeo("auGeometry", child);
  auGeometry* unwritten = NewGeo("auGeometry", u);
  auGeometry* below = NewGeo("auGeometry", unwritten);
  unwritten->SetFrameFlags(0);
  mdObjSettings lock{auLayerLocked, TRUE};
  u->GeoOps()->UIHSetFlag(u, &lock);
  EXPECT_EQ(u->editLevel, geoObjectEdit);
  EXPECT_EQ(child->editLevel, geoLocked);
  EXPECT_EQ(grandchild->editLevel, geoLocked);
  EXPECT_EQ(unwritten->editLevel, geoObjectEdit);
  EXPECT_EQ(below->editLevel, geoObjectEdit);
}

// The document's selection as the builder's answers see it: every unit is
// in one project, and each AddSelect is kept.
struct SelectionDouble {
  static std::vector<frObject*>& Added() {
    static std::vector<frObject*> added;
    return added;
  }
  explicit SelectionDouble() {
    static frBuilderAccess access;
    access = FrameBuilderAccess();
    access.GetBlDoc = [](auObject*) -> blDoc* { return reinterpret_cast<blDoc*>(&Added()); };
    access.AddSelect = [](blDoc*, frObject* object, INT32 kind, INT32 index, INT32 option) {
      EXPECT_EQ(kind, 1);
      EXPECT_EQ(index, -1);
      EXPECT_EQ(option, 0);
      Added().push_back(object);
    };
    Added().clear();
    previous_ = SetFrameBuilderAccess(&access);
  }
  ~SelectionDouble() { SetFrameBuilderAccess(previous_); }
  SelectionDouble(const SelectionDouble&) = delete;
  SelectionDouble& operator=(const SelectionDouble&) = delete;

 private:
  const frBuilderAccess* previous_;
};

// By flag: the written descendants whose settings match, neither locked
// nor hidden by their layer, are selected whole at edit level 1; the walk
// goes below a unit that does not match but not below one that is not
// written. By type: every descendant of the class or a class below it with
// the action type, the unit itself not.
TEST_F(GeometryEditTest, SelectionsByFlagAndByType) {
  auGeometry* root = NewGeo();
  auGeometry* sub = NewGeo("auGeometry", root);
  auGeometry* locked = NewGeo("auGeometry", root);
  auGeometry* invisible = NewGeo("auGeometry", root);
  auGeometry* belowInvisible = NewGeo("auGeometry", invisible);
  auGeometry* layered = NewGeo("auGeometry", root);
  auGeometry* unwritten = NewGeo("auGeometry", root);
  NewGeo("auGeometry", unwritten);
  auto* hidden = static_cast<auLayer*>(static_cast<frObject*>(NewGeo("auLayer")));
  sub->editLevel = geoSubEdit;
  locked->editLevel = geoLocked;
  invisible->GetMdObj()->flags |= mdOBJ_INVISIBLE;
  hidden->SetVisible(FALSE);
  layered->GeoOps()->SetGeomLayer(layered, hidden);
  unwritten->SetFrameFlags(0);

  auGeometry* typed = NewGeo();
  auGeometry* box = NewGeo("auActBox", typed);
  auGeometry* group = NewGeo("auGroup", typed);
  auGeometry* marked = NewGeo("auActBox", group);
  auGeometry* plain = NewGeo("auActBox", group);
  marked->SetActionType(3);
  {
    SelectionDouble selection;
    mdObjSettings visible{auLayerVisible, TRUE};
    root->GeoOps()->HSelectFlagSet(root, &visible);
    EXPECT_EQ(SelectionDouble::Added(), (std::vector<frObject*>{sub, belowInvisible}));
    EXPECT_EQ(sub->editLevel, geoObjectEdit);

    SelectionDouble::Added().clear();
    typed->GeoOps()->HSelectObjectType(typed, h_.Find("auActBox"), 0);
    EXPECT_EQ(SelectionDouble::Added(), (std::vector<frObject*>{box, plain}));
    SelectionDouble::Added().clear();
    typed->GeoOps()->HSelectObjectType(typed, h_.Find("auGeometry"), 0);
    EXPECT_EQ(SelectionDouble::Added(), (std::vector<frObject*>{box, group, plain}));
    SelectionDouble::Added().clear();
    typed->GeoOps()->HSelectObjectType(typed, h_.Find("auActBox"), 3);
    EXPECT_EQ(SelectionDouble::Added(), (std::vector<frObject*>{marked}));
  }
}

// The older records' constraint block replaces the unit's record; a record
// that does not start with it is left for the caller.
TEST_F(GeometryEditTest, ReadConstraintsReadsTheOlderBlock) {
  const std::string block =
      "Constraints c {\n DOFType 82;\n LockFlags 264;\n GridFlag 3;\n"
      " MinRange { 1 2 3 4 5 6 7 }\n MaxRange { 8 9 10 11 12 13 14 }\n Grid { 0.5 1 1 2 2 2 3 }\n};\n"
      "Next;\n";
  for (BOOL present : {TRUE, FALSE}) {
    SCOPED_TRACE(present);
    const std::string text = present ? block : "Material m;\n";
    fiSys* fi = h_.fi();
    fiFile* ms = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
    ASSERT_NE(ms, nullptr);
    ms->vtbl->Write(ms, text.data(), static_cast<INT32>(text.size()), nullptr);
    ms->vtbl->Seek(ms, 0);
    auGeometry* u = NewGeo();
    {
      trText in(h_.host());
      in.OpenStream(ms, TRUE);
      u->GeoOps()->ReadConstraints(u, reinterpret_cast<fiTextStream*>(&in));
      CHAR next[16];
      in.vtbl->PeekToken(&in, next, sizeof next);
      EXPECT_STREQ(next, present ? "Next" : "Material");
    }
    ms->vtbl->Release(ms);
    const geoConstraint& c = u->constraint;
    if (!present) {
      EXPECT_EQ(c.dofType, geoDofAxisAngle);
      continue;
    }
    EXPECT_EQ(c.dofType, 82);
    EXPECT_EQ(c.lockFlags, 264);
    EXPECT_EQ(c.gridFlags, 3);
    for (INT32 i = 0; i < geoComponents; ++i) {
      EXPECT_EQ(c.minRange[i], i + 1.0f) << i;
      EXPECT_EQ(c.maxRange[i], i + 8.0f) << i;
    }
    EXPECT_EQ(c.grids[0], 0.5f);
    EXPECT_EQ(c.grids[6], 3.0f);
  }
}

}  // namespace
