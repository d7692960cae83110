// The mesh unit base, through the small test mesh (TestMesh.h) that keeps
// its storage in the engine Poly's arrays: the base storage answers, the new unit and its
// copy, vertex access and the splay layout with the edit levels, bounds and
// the plane fit, Newell's polygon planes, picking of vertices, polygons,
// edges and the centre through a recording device, the highlight of
// selected parts, the level a mesh reads at, the viewer, and the edge cases
// of the mesh unit as one table.
#include "frame/auPolyBase.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Poly.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/ReadGeometryRecord.h"
#include "frame/TestMesh.h"
#include "frame/auClassOps.h"
#include "frame/auFindRecord.h"
#include "frame/auToolAccess.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "support/RecordingRenderDevice.h"

namespace {

using test_mesh::MeshPoly;

class PolyBaseTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aupolybase-", &dir_);
    ASSERT_NE(host_, nullptr);
    device_ = std::make_unique<RecordingRenderDevice>(host_);
  }
  void TearDown() override {
    test_mesh::MorphLog() = nullptr;
    device_.reset();
    for (frObject* o : made_) o->Ops()->HDispose(o);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }
  auClass* MeshClass() { return test_mesh::MeshClass(Find("auPolyBase"), Find("Poly")); }
  template <class T = auPolyBase>
  T* NewUnit(auClass* cls) {
    auObject* unit = auClassOps::NewUnit(cls, nullptr, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  // A test mesh of the vertices and triangles (vertex indices), at level 2.
  auPolyBase* NewMesh(const std::vector<std::array<REAL, 3>>& verts,
                      const std::vector<std::array<INT32, 3>>& tris = {}) {
    auPolyBase* mesh = NewUnit(MeshClass());
    test_mesh::Fill(mesh, verts, tris);
    return mesh;
  }
  static vertInfo Vert(auPolyBase* mesh, INT32 index) {
    vertInfo v{index, {}, {}};
    mesh->PolyOps()->GetVertInfo(mesh, &v);
    return v;
  }
  static std::vector<REAL> Point(const vertInfo& v) { return {v.point[0], v.point[1], v.point[2]}; }
  static std::vector<REAL> Interp(const vertInfo& v) { return {v.interp[0], v.interp[1], v.interp[2]}; }

  // The record read from a geometry file holding it, disposed of with the
  // test's units.
  frObject* ReadRecord(const std::string& record) {
    frObject* read = ReadGeometryRecord(host_, dir_, record);
    if (read) made_.push_back(read);
    return read;
  }

  // A pick rectangle of 4 x 4 pixels around a screen point, the best depth
  // far away.
  auFindRecord Around(REAL x, REAL y) {
    auFindRecord rec{};
    rec.viewMat = fxIdentityMat4;
    rec.render = device_->device();
    const INT32 ix = static_cast<INT32>(std::lround(x)), iy = static_cast<INT32>(std::lround(y));
    rec.rect[0] = ix - 2;
    rec.rect[1] = iy - 2;
    rec.rect[2] = ix + 2;
    rec.rect[3] = iy + 2;
    rec.bestDepth = 1e30f;
    return rec;
  }
  std::array<REAL, 3> Screen(const fxVect3 p) {
    std::array<REAL, 3> at{};
    device_->ops()->ProjectPoint(device_->device(), 3, 0, p, at.data());
    return at;
  }
  // The entries after the head as "kind:index", the head's own first when
  // it holds an object.
  static std::vector<std::string> Entries(const frSelect& head) {
    std::vector<std::string> out;
    for (const frSelect* n = &head; n; n = n->Next())
      if (n->entry.object)
        out.push_back(std::to_string(n->entry.kind) + ":" + std::to_string(n->entry.index));
    return out;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  std::unique_ptr<RecordingRenderDevice> device_;
  std::vector<frObject*> made_;
};

// The triangle (-50, -0.1), (50, -0.1), (0, 50) at z = 10, in front of the
// screen's centre: its first edge passes the centre of the view within the
// tolerance that makes a hit an edge hit.
const std::vector<std::array<REAL, 3>> kTriangle = {{-50, -0.1f, 10}, {50, -0.1f, 10}, {0, 50, 10}};
const std::vector<std::array<INT32, 3>> kTriangleFaces = {{0, 1, 2}};

// The base storage operations hold nothing and change nothing; a new unit
// maps cubically at scale 1, has no transform step open, and edits its
// vertices, showing them.
TEST_F(PolyBaseTest, TheBaseHoldsNothingAndANewUnitEditsVertices) {
  auto* base = NewUnit(static_cast<auClass*>(Find("auPolyBase")));
  ASSERT_NE(base, nullptr);
  const auPolyBaseMethods* ops = base->PolyOps();
  EXPECT_EQ(ops->GetNumVerts(base), 0);
  EXPECT_EQ(ops->GetNumPolys(base), 0);
  EXPECT_EQ(ops->GetRelVertArray(base), nullptr);
  EXPECT_EQ(ops->GetCull(base), -1);
  const fxPair st = {1, 2};
  EXPECT_EQ(ops->AddSTCoord(base, &st), -1);
  fxVect3 normal = {7, 7, 7};
  EXPECT_FALSE(ops->GetVertNormal(base, 0, &normal));
  EXPECT_EQ(normal[0], 7);
  polyInfo poly;
  std::memset(&poly, 0x5A, sizeof poly);
  ops->GetPolyInfo(base, &poly);
  EXPECT_EQ(poly.index, 0);
  EXPECT_EQ(poly.nVerts, 0);
  EXPECT_EQ(poly.interps[23][1], 0);
  const auRay ray = {0, 0, 0, 0, 0, 1};
  GeomHit hit{};
  EXPECT_FALSE(ops->FindHitPoint(base, &ray, &hit, 1));

  EXPECT_EQ(base->itsMappingInfo.scale[0], 1.0f);
  EXPECT_EQ(base->itsMappingInfo.scale[1], 1.0f);
  EXPECT_EQ(base->itsMappingInfo.style, frMAT_CUBIC_ONE);
  EXPECT_EQ(base->currentTransformUse, -1);
  EXPECT_EQ(base->editLevel, geoSubEdit);
  EXPECT_NE(base->GetObjFlags() & mdOBJ_SHOWVERTS, 0u);
}

// The mesh classes below it are mesh units of its record size or more.
TEST_F(PolyBaseTest, TheMeshClassesAreMeshUnits) {
  for (const CHAR* name : {"auPolyBase", "auPoly", "auWing", "auBBox", "auCube", "auCursor3"}) {
    SCOPED_TRACE(name);
    auto* cls = static_cast<auClass*>(Find(name));
    ASSERT_NE(cls, nullptr);
    EXPECT_GE(cls->instanceSize, sizeof(auPolyBase));
    auPolyBase* unit = NewUnit(cls);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(auPolyBase::IsPolyBase(unit));
  }
}

// A vertex reads its splay position from the splay array when that holds
// it, else its own point; a write goes only where an array holds the index;
// an index no array holds reads zeros.
TEST_F(PolyBaseTest, VertexAccessThroughTheVertexAndSplayArrays) {
  auPolyBase* mesh = NewMesh({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(Interp(Vert(mesh, 1)), (std::vector<REAL>{4, 5, 6}));
  const fxVect3 splay = {9, 9, 9};
  mesh->hSplayVerts = NewArray(uArrayClassDesc(), host_->pool, 1, sizeof(fxVect3), 0);
  mesh->hSplayVerts = uArray::AddElems(mesh->hSplayVerts, splay, 1, nullptr);

  const vertInfo first{0, {10, 11, 12}, {20, 21, 22}}, second{1, {30, 31, 32}, {40, 41, 42}};
  mesh->PolyOps()->FastSetVertInfo(mesh, &first);
  mesh->PolyOps()->FastSetVertInfo(mesh, &second);
  EXPECT_EQ(Point(Vert(mesh, 0)), (std::vector<REAL>{10, 11, 12}));
  EXPECT_EQ(Interp(Vert(mesh, 0)), (std::vector<REAL>{20, 21, 22}));
  EXPECT_EQ(Point(Vert(mesh, 1)), (std::vector<REAL>{30, 31, 32}));
  EXPECT_EQ(Interp(Vert(mesh, 1)), (std::vector<REAL>{30, 31, 32}));  // the splay array stops at 0
  EXPECT_EQ(mesh->hSplayVerts->GetNumElements(), 1);

  const vertInfo beyond{5, {1, 1, 1}, {1, 1, 1}};
  mesh->PolyOps()->FastSetVertInfo(mesh, &beyond);
  EXPECT_EQ(Point(Vert(mesh, 5)), (std::vector<REAL>{0, 0, 0}));
  EXPECT_EQ(mesh->PolyOps()->GetNumVerts(mesh), 2);
}

// A written vertex is told (update 3) and moves the bounds; in the world it
// stands where the placement puts it; moved to the world and back it keeps
// its world place across a change of placement.
TEST_F(PolyBaseTest, VertexChangesMoveTheBoundsAndFollowThePlacement) {
  auPolyBase* mesh = NewMesh({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}});
  Geometry* g = mesh->GetMdGeom();
  const vertInfo far{0, {10, 0, 0}, {10, 0, 0}};
  mesh->PolyOps()->SetVertInfo(mesh, &far);
  EXPECT_GT(g->relRadius, 5.0f);

  fxMat4 rel = fxIdentityMat4;
  rel.mXX = rel.mYY = rel.mZZ = 2;
  rel.mX = 100;
  mesh->GeoOps()->SetRelMatrix(mesh, &rel);
  vertInfo world{0, {}, {}};
  mesh->PolyOps()->GetWorldVertInfo(mesh, &world);
  EXPECT_EQ(Point(world), (std::vector<REAL>{120, 0, 0}));

  mesh->GeoOps()->SubGeomToWorld(mesh);
  rel.mX = 80;
  mesh->GeoOps()->SetRelMatrix(mesh, &rel);
  mesh->GeoOps()->SubGeomFromWorld(mesh);
  mesh->PolyOps()->GetWorldVertInfo(mesh, &world);
  EXPECT_EQ(Point(world), (std::vector<REAL>{120, 0, 0}));
  EXPECT_EQ(Point(Vert(mesh, 0)), (std::vector<REAL>{20, 0, 0}));

  fxMat4 shift = fxIdentityMat4;
  shift.mY = 5;
  mesh->PolyOps()->TransformVerts(mesh, &shift);
  EXPECT_EQ(Point(Vert(mesh, 2)), (std::vector<REAL>{10, 6, 0}));
}

// Points that fit a plane set mdGEOM_PLANE with the plane's centre and
// normal; others clear it; an empty mesh leaves the bounds alone.
TEST_F(PolyBaseTest, BoundsFitAPlaneThroughTheVertices) {
  struct Case {
    const char* what;
    std::vector<std::array<REAL, 3>> verts;
    BOOL plane;
  };
  const Case cases[] = {
      {"flat in z = 4", {{0, 0, 4}, {10, 0, 4}, {0, 10, 4}, {10, 10, 4}}, TRUE},
      {"a tetrahedron", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}}, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auPolyBase* mesh = NewMesh(c.verts);
    Geometry* g = mesh->GetMdGeom();
    g->geomFlags = c.plane ? 0u : static_cast<UINT32>(mdGEOM_PLANE);  // the opposite of what follows
    mesh->PolyOps()->UpdateVertChange(mesh);
    EXPECT_EQ(g->GetGeomFlag(mdGEOM_PLANE) != 0, c.plane != FALSE);
    EXPECT_GT(g->relRadius, 0);
    if (c.plane) {
      EXPECT_NEAR(g->planeCenter[2], 4, 1e-5f);
      EXPECT_NEAR(std::fabs(g->relNormal[2]), 1, 1e-5f);
    }
  }
  auPolyBase* empty = NewMesh({});
  Geometry* g = empty->GetMdGeom();
  g->relRadius = 3;
  g->geomFlags = mdGEOM_PLANE;
  empty->GeoOps()->ComputeBounds(empty);
  EXPECT_EQ(g->relRadius, 3);
  EXPECT_NE(g->GetGeomFlag(mdGEOM_PLANE), 0u);
}

// Newell's normal, negated: a triangle (p0, p1, p2) faces along
// (p2 - p0) x (p1 - p0), and corner 0 lies on the plane; a quad has the
// normal of its plane; points on a line give (0, 0, -1).
TEST_F(PolyBaseTest, PolygonPlanesByNewellsMethod) {
  auPolyBase* mesh = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 4}, {2, 3, 4}, {0, 3, 0}, {0, 3, 4}});
  struct Case {
    const char* what;
    std::vector<INT32> corners;
    std::array<REAL, 4> plane;
  };
  const REAL s = 1 / std::sqrt(5.0f);
  const Case cases[] = {
      {"counter-clockwise in z = 0", {0, 1, 2}, {0, 0, -1, 0}},
      {"clockwise in z = 0", {0, 2, 1}, {0, 0, 1, 0}},
      {"a quad on the slope z = 2x", {0, 3, 4, 5}, {2 * s, 0, -s, 0}},
      {"off the origin in z = 4", {3, 4, 6}, {0, 0, -1, 4}},
      {"three points on a line", {0, 1, 1}, {0, 0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    polyInfo poly{};
    poly.nVerts = static_cast<INT32>(c.corners.size());
    for (size_t i = 0; i < c.corners.size(); ++i) poly.vertInd[i] = c.corners[i];
    auPlaneEq plane = {9, 9, 9, 9};
    mesh->PolyOps()->GetPolyPlaneEq(mesh, &poly, &plane);
    for (INT32 i = 0; i < 4; ++i) EXPECT_NEAR(plane[i], c.plane[i], 1e-5f) << i;
  }
}

// Level 5 puts the splay layout in the vertex array (made as a copy the
// first time); leaving it puts the vertices back. Clearing the splay array
// is one undo step.
TEST_F(PolyBaseTest, TheSplayLayoutAndItsClearing) {
  auPolyBase* mesh = NewMesh({{1, 2, 3}});
  Poly* poly = MeshPoly(mesh);
  uArray* verts = poly->hRelVerts;
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEditSplay);
  ASSERT_NE(mesh->hSplayVerts.get(), nullptr);
  EXPECT_EQ(mesh->hSplayVerts.get(), verts);
  EXPECT_NE(poly->hRelVerts.get(), verts);
  const vertInfo flat{0, {5, 5, 0}, {1, 2, 3}};
  mesh->PolyOps()->FastSetVertInfo(mesh, &flat);
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEdit);
  EXPECT_EQ(poly->hRelVerts.get(), verts);
  EXPECT_EQ(Point(Vert(mesh, 0)), (std::vector<REAL>{1, 2, 3}));
  EXPECT_EQ(Interp(Vert(mesh, 0)), (std::vector<REAL>{5, 5, 0}));

  UndoHistory* history = host_->undoHistory;
  history->SetLimit(-1);
  history->BeginGroup();
  mesh->PolyOps()->UIClearSplay(mesh);
  history->EndGroup();
  EXPECT_EQ(mesh->hSplayVerts.get(), nullptr);
  EXPECT_EQ(Interp(Vert(mesh, 0)), (std::vector<REAL>{1, 2, 3}));
  history->Undo();
  ASSERT_NE(mesh->hSplayVerts.get(), nullptr);
  EXPECT_EQ(Interp(Vert(mesh, 0)), (std::vector<REAL>{5, 5, 0}));
  history->Clear();
}

