// The poly unit on the engine Poly's arrays: its class and a new unit, the
// storage operations' edge cases as one table, the shading kept in step by
// reading, the edit level and vertex changes, the crease angle set as one
// undo step, mirroring, the selection messages on a 3 x 3 grid of quads,
// and vertex drags reshading only around the moved vertices.
#include "frame/auPoly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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
#include "core/scene/meshes/Poly.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/ReadGeometryRecord.h"
#include "frame/auClassOps.h"
#include "frame/frBuilderAccess.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "support/ArrayReals.h"
#include "support/RecordingRenderDevice.h"

namespace poly_unit_test {

using Vert = std::array<REAL, 3>;
using Tri = std::array<INT32, 3>;

// Update notices of reason 3: the object and the parameter.
std::vector<std::pair<frObject*, INT32>>& Updates() {
  static std::vector<std::pair<frObject*, INT32>> updates;
  return updates;
}

class PolyTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aupoly-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_->SetLimit(-1);
    previousHistory_ = frObject::SetEditHistory(history_);
    previousSink_ = frObject::GetUpdateSink();
    frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32 parm) {
      if (reason == 3) Updates().emplace_back(o, parm);
    });
    Updates().clear();
  }
  void TearDown() override {
    frObject::SetUpdateSink(previousSink_);
    frObject::SetEditHistory(previousHistory_);
    delete history_;
    for (frObject* o : made_) o->Ops()->HDispose(o);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }
  // A new unit, under parent when given (which disposes it then).
  auPoly* NewPoly(const CHAR* className = "auPoly", frObject* parent = nullptr) {
    auObject* unit =
        auClassOps::NewUnit(static_cast<auClass*>(Find(className)), parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return static_cast<auPoly*>(unit);
  }
  // A mesh of the vertices and triangles (vertex indices), three texture
  // coordinates per triangle, its shading built at the crease angle.
  auPoly* NewMesh(const std::vector<Vert>& verts, const std::vector<Tri>& tris, INT32 curveThresh = 90,
                  frObject* parent = nullptr) {
    auPoly* mesh = NewPoly("auPoly", parent);
    Poly* poly = mesh->GetMdPoly();
    for (const Vert& v : verts) poly->hRelVerts = uArray::AddElems(poly->hRelVerts, v.data(), 1, nullptr);
    for (const Tri& t : tris) {
      const VertConnect offsets = {t[0] * 3, t[1] * 3, t[2] * 3};
      poly->hPolys = uArray::AddElems(poly->hPolys, offsets, 1, nullptr);
    }
    poly->curveThresh = static_cast<INT8>(curveThresh);
    mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
    mesh->MeshOps()->UpdateVertShadeArray(mesh);
    return mesh;
  }
  static std::vector<INT32> Offsets(auPoly* mesh) {
    uArray* polys = mesh->GetMdPoly()->hPolys;
    std::vector<INT32> out;
    for (INT32 t = 0; t < polys->numElems; ++t)
      for (INT32 c = 0; c < 3; ++c) out.push_back(static_cast<const INT32*>(uArray::GetElemPtr(polys, t))[c]);
    return out;
  }
  static std::string Join(const std::vector<INT32>& v) {
    std::string s;
    for (INT32 x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
    return s;
  }

  // The record read from a geometry file holding it, disposed of with the
  // test's units.
  frObject* ReadRecord(const std::string& record) {
    frObject* read = ReadGeometryRecord(host_, dir_, record);
    if (read) made_.push_back(read);
    return read;
  }

  // Where the mesh's shading differs from that of a new mesh of the same
  // vertices, triangles and crease angle, shaded by a whole pass; "" when
  // they are alike bit for bit.
  std::string ShadeDifference(auPoly* mesh) {
    Poly* poly = mesh->GetMdPoly();
    const std::vector<REAL> points = ArrayReals(poly->hRelVerts);
    std::vector<Vert> verts;
    for (size_t i = 0; i + 2 < points.size(); i += 3)
      verts.push_back({points[i], points[i + 1], points[i + 2]});
    const std::vector<INT32> offsets = Offsets(mesh);
    std::vector<Tri> tris;
    for (size_t i = 0; i + 2 < offsets.size(); i += 3)
      tris.push_back({offsets[i] / 3, offsets[i + 1] / 3, offsets[i + 2] / 3});
    Poly* whole = NewMesh(verts, tris, poly->curveThresh)->GetMdPoly();
    if (whole->normsOnPoly != poly->normsOnPoly) return "normsOnPoly " + std::to_string(poly->normsOnPoly);
    const std::vector<REAL> got = ArrayReals(poly->hShadeArray), want = ArrayReals(whole->hShadeArray);
    if (got.size() != want.size()) return std::to_string(got.size() / 4) + " entries";
    for (size_t i = 0; i < got.size(); ++i)
      if (std::memcmp(&got[i], &want[i], sizeof(REAL)) != 0)
        return "entry " + std::to_string(i / 4) + "[" + std::to_string(i % 4) + "] " +
               std::to_string(got[i]) + " for " + std::to_string(want[i]);
    return "";
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = new UndoHistory;
  UndoHistory* previousHistory_ = nullptr;
  frUpdateSink previousSink_ = nullptr;
  std::vector<frObject*> made_;
};

// Two triangles of a quad and two of a roof above it, none coplanar with
// another across an edge but for the quad's pair.
const std::vector<Vert> kStrip = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 2}};
const std::vector<Tri> kStripTris = {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}, {2, 4, 3}};

