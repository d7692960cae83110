// The action box unit: a corner drag keeps the origin inside the box and
// the engine box's cube and all eight corners in step; the faces a step
// has moved move no further in it; a flat box is a plane; centring keeps
// the box's place in the world; the box classes below it are box units of
// its size; and the hider list of a file record, whose bad counts raise 12
// and make no list.
#include "frame/auActBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Box.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxCube.h"
#include "core/text/trText.h"
#include "frame/auClassOps.h"
#include "frame/frObjectClass.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/FileTestHost.h"

namespace {

class ActBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewTempFolder("auactbox-");
    std::filesystem::create_directories(dir_ / "bin");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    host_ = OpenBuilderHost(0);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    for (frObject* o : made_) o->Ops()->HDispose(o);
    if (host_) CloseBuilderHost(host_);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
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

// The classes below auActBox are box units of its record size.
TEST_F(ActBoxTest, TheBoxClassesBelowItAreBoxUnits) {
  for (const CHAR* cls : {"auActBox", "auSubMap", "auProxy", "auMaqBox"}) {
    SCOPED_TRACE(cls);
    EXPECT_EQ(UnitClass(cls)->instanceSize, sizeof(auActBox));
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

}  // namespace
