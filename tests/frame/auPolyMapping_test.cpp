// The texture mapping of the poly unit: every style on a box and a
// cylinder against the numpy reference (tests/tools/mapping_reference.py),
// the stored mapping kept and re-applied, the margin of the one-tile cubic
// mapping, the seam of the cylinder, explicit packing of two equal
// triangles, the whole-unit shifts of FixInterps, the range of an empty
// mesh, message 48 with its undo, coordinates copied between meshes and
// sub-map children without a sub-map module.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spSlots.h"
#include "core/objects/Object.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/texture/rnTexMap.h"
#include "frame/HostInFolder.h"
#include "frame/auClassOps.h"
#include "frame/auPoly.h"
#include "frame/frObjectClass.h"

namespace poly_mapping_test {

struct MapRefCase {
  const CHAR* mesh;
  INT32 style;
  const REAL (*verts)[3];
  INT32 numVerts;
  const INT32 (*tris)[3];
  INT32 numTris;
  const INT32 (*mappedTris)[3];
  const REAL (*sts)[2];
};

#include "data/frame/MappingReference.inc"

using Vert = std::array<REAL, 3>;
using Tri = std::array<INT32, 3>;
using St = std::array<REAL, 2>;

// Update notices of reason 3.
std::vector<frObject*>& Updates() {
  static std::vector<frObject*> updates;
  return updates;
}

class PolyMappingTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aupolymap-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_->SetLimit(-1);
    previousHistory_ = frObject::SetEditHistory(history_);
    previousSink_ = frObject::GetUpdateSink();
    frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) {
      if (reason == 3) Updates().push_back(o);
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
  auObject* NewUnit(const CHAR* className, frObject* parent = nullptr) {
    auObject* unit =
        auClassOps::NewUnit(static_cast<auClass*>(Find(className)), parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return unit;
  }
  // A mesh of the vertices and triangles (vertex indices) with three
  // texture coordinates per triangle, all 0.
  auPoly* NewMesh(const REAL (*verts)[3], INT32 numVerts, const INT32 (*tris)[3], INT32 numTris) {
    auto* mesh = static_cast<auPoly*>(NewUnit("auPoly"));
    Poly* poly = mesh->GetMdPoly();
    for (INT32 i = 0; i < numVerts; ++i)
      poly->hRelVerts = uArray::AddElems(poly->hRelVerts, verts[i], 1, nullptr);
    for (INT32 t = 0; t < numTris; ++t) {
      const VertConnect offsets = {tris[t][0] * 3, tris[t][1] * 3, tris[t][2] * 3};
      poly->hPolys = uArray::AddElems(poly->hPolys, offsets, 1, nullptr);
    }
    mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
    return mesh;
  }
  auPoly* NewMesh(const std::vector<Vert>& verts, const std::vector<Tri>& tris) {
    return NewMesh(reinterpret_cast<const REAL(*)[3]>(verts.data()), static_cast<INT32>(verts.size()),
                   reinterpret_cast<const INT32(*)[3]>(tris.data()), static_cast<INT32>(tris.size()));
  }

  static std::vector<Tri> Triangles(auPoly* mesh) {
    std::vector<Tri> out;
    for (INT32 p = 0; p < mesh->PolyOps()->GetNumPolys(mesh); ++p) {
      polyInfo info{};
      info.index = p;
      mesh->PolyOps()->GetPolyInfo(mesh, &info);
      out.push_back({info.vertInd[0], info.vertInd[1], info.vertInd[2]});
    }
    return out;
  }
  // Every corner's (s, t), three per triangle.
  static std::vector<St> Coordinates(auPoly* mesh) {
    std::vector<St> out;
    for (INT32 p = 0; p < mesh->PolyOps()->GetNumPolys(mesh); ++p) {
      polyInfo info{};
      info.index = p;
      for (INT32 c = 0; c < 3; ++c) {
        fxPair st = {-99, -99};
        mesh->PolyOps()->GetSTCoord(mesh, &info, c, &st);
        out.push_back({st[0], st[1]});
      }
    }
    return out;
  }
  static void SetCoordinates(auPoly* mesh, const std::vector<St>& sts) {
    for (size_t i = 0; i < sts.size(); ++i) {
      polyInfo info{};
      info.index = static_cast<INT32>(i / 3);
      const fxPair st = {sts[i][0], sts[i][1]};
      mesh->PolyOps()->SetSTCoord(mesh, &info, static_cast<INT32>(i % 3), &st);
    }
  }
  static void ExpectNear(const std::vector<St>& got, const std::vector<St>& want, REAL tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("corner " + std::to_string(i));
      EXPECT_NEAR(got[i][0], want[i][0], tolerance);
      EXPECT_NEAR(got[i][1], want[i][1], tolerance);
    }
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = new UndoHistory;
  UndoHistory* previousHistory_ = nullptr;
  frUpdateSink previousSink_ = nullptr;
  std::vector<frObject*> made_;
};

// A unit square of two triangles in the plane z = 0.
const std::vector<Vert> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<Tri> kSquareTris = {{0, 1, 2}, {0, 2, 3}};

// Every style on the box and the cylinder at the stored scale (-2, 0.5):
// the triangles (turned by explicit mapping) and every corner's
// coordinates as the reference makes them; the stored mapping becomes the
// one given and the edit level is back where it was.
TEST_F(PolyMappingTest, EveryStyleOnABoxAndACylinderAsTheReference) {
  for (const MapRefCase& c : kMapRefCases) {
    SCOPED_TRACE(std::string(c.mesh) + " style " + std::to_string(c.style));
    auPoly* mesh = NewMesh(c.verts, c.numVerts, c.tris, c.numTris);
    const mapInfo info = {{kMapRefScale[0], kMapRefScale[1]}, static_cast<frSTMapping>(c.style)};
    mesh->PolyOps()->SetSTMapping(mesh, &info);
    EXPECT_EQ(mesh->itsMappingInfo.style, c.style);
    EXPECT_EQ(mesh->itsMappingInfo.scale[0], kMapRefScale[0]);
    EXPECT_EQ(mesh->itsMappingInfo.scale[1], kMapRefScale[1]);
    EXPECT_EQ(mesh->editLevel, geoSubEdit);
    std::vector<Tri> tris;
    std::vector<St> sts;
    for (INT32 t = 0; t < c.numTris; ++t)
      tris.push_back({c.mappedTris[t][0], c.mappedTris[t][1], c.mappedTris[t][2]});
    for (INT32 i = 0; i < 3 * c.numTris; ++i) sts.push_back({c.sts[i][0], c.sts[i][1]});
    EXPECT_EQ(Triangles(mesh), tris);
    ExpectNear(Coordinates(mesh), sts, 2e-5f);
  }
}

// Style 0 with scale (0, 0) keeps the stored mapping and makes its
// coordinates again; UpdateSTs does so after the triangles changed; the
// direct-front style and unknown styles make none.
TEST_F(PolyMappingTest, TheStoredMappingIsKeptAndMadeAgain) {
  auPoly* mesh = NewMesh(kMapRefBoxVerts, 8, kMapRefBoxTris, 12);
  const mapInfo front = {{2, 3}, frMAT_FRONT_MAP};
  mesh->PolyOps()->SetSTMapping(mesh, &front);
  const std::vector<St> mapped = Coordinates(mesh);
  SetCoordinates(mesh, std::vector<St>(36, St{7, 7}));
  const mapInfo none = {{0, 0}, frMAT_UNUSED};
  mesh->PolyOps()->SetSTMapping(mesh, &none);
  EXPECT_EQ(mesh->itsMappingInfo.style, frMAT_FRONT_MAP);
  EXPECT_EQ(mesh->itsMappingInfo.scale[0], 2.0f);
  EXPECT_EQ(mesh->itsMappingInfo.scale[1], 3.0f);
  EXPECT_EQ(Coordinates(mesh), mapped);

  // A triangle more: UpdateSTs gives it coordinates with the others.
  Poly* poly = mesh->GetMdPoly();
  const VertConnect extra = {0, 3, 6};
  poly->hPolys = uArray::AddElems(poly->hPolys, extra, 1, nullptr);
  SetCoordinates(mesh, std::vector<St>(36, St{7, 7}));
  mesh->PolyOps()->UpdateSTs(mesh);
  ASSERT_EQ(poly->hInterps->numElems, 39);
  std::vector<St> withExtra = Coordinates(mesh);
  EXPECT_EQ(std::vector<St>(withExtra.begin(), withExtra.begin() + 36), mapped);
  EXPECT_NE(withExtra[36], (St{0, 0}));

  for (const INT32 style : {15, 19, -3}) {
    SCOPED_TRACE(style);
    SetCoordinates(mesh, std::vector<St>(39, St{7, 7}));
    const mapInfo other = {{0, 0}, static_cast<frSTMapping>(style)};
    mesh->PolyOps()->SetSTMapping(mesh, &other);
    EXPECT_EQ(mesh->itsMappingInfo.style, style);
    EXPECT_EQ(Coordinates(mesh), std::vector<St>(39, (St{7, 7})));
  }
}

// Message 8 gives the mesh a mapping as one undo step: the coordinates of
// the new style, then, undone, the stored mapping and coordinates of the
// one before, and redone the new ones again.
TEST_F(PolyMappingTest, Message8MapsAsOneUndoStep) {
  auPoly* mesh = NewMesh(kMapRefBoxVerts, 8, kMapRefBoxTris, 12);
  ASSERT_EQ(mesh->itsMappingInfo.style, frMAT_CUBIC_ONE);
  mesh->PolyOps()->UpdateSTs(mesh);
  const std::vector<St> cubic = Coordinates(mesh);
  auPoly* other = NewMesh(kMapRefBoxVerts, 8, kMapRefBoxTris, 12);
  const mapInfo topSideMap = {{2, 0.5f}, frMAT_TOP_SIDE_MAP};
  other->PolyOps()->SetSTMapping(other, &topSideMap);
  const std::vector<St> topSide = Coordinates(other);
  ASSERT_NE(topSide, cubic);

  mapInfo words = topSideMap;
  mesh->Ops()->HandleMessage(mesh, 8, 0, 0, &words);
  EXPECT_EQ(Coordinates(mesh), topSide);
  EXPECT_EQ(mesh->itsMappingInfo.style, frMAT_TOP_SIDE_MAP);
  history_->Undo();
  EXPECT_EQ(Coordinates(mesh), cubic);
  EXPECT_EQ(mesh->itsMappingInfo.style, frMAT_CUBIC_ONE);
  EXPECT_EQ(mesh->itsMappingInfo.scale[0], 1.0f);
  history_->Redo();
  EXPECT_EQ(Coordinates(mesh), topSide);
}

// The one-tile cubic mapping of a box at scale 1: every face runs from
// 0.5 - 0.5 / 1.02 to 0.5 + 0.5 / 1.02 along both of its axes.
TEST_F(PolyMappingTest, TheCubicOneMarginOfABox) {
  auPoly* mesh = NewMesh(kMapRefBoxVerts, 8, kMapRefBoxTris, 12);
  const mapInfo cubic = {{1, 1}, frMAT_CUBIC_ONE};
  mesh->PolyOps()->SetSTMapping(mesh, &cubic);
  const std::vector<St> sts = Coordinates(mesh);
  for (size_t face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    REAL lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
    for (size_t i = face * 6; i < face * 6 + 6; ++i)
      for (INT32 k = 0; k < 2; ++k) {
        lo[k] = std::min(lo[k], sts[i][k]);
        hi[k] = std::max(hi[k], sts[i][k]);
      }
    for (INT32 k = 0; k < 2; ++k) {
      EXPECT_NEAR(lo[k], 0.5f - 0.5f / 1.02f, 1e-6f);
      EXPECT_NEAR(hi[k], 0.5f + 0.5f / 1.02f, 1e-6f);
    }
  }
}

// The Y cylinder's seam lies at 180 degrees: the side triangle across it
// keeps its s values within half a turn, reaching past 1 rather than
// wrapping to 0.
TEST_F(PolyMappingTest, ATriangleAcrossTheCylinderSeamStaysInOnePiece) {
  auPoly* mesh = NewMesh(kMapRefCylinderVerts, 20, kMapRefCylinderTris, 36);
  const mapInfo cylinder = {{1, 1}, frMAT_CYLINDER_Y_MAP};
  mesh->PolyOps()->SetSTMapping(mesh, &cylinder);
  const std::vector<St> sts = Coordinates(mesh);
  REAL widest = 0, largest = 0;
  for (size_t t = 0; t < 20; ++t) {  // the side triangles
    const REAL lo = std::min({sts[3 * t][0], sts[3 * t + 1][0], sts[3 * t + 2][0]});
    const REAL hi = std::max({sts[3 * t][0], sts[3 * t + 1][0], sts[3 * t + 2][0]});
    widest = std::max(widest, hi - lo);
    largest = std::max(largest, hi);
  }
  EXPECT_LT(widest, 0.5f);
  EXPECT_GT(largest, 1.0f);
}

// Two triangles of equal size: unit 0.2 L, both class 3 (c = 16, depth 5);
// each takes a quarter of the square, the two halves of its first half,
// its longest side (turned to corners 0 and 1) on the region's long side.
TEST_F(PolyMappingTest, ExplicitMappingOfTwoEqualTriangles) {
  auPoly* mesh = NewMesh(kSquare, kSquareTris);
  const mapInfo explicitMap = {{0, 0}, frMAT_EXPLICIT_MAP};
  mesh->PolyOps()->SetSTMapping(mesh, &explicitMap);
  EXPECT_EQ(Triangles(mesh), (std::vector<Tri>{{2, 0, 1}, {0, 2, 3}}));
  EXPECT_EQ(Coordinates(mesh), (std::vector<St>{{0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 1}, {1, 1}, {0.5f, 0.5f}}));
  polyInfo info{};
  mesh->PolyOps()->GetPolyInfo(mesh, &info);
  EXPECT_FLOAT_EQ(mesh->MeshOps()->GetPolyMaxSideLength(mesh, &info), std::sqrt(2.0f));
}

// SubDivAlloc as a caller may ask it: a depth past the halving bound or
// below its start places nothing and returns; a record of class 0 asked
// from depth 40 gets a region halved 40 times (its corner 0 at the
// square's, the others next to it).
TEST_F(PolyMappingTest, SubDivAllocReturnsForAnyDepth) {
  auPoly* mesh = NewMesh(kSquare, kSquareTris);
  struct Record {
    INT32 index, sizeClass;
    REAL length;
    BOOL used;
  };
  const fxPair region[3] = {{0, 0}, {1, 1}, {0, 1}};
  struct Case {
    INT32 a, b;
    BOOL placed;
  };
  const Case cases[] = {{INT32_MAX, INT32_MIN, FALSE}, {70, 0, FALSE}, {3, 5, FALSE}, {40, 0, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
    uArray* records = NewArray(uArrayClassDesc(), host_->pool, 1, sizeof(Record), 1);
    ASSERT_NE(records, nullptr);
    *static_cast<Record*>(uArray::GetElemPtr(records, 0)) = {1, 0, 1.0f, FALSE};
    SetCoordinates(mesh, std::vector<St>(6, St{7, 7}));
    mesh->MeshOps()->SubDivAlloc(mesh, records, region, c.a, c.b);
    EXPECT_EQ(static_cast<const Record*>(uArray::GetElemPtr(records, 0))->used, c.placed);
    const std::vector<St> sts = Coordinates(mesh);
    if (c.placed) {
      EXPECT_EQ(sts[3], (St{0, 0}));
      for (size_t i = 4; i < 6; ++i) EXPECT_LT(std::abs(sts[i][0]) + std::abs(sts[i][1]), 1e-5f);
    } else {
      EXPECT_EQ(sts, std::vector<St>(6, (St{7, 7})));
    }
    records->vtbl->Release(records);
  }
}

// Negative coordinates move up by whole units, s and t each by the least
// that makes its minimum at least 0; coordinates beyond 2^24 (a minimum far
// past the 32-bit range among them) stay as they are and shift nothing.
TEST_F(PolyMappingTest, FixInterpsShiftsByWholeUnits) {
  struct Case {
    const CHAR* name;
    std::vector<St> before, after;
  };
  const Case cases[] = {
      {"s -0.5", {{-0.5f, 0.25f}, {0.5f, 0}, {1.25f, 1}}, {{0.5f, 0.25f}, {1.5f, 0}, {2.25f, 1}}},
      {"s -2.0", {{-2.0f, 0.25f}, {0.5f, 0}, {1.25f, 1}}, {{0, 0.25f}, {2.5f, 0}, {3.25f, 1}}},
      {"t -1.25", {{0.5f, -1.25f}, {0.5f, 3}, {1, 1}}, {{0.5f, 0.75f}, {0.5f, 5}, {1, 3}}},
      {"none", {{0, 0.5f}, {0.5f, 0}, {3, 1}}, {{0, 0.5f}, {0.5f, 0}, {3, 1}}},
      {"beyond 2^24",
       {{-5e9f, -2.5f}, {-3e38f, 0}, {0.25f, 2e30f}},
       {{-5e9f, 0.5f}, {-3e38f, 3}, {0.25f, 2e30f}}},
      {"-2^24 shifts", {{-16777216.0f, 0}, {1, 1}, {0, 1}}, {{0, 0}, {16777216.0f, 1}, {16777216.0f, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auPoly* mesh = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    SetCoordinates(mesh, c.before);
    mesh->MeshOps()->FixInterps(mesh);
    EXPECT_EQ(Coordinates(mesh), c.after);
  }
}

// The range of a mesh without triangles is the start values; of a mapped
// one, its smallest and largest s and t.
TEST_F(PolyMappingTest, TheCoordinateRange) {
  auPoly* empty = static_cast<auPoly*>(NewUnit("auPoly"));
  REAL range[4] = {1, 2, 3, 4};
  empty->MeshOps()->GetSTRange(empty, range);
  EXPECT_EQ((std::vector<REAL>(range, range + 4)), (std::vector<REAL>{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}));
  EXPECT_EQ(FLT_MAX, 3.4028235e38f);

  auPoly* mesh = NewMesh(kSquare, kSquareTris);
  SetCoordinates(mesh, {{0.5f, -1}, {2, 0}, {0, 0}, {-0.25f, 0}, {0, 4}, {0, 0}});
  mesh->MeshOps()->GetSTRange(mesh, range);
  EXPECT_EQ((std::vector<REAL>(range, range + 4)), (std::vector<REAL>{-0.25f, -1, 2, 4}));
}

// Message 48 grows (a positive offset) or shrinks every triangle's area in
// the texture as the reference does, for either winding, in one undo step
// with update 3.
TEST_F(PolyMappingTest, Message48MovesTheEdgesAndUndoes) {
  const std::vector<St> start = [] {
    std::vector<St> out;
    for (const auto& st : kMapRefOffsetSts) out.push_back({st[0], st[1]});
    return out;
  }();
  for (size_t k = 0; k < std::size(kMapRefOffsets); ++k) {
    SCOPED_TRACE(kMapRefOffsets[k]);
    auPoly* mesh = NewMesh(kSquare, kSquareTris);
    SetCoordinates(mesh, start);
    Updates().clear();
    REAL offset = kMapRefOffsets[k];
    mesh->Ops()->HandleMessage(mesh, 48, 0, 0, &offset);
    std::vector<St> want;
    for (const auto& st : kMapRefOffsetResults[k]) want.push_back({st[0], st[1]});
    ExpectNear(Coordinates(mesh), want, 1e-6f);
    EXPECT_NE(std::find(Updates().begin(), Updates().end(), mesh), Updates().end());
    history_->Undo();
    EXPECT_EQ(Coordinates(mesh), start);
    history_->Redo();
    ExpectNear(Coordinates(mesh), want, 1e-6f);
  }
}

// A triangle whose corners coincide in the texture keeps them: its edges
// have no direction and every corner's two edges count as parallel.
TEST_F(PolyMappingTest, OffsetLeavesADegenerateTriangle) {
  auPoly* mesh = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  SetCoordinates(mesh, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}});
  mesh->MeshOps()->OffsetPolySts(mesh, 10);
  EXPECT_EQ(Coordinates(mesh), std::vector<St>(3, (St{0.5f, 0.5f})));
}

// Coordinates copied by position: each triangle takes those of the source
// triangle lying on it, turned so that every corner gets the source
// corner at its place, whatever the order of triangles and corners; update
// 3 follows. A source without triangles changes nothing.
TEST_F(PolyMappingTest, TransferSTCoordsCopiesByPosition) {
  auPoly* source = NewMesh(kMapRefBoxVerts, 8, kMapRefBoxTris, 12);
  const mapInfo cubic = {{1, 1}, frMAT_CUBIC_MAP};
  source->PolyOps()->SetSTMapping(source, &cubic);
  const std::vector<St> mapped = Coordinates(source);

  std::vector<Tri> turned;
  for (INT32 t = 11; t >= 0; --t) {
    const INT32* tri = kMapRefBoxTris[t];
    turned.push_back(t % 2 ? Tri{tri[1], tri[2], tri[0]} : Tri{tri[2], tri[0], tri[1]});
  }
  std::vector<Vert> verts;
  for (const auto& v : kMapRefBoxVerts) verts.push_back({v[0], v[1], v[2]});
  auPoly* mesh = NewMesh(verts, turned);
  Updates().clear();
  mesh->PolyOps()->TransferSTCoords(mesh, source, 0.0f);
  const std::vector<St> copied = Coordinates(mesh);
  for (INT32 t = 0; t < 12; ++t) {
    const INT32 from = 11 - t;
    const INT32 turn = from % 2 ? 1 : 2;
    for (INT32 c = 0; c < 3; ++c)
      EXPECT_EQ(copied[3 * t + c], mapped[3 * from + (c + turn) % 3]) << t << " " << c;
  }
  EXPECT_NE(std::find(Updates().begin(), Updates().end(), mesh), Updates().end());

  auPoly* empty = static_cast<auPoly*>(NewUnit("auPoly"));
  mesh->PolyOps()->TransferSTCoords(mesh, empty, 0.0f);
  EXPECT_EQ(Coordinates(mesh), copied);
}

// Without a material the direct-front layout and the texel under a point
// have nothing to read; a sub-map child is told nothing while no sub-map
// module gives its class GetParentMap.
TEST_F(PolyMappingTest, WithoutMaterialOrSubMapModuleNothingIsRead) {
  auPoly* mesh = NewMesh(kSquare, kSquareTris);
  SetCoordinates(mesh, {{0.5f, 0.25f}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}});
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEditSplay);
  Poly* poly = mesh->GetMdPoly();
  const auto splay = [&] {
    std::vector<REAL> out;
    for (INT32 i = 0; i < poly->hRelVerts->numElems; ++i)
      for (INT32 k = 0; k < 3; ++k)
        out.push_back(static_cast<const REAL*>(uArray::GetElemPtr(poly->hRelVerts, i))[k]);
    return out;
  };
  const std::vector<REAL> laid = splay();
  mesh->MeshOps()->UIDirectFrontToSplay(mesh);
  EXPECT_EQ(splay(), laid);
  const fxVect3 point = {0.5f, 0.5f, 0};
  INT32 axes[2] = {0, 1};
  EXPECT_EQ(mesh->MeshOps()->GetPixelFromWorldPoint(mesh, &point, 0, axes), 0);

  auObject* subMap = NewUnit("auSubMap", mesh);
  ASSERT_NE(subMap, nullptr);
  const std::vector<St> sts = Coordinates(mesh);
  mesh->MeshOps()->UICreateSubMap(mesh);
  EXPECT_EQ(Coordinates(mesh), sts);
  EXPECT_EQ(mesh->Ops()->GetDownObj(mesh), subMap);
}

// With a material whose first map is 8 x 4 texels (shifts 3 and 2): the
// direct-front layout puts every corner's vertex at (s x 2^2, -t x 2^3, 0)
// in the splay, which is the vertex array at level 5 and the splay array
// below it; the texel under a world point is read at the point's place in
// the mesh's box along the two axes given, through the inverse of the
// mesh's world matrix.
TEST_F(PolyMappingTest, TheFirstMapLaysOutTheSplayAndGivesTheTexelUnderAPoint) {
  auPoly* mesh = NewMesh(kSquare, kSquareTris);
  auObject* material = NewUnit("auMaterial");
  ASSERT_NE(material, nullptr);
  auto* engine = static_cast<Material*>(material->itsMdObj.get());
  ASSERT_NE(engine, nullptr);
  rnTexMap* map = NewTexMap(host_->pool, 8, 4, 32);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->txHShift, 3);
  ASSERT_EQ(map->txVShift, 2);
  for (INT32 i = 0; i < 32; ++i) {
    const INT32 texel = 100 + i;
    std::memcpy(map->Data() + 4 * i, &texel, 4);
  }
  engine->Ops()->AttachMap(engine, map, 0);
  mesh->GeoOps()->SetMaterial(mesh, static_cast<auMaterial*>(material));
  ASSERT_EQ(mesh->GeoOps()->GetMaterial(mesh), material);

  // Each vertex's coordinates the same at every corner it has.
  const std::vector<St> vertexSt = {{0.25f, 0.5f}, {1, 0.25f}, {0.5f, 1}, {0, 0.75f}};
  std::vector<St> sts;
  for (const Tri& t : kSquareTris)
    for (INT32 v : t) sts.push_back(vertexSt[static_cast<size_t>(v)]);
  SetCoordinates(mesh, sts);
  std::vector<REAL> laid;
  for (const St& st : vertexSt) laid.insert(laid.end(), {st[0] * 4, -st[1] * 8, 0});
  const auto values = [](uArray* a) {
    std::vector<REAL> out;
    for (INT32 i = 0; a && i < a->numElems; ++i)
      for (INT32 k = 0; k < 3; ++k) out.push_back(static_cast<const REAL*>(uArray::GetElemPtr(a, i))[k]);
    return out;
  };
  Poly* poly = mesh->GetMdPoly();
  const std::vector<REAL> square = values(poly->hRelVerts);
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEditSplay);
  mesh->MeshOps()->UIDirectFrontToSplay(mesh);
  EXPECT_EQ(values(poly->hRelVerts), laid);
  EXPECT_EQ(values(mesh->hSplayVerts), square);
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEdit);
  EXPECT_EQ(values(poly->hRelVerts), square);
  EXPECT_EQ(values(mesh->hSplayVerts), laid);
  SetCoordinates(mesh, std::vector<St>(6, St{0.5f, 0.5f}));
  mesh->MeshOps()->UIDirectFrontToSplay(mesh);
  EXPECT_EQ(values(poly->hRelVerts), square);
  EXPECT_EQ(values(mesh->hSplayVerts), (std::vector<REAL>{2, -4, 0, 2, -4, 0, 2, -4, 0, 2, -4, 0}));

  // The box (0, 0, 0) ... (1, 1, 0), moved by (5, 0, 0): the point
  // (5.3, 0.6) lies at s 0.3, t 0.4, texel (2, 1); along z, an empty
  // extent, every point lies at 0.5.
  mesh->GeoOps()->ComputeBounds(mesh);
  Geometry* g = mesh->GetMdGeom();
  const fxMat4 moved = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
  std::memcpy(&g->absMat, &moved, sizeof moved);
  struct Case {
    fxVect3 point;
    INT32 axes[2];
    INT32 texel;
  };
  const Case cases[] = {
      {{5.3f, 0.6f, 0}, {0, 1}, 100 + 1 * 8 + 2},
      {{5.9f, 0.1f, 0}, {0, 1}, 100 + 3 * 8 + 7},
      {{5.3f, 0.6f, 7}, {1, 2}, 100 + 2 * 8 + 4},
      {{4.0f, 0.6f, 0}, {0, 1}, 0},  // left of the box: outside the map
      {{5.3f, 0.6f, 0}, {0, 3}, 0},  // no such axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texel);
    INT32 axes[2] = {c.axes[0], c.axes[1]};
    EXPECT_EQ(mesh->MeshOps()->GetPixelFromWorldPoint(mesh, &c.point, 0, axes), c.texel);
  }
  INT32 axes[2] = {0, 1};
  EXPECT_EQ(mesh->MeshOps()->GetPixelFromWorldPoint(mesh, &cases[0].point, 1, axes), 0);  // no second map
  mesh->GeoOps()->SetMaterial(mesh, nullptr);
}