// The poly unit's class, and the box units' below it, are poly units of its
// record size (the bounding box's a little larger); a new unit allows every compression, has two texture
// values per corner and edits its vertices.
TEST_F(PolyTest, TheClassAndANewUnit) {
  for (const CHAR* name : {"auPoly", "auBBox", "auCube", "auCursor3"}) {
    SCOPED_TRACE(name);
    auto* cls = static_cast<auClass*>(Find(name));
    ASSERT_NE(cls, nullptr);
    // The bounding box adds its two words.
    EXPECT_EQ(cls->instanceSize, sizeof(auPoly) + (std::string(name) == "auBBox" ? 8 : 0));
    auPoly* unit = NewPoly(name);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(auPoly::IsPoly(unit));
    ASSERT_NE(unit->GetMdPoly(), nullptr);
  }
  auPoly* unit = NewPoly();
  EXPECT_FALSE(unit->extraCompress);
  EXPECT_TRUE(unit->compressOptions.compressVerts && unit->compressOptions.compressInterps &&
              unit->compressOptions.compressShades);
  EXPECT_EQ(unit->GetMdPoly()->interpSize, 2);
  EXPECT_EQ(unit->editLevel, geoSubEdit);
  EXPECT_EQ(unit->itsMappingInfo.style, frMAT_CUBIC_ONE);
  EXPECT_EQ(unit->MeshOps()->FindPolyWithVert(unit, 0), -1);
}

