// The mesh unit base's editing, on the small test mesh under a builder host
// with its undo history: the vertex drag (its notices, the normal cache and
// parts past it), edge weights, the centre moved with the vertices kept in
// the world, vertices inserted into triangles and edges, the splay
// position of a new vertex, polygon removal, the material with the render
// style it needs, morph targets and the mesh messages, each one undo step.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/render/rnRender.h"
#include "core/scene/meshes/Morph.h"
#include "frame/GeometryTestMat.h"
#include "frame/HostInFolder.h"
#include "frame/TestMesh.h"
#include "frame/auPolyBase.h"
#include "frame/frSelect.h"
#include "support/UnitCallLog.h"

namespace {

using Verts = std::vector<std::array<REAL, 3>>;
using Tris = std::vector<std::array<INT32, 3>>;

// The test mesh with UpdateVertChange logged ("mesh UpdateVertChange") before
// it runs.
const auPolyBaseMethods* LoggedMeshMethods() {
  static const auPolyBaseMethods* table = [] {
    auPolyBaseMethods t = *test_mesh::Methods();
    t.UpdateVertChange = [](auPolyBase* self) {
      UnitCallLog::Add(self, "UpdateVertChange");
      test_mesh::Methods()->UpdateVertChange(self);
    };
    return MakeStaticTable(t);
  }();
  return table;
}

class PolyBaseEditTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aupolybaseedit-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
  }
  void TearDown() override {
    if (history_) history_->Clear();
    for (frObject* o : made_) o->Ops()->HDispose(o);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }
  auObject* NewUnit(spClass* cls, frObject* parent) {
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(cls), parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return unit;
  }
  // A test mesh (under parent when given) at level 2.
  auPolyBase* NewMesh(const Verts& verts, const Tris& tris, frObject* parent = nullptr) {
    auto* mesh =
        static_cast<auPolyBase*>(NewUnit(test_mesh::MeshClass(Find("auPolyBase"), Find("Poly")), parent));
    test_mesh::Fill(mesh, verts, tris);
    log_.Name(mesh, "mesh");
    return mesh;
  }
  static std::vector<REAL> Point(auPolyBase* mesh, INT32 index, BOOL world = FALSE) {
    vertInfo v{index, {}, {}};
    if (world)
      mesh->PolyOps()->GetWorldVertInfo(mesh, &v);
    else
      mesh->PolyOps()->GetVertInfo(mesh, &v);
    return {v.point[0], v.point[1], v.point[2]};
  }
  // The triangles as "a b c" of vertex indices, and the vertex count.
  static std::string Shape(auPolyBase* mesh) {
    std::string out = std::to_string(mesh->PolyOps()->GetNumVerts(mesh)) + " verts:";
    for (INT32 i = 0; i < mesh->PolyOps()->GetNumPolys(mesh); ++i) {
      polyInfo p{};
      p.index = i;
      mesh->PolyOps()->GetPolyInfo(mesh, &p);
      out += " " + std::to_string(p.vertInd[0]) + std::to_string(p.vertInd[1]) + std::to_string(p.vertInd[2]);
    }
    return out;
  }
  // fn inside one group of the history.
  void Grouped(const std::function<void()>& fn) {
    history_->BeginGroup();
    fn();
    history_->EndGroup();
  }
  void Step(auPolyBase* mesh, INT32 type, INT32 part, INT32 how, void* where) {
    XformRec xform{how, nullptr, 0, where};
    mesh->UnitOps()->UITransformPart(mesh, type, part, &xform);
  }
  static INT32 UndoGroups(UndoHistory* h) {
    INT32 n = 0;
    for (frSlistNode* g = h->undoStack.head; g; g = g->next) ++n;
    return n;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  UnitCallLog log_;
  std::vector<frObject*> made_;
};

// A triangle standing in the plane y = 0: its vertices' normal is (0, -1,
// 0), so a drag along the normals moves them along y.
const Verts kUpright = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
const Tris kOne = {{0, 1, 2}};

