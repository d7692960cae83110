// Geometry's render traversal into the recording device: world matrices
// composed parent last (row vectors), a plain identity group handing down
// its caller's matrix, one Display per listed geometry in the order of the
// draw class and depth key, invisibility of a geometry and of its subtree,
// facing, the base Display's calls, and the depth at which the walk stops.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/scene/geometry/Geometry.h"
#include "core/spHandleTestKit.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestMatrices.h"

namespace {

// Sort bits a test geometry takes each frame, as a mesh would after the base
// traversal (which clears them).
std::map<const Geometry*, UINT32>& RenderTestSortBits() {
  static std::map<const Geometry*, UINT32> bits;
  return bits;
}

void RenderTestRender(Geometry* self, RenderArgs* args) {
  Geometry::Render(self, args);
  self->SetGeomFlag(RenderTestSortBits()[self]);
}

const GeometryMethods* RenderTestMethods() {
  static const GeometryMethods* table = [] {
    GeometryMethods t = *Geometry::Methods();
    t.Render = RenderTestRender;
    return MakeStaticTable(t);
  }();
  return table;
}

class GeometryRenderTest : public testing::Test {
 protected:
  GeometryRenderTest() {
    h_.classes()->Ops()->AddClass(h_.classes(), ObjectClass());
    h_.classes()->Ops()->AddClass(h_.classes(), GeometryClass());
    rec_.ops()->SetRenderFlag(dev(), rlFlags_SHOW_AXIS, TRUE);
    rec_.ClearLog();
  }
  ~GeometryRenderTest() override { RenderTestSortBits().clear(); }

  // A geometry showing its centre, with the given id and relMat (set through
  // SetRelMat, which marks it changed), attached first under parent.
  Geometry* NewGeometry(INT16 id, const fxMat4& rel, Geometry* parent = nullptr) {
    auto* g = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
    g->objectId = id;
    g->flags |= mdOBJ_SHOWVERTS;
    fxMat4 m = rel;
    g->Ops()->SetRelMat(g, &m);
    if (parent) g->Ops()->Attach(g, parent);
    return g;
  }

  RenderArgs Args() {
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = dev();
    args.viewMat = fxIdentityMat4;
    args.viewScale = 1.0f;
    return args;
  }

  // One frame over the root list; the list is gone afterwards.
  void Frame(Geometry* root, RenderArgs args) {
    const INT32 blocks = BlocksOf(pool_);
    Geometry::RenderGeometryList(root, &args);
    EXPECT_EQ(args.objectSortArray.get(), nullptr);
    EXPECT_EQ(args.parentMat.get(), nullptr);
    EXPECT_EQ(BlocksOf(pool_), blocks);
  }

  // The ids displayed, in order.
  std::vector<std::string> Displayed() const { return rec_.Texts("SetObjectInfo"); }
  // The view-space centre each displayed id drew.
  std::map<std::string, std::string> Centres() const {
    std::map<std::string, std::string> centres;
    std::string id;
    for (const RecordedCall& call : rec_.Calls()) {
      if (call.name == "SetObjectInfo") id = call.Text();
      if (call.name == "RenderCenter") centres[id] = call.Text();
    }
    return centres;
  }

  rnRender* dev() const { return rec_.device(); }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
  RecordingRenderDevice rec_{h_.host()};
};

// root: a plain group with an identity relMat (its stale absMat is neither
// recomputed nor handed down); r: a quarter turn about z, then (10, 0, 0);
// a: (1, 0, 0) in r; c: (0, 2, 0) in a. Row vectors: c's origin is
// (0, 2, 0) + (1, 0, 0) = (1, 2, 0), turned to (-2, 1, 0), moved to (8, 1, 0).
TEST_F(GeometryRenderTest, WorldMatricesComposeParentLast) {
  Geometry* root = NewGeometry(1, fxIdentityMat4);
  root->ResetGeomFlag(mdGEOM_RELMAT_CHANGED);
  root->absMat = TestTranslation(50, 50, 50);
  const fxMat4 quarter = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 0, 0};
  Geometry* r = NewGeometry(2, quarter, root);
  Geometry* a = NewGeometry(3, TestTranslation(1, 0, 0), r);
  Geometry* c = NewGeometry(4, TestTranslation(0, 2, 0), a);