// The storage operations on the engine arrays, each case a small mesh and
// what it shows afterwards.
TEST_F(PolyTest, StorageOperations) {
  struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string expected;
  };
  const Case cases[] = {
      {"four triangles get twelve texture coordinates, the new ones zero",
       [&] {
         auPoly* mesh = NewMesh(kStrip, {kStripTris[0]});
         Poly* poly = mesh->GetMdPoly();
         polyInfo info{};
         info.index = 0;
         const fxPair st = {0.5f, 0.25f};
         mesh->PolyOps()->SetSTCoord(mesh, &info, 1, &st);
         for (INT32 t = 1; t < 4; ++t) {
           const VertConnect offsets = {kStripTris[t][0] * 3, kStripTris[t][1] * 3, kStripTris[t][2] * 3};
           poly->hPolys = uArray::AddElems(poly->hPolys, offsets, 1, nullptr);
         }
         mesh->MeshOps()->SetMapOnPolys(mesh, FALSE, 2);
         std::vector<REAL> v = ArrayReals(poly->hInterps);
         std::string out = std::to_string(poly->hInterps->numElems);
         for (REAL x : v) out += x == 0 ? "" : " " + std::to_string(x).substr(0, 4);
         return out;
       },
       "12 0.50 0.25"},
      {"a triangle appended tells its index",
       [&] {
         auPoly* mesh = NewMesh(kStrip, kStripTris);
         polyInfo info{};
         info.index = -1;
         info.nVerts = 3;
         info.vertInd[0] = 0, info.vertInd[1] = 4, info.vertInd[2] = 1;
         mesh->PolyOps()->AddPoly(mesh, &info);
         return std::to_string(info.index) + ": " + std::to_string(mesh->PolyOps()->GetNumPolys(mesh)) +
                " triangles, " + std::to_string(mesh->GetMdPoly()->hInterps->numElems) + " coordinates";
       },
       "4: 5 triangles, 15 coordinates"},
      {"a vertex inserted at 0 moves every corner by one vertex",
       [&] {
         auPoly* mesh = NewMesh(kStrip, kStripTris);
         vertInfo v{0, {0, 0, 5}, {0, 0, 5}};
         mesh->PolyOps()->AddVert(mesh, &v);
         const std::vector<REAL> shade = ArrayReals(mesh->GetMdPoly()->hShadeArray);
         return Join(Offsets(mesh)) + " / " + std::to_string(mesh->PolyOps()->GetNumVerts(mesh)) +
                " vertices, shade 0 = " + std::to_string(static_cast<INT32>(shade[2])) + " of " +
                std::to_string(shade.size() / 4);
       },
       "3 6 9 3 9 12 6 15 9 9 15 12 / 6 vertices, shade 0 = 1 of 6"},
      {"a vertex appended past the end tells its index and keeps the corners",
       [&] {
         auPoly* mesh = NewMesh(kStrip, kStripTris);
         vertInfo v{99, {2, 2, 2}, {2, 2, 2}};
         mesh->PolyOps()->AddVert(mesh, &v);
         return std::to_string(v.index) + ": " + Join(Offsets(mesh));
       },
       "5: 0 3 6 0 6 9 3 12 6 6 12 9"},
      {"a vertex removed moves the later corners down",
       [&] {
         auPoly* mesh = NewMesh({{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 3}});
         vertInfo v{1, {}, {}};
         mesh->PolyOps()->RemoveVert(mesh, &v);
         return Join(Offsets(mesh)) + " / " + std::to_string(mesh->GetMdPoly()->hShadeArray->numElems);
       },
       "0 3 6 / 3"},
      {"the last triangle with a vertex, and none for an unused one",
       [&] {
         auPoly* mesh = NewMesh(kStrip, kStripTris);
         return std::to_string(mesh->MeshOps()->FindPolyWithVert(mesh, 2)) + " " +
                std::to_string(mesh->MeshOps()->FindPolyWithVert(mesh, 7));
       },
       "3 -1"},
      {"a texture filter keeps the low four flag bits",
       [&] {
         auPoly* mesh = NewMesh(kStrip, kStripTris);
         mesh->GetMdPoly()->polyFlags = 0x0047;
         mesh->GeoOps()->SetTexFilterType(mesh, 32);
         char out[16];
         std::snprintf(out, sizeof out, "0x%04X", mesh->GeoOps()->GetTexFilterType(mesh));
         return std::string(out);
       },
       "0x0027"},
      {"the render style is a signed byte",
       [&] {
         auPoly* mesh = NewMesh(kStrip, kStripTris);
         mesh->GeoOps()->SetRenderStyle(mesh, 0x1C5);
         return std::to_string(mesh->GeoOps()->GetRenderStyle(mesh));
       },
       "-59"},
      {"texture coordinates past the array are passed over",
       [&] {
         auPoly* mesh = NewMesh(kStrip, kStripTris);
         polyInfo info{};
         info.index = 4;
         const fxPair st = {7, 7};
         mesh->PolyOps()->SetSTCoord(mesh, &info, 0, &st);
         fxPair read = {3, 3};
         mesh->PolyOps()->GetSTCoord(mesh, &info, 0, &read);
         return std::to_string(static_cast<INT32>(read[0])) + " " +
                std::to_string(mesh->GetMdPoly()->hInterps->numElems);
       },
       "3 12"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

// A triangle taken out and put back with the same record comes back at its
// index with its texture coordinates and its per-corner normals, the other
// triangles' entries where they were.
TEST_F(PolyTest, ARemovedTriangleAddedBackIsRestored) {
  auPoly* mesh = NewMesh(kStrip, kStripTris, 1);
  Poly* poly = mesh->GetMdPoly();
  ASSERT_EQ(poly->normsOnPoly, 1);
  for (INT32 t = 0; t < 4; ++t) {
    polyInfo info{};
    info.index = t;
    for (INT32 c = 0; c < 3; ++c) {
      const fxPair st = {static_cast<REAL>(t), static_cast<REAL>(c) / 4};
      mesh->PolyOps()->SetSTCoord(mesh, &info, c, &st);
    }
  }
  const std::vector<INT32> offsets = Offsets(mesh);
  const std::vector<REAL> interps = ArrayReals(poly->hInterps);
  const std::vector<REAL> shade = ArrayReals(poly->hShadeArray);
  for (INT32 index : {0, 2, 3}) {
    SCOPED_TRACE(index);
    polyInfo info{};
    info.index = index;
    mesh->PolyOps()->RemovePoly(mesh, &info);
    EXPECT_EQ(mesh->PolyOps()->GetNumPolys(mesh), 3);
    EXPECT_EQ(poly->hShadeArray->numElems, 9);
    EXPECT_EQ(info.nVerts, 3);
    EXPECT_EQ(info.interps[2][0], index);
    EXPECT_EQ(info.interps[2][1], 0.5f);
    mesh->PolyOps()->AddPoly(mesh, &info);
    EXPECT_EQ(info.index, index);
    EXPECT_EQ(Offsets(mesh), offsets);
    EXPECT_EQ(ArrayReals(poly->hInterps), interps);
    const std::vector<REAL> now = ArrayReals(poly->hShadeArray);
    ASSERT_EQ(now.size(), shade.size());
    for (size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], shade[i], 1e-6f) << i;
  }
  polyInfo info{};
  info.index = 1;
  mesh->PolyOps()->GetPolyInfo(mesh, &info);
  EXPECT_EQ(
      (std::vector<INT32>{info.vertInd[0], info.vertInd[1], info.vertInd[2], info.stInd[0], info.stInd[2]}),
      (std::vector<INT32>{0, 2, 3, 3, 5}));
  EXPECT_EQ(info.interps[1][1], 0.25f);
}

// A mesh read with a shade array of a count its kind cannot have gets its
// shading made anew; read at level 2 it comes back at level 1 with the
// vertices hidden, and its texture coordinates are three per triangle.
TEST_F(PolyTest, AShadeArrayOfTheWrongCountIsRebuiltOnRead) {
  auto* read = static_cast<auPoly*>(ReadRecord(
      "auPoly Mesh\r\n{\r\n\tClass { \"auPoly\", \"Poly\" } ;\r\n\tProperties { editLevel, geoSubEdit } ;\r\n"
      "\tProperties { hPolys, { 2, 0, 3, 6, 0, 6, 9 }, hRelVerts, { 4, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 }, "
      "hShadeArray, { 1, 5, 5, 5, 5 }, curveThresh, 90 } ;\r\n};\r\n"));
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(auPoly::IsPoly(read));
  Poly* poly = read->GetMdPoly();
  EXPECT_EQ(read->editLevel, geoObjectEdit);
  EXPECT_EQ(read->GetObjFlags() & mdOBJ_SHOWVERTS, 0u);
  EXPECT_EQ(poly->normsOnPoly, 0);
  ASSERT_EQ(poly->hShadeArray->numElems, 4);
  const std::vector<REAL> shade = ArrayReals(poly->hShadeArray);
  for (INT32 v = 0; v < 4; ++v)
    EXPECT_EQ((std::vector<REAL>(shade.begin() + 4 * v, shade.begin() + 4 * v + 4)),
              (std::vector<REAL>{0, 0, -1, 1}))
        << v;
  EXPECT_EQ(poly->hInterps->numElems, 6);
}

// Leaving the vertex level, and every vertex change, brings the shading in
// step with the moved vertices; the links are told to adjust.
TEST_F(PolyTest, VertexChangesAndLeavingTheVertexLevelRebuildTheShading) {
  auPoly* mesh = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  Poly* poly = mesh->GetMdPoly();
  const auto normalZ = [&] { return ArrayReals(poly->hShadeArray)[2]; };
  ASSERT_EQ(normalZ(), -1.0f);
  vertInfo v{2, {}, {}};
  mesh->PolyOps()->GetVertInfo(mesh, &v);
  v.point[0] = 2, v.point[1] = -1;
  mesh->PolyOps()->FastSetVertInfo(mesh, &v);
  EXPECT_EQ(normalZ(), -1.0f);
  mesh->GeoOps()->SetEditLevel(mesh, geoObjectEdit);
  EXPECT_EQ(normalZ(), 1.0f);

  mesh->GeoOps()->SetEditLevel(mesh, geoSubEdit);
  poly->polyFlags = 0;
  const fxMat4 flip = {1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0};
  mesh->PolyOps()->TransformVerts(mesh, &flip);
  EXPECT_EQ(normalZ(), -1.0f);
  v.point[1] = -5;
  mesh->PolyOps()->SetVertInfo(mesh, &v);
  EXPECT_EQ(normalZ(), 1.0f);
  EXPECT_NE(poly->polyFlags & pfAdjustLinks, 0);
  fxVect3 normal;
  EXPECT_TRUE(mesh->PolyOps()->GetVertNormal(mesh, 0, &normal));
  EXPECT_EQ(normal[2], 1.0f);
  EXPECT_FALSE(mesh->PolyOps()->GetVertNormal(mesh, 3, &normal));
  EXPECT_EQ(normal[2], 0.0f);
}

// A closed cylinder of 16 sides, radius 1 and height 2, with a centre in
// each cap: vertices 0-15 the bottom rim, 16-31 the top rim, 32 and 33 the
// caps' centres. The rims are creases at 30 degrees (the sides meet the caps
// at 90), the sides are smooth (22.5 degrees apart).
constexpr INT32 kCylinderSides = 16;
std::vector<Vert> CylinderVerts() {
  std::vector<Vert> verts;
  for (REAL z : {0.0f, 2.0f})
    for (INT32 i = 0; i < kCylinderSides; ++i) {
      const REAL a = static_cast<REAL>(i) * 6.2831853f / kCylinderSides;
      verts.push_back({std::cos(a), std::sin(a), z});
    }
  verts.push_back({0, 0, 0});
  verts.push_back({0, 0, 2});
  return verts;
}
std::vector<Tri> CylinderTris() {
  constexpr INT32 n = kCylinderSides, bottom = 2 * n, top = 2 * n + 1;
  std::vector<Tri> tris;
  for (INT32 i = 0; i < n; ++i) {
    const INT32 a = i, b = (i + 1) % n, c = n + i, d = n + (i + 1) % n;
    tris.push_back({a, b, d});
    tris.push_back({a, d, c});
    tris.push_back({bottom, b, a});
    tris.push_back({top, c, d});
  }
  return tris;
}

// Vertex drags of a creased cylinder, shaded by vertex (crease angle 90)
// and by corner (30), reshade only around the moved vertices: after every
// step, and after each undo, the shade array is the one a whole pass over
// the same mesh gives. Between two steps of the first drag the mesh is
// changed in other ways, some of which leave the entries kept for the drag
// out of step: they must not be reused.
TEST_F(PolyTest, ADraggedMeshIsShadedAsTheWholePassShadesIt) {
  struct Change {
    const char* what;
    std::function<void(auPoly*)> apply;
  };
  const Change changes[] = {
      {"nothing", [](auPoly*) {}},
      {"a triangle turned in place",
       [](auPoly* mesh) {
         polyInfo info{};
         info.index = 5;
         mesh->PolyOps()->GetPolyInfo(mesh, &info);
         std::swap(info.vertInd[1], info.vertInd[2]);
         mesh->PolyOps()->SetPolyInfo(mesh, &info);
       }},
      {"the other kind of normals",
       [](auPoly* mesh) {
         Poly* poly = mesh->GetMdPoly();
         poly->curveThresh = static_cast<INT8>(poly->curveThresh == 90 ? 30 : 90);
       }},
      {"a shade entry written",
       [](auPoly* mesh) {
         auto* entry = static_cast<REAL*>(uArray::GetElemPtr(mesh->GetMdPoly()->hShadeArray, 7));
         entry[0] = entry[1] = entry[2] = 0.5f;
       }},
      {"a vertex moved outside the drag",
       [](auPoly* mesh) {
         vertInfo v{20, {}, {}};
         mesh->PolyOps()->GetVertInfo(mesh, &v);
         v.point[0] += 0.4f;
         mesh->PolyOps()->FastSetVertInfo(mesh, &v);
       }},
      {"every vertex moved and reshaded",
       [](auPoly* mesh) {
         const fxMat4 larger = {1.1f, 0, 0, 0, 1.1f, 0, 0, 0, 1.3f, 0.2f, 0, 0};
         mesh->PolyOps()->TransformVerts(mesh, &larger);
       }},
  };
  // The steps: a move, a turn about z, the top rim and cap pulled down past
  // the crease angle, a move; then the bottom rim and cap pushed up into a
  // cone, and scaled.
  fxMat4 steps[6] = {fxIdentityMat4, fxIdentityMat4, fxIdentityMat4,
                     fxIdentityMat4, fxIdentityMat4, fxIdentityMat4};
  steps[0].mX = 0.05f, steps[0].mY = 0.1f, steps[0].mZ = 0.3f;
  fxMat4RotateZ(steps[1], 20.0f);
  steps[2].mZ = -1.2f;
  steps[3].mX = 0.3f, steps[3].mY = -0.2f, steps[3].mZ = 0.5f;
  steps[4].mZ = 0.8f;
  steps[5].mXX = steps[5].mYY = steps[5].mZZ = 1.5f;
  const std::vector<INT32> firstParts = {0, 16 + 5, 33};  // a bottom rim vertex on the crease, the top cap
  const std::vector<INT32> secondParts = {3, 4, 32};
  for (INT32 thresh : {90, 30})
    for (const Change& change : changes) {
      SCOPED_TRACE(testing::Message() << "crease angle " << thresh << ", " << change.what);
      auPoly* mesh = NewMesh(CylinderVerts(), CylinderTris(), thresh);
      ASSERT_EQ(mesh->editLevel, geoSubEdit);
      const auto drag = [&](const std::vector<INT32>& parts, INT32 first, INT32 last,
                            bool changeAfterSecond) {
        history_->BeginGroup();
        for (INT32 part : parts) mesh->UnitOps()->UITransformMemoPart(mesh, kPartVertex, part);
        history_->EndGroup();
        for (INT32 s = first; s <= last; ++s) {
          XformRec xform{howXForm_Matrix4, nullptr, 0, &steps[s]};
          for (INT32 part : parts) mesh->UnitOps()->UITransformPart(mesh, kPartVertex, part, &xform);
          EXPECT_EQ(ShadeDifference(mesh), "") << "step " << s;
          if (changeAfterSecond && s == first + 1) change.apply(mesh);
        }
        for (INT32 part : parts) mesh->UnitOps()->UITransformEndPart(mesh, kPartVertex, part);
      };
      drag(firstParts, 0, 3, true);
      drag(secondParts, 4, 5, false);
      for (const char* undone : {"the second drag", "the first drag"}) {
        history_->Undo();
        EXPECT_EQ(ShadeDifference(mesh), "") << undone << " undone";
      }
    }
}

// A mirror moves the points and splay positions, turns every triangle's
// winding (corners 0 and 2 with their texture coordinates) so the faces
// still face out, tells update 3 and rebuilds the shading.
TEST_F(PolyTest, AMirrorTurnsTheWindingWithTheTextureCoordinates) {
  auPoly* mesh = NewMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}});
  Poly* poly = mesh->GetMdPoly();
  polyInfo info{};
  for (INT32 c = 0; c < 3; ++c) {
    const fxPair st = {static_cast<REAL>(c), 0};
    mesh->PolyOps()->SetSTCoord(mesh, &info, c, &st);
  }
  const fxMat4 mirrorX = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  Updates().clear();
  mesh->GeoOps()->Mirror(mesh, &mirrorX);
  EXPECT_EQ(Offsets(mesh), (std::vector<INT32>{6, 3, 0}));
  EXPECT_EQ(ArrayReals(poly->hRelVerts), (std::vector<REAL>{0, 0, 1, -1, 0, 1, 0, 1, 1}));
  EXPECT_EQ(ArrayReals(poly->hInterps), (std::vector<REAL>{2, 0, 1, 0, 0, 0}));
  EXPECT_EQ(ArrayReals(poly->hShadeArray)[2], -1.0f);
  EXPECT_FALSE(Updates().empty());

  geoInfo counts{};
  mesh->GeoOps()->GetGeoInfo(mesh, &counts);
  mesh->GeoOps()->GetGeoInfo(mesh, &counts);
  EXPECT_EQ((std::vector<INT32>{counts.numObjects, counts.numPolys, counts.numVerts}),
            (std::vector<INT32>{2, 2, 6}));
}