// Message 29 asks the application for the unit's viewer.
TEST_F(PolyBaseTest, TheViewerIsTheApplications) {
  static frObject* asked = nullptr;
  auToolAccess access = ToolAccess();
  access.OpenUnitViewer = [](frObject* unit) { asked = unit; };
  const auToolAccess* previous = SetToolAccess(&access);
  auPolyBase* mesh = NewMesh({});
  mesh->Ops()->HandleMessage(mesh, frMsgMakeViewer, 0, 0, nullptr);
  SetToolAccess(previous);
  EXPECT_EQ(asked, mesh);
}

// A splay array that does not match the vertices (one short, as a file may
// hold it) is not swapped in: the vertex array keeps its count.
TEST_F(PolyBaseTest, ASplayArrayOfAnotherCountIsMadeAnew) {
  auPolyBase* mesh = NewMesh({{1, 2, 3}, {4, 5, 6}});
  const fxVect3 lone = {9, 9, 9};
  mesh->hSplayVerts = NewArray(uArrayClassDesc(), host_->pool, 1, sizeof(fxVect3), 0);
  mesh->hSplayVerts = uArray::AddElems(mesh->hSplayVerts, lone, 1, nullptr);
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEditSplay);
  EXPECT_EQ(mesh->PolyOps()->GetNumVerts(mesh), 2);
  EXPECT_EQ(Point(Vert(mesh, 1)), (std::vector<REAL>{4, 5, 6}));
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEdit);
  EXPECT_EQ(mesh->PolyOps()->GetNumVerts(mesh), 2);
  EXPECT_EQ(mesh->hSplayVerts->GetNumElements(), 2);
}

