// The box units: a bounding box built from a cube holds its corners in the
// corner order with twelve triangles facing out and is stretched to hold
// the origin; a corner move moves each face once; a Maq box's contribution
// points turn with a mirror but do not move with it, and a copy's array is
// its own; the conversions into a box, a Maq box and a link undo in one
// step, a Maq box tree becoming links with its points.
#include "frame/auBBox.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/fxCube.h"
#include "frame/HostInFolder.h"
#include "frame/MeshUnitFixture.h"
#include "frame/auClassOps.h"
#include "frame/auLink.h"
#include "frame/auMaqBox.h"
#include "frame/frEditRecorder.h"

namespace bbox_test {

using Vec = std::array<REAL, 3>;

class BBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aubbox-", &dir_);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    for (frObject* o : made_) o->Ops()->HDispose(o);
    CloseHostInFolder(host_, dir_);
  }

  auObject* NewUnit(const CHAR* className) {
    spClassTable* classes = host_->GetSpClassTable();
    auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, className));
    auObject* unit = auClassOps::NewUnit(cls, nullptr, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit) made_.push_back(unit);
    return unit;
  }
  auBBox* NewBox(const fxCubeBounds& cube) {
    auto* box = static_cast<auBBox*>(NewUnit("auBBox"));
    box->BBoxOps()->SetBounds(box, &cube);
    return box;
  }
  static Vec Vertex(auBBox* box, INT32 index) {
    vertInfo v{index, {}, {}};
    box->PolyOps()->GetVertInfo(box, &v);
    return {v.point[0], v.point[1], v.point[2]};
  }
  static std::vector<Vec> Vertices(auBBox* box) {
    std::vector<Vec> out;
    for (INT32 i = 0; i < box->PolyOps()->GetNumVerts(box); ++i) out.push_back(Vertex(box, i));
    return out;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  std::vector<frObject*> made_;
};

// Eight corners in the corner order and twelve triangles, each facing away
// from the box's centre.
TEST_F(BBoxTest, SetBoundsBuildsAClosedBoxFacingOut) {
  const fxCubeBounds cube{-1, -2, -3, 4, 5, 6};
  auBBox* box = NewBox(cube);
  fxVect3 corners[8];
  CubeCorners(cube, corners);
  std::vector<Vec> expected;
  for (const auto& c : corners) expected.push_back({c[0], c[1], c[2]});
  EXPECT_EQ(Vertices(box), expected);
  EXPECT_EQ(Vertex(box, 2), (Vec{4, 5, -3}));
  ASSERT_EQ(box->PolyOps()->GetNumPolys(box), 12);
  const Vec centre = {1.5f, 1.5f, 1.5f};
  for (INT32 t = 0; t < 12; ++t) {
    polyInfo p{};
    p.index = t;
    box->PolyOps()->GetPolyInfo(box, &p);
    const Vec a = Vertex(box, p.vertInd[0]), b = Vertex(box, p.vertInd[1]), c = Vertex(box, p.vertInd[2]);
    const fxVect3 e1 = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2 = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    fxVect3 n;
    fxVect3Cross(e1, e2, n);
    const fxVect3 out = {(a[0] + b[0] + c[0]) / 3 - centre[0], (a[1] + b[1] + c[1]) / 3 - centre[1],
                         (a[2] + b[2] + c[2]) / 3 - centre[2]};
    EXPECT_GT(fxVect3Dot(n, out), 0) << "triangle " << t;
  }
}

// The box holds the origin: a cube beside it is stretched to reach it, and
// one around it is left as it is.
TEST_F(BBoxTest, TheBoxHoldsTheOrigin) {
  auBBox* beside = NewBox(fxCubeBounds{1, 1, 1, 2, 2, 2});
  EXPECT_EQ(Vertex(beside, 0), (Vec{0, 0, 0}));
  EXPECT_EQ(Vertex(beside, 6), (Vec{2, 2, 2}));
  EXPECT_EQ(Vertex(beside, 1), (Vec{2, 0, 0}));

  auBBox* around = NewBox(fxCubeBounds{-1, -2, -3, 4, 5, 6});
  const std::vector<Vec> before = Vertices(around);
  around->BBoxOps()->ConstrainBBox(around);
  EXPECT_EQ(Vertices(around), before);
}

