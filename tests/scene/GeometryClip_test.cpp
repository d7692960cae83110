// Geometry's clipping, screen bounds and invalidation against the recording
// device's view (320 x 240, distance 1280, hither -1120, yon 16384): the clip
// bits of a sphere against each plane, the OR over a list and its subtrees,
// the projected rectangles of one geometry and of a subtree (a Link covers
// the whole view), invalidation only while the device collects an update,
// and the depth at which the walks stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/scene/geometry/Geometry.h"
#include "core/spHandleTestKit.h"
#include "scene/SceneRowsKit.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestMatrices.h"

namespace {

class GeometryClipTest : public testing::Test {
 protected:
  GeometryClipTest() {
    h_.classes()->Ops()->AddClass(h_.classes(), ObjectClass());
    h_.classes()->Ops()->AddClass(h_.classes(), GeometryClass());
    link_ = RegisterPlaceholder("Link");
    poly_ = RegisterPlaceholder("Poly");
    morph_ = RegisterPlaceholder("Morph");
  }

  // The registry's descriptor of a class: for Link one whose module comes
  // later, for Poly and Morph their own classes.
  spClass* RegisterPlaceholder(const char* name) {
    INT32 count = 0;
    const spClassEntry* rows = SceneClassList(&count);
    for (INT32 i = 0; i < count; ++i)
      if (std::strcmp(rows[i].name, name) == 0) {
        spClass* cls = SceneClassDescriptor(i);
        h_.classes()->Ops()->AddClass(h_.classes(), cls);
        return cls;
      }
    return nullptr;
  }
  // An instance of such a class, linked under parent as data (the tree links
  // are set directly, whatever the class's table holds).
  Geometry* NewPlaceholder(spClass* cls, Geometry* parent) {
    auto* g = static_cast<Geometry*>(cls->vtbl->New(cls, pool_));
    parent->hChild = g;
    g->hParent = parent;
    return g;
  }
  static void Unlink(Geometry* g) {
    static_cast<Object*>(g->hParent.get())->hChild = nullptr;
    g->hParent = nullptr;
    g->vtbl->Release(g);
  }

  // A geometry at (x, y, z) in its parent with the box of +-half about its
  // origin and no radius.
  Geometry* NewGeometry(REAL x, REAL y, REAL z, REAL half, Geometry* parent = nullptr) {
    auto* g = static_cast<Geometry*>(GeometryClass()->vtbl->New(GeometryClass(), pool_));
    Place(g, x, y, z, half);
    if (parent) g->Ops()->Attach(g, parent);
    return g;
  }
  static void Place(Geometry* g, REAL x, REAL y, REAL z, REAL half) {
    g->relMat = g->absMat = TestTranslation(x, y, z);
    g->relCube = {-half, -half, -half, half, half, half};
  }

  // The view of the device, world = view, one unit a unit.
  RenderArgs Args() {
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = dev();
    rec_.ops()->GetViewBounds(dev(), args.viewBounds);
    rnPlane planes[4];
    rec_.ops()->GetViewPlanes(dev(), planes);
    std::memcpy(args.viewPlanes, planes, sizeof planes);
    args.viewMat = fxIdentityMat4;
    args.viewScale = 1.0f;
    return args;
  }