// A copy has no step open, no proxy link, no normal cache, and a splay
// array of its own.
TEST_F(PolyBaseTest, ACopyKeepsNoTransformStateAndOwnsItsSplayArray) {
  auPolyBase* mesh = NewMesh({{1, 2, 3}});
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEditSplay);
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEdit);
  mesh->currentTransformUse = 2;
  mesh->itsMdProxy = mesh;
  mesh->normalTransformArray = NewArray(uArrayClassDesc(), host_->pool, 1, sizeof(fxVect3), 3);
  frObject* made = mesh->Ops()->HCopy(mesh, host_->pool, nullptr, 0);
  ASSERT_NE(made, nullptr);
  made_.push_back(made);
  auto* copy = static_cast<auPolyBase*>(made);
  EXPECT_EQ(copy->currentTransformUse, -1);
  EXPECT_EQ(copy->itsMdProxy.get(), nullptr);
  EXPECT_EQ(copy->normalTransformArray.get(), nullptr);
  ASSERT_NE(copy->hSplayVerts.get(), nullptr);
  EXPECT_NE(copy->hSplayVerts.get(), mesh->hSplayVerts.get());
  EXPECT_EQ(copy->hSplayVerts->GetNumElements(), 1);
  mesh->itsMdProxy = nullptr;
}

