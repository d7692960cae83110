// The winged-edge mesh unit on real units of a builder host: a poly unit
// turned into a wing (one of more than 10,000 triangles refused) and back
// into a poly of the wing's polygons; a vertex removed with its edges and
// faces, the highest first, undone in one step; the splay copy kept
// parallel; vertices and edges appended or exchanged into place; an edge
// preferred over a face less than 10 units nearer; the first level promoted
// to the base mesh with the counts of OpenSubdiv's refiner at level 1; only
// level 0 written; a face ring that loops is cut short, and refused with 12
// when read from a file.
#include "frame/auWing.h"

#include <gtest/gtest.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exCodes.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/meshes/Wing.h"
#include "core/text/trStruct.h"
#include "frame/HostInFolder.h"
#include "frame/TestMesh.h"
#include "frame/UnitFileText.h"
#include "frame/auClassOps.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"

namespace wing_unit_test {

using Vert = std::array<REAL, 3>;
using Tri = std::array<INT32, 3>;

// A closed cube of side 20 around the origin, two triangles a side.
const std::vector<Vert> kCubeVerts = {{-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10},
                                      {-10, -10, 10},  {10, -10, 10},  {10, 10, 10},  {-10, 10, 10}};
const std::vector<Tri> kCubeTris = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                    {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

class WingUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("auwing-", &dir_);
    ASSERT_NE(host_, nullptr);
    host_->Ops()->LoadScriptTypes(host_, host_->pool);  // the file writer's declarations
    history_->SetLimit(-1);
    previousHistory_ = frObject::SetEditHistory(history_);
  }
  void TearDown() override {
    history_->Clear();
    frObject::SetEditHistory(previousHistory_);
    delete history_;
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    CloseHostInFolder(host_, dir_);
  }

  template <typename T>
  T* NewUnit(const CHAR* className, frObject* parent) {
    spClassTable* classes = host_->GetSpClassTable();
    auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, className));
    auObject* unit = auClassOps::NewUnit(cls, parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    return static_cast<T*>(unit);
  }
  // A wing made from a poly of the triangles, in the poly's place under a
  // group; all its derived levels dropped.
  auWing* NewWing(const std::vector<Vert>& verts, const std::vector<Tri>& tris) {
    auto* group = NewUnit<auGeometry>("auGroup", nullptr);
    made_.push_back(group);
    auto* poly = NewUnit<auPoly>("auPoly", group);
    poly->Ops()->SetName(poly, "Shape");
    test_mesh::Fill(poly, verts, tris);
    auto* wing = NewUnit<auWing>("auWing", nullptr);
    wing->WingOps()->UIPolyToWing(wing, poly);
    EXPECT_EQ(group->Ops()->GetDownObj(group), wing);
    wing->WingOps()->ForceRebuild(wing);
    return wing;
  }
  static Wing* W(auWing* wing) { return wing->GetMdWing(); }
  static std::array<INT32, 3> Counts(auWing* wing) {
    return {W(wing)->NumVerts(0), W(wing)->NumEdges(0), W(wing)->NumFaces(0)};
  }
  // Each face's corners as a sorted set of points: a shape that does not
  // depend on the order of the arrays.
  static std::multiset<std::vector<REAL>> Shape(auWing* wing) {
    std::multiset<std::vector<REAL>> faces;
    for (INT32 f = 0; f < wing->PolyOps()->GetNumPolys(wing); ++f) {
      polyInfo p{};
      p.index = f;
      wing->PolyOps()->GetPolyInfo(wing, &p);
      std::vector<std::vector<REAL>> corners;
      for (INT32 c = 0; c < p.nVerts; ++c) {
        vertInfo v{p.vertInd[c], {}, {}};
        wing->PolyOps()->GetVertInfo(wing, &v);
        corners.push_back({v.point[0], v.point[1], v.point[2]});
      }
      std::sort(corners.begin(), corners.end());
      std::vector<REAL> flat;
      for (const auto& c : corners) flat.insert(flat.end(), c.begin(), c.end());
      faces.insert(flat);
    }
    return faces;
  }
  INT32 UndoSteps() const {
    INT32 n = 0;
    for (frSlistNode* g = history_->undoStack.head; g; g = g->next) ++n;
    return n;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = new UndoHistory;
  UndoHistory* previousHistory_ = nullptr;
  std::vector<frObject*> made_;
};