  Frame(root, Args());
  const std::map<std::string, std::string> expected = {
      {"SetObjectInfo(1)", "RenderCenter([50 50 50])"},
      {"SetObjectInfo(2)", "RenderCenter([10 0 0])"},
      {"SetObjectInfo(3)", "RenderCenter([10 1 0])"},
      {"SetObjectInfo(4)", "RenderCenter([8 1 0])"},
  };
  EXPECT_EQ(Centres(), expected);
  const fxMat4 cAbs = {0, 1, 0, -1, 0, 0, 0, 0, 1, 8, 1, 0};
  for (INT32 i = 0; i < 12; ++i) EXPECT_FLOAT_EQ((&c->absMat.mXX)[i], (&cAbs.mXX)[i]) << i;
  for (Geometry* g : {r, a, c}) EXPECT_EQ(g->GetGeomFlag(mdGEOM_RELMAT_CHANGED), 0u);

  // Nothing changed: the next frame computes nothing.
  c->absMat = fxIdentityMat4;
  rec_.ClearLog();
  Frame(root, Args());
  EXPECT_EQ(Centres().at("SetObjectInfo(4)"), "RenderCenter([0 0 0])");
  root->vtbl->Release(root);
}

// Every listed geometry of the three levels is displayed once, lower draw
// classes (level x 2 | SORT0 | SORT1 0x400 | SORT2 0x800) first, within a
// class the larger depth key (the view-space z here, radius 0) first.
TEST_F(GeometryRenderTest, DisplayOrderFollowsClassThenKey) {
  struct Row {
    INT16 id;
    INT16 parent;  // 0: the root
    UINT8 level;
    UINT32 sortBits;
    REAL key;  // world z
  } const rows[] = {
      {1, 0, 0, 0, 0},                              // class 0
      {2, 1, 1, 0, 5},                              // class 2
      {3, 1, 0, mdGEOM_SORT0, 3},                   // class 1
      {4, 2, 0, 0, 9},                              // class 0
      {5, 2, 0, mdGEOM_SORT2, 100},                 // class 0x800
      {6, 3, 1, mdGEOM_SORT1, -1},                  // class 0x402
      {7, 3, 0, mdGEOM_SORT0, 7},                   // class 1
      {8, 3, 0, mdGEOM_SORT0 | mdGEOM_SORT1, 200},  // class 0x401
  };
  const std::vector<std::string> order = {"SetObjectInfo(4)", "SetObjectInfo(1)", "SetObjectInfo(7)",
                                          "SetObjectInfo(3)", "SetObjectInfo(2)", "SetObjectInfo(8)",
                                          "SetObjectInfo(6)", "SetObjectInfo(5)"};
  std::map<INT16, Geometry*> made;
  std::map<INT16, REAL> z;
  for (const Row& row : rows) {
    const REAL parentZ = row.parent ? z[row.parent] : 0.0f;
    Geometry* g = NewGeometry(row.id, TestTranslation(0, 0, row.key - parentZ),
                              row.parent ? made[row.parent] : nullptr);
    g->vtbl = RenderTestMethods();
    g->level = row.level;
    RenderTestSortBits()[g] = row.sortBits;
    made[row.id] = g;
    z[row.id] = row.key;
  }
  Frame(made[1], Args());
  EXPECT_EQ(Displayed(), order);

  // The key adds 0.8 x the view scale (length of viewMat's first row) x
  // absRadius: a radius of 200 at scale 1 lifts 3 over 7 and 1 over 4.
  made[3]->relRadius = 200;
  made[3]->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  made[1]->relRadius = 200;
  made[1]->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  rec_.ClearLog();
  Frame(made[1], Args());
  EXPECT_EQ(Displayed(), (std::vector<std::string>{"SetObjectInfo(1)", "SetObjectInfo(4)", "SetObjectInfo(3)",
                                                   "SetObjectInfo(7)", "SetObjectInfo(2)", "SetObjectInfo(8)",
                                                   "SetObjectInfo(6)", "SetObjectInfo(5)"}));
  made[1]->vtbl->Release(made[1]);
}