// The selected vertex is marked in red before the scene and in blue in the
// rollover pass, with the engine object's id; a selected polygon is drawn
// as a fan of triangles one unit nearer, in yellow or blue; other passes
// draw nothing.
TEST_F(PolyBaseTest, SelectedVerticesAndPolygonsAreHighlighted) {
  auPolyBase* mesh = NewMesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{0, 1, 2}});
  mesh->SetObjId(9);
  // A quad for the fan: the test mesh's triangles have three corners.
  static const auPolyBaseMethods* quadTable = [] {
    auPolyBaseMethods t = *test_mesh::Methods();
    t.GetPolyInfo = [](auPolyBase*, polyInfo* info) {
      info->nVerts = 4;
      for (INT32 k = 0; k < 4; ++k) info->vertInd[k] = k;
    };
    return MakeStaticTable(t);
  }();
  mesh->vtbl = quadTable;
  fxMat4 view = fxIdentityMat4;
  view.mZ = 100;
  struct Case {
    const char* what;
    INT32 kind;
    INT32 pass;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"vertex before the scene",
       kPartVertex,
       infoXForm_PreRender,
       {"SetObjectInfo(9)", "SetLineColor((255,0,0,0), out)", "RenderSelectVert([10 0 100])",
        "SetLineColor((255,255,255,255), null)", "SetObjectInfo(0)"}},
      {"vertex rolled over",
       kPartVertex,
       infoXForm_RolloverRender,
       {"SetObjectInfo(9)", "SetLineColor((0,0,255,0), out)", "RenderSelectVert([10 0 100])",
        "SetLineColor((255,255,255,255), null)", "SetObjectInfo(0)"}},
      {"vertex after the scene", kPartVertex, infoXForm_PostRender, {}},
      {"polygon before the scene",
       kPartFace,
       infoXForm_PreRender,
       {"SetLineColor((255,255,0,0), out)", "RenderSelectPoly([0 0 99 10 0 99 10 10 99])",
        "RenderSelectPoly([0 0 99 10 10 99 0 10 99])", "SetLineColor((255,255,255,255), null)"}},
      {"polygon rolled over",
       kPartFace,
       infoXForm_RolloverRender,
       {"SetLineColor((0,0,255,0), out)", "RenderSelectPoly([0 0 99 10 0 99 10 10 99])",
        "RenderSelectPoly([0 0 99 10 10 99 0 10 99])", "SetLineColor((255,255,255,255), null)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XformRec xform{0, device_->device(), c.pass, &view};
    device_->ClearLog();
    mesh->UnitOps()->RenderSelectPart(mesh, c.kind, 1, &xform);
    EXPECT_EQ(device_->Texts(), c.calls);
    EXPECT_EQ(device_->LineColor().red, 255);
    EXPECT_EQ(device_->LineColor().blue, 255);
  }
}