// The crease angle set through the unit's property change is one undo
// step: the shading turns to per-corner normals and back with it.
TEST_F(PolyTest, TheCreaseAngleIsOneUndoStepThatRebuildsTheShading) {
  auPoly* mesh = NewMesh(kStrip, kStripTris, 90);
  Poly* poly = mesh->GetMdPoly();
  ASSERT_EQ(poly->normsOnPoly, 0);
  moPropId id{};
  id.handle = poly;
  id.offset = 271;
  id.size = 1;
  id.type = moptSimple;
  const INT8 thirty = 30;
  Updates().clear();
  mesh->Ops()->UISetProp(mesh, &id, &thirty, 3);
  EXPECT_EQ(poly->curveThresh, 30);
  EXPECT_EQ(poly->normsOnPoly, 1);
  EXPECT_EQ(poly->hShadeArray->numElems, 12);
  EXPECT_FALSE(Updates().empty());
  history_->Undo();
  EXPECT_EQ(poly->curveThresh, 90);
  history_->Redo();
  EXPECT_EQ(poly->curveThresh, 30);
  history_->Undo();
  history_->Undo();
  EXPECT_EQ(poly->curveThresh, 90);

  // A field of the unit itself is the frame's.
  moPropId own{};
  own.handle = mesh;
  own.offset =
      static_cast<INT32>(reinterpret_cast<UINT8*>(&mesh->extraCompress) - reinterpret_cast<UINT8*>(mesh));
  own.size = 4;
  own.type = moptSimple;
  const BOOL yes = TRUE;
  mesh->Ops()->UISetProp(mesh, &own, &yes, 15);
  EXPECT_TRUE(mesh->extraCompress);
  EXPECT_EQ(poly->curveThresh, 90);
}