// OpenSubdiv's Catmull-Clark refiner's counts of vertices, edges and faces
// at level 1 of the triangles.
std::array<INT32, 3> RefinerLevel1(INT32 numVerts, const std::vector<Tri>& tris) {
  using namespace OpenSubdiv;
  using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
  std::vector<int> sizes(tris.size(), 3), indices;
  for (const Tri& t : tris) indices.insert(indices.end(), t.begin(), t.end());
  Far::TopologyDescriptor desc;
  desc.numVertices = numVerts;
  desc.numFaces = static_cast<int>(tris.size());
  desc.numVertsPerFace = sizes.data();
  desc.vertIndicesPerFace = indices.data();
  Sdc::Options options;
  options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
  Far::TopologyRefiner* refiner = Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, options));
  refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(1));
  const Far::TopologyLevel& level = refiner->GetLevel(1);
  const std::array<INT32, 3> counts = {level.GetNumVertices(), level.GetNumEdges(), level.GetNumFaces()};
  delete refiner;
  return counts;
}

TEST_F(WingUnitTest, APolyBecomesAWingAndBackAPolyOfItsPolygons) {
  auWing* wing = NewWing(kCubeVerts, kCubeTris);
  EXPECT_EQ(Counts(wing), (std::array<INT32, 3>{8, 18, 12}));
  CHAR name[kIdentSize] = "";
  wing->Ops()->GetName(wing, name);
  EXPECT_STREQ(name, "Shape");
  EXPECT_EQ(wing->editLevel, geoObjectEdit);

  // A poly of more than 10,000 triangles stays a poly.
  auto* big = NewUnit<auPoly>("auPoly", nullptr);
  made_.push_back(big);
  test_mesh::Fill(big, kCubeVerts, std::vector<Tri>(auWingMaxPolys + 1, Tri{0, 1, 2}));
  auto* refused = NewUnit<auWing>("auWing", nullptr);
  made_.push_back(refused);
  refused->WingOps()->UIPolyToWing(refused, big);
  EXPECT_EQ(W(refused)->NumFaces(0), 0);

  // Promoted once, the cube's faces are quads: the poly made of them holds
  // two triangles for each.
  W(wing)->LodDepth = 2;
  Wing::AddToLodDepth(W(wing));
  wing->WingOps()->PromoteLOD(wing);
  const std::array<INT32, 3> quads = Counts(wing);
  auto* poly = NewUnit<auPoly>("auPoly", nullptr);
  poly->MeshOps()->UIWingToPoly(poly, wing);
  EXPECT_EQ(made_[0]->Ops()->GetDownObj(made_[0]), poly);
  EXPECT_EQ(poly->PolyOps()->GetNumVerts(poly), quads[0]);
  EXPECT_EQ(poly->PolyOps()->GetNumPolys(poly), 2 * quads[2]);
  poly->Ops()->GetName(poly, name);
  EXPECT_STREQ(name, "Shape");
}

TEST_F(WingUnitTest, RemovingAVertexTakesItsEdgesAndFacesAsOneStep) {
  auWing* wing = NewWing(kCubeVerts, kCubeTris);
  const auto shape = Shape(wing);
  // Vertex 0's edges and the faces beside them.
  std::set<INT32> edges, faces;
  for (INT32 e = 0; e < W(wing)->NumEdges(0); ++e) {
    const mdWEdge& edge = W(wing)->Edges(0)[e];
    if (edge.vert0 != 0 && edge.vert1 != 0) continue;
    edges.insert(e);
    faces.insert(edge.face0);
    faces.insert(edge.face1);
  }
  const INT32 steps = UndoSteps();
  wing->Ops()->UIClearPart(wing, kPartVertex, 0);
  EXPECT_EQ(UndoSteps(), steps + 1);
  EXPECT_EQ(Counts(wing), (std::array<INT32, 3>{7, 18 - static_cast<INT32>(edges.size()),
                                                12 - static_cast<INT32>(faces.size())}));
  // No face is left at the removed corner.
  for (const auto& f : Shape(wing))
    for (size_t i = 0; i < f.size(); i += 3) EXPECT_FALSE(f[i] == -10 && f[i + 1] == -10 && f[i + 2] == -10);
  history_->Undo();
  EXPECT_EQ(Counts(wing), (std::array<INT32, 3>{8, 18, 12}));
  EXPECT_EQ(Shape(wing), shape);
  history_->Redo();
  EXPECT_EQ(W(wing)->NumVerts(0), 7);

  // An edge takes the faces on both its sides.
  wing->Ops()->UIClearPart(wing, kPartEdge, 0);
  EXPECT_EQ(W(wing)->NumEdges(0), 18 - static_cast<INT32>(edges.size()) - 1);
}