  rnRender* dev() const { return rec_.device(); }
  static std::vector<INT32> Rect(const INT32* r) { return {r[0], r[1], r[2], r[3]}; }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
  RecordingRenderDevice rec_{h_.host()};
  spClass* link_ = nullptr;
  spClass* poly_ = nullptr;
  spClass* morph_ = nullptr;
};

// The sphere's centre is relCenter through absMat and viewMat; its radius
// absRadius x viewScale. The left plane passes x = -160 at z = 0.
TEST_F(GeometryClipTest, ClipOfTheBoundingSphere) {
  struct {
    const char* what;
    REAL x, y, z, radius;
    INT32 expected;
  } const rows[] = {
      {"wholly inside", 0, 0, 0, 10, 0x555},
      {"straddles the left plane", -160, 0, 0, 10, 0x555 | LEFT_OUT},
      {"beyond the left plane", -400, 0, 0, 10, LEFT_OUT},
      {"straddles top and right", 160, 120, 0, 10, 0x555 | TOP_OUT | RIGHT_OUT},
      {"below the bottom plane", 0, -400, 0, 10, BOTTOM_OUT},
      {"straddles hither", 0, 0, -1120, 10, 0x555 | HITHER_OUT},
      {"nearer than hither", 0, 0, -1200, 10, HITHER_OUT},
      {"straddles yon", 0, 0, 16384, 10, 0x555 | YON_OUT},
      {"beyond yon", 0, 0, 20000, 10, YON_OUT},
  };
  Geometry* g = NewGeometry(0, 0, 0, 0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Half of the centre offset in relCenter, half in absMat; half of the
    // radius in absRadius, doubled by viewScale.
    g->relCenter[0] = row.x / 2;
    g->relCenter[1] = row.y / 2;
    g->relCenter[2] = row.z / 2;
    g->absMat = TestTranslation(row.x / 2, row.y / 2, row.z / 2);
    g->absRadius = row.radius / 2;
    RenderArgs args = Args();
    args.viewScale = 2.0f;
    EXPECT_EQ(g->Ops()->Clip(g, &args), row.expected);
  }
  g->vtbl->Release(g);
}

// HClip ORs Clip over the geometry, its later siblings and their subtrees;
// objects that are not geometries are passed over.
TEST_F(GeometryClipTest, HClipOfAListAndItsSubtrees) {
  // Attach puts a child first: the list is first, plain, second.
  Geometry* root = NewGeometry(0, 0, 0, 0);
  Geometry* second = NewGeometry(0, 0, 0, 0, root);
  Geometry* grandchild = NewGeometry(0, 0, 0, 0, second);
  auto* plain = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), pool_));
  plain->Ops()->Attach(plain, root);
  Geometry* first = NewGeometry(0, 0, 0, 0, root);
  for (Geometry* g : {first, second, grandchild}) g->absRadius = 10;
  first->absMat = TestTranslation(0, 0, 0);
  second->absMat = TestTranslation(0, 0, 20000);
  grandchild->absMat = TestTranslation(-160, 0, 0);

  RenderArgs args = Args();
  ASSERT_EQ(static_cast<Object*>(root->hChild.get()), static_cast<Object*>(first));
  ASSERT_EQ(first->hNext.get(), plain);
  EXPECT_EQ(first->Ops()->HClip(first, &args), 0x555 | LEFT_OUT | YON_OUT);
  EXPECT_EQ(second->Ops()->HClip(second, &args), 0x555 | LEFT_OUT | YON_OUT);
  EXPECT_EQ(grandchild->Ops()->HClip(grandchild, &args), 0x555 | LEFT_OUT);
  EXPECT_EQ(root->Ops()->HClip(root, &args), 0x555 | LEFT_OUT | YON_OUT);
  second->absMat = TestTranslation(0, 0, 0);
  EXPECT_EQ(first->Ops()->HClip(first, &args), 0x555 | LEFT_OUT);
  root->Ops()->HDispose(root);
}

// The box of +-10 at the origin seen from 1280 in front: x from 149.9 to
// 170.1 at the near face, grown by 30 and truncated towards zero. The box
// grows to hold the origin and the radius; a box that projects to numbers
// that are not numbers gives the empty rectangle.
TEST_F(GeometryClipTest, ScreenBoundsOfOneGeometry) {
  struct {
    const char* what;
    fxCubeBounds cube;
    REAL radius;
    REAL scale;  // of relMat's rows
    std::vector<INT32> expected;
  } const rows[] = {
      {"its box", {-10, -10, -10, 10, 10, 10}, 0, 1, {119, 79, 200, 160}},
      {"its radius", {30000, 30000, 30000, -30000, -30000, -30000}, 10, 1, {119, 79, 200, 160}},
      {"a box beside the origin", {0, 0, 0, 10, 10, 10}, 0, 1, {130, 80, 200, 150}},
      {"a box without numbers", {-10, -10, -10, 10, 10, 10}, 0, 1e38f, {30000, 30000, -30000, -30000}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Geometry* g = NewGeometry(0, 0, 0, 0);
    g->relCube = row.cube;
    g->relRadius = row.radius;
    g->relMat.mXX = g->relMat.mYY = g->relMat.mZZ = row.scale;
    rec_.ClearLog();
    INT32 bounds[4] = {};
    g->Ops()->GetRenderBounds(g, dev(), &fxIdentityMat4, &fxIdentityMat4, bounds);
    EXPECT_EQ(Rect(bounds), row.expected);
    const auto projected = rec_.Texts("ProjectandClipVerts");
    ASSERT_EQ(projected.size(), 1u);
    EXPECT_EQ(projected[0].rfind("ProjectandClipVerts(8, 3, 0, [", 0), 0u) << projected[0];
    g->vtbl->Release(g);
  }
}

// The subtree's view-space box through the parent's world matrix: A at
// (20, 0) under a root at z = 100, its child B at (0, 30) in A, so x from
// 10 to 30, y from -10 to 35, z from 90 to 110; one projection.
TEST_F(GeometryClipTest, ScreenBoundsOfASubtree) {
  Geometry* root = NewGeometry(0, 0, 100, 0);
  Geometry* a = NewGeometry(20, 0, 0, 10, root);
  NewGeometry(0, 30, 0, 5, a);
  rec_.ClearLog();
  INT32 bounds[4] = {};
  a->Ops()->HGetRenderBounds(a, dev(), &fxIdentityMat4, bounds);
  EXPECT_EQ(Rect(bounds), (std::vector<INT32>{139, 57, 218, 159}));
  EXPECT_EQ(rec_.Texts("ProjectandClipVerts").size(), 1u);

  // The view matrix moves the whole subtree.
  const fxMat4 view = TestTranslation(-20, 0, 0);
  a->Ops()->HGetRenderBounds(a, dev(), &view, bounds);
  EXPECT_EQ(Rect(bounds), (std::vector<INT32>{120, 57, 199, 159}));
  root->Ops()->HDispose(root);
}

// A Link, or a Poly with a Morph child, anywhere in the subtree makes its
// box unbounded: the device clips it to the whole view, widened by 30. A
// Poly alone adds its own box.
TEST_F(GeometryClipTest, LinksAndMorphingMeshesCoverTheView) {
  ASSERT_TRUE(link_ && poly_ && morph_);
  struct {
    const char* what;
    spClass* child;
    spClass* grandchild;
    std::vector<INT32> expected;
  } const rows[] = {
      {"a Link", link_, nullptr, {-30, -30, 350, 270}},
      {"a Poly with a Morph", poly_, morph_, {-30, -30, 350, 270}},
      {"a Poly alone", poly_, nullptr, {139, 80, 218, 159}},
  };
  Geometry* root = NewGeometry(0, 0, 100, 0);
  Geometry* a = NewGeometry(20, 0, 0, 10, root);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Geometry* child = NewPlaceholder(row.child, a);
    Geometry* grandchild = row.grandchild ? NewPlaceholder(row.grandchild, child) : nullptr;
    INT32 bounds[4] = {};
    a->Ops()->HGetRenderBounds(a, dev(), &fxIdentityMat4, bounds);
    EXPECT_EQ(Rect(bounds), row.expected);
    if (grandchild) Unlink(grandchild);
    Unlink(child);
  }
  root->Ops()->HDispose(root);
}