// A copy keeps the compression settings and edits a mesh of its own; a
// ray through a triangle hits its face nearer than the record's depth.
TEST_F(PolyTest, ACopyOwnsItsMeshAndARayHitsATriangle) {
  auPoly* mesh = NewMesh(kStrip, kStripTris);
  mesh->extraCompress = TRUE;
  mesh->compressOptions.compressShades = FALSE;
  frObject* made = mesh->Ops()->HCopy(mesh, host_->pool, nullptr, 0);
  ASSERT_NE(made, nullptr);
  made_.push_back(made);
  auto* copy = static_cast<auPoly*>(made);
  ASSERT_TRUE(auPoly::IsPoly(copy));
  EXPECT_TRUE(copy->extraCompress);
  EXPECT_FALSE(copy->compressOptions.compressShades);
  ASSERT_NE(copy->GetMdPoly(), mesh->GetMdPoly());
  EXPECT_EQ(Offsets(copy), Offsets(mesh));
  vertInfo v{0, {-1, -1, -1}, {-1, -1, -1}};
  copy->PolyOps()->FastSetVertInfo(copy, &v);
  EXPECT_EQ(ArrayReals(mesh->GetMdPoly()->hRelVerts)[0], 0.0f);

  // Down the z axis onto the quad's second triangle (0, 2, 3).
  const auRay ray = {0.25f, 0.75f, 10, 0.25f, 0.75f, -10};
  GeomHit hit{};
  hit.index = -1;
  hit.depth = 1e30f;
  ASSERT_TRUE(mesh->PolyOps()->FindHitPoint(mesh, &ray, &hit, 0.01f));
  EXPECT_EQ(hit.part, FACE_PART);
  EXPECT_EQ(hit.index, 1);
  hit = GeomHit{};
  hit.index = -1;
  hit.depth = 0;
  EXPECT_FALSE(mesh->PolyOps()->FindHitPoint(mesh, &ray, &hit, 0.01f));
}

