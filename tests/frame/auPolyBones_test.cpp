// Bone weights of mesh units on real units of a builder host: automatic
// weights of a cylinder over a chain of three links against the numpy
// reference (tests/tools/skin_reference.py), and the skinned positions with
// the top link turned; the radii left alone once set; a removed link's
// weights normalised over the others; the mesh side's weight moves as one
// table; the contribution-space tool at its ends and with two links on one
// screen point; sampled contributions that sum to nothing; and the link
// vertices' out-of-range removal and unchanged writes.
#include "frame/auPolyBones.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Link.h"
#include "core/text/trStruct.h"
#include "frame/HostInFolder.h"
#include "frame/TestMesh.h"
#include "frame/UnitFileText.h"
#include "frame/auClassOps.h"
#include "frame/auLink.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"

namespace poly_bones_test {

struct SkinRefLink {
  INT32 parent;
  REAL translation[3];
  REAL inside, outside, falloff;
};

#include "data/frame/SkinReference.inc"

constexpr INT32 kLinkCount = sizeof kSkinRefLinks / sizeof kSkinRefLinks[0];
constexpr INT32 kVertCount = sizeof kSkinRefVerts / sizeof kSkinRefVerts[0];

class PolyBonesTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aupolybones-", &dir_);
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
    if (unit && !parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  auPoly* NewMesh(const std::vector<std::array<REAL, 3>>& verts,
                  const std::vector<std::array<INT32, 3>>& tris) {
    auto* mesh = NewUnit<auPoly>("auPoly", nullptr);
    test_mesh::Fill(mesh, verts, tris);
    mesh->GeoOps()->SetEditLevel(mesh, geoObjectEdit);
    mesh->GeoOps()->ComputeBounds(mesh);
    return mesh;
  }
  static void Place(auGeometry* unit, REAL x, REAL y, REAL z) {
    fxMat4 m = fxIdentityMat4;
    m.mX = x, m.mY = y, m.mZ = z;
    unit->GeoOps()->SetRelMatrix(unit, &m);
  }
  static void SetRadii(auLink* link, REAL inside, REAL outside, REAL falloff) {
    link->insideRadius = inside;
    link->outsideRadius = outside;
    link->falloff = falloff;
  }
  // The cylinder of the reference with its chain of links, not yet bound.
  auPoly* Cylinder(std::vector<auLink*>* links) {
    std::vector<std::array<REAL, 3>> verts;
    std::vector<std::array<INT32, 3>> tris;
    for (const auto& v : kSkinRefVerts) verts.push_back({v[0], v[1], v[2]});
    for (const auto& t : kSkinRefTris) tris.push_back({t[0], t[1], t[2]});
    auPoly* mesh = NewMesh(verts, tris);
    for (const SkinRefLink& l : kSkinRefLinks) {
      auto* link = NewUnit<auLink>("auLink", l.parent < 0 ? nullptr : (*links)[l.parent]);
      Place(link, l.translation[0], l.translation[1], l.translation[2]);
      SetRadii(link, l.inside, l.outside, l.falloff);
      links->push_back(link);
    }
    return mesh;
  }
  // The root taken as the mesh's bones and bound.
  void Attach(auPoly* mesh, auLink* root) {
    mesh->PolyOps()->AttachBones(mesh, root);
    if (!made_.empty() && made_.back() == root) made_.pop_back();  // now the mesh's child
    root->LinkOps()->HBindXform(root);
  }
  // Each link's weight of each vertex (entries of one vertex summed) and
  // the number of entries each link holds for it.
  static std::map<std::pair<INT32, INT32>, REAL> Weights(const std::vector<auLink*>& links,
                                                         std::map<std::pair<INT32, INT32>, INT32>* counts) {
    std::map<std::pair<INT32, INT32>, REAL> w;
    for (INT32 k = 0; k < static_cast<INT32>(links.size()); ++k) {
      Link* engine = links[k]->GetMdLink();
      for (INT32 i = 0; i < engine->FractNum(); ++i) {
        mdFracVert e;
        engine->FractGetElem(i, &e);
        w[{k, e.connect / 3}] += e.fraction;
        if (counts) ++(*counts)[{k, e.connect / 3}];
      }
    }
    return w;
  }
  static void AddWeight(auLink* link, INT32 vertex, REAL fraction) {
    link->GetMdLink()->FractAddElem(mdFracVert{fraction, 3 * vertex});
  }
  static REAL WeightOf(auLink* link, INT32 vertex) {
    return link->LinkOps()->GetPolyIndexContribution(link, vertex);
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

TEST_F(PolyBonesTest, AutomaticWeightsOfACylinderMatchTheReference) {
  std::vector<auLink*> links;
  auPoly* mesh = Cylinder(&links);
  Attach(mesh, links[0]);
  EXPECT_EQ(mesh->itsMdProxy.get(), links[0]);
  std::map<std::pair<INT32, INT32>, INT32> counts;
  const auto w = Weights(links, &counts);
  for (INT32 v = 0; v < kVertCount; ++v) {
    SCOPED_TRACE("vertex " + std::to_string(v));
    REAL sum = 0;
    for (INT32 k = 0; k < kLinkCount; ++k) {
      const auto at = w.find({k, v});
      const REAL got = at == w.end() ? 0.0f : at->second;
      EXPECT_NEAR(got, kSkinRefWeights[v][k], 1e-5f) << "link " << k;
      sum += got;
      // A link holds a vertex once; the root holds every vertex (with 0
      // when it has no share).
      if (k == 0) EXPECT_EQ((counts[{k, v}]), 1);
      if (k > 0) EXPECT_LE((counts[{k, v}]), 1);
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
  }
  // The top ring lies beyond every outside radius: the root takes it whole;
  // the ring at z = 40 lies as near to L0's bone as to L1's.
  EXPECT_EQ(w.at({0, kVertCount - 1}), 1.0f);
  EXPECT_EQ(w.at({0, 16}), 0.5f);
  EXPECT_EQ(w.at({1, 16}), 0.5f);
  // The weights came as undoable steps: undone, the links hold nothing.
  while (history_->undoStack.head) history_->Undo();
  for (auLink* l : links) EXPECT_EQ(l->GetMdLink()->FractNum(), 0);
}

TEST_F(PolyBonesTest, SkinnedPositionsFollowTheTurnedTopLink) {
  std::vector<auLink*> links;
  auPoly* mesh = Cylinder(&links);
  Attach(mesh, links[0]);
  fxMat4 turned;
  std::copy(kSkinRefTurnedRel, kSkinRefTurnedRel + 12, &turned.mXX);
  auLink* top = links[kSkinRefTurnedLink];
  top->GeoOps()->SetRelMatrix(top, &turned);
  for (INT32 v = 0; v < kVertCount; ++v) {
    vertInfo info{v, {}, {}};
    mesh->PolyOps()->GetWorldVertInfo(mesh, &info);
    for (INT32 i = 0; i < 3; ++i)
      EXPECT_NEAR(info.point[i], kSkinRefTurnedVerts[v][i], 1e-4f) << v << " " << i;
  }
  // The view array goes through the same links.
  uArray* view = mesh->PolyOps()->BuildAbsVertArray(mesh, &fxIdentityMat4);
  ASSERT_NE(view, nullptr);
  for (INT32 v = 0; v < kVertCount; ++v) {
    const auto* p = static_cast<const REAL*>(uArray::GetElemPtr(view, v));
    for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(p[i], kSkinRefTurnedVerts[v][i], 1e-4f) << v << " " << i;
  }
  view->vtbl->Release(view);
  // At the vertex level the mesh shows its own vertices.
  mesh->GeoOps()->SetEditLevel(mesh, geoSubEdit);
  vertInfo info{kVertCount - 1, {}, {}};
  mesh->PolyOps()->GetWorldVertInfo(mesh, &info);
  EXPECT_NEAR(info.point[2], kSkinRefVerts[kVertCount - 1][2], 1e-5f);
}

TEST_F(PolyBonesTest, AutoSetRadiusOnlyWhileTheRadiusWasNeverSet) {
  auto* fresh = NewUnit<auLink>("auLink", nullptr);
  auto* set = NewUnit<auLink>("auLink", nullptr);
  EXPECT_EQ(fresh->insideRadius, auLinkInitialInsideRadius);
  EXPECT_EQ(fresh->outsideRadius, 50.0f);
  EXPECT_EQ(fresh->falloff, 2.0f);
  SetRadii(set, 8, 30, 2);
  for (auLink* parent : {fresh, set}) {
    Place(NewUnit<auLink>("auLink", parent), 0, 0, 40);
    Place(NewUnit<auLink>("auLink", parent), 0, 30, 0);
    parent->LinkOps()->AutoSetRadius(parent);
  }
  EXPECT_FLOAT_EQ(fresh->insideRadius, 35 * 0.125f);
  EXPECT_FLOAT_EQ(fresh->outsideRadius, 5.0f);
  EXPECT_EQ(set->insideRadius, 8.0f);
  EXPECT_EQ(set->outsideRadius, 30.0f);
}

TEST_F(PolyBonesTest, RemovingALinkNormalisesTheMeshsWeights) {
  std::vector<auLink*> links;
  auPoly* mesh = Cylinder(&links);
  Attach(mesh, links[0]);
  const INT32 steps = UndoSteps();
  links[2]->Ops()->UIClearPart(links[2], kPartObject, -1);
  links.pop_back();
  const auto w = Weights(links, nullptr);
  for (INT32 v = 0; v < kVertCount; ++v) {
    REAL sum = 0;
    for (INT32 k = 0; k < 2; ++k) sum += w.count({k, v}) ? w.at({k, v}) : 0.0f;
    EXPECT_NEAR(sum, 1.0f, 1e-5f) << v;
  }
  // The ring L1 and L2 shared is L1's whole now.
  EXPECT_NEAR(w.at({1, 32}), 1.0f, 1e-6f);
  EXPECT_GT(UndoSteps(), steps);
}

// The weights of vertex 0 of a triangle among a proxy P and bones B1, B2.
TEST_F(PolyBonesTest, WeightMovesOfTheMeshSide) {
  struct Row {
    const char* what;
    std::array<REAL, 3> before;  // P, B1, B2; a negative weight: no entry
    std::function<void(auPoly*, auLink* p, auLink* b1)> edit;
    std::array<REAL, 3> after;
    BOOL records;
  };
  const Row rows[] = {
      {"a bone asks for more than the proxy holds: the proxy gives all it has",
       {0.3f, 0.2f, -1},
       [](auPoly* m, auLink*, auLink* b1) { m->PolyOps()->UISubtractLinkVerts(m, 0, b1, 0.9f); },
       {0.0f, 0.5f, -1},
       TRUE},
      {"a bone takes its share from the proxy alone",
       {0.6f, 0.2f, 0.2f},
       [](auPoly* m, auLink*, auLink* b1) { m->PolyOps()->UISubtractLinkVerts(m, 0, b1, 0.5f); },
       {0.3f, 0.5f, 0.2f},
       TRUE},
      {"0.4 for one bone, the others at 0.3 and 0.3 keep them",
       {0.3f, 0.4f, 0.3f},
       [](auPoly* m, auLink*, auLink* b1) { m->PolyOps()->UISubtractProxyLinkVerts(m, 0, b1, 0.4f); },
       {0.3f, 0.4f, 0.3f},
       FALSE},
      {"0.4 for one bone, the others at 0 and 0 share 0.6",
       {0.0f, 0.4f, 0.0f},
       [](auPoly* m, auLink*, auLink* b1) { m->PolyOps()->UISubtractProxyLinkVerts(m, 0, b1, 0.4f); },
       {0.3f, 0.4f, 0.3f},
       TRUE},
      {"a weight of 1.0 goes through the proxy's subtraction",
       {0.5f, 0.25f, 0.25f},
       [](auPoly* m, auLink*, auLink* b1) { m->PolyOps()->UISubtractLinkVerts(m, 0, b1, 1.0f); },
       {0.0f, 1.0f, 0.0f},
       TRUE},
      {"weights that sum to 1 need no normalising",
       {0.5f, 0.25f, 0.25f},
       [](auPoly* m, auLink*, auLink*) { m->PolyOps()->UINormalizeLinkVerts(m, 0); },
       {0.5f, 0.25f, 0.25f},
       FALSE},
      {"weights that sum to 2 are halved",
       {1.0f, 0.5f, 0.5f},
       [](auPoly* m, auLink*, auLink*) { m->PolyOps()->UINormalizeLinkVerts(m, 0); },
       {0.5f, 0.25f, 0.25f},
       TRUE},
      {"weights that sum to 0 are shared evenly, without undo",
       {0.0f, 0.0f, -1},
       [](auPoly* m, auLink*, auLink*) { m->PolyOps()->NormalizeLinkVerts(m, 0); },
       {0.5f, 0.5f, -1},
       FALSE},
      {"a vertex out of every bone's range goes to the proxy whole",
       {-1, -1, -1},
       [](auPoly* m, auLink*, auLink*) { m->PolyOps()->SetVertContributions(m, 0, 5.0f); },
       {1.0f, -1, -1},
       FALSE},
      {"sampled contributions summing to nothing give the proxy the vertex whole",
       {-1, -1, -1},
       [](auPoly* m, auLink* p, auLink*) {
         // One sample of weight 0 right at the vertex (-100 in the
         // proxy's space).
         p->contribBounds = fxCubeBounds{-200, -200, -200, 200, 200, 200};
         p->contribArray = NewArray(uArrayClassDesc(), PoolOf(p), 1, sizeof(contribInfo), 0);
         const contribInfo sample{{-100, 0, 0}, 0.0f};
         p->contribArray = uArray::AddOne(p->contribArray, sample, nullptr);
         m->PolyOps()->SetVertContributions(m, 0, 5.0f);
       },
       {1.0f, -1, -1},
       FALSE},
      {"clearing a vertex's link vertices removes them with undo",
       {0.5f, 0.25f, 0.25f},
       [](auPoly* m, auLink*, auLink*) { m->PolyOps()->UIClearLinkVerts(m, 0); },
       {-1, -1, -1},
       TRUE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auPoly* mesh = NewMesh({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}});
    auto* p = NewUnit<auLink>("auLink", mesh);
    ASSERT_EQ(mesh->itsMdProxy.get(), p);
    auLink* bones[2] = {NewUnit<auLink>("auLink", p), NewUnit<auLink>("auLink", p)};
    // Every link far from the vertex.
    Place(p, 100, 0, 0);
    Place(bones[0], 500, 0, 0);
    Place(bones[1], -500, 0, 0);
    auLink* all[3] = {p, bones[0], bones[1]};
    for (INT32 k = 0; k < 3; ++k)
      if (row.before[k] >= 0) AddWeight(all[k], 0, row.before[k]);
    const INT32 steps = UndoSteps();
    row.edit(mesh, p, bones[0]);
    for (INT32 k = 0; k < 3; ++k) {
      Link* engine = all[k]->GetMdLink();
      if (row.after[k] < 0) {
        EXPECT_EQ(engine->FractNum(), 0) << k;
        continue;
      }
      ASSERT_EQ(engine->FractNum(), 1) << k;
      mdFracVert e;
      engine->FractGetElem(0, &e);
      EXPECT_EQ(e.connect, 0);
      EXPECT_NEAR(e.fraction, row.after[k], 1e-6f) << k;
    }
    EXPECT_EQ(UndoSteps() > steps, row.records);
    if (row.records) {
      // Each edit undoes as it was recorded.
      while (UndoSteps() > steps) history_->Undo();
      for (INT32 k = 0; k < 3; ++k)
        if (row.before[k] >= 0) EXPECT_NEAR(WeightOf(all[k], 0), row.before[k], 1e-6f) << k;
    }
  }
}

// The two-bone tool: bones at x = +-50, the vertex between them at 0.5 /
// 0.5. Dragged 30 beyond either end the point stops at 25 and the bone at
// that end takes the vertex whole; with both bones on one screen point the
// tool has no side and the weights stay.
TEST_F(PolyBonesTest, TheTwoBoneToolClampsAtItsEnds) {
  struct Row {
    REAL boneX[2], boneZ[2];
    REAL delta;
    REAL after[2];
  } const rows[] = {
      {{50, -50}, {0, 0}, 55, {1, 0}},
      {{50, -50}, {0, 0}, -55, {0, 1}},
      {{0, 0}, {10, 20}, 55, {0.5f, 0.5f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.delta);
    auPoly* mesh = NewMesh({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}});
    auto* p = NewUnit<auLink>("auLink", mesh);
    auLink* bones[2] = {NewUnit<auLink>("auLink", p), NewUnit<auLink>("auLink", p)};
    AddWeight(p, 0, 0);
    for (INT32 k = 0; k < 2; ++k) {
      Place(bones[k], row.boneX[k], 0, row.boneZ[k]);
      AddWeight(bones[k], 0, 0.5f);
    }
    contribSpace space;
    mesh->MeshOps()->GetVertContribSpace(mesh, 0, &space, &fxIdentityMat4);
    ASSERT_EQ(space.spaces, 2);  // the proxy's 0 leaves it out
    const fxVect3 delta = {row.delta, 0, 0};
    mesh->MeshOps()->DeltaMoveVertContrib(mesh, 0, &delta);
    for (INT32 k = 0; k < 2; ++k) EXPECT_NEAR(WeightOf(bones[k], 0), row.after[k], 1e-5f) << k;
    mesh->MeshOps()->GetVertContribSpace(mesh, 0, &space, &fxIdentityMat4);
    EXPECT_LE(fxVect3Magnitude(space.pos), 25.0f + 1e-4f);
  }
}

TEST_F(PolyBonesTest, LinkVerticesOutOfRangeAndUnchangedWrites) {
  auPoly* mesh = NewMesh({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}});
  auto* link = NewUnit<auLink>("auLink", mesh);
  AddWeight(link, 1, 0.25f);
  mdLinkVert past{kPartFractVertex, 1, 7, 0.5f};
  link->LinkOps()->RemoveLinkVert(link, &past);
  EXPECT_EQ(past.offset, -1);
  EXPECT_EQ(past.fraction, 0.0f);
  EXPECT_EQ(link->GetMdLink()->FractNum(), 1);
  // A record of another type is not acted on.
  mdLinkVert other{kPartVertex, 0, 0, 0};
  link->LinkOps()->RemoveLinkVert(link, &other);
  EXPECT_EQ(link->GetMdLink()->FractNum(), 1);

  const INT32 steps = UndoSteps();
  mdLinkVert same{kPartFractVertex, 0, 3, 0.25f};
  link->LinkOps()->UISetLinkVert(link, &same);
  EXPECT_EQ(UndoSteps(), steps);
  mdLinkVert changed{kPartFractVertex, 0, 3, 0.75f};
  link->LinkOps()->UISetLinkVert(link, &changed);
  EXPECT_EQ(UndoSteps(), steps + 1);
  EXPECT_EQ(WeightOf(link, 1), 0.75f);
  history_->Undo();
  EXPECT_EQ(WeightOf(link, 1), 0.25f);

  // Found for its vertex with the fraction in the flags word, low bits
  // cleared.
  frSelect head;
  auto* node = new frSelect(&head);
  link->LinkOps()->FindVertOffset(link, 3, node);
  EXPECT_EQ(node->entry.object.get(), link);
  EXPECT_EQ(node->entry.kind, kPartFractVertex);
  EXPECT_EQ(node->entry.index, 0);
  EXPECT_EQ(node->entry.flags, 0x400000);
  head.Clear();

  // The vertex bounds skip an offset past the mesh's vertices.
  AddWeight(link, 1000, 1.0f);
  mesh->GeoOps()->ComputeBounds(mesh);
  EXPECT_LE(link->GetMdLink()->relRadius, 50.0f);
}

TEST_F(PolyBonesTest, ASkinnedMeshKeepsItsWeightsThroughItsFile) {
  std::vector<auLink*> links;
  auPoly* mesh = Cylinder(&links);
  Attach(mesh, links[0]);
  const auto before = Weights(links, nullptr);
  ASSERT_EQ(WriteTextFile(host_, "K:\\skinned.mdl",
                          [&](trText* out) {
                            trStruct::WriteFileHeader(out, kGeometryFileKind, kGeometryFileVersion);
                            WriteArgs args{out, 0, 0x3F800000u};
                            mesh->Ops()->HWrite(mesh, &args);
                          }),
            0);
  frObject* read = nullptr;
  ASSERT_EQ(ReadGeometryFile(host_, "K:\\skinned.mdl", &read), 0);
  ASSERT_NE(read, nullptr);
  made_.push_back(read);
  auto* copy = static_cast<auPoly*>(read);
  std::vector<auLink*> readLinks;
  for (frObject* o = copy->itsMdProxy.get(); o; o = o->Ops()->GetDownObj(o))
    readLinks.push_back(static_cast<auLink*>(o));
  ASSERT_EQ(readLinks.size(), links.size());
  // The file holds six significant digits.
  const auto after = Weights(readLinks, nullptr);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [key, w] : before) EXPECT_NEAR(after.at(key), w, 1e-5f) << key.first << " " << key.second;
  EXPECT_EQ(readLinks[1]->insideRadius, links[1]->insideRadius);
}

}  // namespace poly_bones_test