// What a script's call must hand these slots: MapCubic's tiles readable for
// nTiles tiles of 36 bytes, SubDivAlloc's region for three pairs,
// GetSTRange's range writable for four REALs, GetPixelFromWorldPoint's axes
// readable for two INT32.
TEST(PolyMappingSlots, TheArgumentChecksCoverWhatTheOperationsReach) {
  struct Case {
    const CHAR* slot;
    UINT32 index;
    UINT8 kind;
    UINT8 sizeArg;
    UINT32 bytes;
  };
  const Case cases[] = {
      {"MapCubic", 0, sakRead, 1, 36},
      {"SubDivAlloc", 1, sakRead, kNoSizeArg, 24},
      {"GetSTRange", 0, sakWrite, kNoSizeArg, 16},
      {"GetPixelFromWorldPoint", 2, sakWrite, kNoSizeArg, 8},
  };
  UINT32 count = 0;
  const spSlotInfo* infos = MethodTableInfos(auPoly::Methods(), &count);
  ASSERT_NE(infos, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const spArgCheck* check = nullptr;
    for (UINT32 i = 0; i < count; ++i)
      if (infos[i].name && std::string(infos[i].name) == c.slot && infos[i].plan)
        for (UINT32 k = 0; k < infos[i].plan->count; ++k)
          if (infos[i].plan->checks[k].index == c.index) check = &infos[i].plan->checks[k];
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->kind, c.kind);
    EXPECT_EQ(check->sizeArg, c.sizeArg);
    EXPECT_EQ(check->bytes, c.bytes);
  }
}

}  // namespace poly_mapping_test