// A step over three memoed vertices tells update 3 once as it opens and
// once as it closes, with UpdateVertChange once; the memos undo as one
// group of the caller.
TEST_F(PolyBaseEditTest, AVertexStepOverThreeVerticesTellsItsStartAndEndOnce) {
  auPolyBase* mesh = NewMesh(kUpright, kOne);
  mesh->vtbl = LoggedMeshMethods();
  Grouped([&] {
    for (INT32 i = 0; i < 3; ++i)
      EXPECT_EQ(mesh->UnitOps()->UITransformMemoPart(mesh, kPartVertex, i), i + 1);
  });
  fxMat4 up = GeoTestMat(1, 0, 0, 5);
  log_.Take();
  for (INT32 i = 0; i < 3; ++i) Step(mesh, kPartVertex, i, howXForm_Matrix4, &up);
  EXPECT_EQ(log_.Take(),
            (std::vector<std::string>{"mesh update 3 0", "mesh update 3 0", "mesh UpdateVertChange",
                                      "mesh update 3 0"}));  // the last UpdateVertChange's own
  for (INT32 i = 0; i < 3; ++i) mesh->UnitOps()->UITransformEndPart(mesh, kPartVertex, i);
  EXPECT_EQ(mesh->inTransformUse, 0);
  EXPECT_EQ(Point(mesh, 2), (std::vector<REAL>{0, 0, 15}));
  history_->Undo();
  EXPECT_EQ(Point(mesh, 0), (std::vector<REAL>{0, 0, 0}));
  EXPECT_EQ(Point(mesh, 2), (std::vector<REAL>{0, 0, 10}));
}

// Two triangles standing apart in the plane y = 0.
const Verts kUprightPair = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {20, 0, 0}, {30, 0, 0}, {20, 0, 10}};
const Tris kUprightPairTris = {{0, 1, 2}, {3, 4, 5}};