// Corners 1 and 2 both lie on the maximum x face: moved one after the
// other by (1, 0, 0) in one step, the face moves once.
TEST_F(BBoxTest, AFaceMovesOncePerStep) {
  auBBox* box = NewBox(fxCubeBounds{-1, -2, -3, 4, 5, 6});
  box->deltaFlags = 0;
  const fxVect3 delta = {1, 0, 0};
  box->BBoxOps()->ApplyDeltaTranslation(box, 1, &delta);
  box->BBoxOps()->ApplyDeltaTranslation(box, 2, &delta);
  EXPECT_EQ(Vertex(box, 6), (Vec{5, 5, 6}));
  EXPECT_EQ(Vertex(box, 0), (Vec{-1, -2, -3}));
  EXPECT_EQ(box->deltaFlags, 1 << 3);
  // The caller clears the bits for the next step.
  box->deltaFlags = 0;
  box->BBoxOps()->ApplyDeltaTranslation(box, 2, &delta);
  EXPECT_EQ(Vertex(box, 6), (Vec{6, 5, 6}));
}

class MaqBoxTest : public BBoxTest {
 protected:
  auMaqBox* NewMaq(const std::vector<contribInfo>& points) {
    auto* maq = static_cast<auMaqBox*>(NewUnit("auMaqBox"));
    uArray* a = NewArray(uArrayClassDesc(), host_->pool, 4, sizeof(contribInfo), 0);
    a = a->Ops()->AddElems(a, points.data(), static_cast<INT32>(points.size()), nullptr);
    maq->SetContribArray(a);
    return maq;
  }
  static contribInfo At(auMaqBox* maq, INT32 i) {
    return *static_cast<contribInfo*>(uArray::GetElemPtr(maq->GetContribArray(), i));
  }
};

// A reflection of x with a translation by (10, 0, 0) turns the points but
// does not move them; the shares stay.
TEST_F(MaqBoxTest, MirrorTurnsThePointsWithoutMovingThem) {
  auMaqBox* maq = NewMaq({{{1, 2, 3}, 0.25f}});
  fxMat4 mirror = fxIdentityMat4;
  mirror.mXX = -1;
  mirror.mX = 10;
  maq->GeoOps()->Mirror(maq, &mirror);
  const contribInfo c = At(maq, 0);
  EXPECT_EQ((Vec{c.point[0], c.point[1], c.point[2]}), (Vec{-1, 2, 3}));
  EXPECT_EQ(c.contrib, 0.25f);
}

TEST_F(MaqBoxTest, ACopyHasAnArrayOfItsOwn) {
  auMaqBox* maq = NewMaq({{{1, 2, 3}, 0.5f}, {{4, 5, 6}, 1.0f}});
  auto* copy = static_cast<auMaqBox*>(maq->Ops()->HCopy(maq, host_->pool, nullptr, 0));
  ASSERT_NE(copy, nullptr);
  made_.push_back(copy);
  ASSERT_NE(copy->GetContribArray(), nullptr);
  ASSERT_NE(copy->GetContribArray(), maq->GetContribArray());
  static_cast<contribInfo*>(uArray::GetElemPtr(copy->GetContribArray(), 1))->contrib = 0.0f;
  EXPECT_EQ(At(maq, 1).contrib, 1.0f);
  EXPECT_EQ(At(copy, 0).point[2], 3.0f);
}

}  // namespace bbox_test

