// The action box unit: a corner drag keeps the origin inside the box and
// the engine box's cube and all eight corners in step; the faces a step
// has moved move no further in it; a flat box is a plane; centring keeps
// the box's place in the world, and so does a change of placement
// bracketed by the corners taken to the world and back; the box classes
// below it are box units of its size; a corner drag moves each face once
// per step and undoes as one; the selected corner's marker; picking
// corners and faces at the sub-object level; the hider list of a file
// record, whose bad counts raise 12 and make no list; the cube collision
// of a box that is not flat; a copy's corners from its cube; and the
// corners shown at the sub-object level.
#include "frame/auActBox.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Box.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxCube.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/auClassOps.h"
#include "frame/auFindRecord.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "support/FileTestHost.h"
#include "support/RecordingRenderDevice.h"

namespace {

class ActBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("auactbox-", &dir_);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    for (frObject* o : made_) o->Ops()->HDispose(o);
    CloseHostInFolder(host_, dir_);
  }

  auClass* UnitClass(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return static_cast<auClass*>(classes->Ops()->FindClassByName(classes, name));
  }
  auActBox* NewBox(const fxCubeBounds& cube, const CHAR* cls = "auActBox") {
    auObject* unit = auClassOps::NewUnit(UnitClass(cls), nullptr, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (!unit) return nullptr;
    made_.push_back(unit);
    auto* box = static_cast<auActBox*>(unit);
    box->BoxOps()->SetBounds(box, &cube);
    return box;
  }
  static fxCubeBounds Cube(auActBox* box) { return box->GetMdGeom()->relCube; }
  // The cube and the corners agree: corners 0 and 6 are its minimum and
  // maximum, the others follow from them.
  static void ExpectCornersOf(auActBox* box, const fxCubeBounds& cube) {
    const fxCubeBounds rel = Cube(box);
    EXPECT_EQ(std::vector<REAL>({rel.minx, rel.miny, rel.minz, rel.maxx, rel.maxy, rel.maxz}),
              std::vector<REAL>({cube.minx, cube.miny, cube.minz, cube.maxx, cube.maxy, cube.maxz}));
    fxVect3 corners[8];
    CubeCorners(cube, corners);
    for (INT32 c = 0; c < 8; ++c)
      for (INT32 i = 0; i < 3; ++i)
        EXPECT_EQ(box->boxVerts[c][i], corners[c][i]) << "corner " << c << " axis " << i;
  }

  // Reads the one record of an .mdl text; the error code raised, 0 when none.
  INT32 ReadRecord(const std::string& record, frObject** read) {
    const std::string text =
        "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"test\";\r\n"
        "\tcopyright \"\";\r\n};\r\n" +
        record;
    std::ofstream(dir_ / "box.mdl", std::ios::binary) << text;
    frObjectClass* readers = frObjectClassDesc();
    trText in(host_);
    *read = nullptr;
    INT32 code = 0;
    exTRY {
      in.OpenRead("K:\\box.mdl");
      if (readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                        kGeometryFileVersion)) {
        ReadArgs args{&in, host_->pool, nullptr, 0};
        *read = readers->Ops()->ReadObjectList(readers, &args);
      }
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    if (*read) made_.push_back(*read);
    return code;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  std::vector<frObject*> made_;
};

// Each corner moves the faces it lies on; the origin stays inside the box.
TEST_F(ActBoxTest, ACornerDragMovesItsFacesAndNeverLosesTheOrigin) {
  struct Case {
    const char* what;
    INT32 corner;
    fxVect3 delta;
    fxCubeBounds expected;
  };
  const Case cases[] = {
      {"corner 6 outwards", 6, {1, 2, 3}, {-1, -1, -1, 3, 4, 5}},
      {"corner 6 into the negative octant stays at 0", 6, {-5, -1, -4}, {-1, -1, -1, 0, 1, 0}},
      {"corner 0 past the origin stays at 0", 0, {3, -1, 0.5f}, {0, -2, -0.5f, 2, 2, 2}},
      {"corner 2: max x, max y, min z", 2, {1, 1, -1}, {-1, -1, -2, 3, 3, 2}},
      {"corner 7: min x, max y, max z", 7, {-1, 1, 1}, {-2, -1, -1, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auActBox* box = NewBox({-1, -1, -1, 2, 2, 2});
    box->deltaFlags = 0;
    box->BoxOps()->ApplyDeltaTranslation(box, c.corner, &c.delta);
    ExpectCornersOf(box, c.expected);
  }
}

// Corners 5 and 6 share the maximum x face: one step moves it once, while
// each corner's other faces move; the next step moves it again.
TEST_F(ActBoxTest, TwoCornersOfOneFaceMoveItOncePerStep) {
  auActBox* box = NewBox({-1, -1, -1, 2, 2, 2});
  const fxVect3 step = {1, 1, 0};
  box->deltaFlags = 0;
  box->BoxOps()->ApplyDeltaTranslation(box, 5, &step);  // max x, min y
  box->BoxOps()->ApplyDeltaTranslation(box, 6, &step);  // max x, max y
  ExpectCornersOf(box, {-1, 0, -1, 3, 3, 2});
  box->deltaFlags = 0;
  box->BoxOps()->ApplyDeltaTranslation(box, 6, &step);
  ExpectCornersOf(box, {-1, 0, -1, 4, 4, 2});
}

TEST_F(ActBoxTest, AFlatBoxIsAPlane) {
  struct Case {
    fxCubeBounds cube;
    BOOL plane;
  };
  const Case cases[] = {
      {{-5, -5, 0, 5, 5, 0}, TRUE},
      {{0, -5, -5, 0, 5, 5}, TRUE},
      {{-5, -5, -5, 5, 5, 5}, FALSE},
  };
  for (const Case& c : cases) {
    auActBox* box = NewBox({-1, -1, -1, 1, 1, 1});
    Geometry* g = box->GetMdGeom();
    g->geomFlags = 0;
    box->BoxOps()->SetBounds(box, &c.cube);
    EXPECT_EQ(g->GetGeomFlag(mdGEOM_PLANE) != 0, c.plane != FALSE)
        << c.cube.minx << " " << c.cube.miny << " " << c.cube.minz;
    EXPECT_GT(g->relRadius, 0);
  }
}

// The origin moves to the box's centre under a turned, moved placement;
// every corner keeps its place in the world.
TEST_F(ActBoxTest, CenteringKeepsTheBoxInTheWorld) {
  auActBox* box = NewBox({0, 0, 0, 4, 2, 2});
  fxMat4 rel = fxIdentityMat4;  // a quarter turn about z, then 10 along x
  rel.mXX = 0;
  rel.mXY = 1;
  rel.mYX = -1;
  rel.mYY = 0;
  rel.mX = 10;
  box->GeoOps()->SetRelMatrix(box, &rel);
  fxVect3 before[8];
  for (INT32 c = 0; c < 8; ++c) box->GeoOps()->XFormToWorld(box, &box->boxVerts[c], &before[c]);
  box->BoxOps()->CenterBox(box);
  ExpectCornersOf(box, {-2, -1, -1, 2, 1, 1});
  for (INT32 c = 0; c < 8; ++c) {
    fxVect3 after;
    box->GeoOps()->XFormToWorld(box, &box->boxVerts[c], &after);
    for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(after[i], before[c][i], 1e-5f) << "corner " << c;
  }
}

// Bracketing a change of the object's placement, the box keeps its place
// in the world and its cube follows the corners.
TEST_F(ActBoxTest, TheBoxKeepsItsWorldPlaceAcrossAPlacementChange) {
  auActBox* box = NewBox({-1, -1, -1, 2, 2, 2});
  fxMat4 rel = fxIdentityMat4;
  rel.mX = 10;
  box->GeoOps()->SetRelMatrix(box, &rel);
  box->GeoOps()->SubGeomToWorld(box);
  rel.mX = 10.5f;
  box->GeoOps()->SetRelMatrix(box, &rel);
  box->GeoOps()->SubGeomFromWorld(box);
  ExpectCornersOf(box, {-1.5f, -1, -1, 1.5f, 2, 2});
}

// The classes below auActBox are box units of its record size (the Maq
// box adds its contribution array).
TEST_F(ActBoxTest, TheBoxClassesBelowItAreBoxUnits) {
  for (const CHAR* cls : {"auActBox", "auSubMap", "auProxy", "auMaqBox"}) {
    SCOPED_TRACE(cls);
    EXPECT_EQ(UnitClass(cls)->instanceSize, sizeof(auActBox) + (std::string(cls) == "auMaqBox" ? 4 : 0));
    auActBox* box = NewBox({-1, -1, -1, 1, 1, 1}, cls);
    ASSERT_NE(box, nullptr);
    const fxVect3 step = {-3, 0, 0};
    box->deltaFlags = 0;
    box->BoxOps()->ApplyDeltaTranslation(box, 6, &step);
    ExpectCornersOf(box, {-1, -1, -1, 0, 1, 1});
  }
}

// A record without the hider list leaves the box's data alone and the
// next record is read; a list makes references from the engine box to
// the geometries named; a count below 0 or beyond the names given raises
// 12 and makes no list.
TEST_F(ActBoxTest, TheHiderListOfAFileRecord) {
  struct Case {
    const char* what;
    const char* hiders;
    INT32 code;
    std::vector<std::string> names;  // the list's references; none: no list
  };
  const Case cases[] = {
      {"no list", "", 0, {}},
      {"two names", "\tHiderArray { 2, \"Wall\", \"Door\" } ;\r\n", 0, {"Wall", "Door"}},
      {"no separator", "\tHiderArray { 1, \"Wall\" }\r\n", 0, {"Wall"}},
      {"an empty list", "\tHiderArray { 0 } ;\r\n", 0, {}},
      {"a count below 0", "\tHiderArray { -1 } ;\r\n", exErrFileCorrupt, {}},
      {"a count beyond the names", "\tHiderArray { 3, \"Wall\", \"Door\" } ;\r\n", exErrFileCorrupt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string record = std::string("auActBox Hider\r\n{\r\n\tClass { \"auActBox\", \"Box\" } ;\r\n") +
                               "\tProperties { } ;\r\n\tProperties { } ;\r\n" + c.hiders +
                               "auGeometry Child\r\n{\r\n\tClass { \"auGeometry\", \"Geometry\" } ;\r\n"
                               "\tProperties { } ;\r\n\tProperties { } ;\r\n};\r\n};\r\n";
    frObject* read = nullptr;
    const INT32 code = ReadRecord(record, &read);
    EXPECT_EQ(code, c.code);
    if (c.code != 0) {
      // The box may stand half-read; what matters is that no list was made.
      if (read) EXPECT_EQ(static_cast<auActBox*>(read)->GetMdBox()->GetData(), nullptr);
      continue;
    }
    ASSERT_NE(read, nullptr);
    auto* box = static_cast<auActBox*>(read);
    frObject* child = read->Ops()->GetDownObj(read);
    ASSERT_NE(child, nullptr);  // the record goes on after the list
    Box* engine = box->GetMdBox();
    ASSERT_NE(engine, nullptr);
    auto* list = static_cast<uArray*>(engine->GetData());
    if (std::string(c.hiders).empty()) {
      EXPECT_EQ(list, nullptr);
      continue;
    }
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetNumElements(), static_cast<INT32>(c.names.size()));
    spObjRefTable* table = ObjRefTableOfPool(PoolOf(engine));
    ASSERT_NE(table, nullptr);
    for (INT32 i = 0; i < static_cast<INT32>(c.names.size()); ++i) {
      spObjRef ref = 0;
      list->Ops()->GetElem(list, i, &ref);
      CHAR name[kIdentSize] = "";
      table->Ops()->GetRefName(table, ref, name, sizeof name);
      EXPECT_EQ(std::string(name), c.names[i]);
    }
  }
}

// A drag of corners 5 and 6 (both on the maximum x face) by a world step
// of 1 along x, under a placement scaled by 2: each step moves the face
// once, by 0.5 of the box's own units; one undo puts the corners back.
TEST_F(ActBoxTest, ACornerDragMovesEachFaceOncePerStepAndUndoesAsOne) {
  auActBox* box = NewBox({-1, -1, -1, 2, 2, 2});
  fxMat4 rel = fxIdentityMat4;
  rel.mXX = rel.mYY = rel.mZZ = 2;
  rel.mX = 10;
  box->GeoOps()->SetRelMatrix(box, &rel);
  UndoHistory* history = host_->undoHistory;
  history->SetLimit(-1);
  history->BeginGroup();
  box->UnitOps()->UITransformMemoPart(box, kPartVertex, 5);
  EXPECT_EQ(box->firstIndex, -1);
  fxMat4 step = fxIdentityMat4;
  step.mX = 1;
  XformRec xform{howXForm_Matrix4, nullptr, 0, &step};
  for (INT32 i = 0; i < 2; ++i)
    for (INT32 corner : {5, 6}) box->UnitOps()->UITransformPart(box, kPartVertex, corner, &xform);
  history->EndGroup();
  ExpectCornersOf(box, {-1, -1, -1, 3, 2, 2});
  EXPECT_EQ(box->firstIndex, 5);
  history->Undo();
  ExpectCornersOf(box, {-1, -1, -1, 2, 2, 2});
  history->Clear();
}

// Picking through a recording device with the view of a 320 x 240 screen
// (the eye at z = -d, the screen plane at z = 0) at the sub-object level.
class ActBoxPickTest : public ActBoxTest {
 protected:
  void SetUp() override {
    ActBoxTest::SetUp();
    device_ = std::make_unique<RecordingRenderDevice>(host_);
  }
  void TearDown() override {
    device_.reset();
    ActBoxTest::TearDown();
  }
  // The box's corner c on the screen.
  std::array<REAL, 3> Screen(auActBox* box, INT32 c) {
    std::array<REAL, 3> at{};
    device_->ops()->ProjectPoint(device_->device(), 3, 0, box->boxVerts[c], at.data());
    return at;
  }
  // The pick rectangle of 4 x 4 pixels around a point.
  auFindRecord Around(REAL x, REAL y) {
    auFindRecord rec{};
    rec.viewMat = fxIdentityMat4;
    rec.render = device_->device();
    const INT32 ix = static_cast<INT32>(x), iy = static_cast<INT32>(y);
    rec.rect[0] = ix - 2;
    rec.rect[1] = iy - 2;
    rec.rect[2] = ix + 2;
    rec.rect[3] = iy + 2;
    rec.bestDepth = 1e30f;
    return rec;
  }
  static std::vector<INT32> Indices(const frSelect& head) {
    std::vector<INT32> indices;
    for (const frSelect* n = &head; n; n = n->Next())
      if (n->entry.object) indices.push_back(n->entry.index);
    return indices;
  }

  std::unique_ptr<RecordingRenderDevice> device_;
};

// Corners 0 and 4 lie on one line of sight nearly: a rectangle around
// corner 0 holds both. The bound find selects both in corner order; the
// point find the nearer; away from them, at another level or for another
// kind, nothing is found and the found flag stays as it was.
TEST_F(ActBoxPickTest, CornersArePickedInTheRectangleAtTheSubObjectLevel) {
  auActBox* box = NewBox({-10, -10, 0, 10, 10, 1});
  box->GeoOps()->SetEditLevel(box, geoSubEdit);
  const std::array<REAL, 3> corner0 = Screen(box, 0), corner4 = Screen(box, 4);
  ASSERT_LT(std::fabs(corner0[0] - corner4[0]) + std::fabs(corner0[1] - corner4[1]), 1.0f);
  struct Case {
    const char* what;
    INT32 findHow;
    INT32 level;
    INT32 kind;
    REAL dx;
    std::vector<INT32> selected;
  };
  const Case cases[] = {
      {"bound: both corners", FIND_SUBPART_BY_BOUND, geoSubEdit, kPartVertex, 0, {0, 4}},
      {"point: the nearer", FIND_SUBPART_BY_2D_POINT, geoSubEdit, kPartVertex, 0, {0}},
      {"bound, away from them", FIND_SUBPART_BY_BOUND, geoSubEdit, kPartVertex, 30, {}},
      {"bound at the object level", FIND_SUBPART_BY_BOUND, geoObjectEdit, kPartVertex, 0, {}},
      {"bound for faces", FIND_SUBPART_BY_BOUND, geoSubEdit, kPartFace, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box->GeoOps()->SetEditLevel(box, c.level);
    auFindRecord rec = Around(corner0[0] + c.dx, corner0[1]);
    frSelect head;
    head.SetEntry(SelectKey{nullptr, c.kind, -1, 0, 0});
    INT32 found = 7;  // left alone when nothing is found
    box->UnitOps()->Find(box, c.findHow, &rec, &found, &head);
    EXPECT_EQ(Indices(head), c.selected);
    EXPECT_EQ(found, c.selected.empty() ? 7 : 1);
    if (c.findHow == FIND_SUBPART_BY_2D_POINT) EXPECT_EQ(rec.bestDepth, corner0[2]);
    head.Clear();
  }
}

// Before the scene is drawn the selected corner's marker is drawn at its
// view position with the engine object's id; after it, nothing.
TEST_F(ActBoxPickTest, TheSelectedCornerIsMarkedBeforeTheScene) {
  auActBox* box = NewBox({-1, -1, -1, 2, 3, 4});
  box->SetObjId(9);
  fxMat4 view = fxIdentityMat4;
  view.mZ = 100;
  XformRec xform{0, device_->device(), infoXForm_PreRender, &view};
  device_->ClearLog();
  box->UnitOps()->RenderSelectPart(box, kPartVertex, 6, &xform);
  EXPECT_EQ(device_->Texts(), (std::vector<std::string>{"SetObjectInfo(9)", "RenderSelectVert([2 3 104])",
                                                        "SetObjectInfo(0)"}));
  device_->ClearLog();
  xform.xformInfo = infoXForm_PostRender;
  box->UnitOps()->RenderSelectPart(box, kPartVertex, 6, &xform);
  EXPECT_TRUE(device_->Texts("RenderSelectVert").empty());
}

// The ray through the screen's centre enters the box by its minimum z face
// at z = -5, in front of the best depth only.
TEST_F(ActBoxPickTest, TheFaceUnderThePointIsPickedWhenNearer) {
  auActBox* box = NewBox({-10, -10, -5, 10, 10, 20});
  REAL middle[3];
  const fxVect3 origin = {0, 0, 0};
  device_->ops()->ProjectPoint(device_->device(), 3, 0, origin, middle);
  for (REAL best : {1e30f, -6.0f}) {
    SCOPED_TRACE(best);
    auFindRecord rec = Around(middle[0], middle[1]);
    rec.bestDepth = best;
    fxVect3 hit = {99, 99, 99};
    rec.hitPos = hit;
    frSelect head;
    head.SetEntry(SelectKey{nullptr, kPartFace, -1, 0, 0});
    INT32 found = 0;
    box->BoxOps()->FindCubeFaceByPoint(box, &rec, &found, &head);
    if (best < -5) {
      EXPECT_EQ(found, 0);
      EXPECT_EQ(hit[2], 99);
      continue;
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(head.entry.object.get(), box);
    EXPECT_EQ(head.entry.index, 2);
    EXPECT_NEAR(hit[2], -5, 1e-3f);
    EXPECT_NEAR(rec.bestDepth, -5, 1e-3f);
  }
}

// Bounds of a box that is not flat call the engine's SetCubeCollision when
// the object collides by its cube, and only then; a flat box is a plane
// instead.
TEST_F(ActBoxTest, BoundsUpdateTheCubeCollisionOfABoxThatIsNotFlat) {
  static std::vector<BOOL> calls;
  struct Case {
    const char* what;
    fxCubeBounds cube;
    BOOL cubeCollision;
    std::vector<BOOL> calls;
  };
  const Case cases[] = {
      {"a cube colliding by its cube", {-5, -5, -5, 5, 5, 5}, TRUE, {TRUE}},
      {"a cube colliding by its sphere", {-5, -5, -5, 5, 5, 5}, FALSE, {}},
      {"a flat box colliding by its cube", {-5, -5, 0, 5, 5, 0}, TRUE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auActBox* box = NewBox({-2, -2, -2, 2, 2, 2});
    Box* engine = box->GetMdBox();
    const BoxMethods* own = engine->Ops();
    BoxMethods recording = *own;
    recording.SetCubeCollision = [](Geometry*, BOOL on) { calls.push_back(on); };
    engine->vtbl = MakeStaticTable(recording);
    if (c.cubeCollision)
      engine->SetFlag(mdOBJ_CUBE_COLLISION);
    else
      engine->ResetFlag(mdOBJ_CUBE_COLLISION);
    calls.clear();
    box->BoxOps()->SetBounds(box, &c.cube);
    engine->vtbl = own;
    EXPECT_EQ(calls, c.calls);
  }
}

// A copy's corners are those of its engine box's cube, whatever the
// original's corners held.
TEST_F(ActBoxTest, ACopyTakesItsCornersFromItsCube) {
  auActBox* box = NewBox({-1, -2, -3, 4, 5, 6});
  const bVertInfo stray{3, {7, 7, 7}};
  box->BoxOps()->SetBoxVert(box, &stray);
  auto* copy = static_cast<auActBox*>(box->Ops()->HCopy(box, host_->pool, nullptr, 0));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, box);
  made_.push_back(copy);
  ExpectCornersOf(copy, {-1, -2, -3, 4, 5, 6});
  EXPECT_EQ(box->boxVerts[3][0], 7);
}

// The sub-object level shows the box's corners; every other level hides
// them.
TEST_F(ActBoxTest, TheSubObjectLevelShowsTheCorners) {
  auActBox* box = NewBox({-1, -1, -1, 1, 1, 1});
  struct Case {
    INT32 level;
    bool shown;
  };
  const Case cases[] = {{geoSubEdit, true}, {geoObjectEdit, false}, {geoSubEdit, true}, {geoLocked, false}};
  for (const Case& c : cases) {
    box->GeoOps()->SetEditLevel(box, c.level);
    EXPECT_EQ(box->editLevel, c.level);
    EXPECT_EQ((box->GetObjFlags() & mdOBJ_SHOWVERTS) != 0, c.shown) << c.level;
  }
}

}  // namespace