// Within one class the farther (larger key) draws first across the sign
// of the key, and equal keys draw in list order.
TEST_F(GeometryRenderTest, EqualKeysKeepListOrder) {
  Geometry* root = NewGeometry(1, TestTranslation(0, 0, 10));
  const struct {
    INT16 id;
    REAL z;
  } rows[] = {{2, -12}, {3, -7}, {4, -7}, {5, -10.5f}, {6, -10}, {7, -7}};
  // Attach puts each child first: attached last to first, the list keeps
  // the rows' order.
  for (auto row = std::rbegin(rows); row != std::rend(rows); ++row)
    NewGeometry(row->id, TestTranslation(0, 0, row->z), root);
  Frame(root, Args());
  EXPECT_EQ(Displayed(), (std::vector<std::string>{"SetObjectInfo(1)", "SetObjectInfo(3)", "SetObjectInfo(4)",
                                                   "SetObjectInfo(7)", "SetObjectInfo(6)", "SetObjectInfo(5)",
                                                   "SetObjectInfo(2)"}));
  root->Ops()->HDispose(root);
}

// mdOBJ_INVISIBLE: rendered (matrix computed, children visited) but not
// listed; mdOBJ_TREE_INVISIBLE: listed, its children neither rendered nor
// listed; mdOBJ_DIGI_INVISIBLE as INVISIBLE. The base traversal clears the
// sort and behaviour-change bits of every rendered geometry.
TEST_F(GeometryRenderTest, InvisibleAndTreeInvisible) {
  struct {
    const char* what;
    UINT32 middleFlags;
    std::vector<std::string> displayed;
    bool leafRendered;
  } const cases[] = {
      {"all visible", 0, {"SetObjectInfo(3)", "SetObjectInfo(2)", "SetObjectInfo(1)"}, true},
      {"middle invisible", mdOBJ_INVISIBLE, {"SetObjectInfo(3)", "SetObjectInfo(1)"}, true},
      {"middle digitizer invisible", mdOBJ_DIGI_INVISIBLE, {"SetObjectInfo(3)", "SetObjectInfo(1)"}, true},
      {"middle hides its tree", mdOBJ_TREE_INVISIBLE, {"SetObjectInfo(2)", "SetObjectInfo(1)"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Geometry* root = NewGeometry(1, TestTranslation(0, 0, 1));
    Geometry* middle = NewGeometry(2, TestTranslation(0, 0, 1), root);
    Geometry* leaf = NewGeometry(3, TestTranslation(0, 0, 1), middle);
    middle->flags |= c.middleFlags;
    for (Geometry* g : {root, middle, leaf})
      g->SetGeomFlag(mdGEOM_SORT0 | mdGEOM_SORT2 | mdGEOM_BEHAVE_CHANGE);
    rec_.ClearLog();
    Frame(root, Args());
    EXPECT_EQ(Displayed(), c.displayed);
    EXPECT_FLOAT_EQ(middle->absMat.mZ, 2.0f);
    EXPECT_EQ(leaf->absMat.mZ == 3.0f, c.leafRendered);
    EXPECT_EQ(leaf->GetGeomFlag(mdGEOM_SORT0) == 0, c.leafRendered);
    EXPECT_EQ(middle->GetGeomFlag(mdGEOM_SORT0 | mdGEOM_SORT2 | mdGEOM_BEHAVE_CHANGE), 0u);
    root->vtbl->Release(root);
  }
}

// Render called on a root (not through the list step) draws its children's
// list and releases it; the root itself is not listed.
TEST_F(GeometryRenderTest, RenderOnARootDrawsAndReleasesItsChildrensList) {
  Geometry* root = NewGeometry(1, TestTranslation(0, 0, 1));
  NewGeometry(2, TestTranslation(0, 0, 1), root);
  NewGeometry(3, TestTranslation(0, 0, 2), root);
  RenderArgs args = Args();
  const INT32 blocks = BlocksOf(pool_);
  root->Ops()->Render(root, &args);
  EXPECT_EQ(args.objectSortArray.get(), nullptr);
  EXPECT_EQ(BlocksOf(pool_), blocks);
  EXPECT_EQ(Displayed(), (std::vector<std::string>{"SetObjectInfo(3)", "SetObjectInfo(2)"}));
  root->vtbl->Release(root);
}

// Facing turns relMat about y towards the eye (in the parent's space),
// keeping its scale and translation; an eye straight above gives Z = (0, 0, 1).
TEST_F(GeometryRenderTest, FacingTurnsTowardsTheEye) {
  struct {
    const char* what;
    REAL eye[3];
    REAL z[3];
  } const rows[] = {
      {"eye along +x", {15, 7, 0}, {1, 0, 0}},
      {"eye along -z", {5, -3, -20}, {0, 0, -1}},
      {"eye straight above", {5, 40, 0}, {0, 0, 1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Geometry* g = NewGeometry(1, fxIdentityMat4);
    fxMat4 rel = TestTranslation(5, 0, 0);
    rel.mXX = rel.mYY = rel.mZZ = 2;
    g->Ops()->SetRelMat(g, &rel);
    g->flags |= mdOBJ_FACING;
    RenderArgs args = Args();
    for (INT32 i = 0; i < 3; ++i) args.eyePt[i] = row.eye[i];
    Frame(g, args);
    const REAL expected[12] = {
        2 * row.z[2], 0, -2 * row.z[0], 0, 2, 0, 2 * row.z[0], 2 * row.z[1], 2 * row.z[2], 5, 0, 0};
    for (INT32 i = 0; i < 12; ++i) EXPECT_NEAR((&g->relMat.mXX)[i], expected[i], 1e-5f) << i;
    EXPECT_NEAR(g->absMat.mZX, expected[6], 1e-5f);
    g->vtbl->Release(g);
  }
}

// The base Display: only with mdOBJ_SHOWVERTS and the device showing axes;
// the centre marker in view space in the wire colour, the colour restored.
TEST_F(GeometryRenderTest, BaseDisplayCalls) {
  struct {
    const char* what;
    bool showVerts, showAxis, lockId;
    std::vector<std::string> calls;
  } const cases[] = {
      {"shown",
       true,
       true,
       false,
       {"GetRenderFlag(2)", "SetLineColor((128,128,128,0), out)", "SetObjectInfo(9)",
        "RenderCenter([2 4 16])", "SetLineColor((255,255,255,255), null)"}},
      {"id locked",
       true,
       true,
       true,
       {"GetRenderFlag(2)", "SetLineColor((128,128,128,0), out)", "RenderCenter([2 4 16])",
        "SetLineColor((255,255,255,255), null)"}},
      {"device hides axes", true, false, false, {"GetRenderFlag(2)"}},
      {"no vertices shown", false, true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rec_.ops()->SetRenderFlag(dev(), rlFlags_SHOW_AXIS, c.showAxis);
    rec_.ClearLog();
    Geometry* g = NewGeometry(9, fxIdentityMat4);
    if (!c.showVerts) g->ResetFlag(mdOBJ_SHOWVERTS);
    g->absMat = TestTranslation(1, 2, 3);
    RenderArgs args = Args();
    args.viewMat = fxMat4{2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 10};
    args.lockObjectId = c.lockId;
    g->Ops()->Display(g, &args);
    EXPECT_EQ(rec_.Texts(), c.calls);
    g->vtbl->Release(g);
  }
}

// A chain deeper than kGeometryMaxDepth renders without exhausting the
// stack; the geometries below the limit are left out.
TEST_F(GeometryRenderTest, WalkStopsAtTheDepthLimit) {
  Geometry* root = NewGeometry(0, TestTranslation(0, 0, 1));
  Geometry* last = root;
  std::vector<Geometry*> chain = {root};
  for (INT32 i = 1; i < kGeometryMaxDepth + 20; ++i) {
    last = NewGeometry(static_cast<INT16>(i), TestTranslation(0, 0, 1), last);
    last->ResetFlag(mdOBJ_SHOWVERTS);
    chain.push_back(last);
  }
  Frame(root, Args());
  EXPECT_FLOAT_EQ(chain[kGeometryMaxDepth - 1]->absMat.mZ, static_cast<REAL>(kGeometryMaxDepth));
  EXPECT_FLOAT_EQ(chain[kGeometryMaxDepth]->absMat.mZ, 0.0f);  // never computed: still Init's identity
  // Children are released with their parents from the deepest up.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Geometry* g = *it;
    if (Object* parent = g->hParent) {
      parent->hChild = nullptr;
      g->hParent = nullptr;
    }
    g->vtbl->Release(g);
  }
}

}  // namespace