// A group asks its visible meshes for the polygon under a screen point:
// the nearest one wins whatever its place among the children, a hidden
// mesh is passed over.
TEST_F(PolyTest, TheNearestVisibleMeshPolygonUnderAScreenPoint) {
  RecordingRenderDevice device(host_);
  const fxVect3 middle = {0, 0, 0};
  REAL centre[3] = {};
  device.ops()->ProjectPoint(device.device(), 3, 0, middle, centre);
  const fxVect3 point = {centre[0], centre[1], 0};
  const auto triangleAt = [](REAL z) {
    return std::vector<Vert>{{-100, -100, z}, {100, -100, z}, {0, 100, z}};
  };
  for (const bool nearFirst : {false, true}) {
    SCOPED_TRACE(nearFirst);
    auto* group = static_cast<auGeometry*>(
        auClassOps::NewUnit(static_cast<auClass*>(Find("auGroup")), nullptr, host_->pool, nullptr));
    made_.push_back(group);
    const auto under = [&](REAL z) {
      auPoly* mesh = NewMesh(triangleAt(z), {{0, 1, 2}}, 90, group);
      mesh->GetMdPoly()->cull = 0;
      return mesh;
    };
    auPoly* nearMesh = nullptr;
    if (nearFirst) nearMesh = under(40);
    under(80);
    if (!nearFirst) nearMesh = under(40);
    auPoly* hidden = under(20);
    hidden->GetMdObj()->SetFlag(mdOBJ_INVISIBLE);
    INT32 index = -1;
    REAL dist = 1e30f;
    fxVect3 hit = {0, 0, 0};
    EXPECT_EQ(group->GeoOps()->HFindPolyAtScreenPoint(group, &index, device.device(), &fxIdentityMat4, &point,
                                                      &dist, &hit),
              nearMesh);
    EXPECT_GE(index, 0);
    EXPECT_NEAR(hit[2], 40, 1e-2f);
  }
}