// A drag along the normals takes each memoed vertex's normal once, at the
// first step. A part stepped past the entries of the normal cache (none
// memoed, or a part ended in the middle of the step) has no normal and
// stays where it is.
TEST_F(PolyBaseEditTest, ANormalDragMovesNothingPastItsCache) {
  struct Case {
    const char* what;
    INT32 memoed;
    BOOL endFirst;                    // the first part ended before the second steps
    std::vector<REAL> first, second;  // vertices 0 and 3 after a step of both by 0.5
  };
  const Case cases[] = {
      {"both memoed", 2, FALSE, {0, -2, 0}, {20, -2, 0}},
      {"none memoed", 0, FALSE, {0, 0, 0}, {20, 0, 0}},
      {"the first ended in the step", 2, TRUE, {0, -2, 0}, {20, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auPolyBase* mesh = NewMesh(kUprightPair, kUprightPairTris);
    Grouped([&] {
      for (INT32 i = 0; i < c.memoed; ++i) mesh->UnitOps()->UITransformMemoPart(mesh, kPartVertex, i * 3);
    });
    REAL half = 0.5f;
    Step(mesh, kPartVertex, 0, howXForm_Norm, &half);
    if (c.endFirst) mesh->UnitOps()->UITransformEndPart(mesh, kPartVertex, 0);
    Step(mesh, kPartVertex, 3, howXForm_Norm, &half);
    EXPECT_EQ(Point(mesh, 0), c.first);
    EXPECT_EQ(Point(mesh, 3), c.second);
    for (INT32 i = c.endFirst ? 1 : 0; i < c.memoed; ++i)
      mesh->UnitOps()->UITransformEndPart(mesh, kPartVertex, i * 3);
    if (c.memoed) EXPECT_EQ(mesh->normalTransformArray.get(), nullptr);
    history_->Clear();
  }
}

// An edge's weight follows the scale of a turn step's first axis at level
// 2, held to 0 ... 5; other steps and levels leave it; the memo undoes.
TEST_F(PolyBaseEditTest, EdgeWeightsClampAtZeroAndFive) {
  struct Case {
    const char* what;
    REAL weight, scale;
    INT32 how, level;
    REAL expected;
  };
  const Case cases[] = {
      {"smaller", 1.0f, 0.75f, howXForm_Orient_Matrix4, geoSubEdit, 0.75f},
      {"below 0", 0.5f, 0.2f, howXForm_Orient_Matrix4, geoSubEdit, 0.0f},
      {"above 5", 4.5f, 2.0f, howXForm_Orient_Matrix4, geoSubEdit, 5.0f},
      {"a move step", 1.0f, 2.0f, howXForm_Matrix4, geoSubEdit, 1.0f},
      {"the splay level", 1.0f, 2.0f, howXForm_Orient_Matrix4, geoSubEditSplay, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auPolyBase* mesh = NewMesh(kUpright, kOne);
    mesh->GeoOps()->SetEditLevel(mesh, c.level);
    const edgeInfo start{0, {0, 1}, {-1, -1}, c.weight};
    mesh->PolyOps()->SetEdgeInfo(mesh, &start);
    Grouped([&] { mesh->UnitOps()->UITransformMemoPart(mesh, kPartEdge, 0); });
    fxMat4 scale = GeoTestMat(c.scale, 0, 0, 0);
    Step(mesh, kPartEdge, 0, c.how, &scale);
    edgeInfo e{0, {}, {}, 0};
    mesh->PolyOps()->GetEdgeInfo(mesh, &e);
    EXPECT_FLOAT_EQ(e.weight, c.expected);
    history_->Undo();
    mesh->PolyOps()->GetEdgeInfo(mesh, &e);
    EXPECT_FLOAT_EQ(e.weight, c.weight);
    history_->Clear();
  }
}

// The centre moved under a scaled and placed parent, by a matrix and along
// z: the relative matrix takes the move, every vertex keeps its world
// position, and the memo brings both back.
TEST_F(PolyBaseEditTest, ACentreMoveKeepsEveryVertexInTheWorld) {
  struct Case {
    const char* what;
    INT32 how;
  };
  const Case cases[] = {{"by a matrix", howXForm_Matrix4}, {"along z", howXForm_Norm}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* group = static_cast<auGeometry*>(NewUnit(Find("auGroup"), nullptr));
    const fxMat4 placed = GeoTestMat(2, 100, 0, 0);
    group->GeoOps()->SetRelMatrix(group, &placed);
    auPolyBase* mesh = NewMesh(kUpright, kOne, group);
    const fxMat4 rel = GeoTestMat(1, 1, 2, 3);
    mesh->GeoOps()->SetRelMatrix(mesh, &rel);
    std::vector<std::vector<REAL>> world;
    for (INT32 i = 0; i < 3; ++i) world.push_back(Point(mesh, i, TRUE));
    Grouped([&] { mesh->UnitOps()->UITransformMemoPart(mesh, kPartCenter, 0); });
    fxMat4 move = GeoTestMat(1, 0, 0, 8);
    REAL along = 8;
    Step(mesh, kPartCenter, 0, c.how, c.how == howXForm_Norm ? static_cast<void*>(&along) : &move);
    fxMat4 now;
    mesh->GeoOps()->GetRelMatrix(mesh, &now);
    EXPECT_FLOAT_EQ(now.mZ, 3 + 4);  // 8 in the world is 4 under the parent's scale
    for (INT32 i = 0; i < 3; ++i)
      for (INT32 k = 0; k < 3; ++k) EXPECT_NEAR(Point(mesh, i, TRUE)[k], world[i][k], 1e-4f) << i;
    EXPECT_NEAR(Point(mesh, 0)[2], -4, 1e-5f);
    history_->Undo();
    mesh->GeoOps()->GetRelMatrix(mesh, &now);
    EXPECT_FLOAT_EQ(now.mZ, 3);
    EXPECT_NEAR(Point(mesh, 0)[2], 0, 1e-5f);
    history_->Clear();
  }
}

// Two triangles on the edge 0-1 (y = 0) and a third vertex each side.
const Verts kPair = {{0, 0, 0}, {10, 0, 0}, {5, 10, 0}, {5, -10, 0}};
const Tris kPairTris = {{0, 1, 2}, {1, 0, 3}};

// A point inside a triangle splits it in three; one 1.0 from an edge
// splits the edge and both triangles on it, keeping their winding; a point
// near a corner, a polygon out of range change nothing. Each insertion is
// one undo step.
TEST_F(PolyBaseEditTest, InsertedVerticesSplitATriangleOrAnEdge) {
  struct Case {
    const char* what;
    INT32 poly;
    fxVect3 pos;
    std::string shape;
  };
  const Case cases[] = {
      {"inside", 0, {5, 4, 0}, "5 verts: 103 014 124 204"},
      {"1.0 from the edge", 0, {5, 1, 0}, "5 verts: 412 420 403 431"},
      {"the same edge from the other triangle", 1, {5, -1, 0}, "5 verts: 412 420 403 431"},
      {"near a corner", 0, {0.5f, 0.5f, 0}, "4 verts: 012 103"},
      {"no such polygon", 2, {5, 4, 0}, "4 verts: 012 103"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auPolyBase* mesh = NewMesh(kPair, kPairTris);
    mesh->PolyOps()->UIInsertPolyVert(mesh, c.poly, &c.pos);
    EXPECT_EQ(Shape(mesh), c.shape);
    if (mesh->PolyOps()->GetNumVerts(mesh) == 5) {
      EXPECT_EQ(Point(mesh, 4), (std::vector<REAL>{c.pos[0], c.pos[1], c.pos[2]}));
      EXPECT_EQ(UndoGroups(history_), 1);
      history_->Undo();
    }
    EXPECT_EQ(Shape(mesh), "4 verts: 012 103");
    history_->Clear();
  }
}

// A new vertex's splay position is where its place inside the triangle
// lies in the triangle's splay layout: the centroid goes to the splay
// centroid; without a splay array it is the point itself.
TEST_F(PolyBaseEditTest, ANewVertexTakesItsPlaceInTheSplayLayout) {
  auPolyBase* mesh = NewMesh({{0, 0, 0}, {9, 0, 0}, {0, 9, 0}}, kOne);
  vertInfo plain{3, {3, 3, 0}, {}};
  mesh->PolyOps()->SynthSplayInterps(mesh, 0, &plain);
  EXPECT_EQ(std::vector<REAL>(plain.interp, plain.interp + 3), (std::vector<REAL>{3, 3, 0}));
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEditSplay);  // the splay array made
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEdit);
  const vertInfo splay[3] = {
      {0, {0, 0, 0}, {1, 1, 1}}, {1, {9, 0, 0}, {31, 1, 1}}, {2, {0, 9, 0}, {1, 31, 4}}};
  for (const vertInfo& v : splay) mesh->PolyOps()->FastSetVertInfo(mesh, &v);
  vertInfo centroid{3, {3, 3, 0}, {}};
  mesh->PolyOps()->SynthSplayInterps(mesh, 0, &centroid);
  EXPECT_NEAR(centroid.interp[0], 11, 1e-4f);
  EXPECT_NEAR(centroid.interp[1], 11, 1e-4f);
  EXPECT_NEAR(centroid.interp[2], 2, 1e-4f);
}

// The polygon cleared goes as one undo step; the undo puts it back.
TEST_F(PolyBaseEditTest, AClearedPolygonComesBackOnUndo) {
  auPolyBase* mesh = NewMesh(kPair, kPairTris);
  mesh->Ops()->UIClearPart(mesh, kPartFace, 0);
  EXPECT_EQ(Shape(mesh), "4 verts: 103");
  history_->Undo();
  EXPECT_EQ(Shape(mesh), "4 verts: 012 103");
}

// A material adapts the render style: flat, wireframe, unused and shading
// modes become mapped, the flat sphere mode sphere-mapped, the others stay,
// the edge flags kept; material and style undo as one step. The material
// the mesh has already changes nothing.
TEST_F(PolyBaseEditTest, AMaterialMapsTheRenderStyle) {
  if (!ObjRefTableOfPool(host_->pool))
    spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), host_->pool);
  auto* material = static_cast<auMaterial*>(NewUnit(Find("auMaterial"), nullptr));
  struct Case {
    INT32 style, expected;
  };
  const Case cases[] = {
      // style                                    after a material
      {mdMAT_WIREFRAME | mdMAT_OUTLINE, mdMAT_MAP | mdMAT_OUTLINE},
      {mdMAT_FLATSHADE, mdMAT_MAP},
      {mdMAT_TRANSSHADE | mdMAT_ANTIALIAS, mdMAT_MAP | mdMAT_ANTIALIAS},
      {mdMAT_MAX, mdMAT_MAP},
      {mdMAT_SPHERE_FLATSHADE, mdMAT_SPHERE_MAP},
      {mdMAT_PROJ, mdMAT_PROJ},
      {mdMAT_LIGHT_SHADE, mdMAT_LIGHT_SHADE},
      {mdMAT_SPHERE_MASK_PROJ, mdMAT_SPHERE_MASK_PROJ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auPolyBase* mesh = NewMesh(kUpright, kOne);
    mesh->GeoOps()->SetRenderStyle(mesh, c.style);
    mesh->PolyOps()->UISetMaterial(mesh, material);
    EXPECT_EQ(mesh->GeoOps()->GetMaterial(mesh), material);
    EXPECT_EQ(mesh->GeoOps()->GetRenderStyle(mesh), c.expected);
    mesh->PolyOps()->UISetMaterial(mesh, material);
    EXPECT_EQ(UndoGroups(history_), 1);
    history_->Undo();
    EXPECT_EQ(mesh->GeoOps()->GetMaterial(mesh), nullptr);
    EXPECT_EQ(mesh->GeoOps()->GetRenderStyle(mesh), c.style);
    history_->Clear();
  }
}

// Two morph targets under a mesh: the first holds the mesh's vertices, the
// second the offsets from the first, zero for an unchanged mesh; each is
// put into the tree as one undo step.
TEST_F(PolyBaseEditTest, TheSecondMorphOfAnUnchangedMeshHoldsZeroOffsets) {
  auPolyBase* mesh = NewMesh(kUpright, kOne);
  mesh->PolyOps()->UICreateMorph(mesh);
  mesh->PolyOps()->UICreateMorph(mesh);
  std::vector<Morph*> morphs;
  for (frObject* child = mesh->Ops()->GetDownObj(mesh); child; child = child->Ops()->GetRightObj(child))
    morphs.push_back(static_cast<Morph*>(static_cast<auObject*>(child)->itsMdObj.get()));
  ASSERT_EQ(morphs.size(), 2u);
  auto values = [](Morph* m) {
    std::vector<REAL> out;
    for (INT32 i = 0; m->hMorphVerts && i < m->hMorphVerts->GetNumElements(); ++i) {
      const auto* p = static_cast<const REAL*>(uArray::GetElemPtr(m->hMorphVerts, i));
      out.insert(out.end(), p, p + 3);
    }
    return out;
  };
  EXPECT_EQ(values(morphs[0]), (std::vector<REAL>{0, 0, 0, 10, 0, 0, 0, 0, 10}));
  EXPECT_EQ(values(morphs[1]), std::vector<REAL>(9, 0.0f));
  EXPECT_EQ(UndoGroups(history_), 2);
  history_->Undo();
  history_->Undo();
  EXPECT_EQ(mesh->Ops()->GetDownObj(mesh), nullptr);
}

// The mesh messages, each applied as one undo step that the undo takes
// back; a placement of a vertex at the object level changes nothing.
TEST_F(PolyBaseEditTest, TheMeshMessagesAreUndoSteps) {
  auto state = [](auPolyBase* m) {
    const auto p = Point(m, 1);
    fxMat4 rel;
    m->GeoOps()->GetRelMatrix(m, &rel);
    return "cull " + std::to_string(m->PolyOps()->GetCull(m)) + " map " +
           std::to_string(static_cast<INT32>(m->itsMappingInfo.scale[0])) + " " +
           std::to_string(m->itsMappingInfo.style) + " v1 " + std::to_string(static_cast<INT32>(p[0])) + " " +
           std::to_string(static_cast<INT32>(p[2])) + " rel " + std::to_string(static_cast<INT32>(rel.mX)) +
           " colour " + std::to_string(m->vertColor.red);
  };
  const std::string before = "cull 0 map 1 5 v1 10 0 rel 0 colour 0";
  struct Case {
    const char* what;
    INT32 message, type, part, level;
    std::vector<INT32> data;
    std::string after;
  };
  const auto f = [](REAL r) {
    INT32 w;
    std::memcpy(&w, &r, sizeof w);
    return w;
  };
  const fxMat4 at = GeoTestMat(1, 20, 0, 7);
  std::vector<INT32> matrix(12);
  std::memcpy(matrix.data(), &at, sizeof at);
  const Case cases[] = {
      {"8: the mapping",
       8,
       0,
       0,
       geoSubEdit,
       {f(2), f(3), frMAT_TOP_MAP},
       "cull 0 map 2 2 v1 10 0 rel 0 colour 0"},
      {"14: the culling", 14, 0, 0, geoSubEdit, {1}, "cull 1 map 1 5 v1 10 0 rel 0 colour 0"},
      {"27: a vertex at level 2", 27, kPartVertex, 1, geoSubEdit, matrix,
       "cull 0 map 1 5 v1 20 7 rel 0 colour 0"},
      {"27: a vertex at level 1", 27, kPartVertex, 1, geoObjectEdit, matrix, before},
      {"27: the centre at level 2", 27, kPartCenter, 0, geoSubEdit, matrix,
       "cull 0 map 1 5 v1 -10 -7 rel 20 colour 0"},
      {"52: the vertex colour",
       52,
       0,
       0,
       geoSubEdit,
       {0x000000FF},
       "cull 0 map 1 5 v1 10 0 rel 0 colour 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auPolyBase* mesh = NewMesh(kUpright, kOne);
    mesh->GeoOps()->SetEditLevel(mesh, c.level);
    ASSERT_EQ(state(mesh), before);
    std::vector<INT32> data = c.data;
    mesh->Ops()->HandleMessage(mesh, c.message, c.type, c.part, data.data());
    EXPECT_EQ(state(mesh), c.after);
    history_->Undo();
    EXPECT_EQ(state(mesh), before);
    history_->Clear();
  }
}

// Message 23 naming the mesh goes on to its proxy link with the rest of its
// data; naming another object, or without a link, it goes nowhere.
TEST_F(PolyBaseEditTest, MessageTwentyThreeGoesOnToTheProxyLink) {
  static const auPolyBaseMethods* linkTable = [] {
    auPolyBaseMethods t = *test_mesh::Methods();
    t.HandleMessage = [](frObject* self, INT32 message, INT32 type, INT32 part, void* data) -> INT32 {
      UnitCallLog::Add(self, "message " + std::to_string(message) + " " + std::to_string(type) + " " +
                                 std::to_string(part) + " " + std::to_string(*static_cast<INT32*>(data)));
      return 0;
    };
    return MakeStaticTable(t);
  }();
  auPolyBase* mesh = NewMesh(kUpright, kOne);
  auPolyBase* link = NewMesh(kUpright, kOne);
  link->vtbl = linkTable;
  log_.Name(link, "link");
  struct Case {
    const char* what;
    BOOL named, linked;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"naming the mesh", TRUE, TRUE, {"link message 23 4 5 77"}},
      {"naming another object", FALSE, TRUE, {}},
      {"without a link", TRUE, FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mesh->itsMdProxy = c.linked ? link : nullptr;
    struct {
      ptr32<frObject> named;
      INT32 rest;
    } data{c.named ? static_cast<frObject*>(mesh) : link, 77};
    log_.Take();
    mesh->Ops()->HandleMessage(mesh, 23, 4, 5, &data);
    EXPECT_EQ(log_.Take(), c.log);
  }
  mesh->itsMdProxy = nullptr;
}

}  // namespace