TEST_F(WingUnitTest, RemovingVertex0KeepsTheSplayCopyParallel) {
  auWing* wing = NewWing(kCubeVerts, kCubeTris);
  uArray* values = wing->PolyOps()->GetRelVertArray(wing);
  uArray* splay = static_cast<uArray*>(values->vtbl->CopyObject(values, PoolOf(wing), spCOPYOWNED));
  for (INT32 i = 0; i < splay->GetNumElements(); ++i)
    static_cast<REAL*>(uArray::GetElemPtr(splay, i))[0] += 100;
  wing->hSplayVerts = splay;
  wing->Ops()->UIClearPart(wing, kPartVertex, 0);
  ASSERT_EQ(wing->hSplayVerts->GetNumElements(), wing->PolyOps()->GetNumVerts(wing));
  for (INT32 i = 0; i < wing->PolyOps()->GetNumVerts(wing); ++i) {
    vertInfo v{i, {}, {}};
    wing->PolyOps()->GetVertInfo(wing, &v);
    EXPECT_EQ(v.interp[0], v.point[0] + 100) << i;
    EXPECT_EQ(v.interp[1], v.point[1]) << i;
  }
}

TEST_F(WingUnitTest, VerticesAndEdgesAppendOrTakeTheirPlace) {
  auWing* wing = NewWing(kCubeVerts, kCubeTris);
  vertInfo v{-5, {1, 2, 3}, {1, 2, 3}};
  wing->PolyOps()->AddVert(wing, &v);
  EXPECT_EQ(v.index, 8);
  vertInfo back{8, {}, {}};
  wing->PolyOps()->GetVertInfo(wing, &back);
  EXPECT_EQ(back.point[2], 3.0f);

  edgeInfo appended{-1, {0, 6}, {-1, -1}, 0.5f};
  wing->PolyOps()->AddEdge(wing, &appended);
  EXPECT_EQ(appended.index, 18);
  const mdWEdge former = W(wing)->Edges(0)[2];
  edgeInfo placed{2, {1, 7}, {-1, -1}, 1.25f};
  wing->PolyOps()->AddEdge(wing, &placed);
  EXPECT_EQ(W(wing)->NumEdges(0), 20);
  EXPECT_EQ(W(wing)->Edges(0)[2].vert0, 1);
  EXPECT_EQ(W(wing)->Edges(0)[2].vert1, 7);
  EXPECT_EQ(W(wing)->Edges(0)[2].weight, 1250);
  EXPECT_EQ(W(wing)->Edges(0)[19].vert0, former.vert0);
  EXPECT_EQ(W(wing)->Edges(0)[19].vert1, former.vert1);
  edgeInfo read{2, {}, {}, 0};
  wing->PolyOps()->GetEdgeInfo(wing, &read);
  EXPECT_FLOAT_EQ(read.weight, 1.25f);
}

// A ray down onto the quad's side at (5, 0): the side's edge and the quad's
// faces are 100 away; a triangle hovering h above is 100 - h away.
TEST_F(WingUnitTest, AnEdgeWinsOverAFaceLessThan10UnitsNearer) {
  for (const REAL h : {5.0f, 15.0f}) {
    SCOPED_TRACE(h);
    auWing* wing =
        NewWing({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {3, -2, h}, {7, -2, h}, {5, 2, h}},
                {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}});
    const auRay ray = {5, 0, 100, 5, 0, -100};
    GeomHit hit{};
    hit.depth = 1e9f;
    EXPECT_TRUE(wing->PolyOps()->FindHitPoint(wing, &ray, &hit, 0.1f));
    EXPECT_EQ(hit.part, h < auWingEdgePreference ? EDGE_PART : FACE_PART);
    EXPECT_NEAR(hit.depth, h < auWingEdgePreference ? 100 : 100 - h, 1e-3f);
  }
}