namespace bbox_convert_test {

class ConvertTest : public mesh_fixture::MeshUnitTest {
 protected:
  // A group holding an action box "Crate" of the cube, placed at (5, 0, 0).
  auGeometry* Crate(auGeometry** group) {
    *group = static_cast<auGeometry*>(NewUnit("auGroup"));
    auto* box = static_cast<auActBox*>(NewUnit("auActBox", *group));
    const fxCubeBounds cube{-1, -1, -1, 2, 2, 2};
    box->BoxOps()->SetBounds(box, &cube);
    box->Ops()->SetName(box, "Crate");
    fxMat4 m = fxIdentityMat4;
    m.mX = 5;
    box->GeoOps()->SetRelMatrix(box, &m);
    const attachInfo place{*group, nullptr};
    FrameEditRecorder().Attach(box, &place);
    history_->Clear();
    return box;
  }
  static std::string Child(auGeometry* group) {
    frObject* c = group->Ops()->GetDownObj(group);
    if (!c) return "none";
    CHAR name[kIdentSize] = "";
    c->Ops()->GetName(c, name);
    fxMat4 m;
    static_cast<auGeometry*>(c)->GeoOps()->GetRelMatrix(static_cast<auGeometry*>(c), &m);
    return std::string(c->GetClass()->className.get()) + " " + name + " x " +
           std::to_string(static_cast<int>(m.mX));
  }
};

// Each conversion puts the new unit where the old one stood, with its name
// and placement, and one undo brings the old unit back.
TEST_F(ConvertTest, ConversionsToABoxAMaqBoxAndALinkUndoInOneStep) {
  struct Case {
    const char* to;
    std::string after;
  };
  for (const Case& c : {Case{"bbox", "auBBox Crate x 5"}, Case{"maq", "auMaqBox Crate x 5"},
                        Case{"link", "auLink Crate x 5"}}) {
    SCOPED_TRACE(c.to);
    auGeometry* group = nullptr;
    auGeometry* crate = Crate(&group);
    const std::string to = c.to;
    auGeometry* made = to == "bbox"  ? crate->GeoOps()->UIGeomToBBox(crate, group)
                       : to == "maq" ? crate->GeoOps()->UIGeomToMaq(crate, group)
                                     : crate->GeoOps()->UIGeomToMdLink(crate, group);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Child(group), c.after);
    EXPECT_EQ(made->GetMdGeom()->relCube.maxx, 2);
    EXPECT_EQ(UndoSteps(), 1);
    history_->Undo();
    EXPECT_EQ(Child(group), "auActBox Crate x 5");
    history_->Clear();
  }
}

// A Maq box under a mesh, with a Maq box under it, turned into links: the
// child first, under its parent, then the parent, which becomes the mesh's
// proxy link and takes a copy of the box's contribution points with their
// bounds. One undo brings both boxes back, the points still theirs.
TEST_F(ConvertTest, AMaqBoxTreeBecomesTheMeshsLinksInOneStep) {
  auPoly* mesh = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  auto* top = static_cast<auMaqBox*>(NewUnit("auMaqBox"));
  const fxCubeBounds cube{-1, -1, -1, 1, 1, 1};
  top->BoxOps()->SetBounds(top, &cube);
  top->Ops()->SetName(top, "Upper");
  uArray* points = NewArray(uArrayClassDesc(), host_->pool, 4, sizeof(contribInfo), 0);
  for (const contribInfo& c : {contribInfo{{1, -2, 3}, 0.5f}, contribInfo{{-4, 5, 0}, 1.0f}})
    points = points->Ops()->AddElems(points, &c, 1, nullptr);
  top->SetContribArray(points);
  made_.pop_back();
  const attachInfo place{mesh, nullptr};
  FrameEditRecorder().Attach(top, &place);
  auto* lower = static_cast<auMaqBox*>(NewUnit("auMaqBox"));
  lower->BoxOps()->SetBounds(lower, &cube);
  lower->Ops()->SetName(lower, "Lower");
  made_.pop_back();
  const attachInfo under{top, nullptr};
  FrameEditRecorder().Attach(lower, &under);
  history_->Clear();

  auGeometry* made = top->GeoOps()->UIHGeomToMdLink(top, mesh);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(auLink::IsLink(made));
  auto* link = static_cast<auLink*>(made);
  EXPECT_EQ(Child(mesh), "auLink Upper x 0");
  EXPECT_EQ(Child(link), "auLink Lower x 0");
  EXPECT_EQ(mesh->GetMdLinkProxy(), link);
  EXPECT_EQ(link->GetMdGeom()->relCube.maxz, 1);
  ASSERT_NE(link->contribArray.get(), nullptr);
  EXPECT_NE(link->contribArray.get(), points);
  ASSERT_EQ(link->contribArray->GetNumElements(), 2);
  const auto* second = static_cast<const contribInfo*>(uArray::GetElemPtr(link->contribArray, 1));
  EXPECT_EQ(second->contrib, 1.0f);
  const fxCubeBounds& b = link->contribBounds;
  EXPECT_EQ((std::array<REAL, 6>{b.minx, b.miny, b.minz, b.maxx, b.maxy, b.maxz}),
            (std::array<REAL, 6>{-4, -2, 0, 1, 5, 3}));
  EXPECT_EQ(UndoSteps(), 1);

  history_->Undo();
  EXPECT_EQ(Child(mesh), "auMaqBox Upper x 0");
  EXPECT_EQ(Child(top), "auMaqBox Lower x 0");
  EXPECT_EQ(top->GetContribArray(), points);
  EXPECT_EQ(points->GetNumElements(), 2);
}

}  // namespace bbox_convert_test