// Picking at the sub-object level through the recording device's view:
// every vertex in the rectangle by bound, the nearest by point, the
// triangle under the point, and the centre.
TEST_F(PolyBaseTest, VerticesPolygonsAndTheCentreArePicked) {
  // Vertices 0 and 1 lie on one line of sight; 2 is elsewhere.
  auPolyBase* mesh = NewMesh(
      {{0, 0, 50}, {0, 0, 10}, {40, 40, 10}, {-100, -100, 80}, {100, -100, 80}, {0, 100, 80}}, {{3, 4, 5}});
  const fxVect3 middle = {0, 0, 0};
  const std::array<REAL, 3> centre = Screen(middle);
  struct Case {
    const char* what;
    INT32 findHow;
    INT32 kind;
    std::vector<std::string> selected;
  };
  const Case cases[] = {
      {"vertices in the rectangle, each after the head", FIND_SUBPART_BY_BOUND, kPartVertex, {"2:1", "2:0"}},
      {"the nearer vertex", FIND_SUBPART_BY_2D_POINT, kPartVertex, {"2:1"}},
      {"the triangle under the point by bound", FIND_SUBPART_BY_BOUND, kPartFace, {"3:0"}},
      {"the triangle under the point", FIND_SUBPART_BY_2D_POINT, kPartFace, {"3:0"}},
      {"the centre by bound", FIND_SUBPART_BY_BOUND, kPartCenter, {"8:0"}},
      {"the centre by point", FIND_SUBPART_BY_2D_POINT, kPartCenter, {"8:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auFindRecord rec = Around(centre[0], centre[1]);
    frSelect head;
    head.SetEntry(SelectKey{nullptr, c.kind, -1, 0, 0});
    INT32 found = 0;
    mesh->UnitOps()->Find(mesh, c.findHow, &rec, &found, &head);
    EXPECT_EQ(Entries(head), c.selected);
    EXPECT_EQ(found, 1);
    head.Clear();
  }
  // At the object level the geometry unit answers: no vertex is found.
  mesh->GeoOps()->SetEditLevel(mesh, geoObjectEdit);
  auFindRecord rec = Around(centre[0], centre[1]);
  frSelect head;
  head.SetEntry(SelectKey{nullptr, kPartVertex, -1, 0, 0});
  INT32 found = 0;
  mesh->UnitOps()->Find(mesh, FIND_SUBPART_BY_BOUND, &rec, &found, &head);
  EXPECT_TRUE(Entries(head).empty());
  EXPECT_EQ(found, 0);
  head.Clear();
}

// A polygon under the screen point is found nearer than the distance
// given, which takes its depth; nothing else is a polygon.
TEST_F(PolyBaseTest, ThePolygonAtAScreenPoint) {
  auPolyBase* mesh = NewMesh({{-100, -100, 80}, {100, -100, 80}, {0, 100, 80}}, kTriangleFaces);
  const fxVect3 middle = {0, 0, 0};
  const std::array<REAL, 3> centre = Screen(middle);
  const fxVect3 point = {centre[0], centre[1], 0};
  REAL dist = 1e30f;
  fxVect3 hit = {0, 0, 0};
  EXPECT_EQ(
      mesh->PolyOps()->FindPolyAtScreenPoint(mesh, device_->device(), &fxIdentityMat4, &point, &dist, &hit),
      0);
  EXPECT_LT(dist, 1e30f);
  EXPECT_NEAR(hit[2], 80, 1e-2f);
  const REAL before = dist;
  EXPECT_EQ(
      mesh->PolyOps()->FindPolyAtScreenPoint(mesh, device_->device(), &fxIdentityMat4, &point, &dist, &hit),
      -1);  // no longer nearer than the distance
  EXPECT_EQ(dist, before);
}

// The mesh unit's edge cases, each run on a fresh mesh and its outcome
// written out.
TEST_F(PolyBaseTest, EdgeCases) {
  const fxVect3 middle = {0, 0, 0};
  const std::array<REAL, 3> centre = Screen(middle);
  // A kind-3 pick at the centre of the view, which lies on the triangle's
  // first edge.
  auto pickEdge = [&](INT32 findHow) {
    auPolyBase* mesh = NewMesh(kTriangle, kTriangleFaces);
    auFindRecord rec = Around(centre[0], centre[1]);
    frSelect head;
    head.SetEntry(SelectKey{nullptr, kPartFace, -1, 0, 0});
    INT32 found = 0;
    mesh->UnitOps()->Find(mesh, findHow, &rec, &found, &head);
    std::string out = "found " + std::to_string(found);
    for (const std::string& e : Entries(head)) out += ", " + e;
    head.Clear();
    return out;
  };
  auto pick3D = [&](BOOL proxy) {
    auPolyBase* mesh = NewMesh({{0, 0, 0}, {5, 0, 0}});
    if (proxy) mesh->itsMdProxy = NewUnit<auGeometry>(static_cast<auClass*>(Find("auGeometry")));
    const fxVect3 point = {4, 0, 0};
    REAL best = 100;
    frSelect head;
    head.SetEntry(SelectKey{nullptr, kPartVertex, -1, 0, 0});
    mesh->UnitOps()->Find(mesh, FIND_SUBPART_BY_3D_POINT, const_cast<REAL*>(point),
                          reinterpret_cast<INT32*>(&best), &head);
    std::string out = head.entry.object ? "vertex " + std::to_string(head.entry.index) : "none";
    out += " at " + std::to_string(static_cast<INT32>(best));
    mesh->itsMdProxy = nullptr;
    return out;
  };
  // The levels passed through, with the morph-lock calls and whether the
  // vertex array is the mesh's own; with marks, whether the vertices show.
  auto levels = [&](std::vector<INT32> path, bool marks = false) {
    auPolyBase* mesh = NewMesh({{1, 2, 3}});
    uArray* own = MeshPoly(mesh)->hRelVerts;
    std::vector<std::string> log;
    test_mesh::MorphLog() = &log;
    for (INT32 level : path) mesh->GeoOps()->SetEditLevel(mesh, level);
    test_mesh::MorphLog() = nullptr;
    std::string out = MeshPoly(mesh)->hRelVerts.get() == own ? "vertices" : "splay";
    for (const std::string& l : log) out += ", " + l;
    if (marks) out += (mesh->GetObjFlags() & mdOBJ_SHOWVERTS) ? ", shown" : ", hidden";
    return out;
  };
  auto readAt = [&](const char* level) {
    auto* read =
        static_cast<auPolyBase*>(ReadRecord(std::string("auPolyBase Mesh\r\n{\r\n\tClass { \"auPolyBase\", "
                                                        "\"Geometry\" } ;\r\n\tProperties { editLevel, ") +
                                            level + " } ;\r\n\tProperties { } ;\r\n};\r\n"));
    if (!read) return std::string("unread");
    return "level " + std::to_string(read->editLevel) +
           ((read->GetObjFlags() & mdOBJ_SHOWVERTS) ? ", vertices shown" : "");
  };
  struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string expected;
  };
  const Case cases[] = {
      {"no vertex nearer than 32000",
       [&] {
         auPolyBase* mesh = NewMesh({{32000, 0, 0}, {0, -40000, 0}});
         const fxVect3 origin = {0, 0, 0};
         REAL dist = 0;
         return std::to_string(mesh->PolyOps()->FindClosestVertex(mesh, &origin, &dist));
       },
       "-1"},
      {"the first of two equally near vertices",
       [&] {
         auPolyBase* mesh = NewMesh({{31000, 0, 0}, {3, 0, 0}, {-3, 0, 0}});
         const fxVect3 origin = {0, 0, 0};
         REAL dist = 0;
         const INT32 index = mesh->PolyOps()->FindClosestVertex(mesh, &origin, &dist);
         return std::to_string(index) + " at " + std::to_string(static_cast<INT32>(dist));
       },
       "1 at 3"},
      {"the level it has already", [&] { return levels({geoSubEdit}); }, "vertices"},
      {"the splay level twice",
       [&] {
         return levels({geoSubEditSplay, geoSubEditSplay});
       },
       "splay"},
      {"5 to 2 toggles back and keeps the lock",
       [&] {
         return levels({geoSubEditSplay, geoSubEdit});
       },
       "vertices"},
      {"2 to 1 to 5",
       [&] {
         return levels({geoObjectEdit, geoSubEditSplay});
       },
       "splay, unlock, lock"},
      // The morph level shows the vertex marks and leaves the morph targets
      // unlocked; the splay layout goes in and out at level 5 only.
      {"2 to 4", [&] { return levels({geoSubEditMorph}, true); }, "vertices, unlock, shown"},
      {"4 to 2",
       [&] {
         return levels({geoSubEditMorph, geoSubEdit}, true);
       },
       "vertices, unlock, lock, shown"},
      {"5 to 4",
       [&] {
         return levels({geoSubEditSplay, geoSubEditMorph}, true);
       },
       "vertices, unlock, shown"},
      {"4 to 5",
       [&] {
         return levels({geoSubEditMorph, geoSubEditSplay}, true);
       },
       "splay, unlock, lock, shown"},
      {"4 to 1",
       [&] {
         return levels({geoSubEditMorph, geoObjectEdit}, true);
       },
       "vertices, unlock, hidden"},
      {"1 to 4",
       [&] {
         return levels({geoObjectEdit, geoSubEditMorph}, true);
       },
       "vertices, unlock, shown"},
      {"stored at 2", [&] { return readAt("geoSubEdit"); }, "level 1"},
      {"stored at 1", [&] { return readAt("geoObjectEdit"); }, "level 1"},
      {"stored at 0", [&] { return readAt("geoLocked"); }, "level 0"},
      {"an edge hit by point", [&] { return pickEdge(FIND_SUBPART_BY_2D_POINT); }, "found 1, 4:0"},
      {"an edge hit by bound", [&] { return pickEdge(FIND_SUBPART_BY_BOUND); }, "found 0"},
      {"a vertex by a 3D point", [&] { return pick3D(FALSE); }, "vertex 1 at 1"},
      {"a vertex by a 3D point with a proxy link", [&] { return pick3D(TRUE); }, "none at 100"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

}  // namespace