TEST_F(WingUnitTest, PromotingTheFirstLevelGivesTheRefinersCounts) {
  auWing* wing = NewWing(kCubeVerts, kCubeTris);
  // With level 0 alone there is nothing to promote.
  wing->WingOps()->PromoteLOD(wing);
  EXPECT_EQ(Counts(wing), (std::array<INT32, 3>{8, 18, 12}));
  W(wing)->LodDepth = 2;
  Wing::AddToLodDepth(W(wing));
  ASSERT_EQ(W(wing)->allocLodDepth, 2);
  wing->WingOps()->PromoteLOD(wing);
  EXPECT_EQ(Counts(wing), RefinerLevel1(8, kCubeTris));
  EXPECT_EQ(W(wing)->allocLodDepth, 1);
  EXPECT_EQ(W(wing)->LodDepth, 1);
  EXPECT_EQ(W(wing)->NumVertValues(), W(wing)->NumVerts(0));
  EXPECT_EQ(W(wing)->stNormBase, W(wing)->NumSTNorms());
  // Every face of the promoted cube is a quad, and the smoothed vertices
  // lie inside the cube.
  for (INT32 f = 0; f < W(wing)->NumFaces(0); ++f) {
    polyInfo p{};
    p.index = f;
    wing->PolyOps()->GetPolyInfo(wing, &p);
    EXPECT_EQ(p.nVerts, 4) << f;
  }
  for (INT32 i = 0; i < W(wing)->NumVerts(0); ++i)
    for (REAL c : W(wing)->VertValues()[i].values) EXPECT_LE(std::fabs(c), 10.0f + 1e-4f);
}

TEST_F(WingUnitTest, WriteStoresLevel0Only) {
  auWing* wing = NewWing(kCubeVerts, kCubeTris);
  W(wing)->LodDepth = 3;
  Wing::AddToLodDepth(W(wing));
  ASSERT_GT(W(wing)->allocLodDepth, 1);
  const INT32 base = W(wing)->stNormBase;
  EXPECT_EQ(WriteTextFile(host_, "K:\\wing.mdl",
                          [&](trText* out) {
                            trStruct::WriteFileHeader(out, kGeometryFileKind, kGeometryFileVersion);
                            WriteArgs args{out, 0, 0x3F800000u};
                            wing->Ops()->WriteTagBegin(wing, &args);
                            wing->Ops()->Write(wing, &args);
                            wing->Ops()->WriteTagEnd(wing, &args);
                          }),
            0);
  EXPECT_EQ(W(wing)->allocLodDepth, 1);
  EXPECT_EQ(W(wing)->NumSTNorms(), base);
  frObject* read = nullptr;
  ASSERT_EQ(ReadGeometryFile(host_, "K:\\wing.mdl", &read), 0);
  ASSERT_NE(read, nullptr);
  made_.push_back(read);
  ASSERT_TRUE(auWing::IsWing(read));
  EXPECT_EQ(Counts(static_cast<auWing*>(read)), (std::array<INT32, 3>{8, 18, 12}));
  EXPECT_EQ(Shape(static_cast<auWing*>(read)), Shape(wing));
}

TEST_F(WingUnitTest, AFaceRingThatLoopsIsCutShortAndRefusedFromAFile) {
  auWing* wing = NewWing(kCubeVerts, kCubeTris);
  // Face 0's last side points back at its first.
  mdWFace& face = W(wing)->Faces(0)[0];
  mdWEdge* edges = W(wing)->Edges(0);
  WINGDEX r = face.firstFedge;
  while (edges[r >> 1].nextFedge[r & 1] != kWingNone) r = edges[r >> 1].nextFedge[r & 1];
  edges[r >> 1].nextFedge[r & 1] = face.firstFedge;
  polyInfo p{};
  p.index = 0;
  wing->PolyOps()->GetPolyInfo(wing, &p);
  EXPECT_EQ(p.nVerts, 3);
  EXPECT_EQ(WriteTextFile(host_, "K:\\loop.mdl",
                          [&](trText* out) {
                            trStruct::WriteFileHeader(out, kGeometryFileKind, kGeometryFileVersion);
                            WriteArgs args{out, 0, 0x3F800000u};
                            wing->Ops()->WriteTagBegin(wing, &args);
                            wing->Ops()->Write(wing, &args);
                            wing->Ops()->WriteTagEnd(wing, &args);
                          }),
            0);
  edges[r >> 1].nextFedge[r & 1] = kWingNone;
  frObject* read = nullptr;
  EXPECT_EQ(ReadGeometryFile(host_, "K:\\loop.mdl", &read), exErrFileCorrupt);
}

}  // namespace wing_unit_test