// Inval asks the device for its update mode and passes the subtree's
// rectangle on only while an update is collected.
TEST_F(GeometryClipTest, InvalOnlyInUpdateMode) {
  Geometry* g = NewGeometry(0, 0, 0, 10);
  rec_.ClearLog();
  g->Ops()->Inval(g, &fxIdentityMat4, dev());
  EXPECT_EQ(rec_.Texts("GetUpdateMode").size(), 1u);
  EXPECT_TRUE(rec_.Texts("InvalRect").empty());
  EXPECT_TRUE(rec_.DirtyRects().empty());

  rec_.ops()->SetUpdateMode(dev(), TRUE);
  rec_.ClearLog();
  g->Ops()->Inval(g, &fxIdentityMat4, dev());
  EXPECT_EQ(rec_.Texts("InvalRect"), (std::vector<std::string>{"InvalRect([119 79 200 160])"}));
  ASSERT_EQ(rec_.DirtyRects().size(), 1u);
  EXPECT_EQ(rec_.DirtyRects()[0], (std::array<INT32, 4>{119, 79, 200, 160}));
  g->vtbl->Release(g);
}

// A chain deeper than the walks descend: the geometry at the last level the
// walk reaches counts, the one below it does not.
TEST_F(GeometryClipTest, WalksStopAtTheirDepth) {
  const INT32 levels = 3 * kGeometryMaxDepth;
  std::vector<Geometry*> chain = {NewGeometry(0, 0, 0, 1)};
  for (INT32 i = 1; i < levels; ++i) chain.push_back(NewGeometry(0, 0, 0, 1, chain.back()));
  for (Geometry* g : chain) g->absRadius = 1;

  struct {
    INT32 level;
    bool counted;
  } const rows[] = {
      {kGeometryMaxDepth - 1, true},
      {kGeometryMaxDepth, false},
      {levels - 1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.level);
    Geometry* deep = chain[row.level];
    // Straddling the left plane, and a box reaching x = 100.
    deep->absMat = TestTranslation(-160, 0, 0);
    deep->relCube = {-100, -1, -1, 100, 1, 1};

    RenderArgs args = Args();
    EXPECT_EQ(chain[0]->Ops()->HClip(chain[0], &args), row.counted ? 0x555 | LEFT_OUT : 0x555);
    INT32 bounds[4] = {};
    chain[0]->Ops()->HGetRenderBounds(chain[0], dev(), &fxIdentityMat4, bounds);
    EXPECT_EQ(bounds[2] > 230, row.counted) << bounds[2];

    Place(deep, 0, 0, 0, 1);
  }
  chain[0]->Ops()->HDispose(chain[0]);
}

}  // namespace