// A link unit's engine object goes under the mesh's engine object.
TEST_F(PolyTest, SetLinksPutsTheLinksEngineObjectUnderTheMesh) {
  auPoly* mesh = NewMesh(kStrip, kStripTris);
  auto* link = static_cast<auGeometry*>(
      auClassOps::NewUnit(static_cast<auClass*>(Find("auLink")), nullptr, host_->pool, nullptr));
  ASSERT_NE(link, nullptr);
  mesh->MeshOps()->SetLinks(mesh, link);
  EXPECT_EQ(link->GetMdObj()->GetParent(), static_cast<Object*>(mesh->GetMdPoly()));
  EXPECT_EQ(mesh->GetMdPoly()->GetChild(), link->GetMdObj());
}

// Messages 10 and 63: a render style with flag bits keeps the mesh's mode,
// one without keeps its flag bits; the texture filter keeps the low flag
// bits; each is one undo step.
TEST_F(PolyTest, RenderStyleAndTextureFilterMessagesAreUndoSteps) {
  struct Case {
    INT32 message, word, before, after;
  };
  const Case cases[] = {
      // message  word    before  after
      {10, 0x40, 0x05, 0x45},
      {10, 0x01, 0x45, 0x41},
      {10, 0x03, 0x20, 0x23},
      {63, 32, 0x47, 0x27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    auPoly* mesh = NewMesh(kStrip, kStripTris);
    Poly* poly = mesh->GetMdPoly();
    const auto field = [&] { return c.message == 10 ? poly->renderStyle & 0xFF : poly->polyFlags; };
    if (c.message == 10)
      poly->renderStyle = static_cast<INT8>(c.before);
    else
      poly->polyFlags = static_cast<UINT16>(c.before);
    mesh->Ops()->HandleMessage(mesh, c.message, 0, 0, const_cast<INT32*>(&c.word));
    EXPECT_EQ(field(), c.after);
    history_->Undo();
    EXPECT_EQ(field(), c.before);
  }
}

// --- The selection messages on a grid of 4 x 4 vertices (v = 4 row +
// column), each quad (row r, column c, q = 3 r + c) two triangles 2q = (a,
// a + 1, a + 5) and 2q + 1 = (a, a + 5, a + 4) with a = 4 r + c.

std::vector<Vert> GridVerts() {
  std::vector<Vert> v;
  for (INT32 r = 0; r < 4; ++r)
    for (INT32 c = 0; c < 4; ++c) v.push_back({static_cast<REAL>(c), static_cast<REAL>(r), 0});
  return v;
}
std::vector<Tri> GridTris() {
  std::vector<Tri> t;
  for (INT32 r = 0; r < 3; ++r)
    for (INT32 c = 0; c < 3; ++c) {
      const INT32 a = 4 * r + c;
      t.push_back({a, a + 1, a + 5});
      t.push_back({a, a + 5, a + 4});
    }
  return t;
}

// The project document's selection the unit finds.
frSelect*& DocSelection() {
  static frSelect* selection = nullptr;
  return selection;
}

// The entries of the list of one kind, as "kind:index" sorted by index.
std::string Listed(frSelect* list, frObject* unit) {
  std::vector<std::pair<INT32, INT32>> entries;
  for (frSelect* n = list->Next(); n; n = n->Next())
    if (n->entry.object.get() == unit) entries.emplace_back(n->entry.kind, n->entry.index);
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const auto& [kind, index] : entries)
    out += (out.empty() ? "" : " ") + std::to_string(kind) + ":" + std::to_string(index);
  return out;
}

TEST_F(PolyTest, SelectionMessagesOnAGrid) {
  static frBuilderAccess access;
  access = FrameBuilderAccess();
  // A document only while a message is handled: the builder's other
  // answers take no stand-in.
  access.GetBlDoc = [](auObject*) -> blDoc* {
    return DocSelection() ? reinterpret_cast<blDoc*>(&DocSelection()) : nullptr;
  };
  access.GetSelection = [](blDoc*) { return DocSelection(); };
  const frBuilderAccess* previous = SetFrameBuilderAccess(&access);

  struct Case {
    const char* what;
    INT32 message, type, part;
    std::vector<std::pair<INT32, INT32>> list, doc;  // (kind, index) before
    std::string listAfter, docAfter;
    BOOL update;  // update 3 sent (61: with the document's selection)
  };
  const Case cases[] = {
      {"53: the vertices around an inner vertex",
       53,
       2,
       5,
       {},
       {},
       "2:0 2:1 2:4 2:5 2:6 2:9 2:10",
       "",
       FALSE},
      {"53 asks for a vertex", 53, 3, 5, {}, {}, "", "", FALSE},
      {"54: a 3 x 3 block of vertices shrinks to its inner corner",
       54,
       2,
       0,
       {{2, 0}, {2, 1}, {2, 2}, {2, 4}, {2, 5}, {2, 6}, {2, 8}, {2, 9}, {2, 10}},
       {},
       "2:0 2:1 2:4 2:5",
       "",
       TRUE},
      {"55: the triangles sharing a vertex with a triangle",
       55,
       3,
       8,
       {},
       {},
       "3:0 3:1 3:2 3:3 3:5 3:6 3:8 3:9 3:10 3:11 3:14 3:16 3:17",
       "",
       FALSE},
      {"56: four quads shrink to the one away from the rim",
       56,
       3,
       0,
       {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 6}, {3, 7}, {3, 8}, {3, 9}},
       {},
       "3:0 3:1",
       "",
       TRUE},
      {"56: a whole mesh has no rim",
       56,
       3,
       0,
       {{3, 0},
        {3, 1},
        {3, 2},
        {3, 3},
        {3, 4},
        {3, 5},
        {3, 6},
        {3, 7},
        {3, 8},
        {3, 9},
        {3, 10},
        {3, 11},
        {3, 12},
        {3, 13},
        {3, 14},
        {3, 15},
        {3, 16},
        {3, 17}},
       {},
       "3:0 3:1 3:2 3:3 3:4 3:5 3:6 3:7 3:8 3:9 3:10 3:11 3:12 3:13 3:14 3:15 3:16 3:17",
       "",
       TRUE},
      {"59: a triangle leaves the document for its vertices",
       59,
       3,
       8,
       {},
       {{3, 8}, {3, 0}},
       "2:5 2:6 2:10",
       "3:0",
       FALSE},
      {"60: a vertex leaves the document for its triangles",
       60,
       2,
       5,
       {},
       {{2, 5}, {2, 6}},
       "3:0 3:1 3:3 3:6 3:8 3:9",
       "2:6",
       FALSE},
      {"61: a corner's triangles join the document, the selected one the list too",
       61,
       2,
       0,
       {},
       {{3, 1}, {2, 7}},
       "3:1",
       "2:7 3:0 3:1",
       TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auPoly* mesh = NewMesh(GridVerts(), GridTris());
    frSelect list, doc;
    for (const auto& [kind, index] : c.list) list.Select(mesh, kind, index, kSelectAdd);
    for (const auto& [kind, index] : c.doc) doc.Select(mesh, kind, index, kSelectAdd);
    Updates().clear();
    DocSelection() = &doc;
    mesh->Ops()->HandleMessage(mesh, c.message, c.type, c.part, &list);
    DocSelection() = nullptr;
    EXPECT_EQ(Listed(&list, mesh), c.listAfter);
    EXPECT_EQ(Listed(&doc, mesh), c.docAfter);
    EXPECT_EQ(!Updates().empty(), static_cast<bool>(c.update));
    if (c.message == 61 && !Updates().empty()) {
      EXPECT_EQ(static_cast<UINT32>(Updates().back().second), LowWord(&doc));
    }
    list.Clear();
    doc.Clear();
  }
  SetFrameBuilderAccess(previous);
}

// Undo and redo of the crease angle leave the shading as a rebuild at the
// restored angle makes it: per-vertex normals at 90, per-corner at 30.
TEST_F(PolyTest, UndoAndRedoOfTheCreaseAngleRebuildTheShading) {
  auto shading = [](auPoly* m) {
    Poly* p = m->GetMdPoly();
    return std::make_pair(static_cast<INT32>(p->normsOnPoly), ArrayReals(p->hShadeArray));
  };
  auPoly* fresh90 = NewMesh(kStrip, kStripTris, 90);
  ASSERT_EQ(fresh90->GetMdPoly()->hShadeArray->numElems, static_cast<INT32>(kStrip.size()));
  const auto at90 = shading(fresh90);
  const auto at30 = shading(NewMesh(kStrip, kStripTris, 30));
  ASSERT_EQ(at90.first, 0);
  ASSERT_NE(at90, at30);

  auPoly* mesh = NewMesh(kStrip, kStripTris, 90);
  moPropId id{};
  id.handle = mesh->GetMdPoly();
  id.offset = 271;
  id.size = 1;
  id.type = moptSimple;
  const INT8 thirty = 30;
  mesh->Ops()->UISetProp(mesh, &id, &thirty, 3);
  EXPECT_EQ(shading(mesh), at30);
  history_->Undo();
  EXPECT_EQ(mesh->GetMdPoly()->curveThresh, 90);
  EXPECT_EQ(shading(mesh), at90);
  history_->Redo();
  EXPECT_EQ(mesh->GetMdPoly()->curveThresh, 30);
  EXPECT_EQ(shading(mesh), at30);
}

}  // namespace poly_unit_test
