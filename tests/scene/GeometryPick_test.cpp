// Geometry's picking against the recording device's view (320 x 240, centre
// (160, 120), distance 1280, hither -1120, yon 16384): the two extents with
// and without mdOBJ_CUBE_COLLISION, which geometry a ray hits (only a
// visible mesh, the nearest, the first visited among equals), the ray
// through a screen point in a perspective and an orthographic view, the
// name search, the sphere point under the mouse and the trackball, and the
// depth at which the walks stop. Also the mesh class as registered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/fxAxisAmount.h"
#include "core/scene/geometry/Box.h"
#include "core/scene/meshes/Poly.h"
#include "core/spHandleTestKit.h"
#include "scene/SceneRowsKit.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestMatrices.h"

namespace {

void ExpectMatNear(const fxMat4& a, const fxMat4& b, REAL tolerance) {
  for (INT32 i = 0; i < 12; ++i) EXPECT_NEAR((&a.mXX)[i], (&b.mXX)[i], tolerance) << "element " << i;
}

class GeometryPickTest : public testing::Test {
 protected:
  GeometryPickTest() {
    for (spClass* cls : {ObjectClass(), GeometryClass(), BoxClass(), PolyClass()})
      h_.classes()->Ops()->AddClass(h_.classes(), cls);
    LoadProgramLayouts(h_.host());
  }

  // A geometry of cls at (x, y, z) with the box of +-half about its origin,
  // appended as the last child of parent when one is given.
  Geometry* New(spClass* cls, REAL x, REAL y, REAL z, REAL half, Geometry* parent = nullptr) {
    auto* g = static_cast<Geometry*>(NewObject(cls, pool_));
    g->relMat = g->absMat = TestTranslation(x, y, z);
    g->relCube = {-half, -half, -half, half, half, half};
    if (parent) {
      if (Object* last = parent->hChild ? parent->Ops()->Tail(parent->hChild) : nullptr)
        g->Ops()->Append(g, last);
      else
        g->Ops()->Attach(g, parent);
    }
    return g;
  }
  Geometry* NewMesh(REAL x, REAL y, REAL z, REAL half, Geometry* parent = nullptr) {
    return New(PolyClass(), x, y, z, half, parent);
  }

  rnRender* dev() const { return rec_.device(); }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
  RecordingRenderDevice rec_{h_.host()};
};

TEST_F(GeometryPickTest, PolyAsRegistered) {
  spClass* cls = PolyClass();
  EXPECT_STREQ(cls->className.get(), "Poly");
  EXPECT_STREQ(cls->superName.get(), "Geometry");
  EXPECT_EQ(cls->instanceSize, 276u);
  static constexpr GUID kGuid = {
      0x2EF227B0, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
  ASSERT_NE(cls->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(cls->guid.get(), &kGuid, sizeof(GUID)), 0);

  // Geometry's 106 slots, the mesh's own where it replaces them, then its three.
  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, 109u);
  EXPECT_STREQ(spSlotList<PolyMethods>::Infos()[106].name, "GetFirstLink");
  EXPECT_STREQ(spSlotList<PolyMethods>::Infos()[108].name, "FaceCamera");
  EXPECT_EQ(Poly::Methods()->Display, &Poly::Display);
  EXPECT_EQ(Poly::Methods()->GetMaterial, Geometry::Methods()->GetMaterial);
  EXPECT_EQ(Poly::Methods()->RayInBounds, Geometry::Methods()->RayInBounds);

  INT32 count = 0;
  const spClassEntry* rows = SceneClassList(&count);
  INT32 row = -1;
  for (INT32 i = 0; i < count; ++i)
    if (std::strcmp(rows[i].name, "Poly") == 0) row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(SceneClassDescriptor(row), cls);

  auto* mesh = static_cast<Poly*>(NewObject(cls, pool_));
  EXPECT_EQ(mesh->Ops()->GetFirstLink(mesh), nullptr);
  EXPECT_EQ(mesh->Ops()->GetDeformer(mesh), nullptr);
  mesh->vtbl->Release(mesh);
}

// The box (-1, -2, -3)-(1, 2, 3): towards a point along +Y it reaches 2,
// along -Z 3; against a direction the extent is taken along its reverse.
// A scale of 2 doubles it; the translation moves the point, not the normal.
// Without the flag both answer absRadius.
TEST_F(GeometryPickTest, ExtentsTowardsAPointAndAgainstADirection) {
  struct {
    const char* what;
    bool cube;
    REAL scale;
    fxVect3 center, normal;
    REAL expected;
  } const rows[] = {
      {"+Y", true, 1, {0, 5, 0}, {0, -1, 0}, 2},
      {"-Z", true, 1, {0, 0, -5}, {0, 0, 1}, 3},
      {"+X, -Y", true, 1, {4, -4, 0}, {-1, 1, 0}, 3 / std::sqrt(2.0f)},
      {"+Y scaled by 2", true, 2, {0, 5, 0}, {0, -1, 0}, 4},
      {"without the flag", false, 1, {0, 5, 0}, {0, -1, 0}, 7.5f},
      {"without the flag, -Z", false, 2, {0, 0, -5}, {0, 0, 1}, 7.5f},
  };
  Geometry* g = New(GeometryClass(), 0, 0, 0, 0);
  g->relCube = {-1, -2, -3, 1, 2, 3};
  g->absRadius = 7.5f;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    g->flags = row.cube ? static_cast<UINT32>(mdOBJ_CUBE_COLLISION) : 0u;
    // Placed at (10, 10, 10): the point is given relative to it.
    g->absMat = TestTranslation(10, 10, 10);
    g->absMat.mXX = g->absMat.mYY = g->absMat.mZZ = row.scale;
    const fxVect3 center = {10 + row.center[0], 10 + row.center[1], 10 + row.center[2]};
    EXPECT_NEAR(g->Ops()->GetHitRadius(g, center), row.expected, 1e-5f);
    EXPECT_NEAR(g->Ops()->GetNormalHitRadius(g, row.normal), row.expected, 1e-5f);
  }
  g->vtbl->Release(g);
}

// A ray along +Z through x = y = 0.5 from z = -10: it enters the box of +-1
// at z = -1, 9 units on. Only a visible mesh answers, and only when the hit
// is strictly nearer than *dist; then *dist is the hit's distance.
TEST_F(GeometryPickTest, RayInBoundsHitsOnlyAVisibleMeshStrictlyNearer) {
  const REAL ray[6] = {0.5f, 0.5f, -10, 0.5f, 0.5f, 10};
  struct {
    const char* what;
    spClass* cls;
    UINT32 flags;
    REAL scale, dist;
    BOOL hit;
    REAL after;
  } const rows[] = {
      {"mesh", PolyClass(), 0, 1, 100, TRUE, 9},
      {"mesh, scaled by 2", PolyClass(), 0, 2, 100, TRUE, 8},  // enters at z = -2
      {"mesh, as near as the last hit", PolyClass(), 0, 1, 9, FALSE, 9},
      {"mesh, behind the last hit", PolyClass(), 0, 1, 5, FALSE, 5},
      {"hidden mesh", PolyClass(), mdOBJ_INVISIBLE, 1, 100, FALSE, 100},
      {"plain geometry", GeometryClass(), 0, 1, 100, FALSE, 100},
      {"box", BoxClass(), 0, 1, 100, FALSE, 100},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Geometry* g = New(row.cls, 0, 0, 0, 1);
    g->flags = row.flags;
    g->absMat.mXX = g->absMat.mYY = g->absMat.mZZ = row.scale;
    REAL dist = row.dist;
    EXPECT_EQ(g->Ops()->RayInBounds(g, ray, &dist), row.hit);
    EXPECT_NEAR(dist, row.after, 1e-4f);
    g->vtbl->Release(g);
  }
  // A ray that misses, and one that starts inside the box.
  Geometry* mesh = NewMesh(0, 0, 0, 1);
  REAL dist = 100;
  const REAL beside[6] = {3, 0, -10, 3, 0, 10};
  const REAL inside[6] = {0, 0, 0, 0, 0, 10};
  EXPECT_FALSE(mesh->Ops()->RayInBounds(mesh, beside, &dist));
  EXPECT_FALSE(mesh->Ops()->RayInBounds(mesh, inside, &dist));
  mesh->vtbl->Release(mesh);
}

// A parent mesh with three children, each at its depth on the ray along +Z
// through the origin, or off it. The nearest hit wins; among equally near
// ones the first visited (the parent, then the children in order) stays.
TEST_F(GeometryPickTest, HRayInBoundsAnswersTheNearestFirstVisitedMesh) {
  const REAL ray[6] = {0, 0, -100, 0, 0, 100};
  constexpr REAL kOff = 1e6f;  // a depth that puts the mesh beside the ray
  struct {
    const char* what;
    REAL z[4];       // the parent, then the three children
    INT32 expected;  // 0 the parent, 1 to 3 a child, -1 none
  } const rows[] = {
      {"all at the same distance", {0, 0, 0, 0}, 0},
      {"two children equally near", {50, 0, 0, 50}, 1},
      {"the last child nearest", {50, 20, 10, 0}, 3},
      {"the parent nearest", {-20, 0, 0, 0}, 0},
      {"only the second child on the ray", {kOff, kOff, 30, kOff}, 2},
      {"none on the ray", {kOff, kOff, kOff, kOff}, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Geometry* parent = NewMesh(0, 0, 0, 1);
    std::vector<Geometry*> all = {parent};
    for (INT32 i = 1; i < 4; ++i) all.push_back(NewMesh(0, 0, 0, 1, parent));
    for (INT32 i = 0; i < 4; ++i)
      all[i]->absMat = row.z[i] == kOff ? TestTranslation(500, 0, 0) : TestTranslation(0, 0, row.z[i]);
    REAL dist = 1000;
    EXPECT_EQ(parent->Ops()->HRayInBounds(parent, ray, &dist),
              row.expected < 0 ? nullptr : all[row.expected]);
    parent->Ops()->HDispose(parent);
  }
}

// Two meshes on the line of sight of the screen point (200, 100), 40 right
// of and 20 above the view axis, at view depths 500 and 2000, the farther
// first in the list; the world lies 100 in front of the view (vMat moves z
// by 100). In a perspective view the line widens by (z + D) / D, D = 1280;
// in an orthographic one it keeps its place. A third mesh, nearer still,
// lies just beside the line. The point picks the nearer mesh on the line;
// with it hidden, the farther; a point beside them all picks nothing.
TEST_F(GeometryPickTest, ScreenPointPicksTheNearerBoxOnItsLineOfSight) {
  struct {
    const char* what;
    BOOL orthographic;
  } const views[] = {{"perspective", FALSE}, {"orthographic", TRUE}};
  const fxMat4 vMat = TestTranslation(0, 0, 100);
  for (const auto& view : views) {
    SCOPED_TRACE(view.what);
    rec_.SetViewport(0, 0, 320, 240);
    if (view.orthographic) rec_.ops()->SetViewProject(dev(), TRUE, 0);
    // A box of +-5 at the view point (40 s, 20 s, z), s the widening at z.
    auto onLine = [&](REAL z, Geometry* parent) {
      const REAL s = view.orthographic ? 1 : (z + 1280) / 1280;
      return NewMesh(40 * s, 20 * s, z - 100, 5, parent);
    };
    Geometry* root = New(GeometryClass(), 0, 0, 0, 0);
    Geometry* far = onLine(2000, root);
    Geometry* near = onLine(500, root);
    Geometry* aside = onLine(300, root);
    aside->absMat.mX += 12;  // nearer than both, its box 7 units beside the line

    const INT32 onSight[2] = {200, 100};
    const INT32 beside[2] = {150, 200};
    EXPECT_EQ(root->Ops()->FindBBoxAtScreenPoint(root, dev(), &vMat, onSight), near);
    EXPECT_EQ(root->Ops()->FindBBoxAtScreenPoint(root, dev(), &vMat, beside), nullptr);
    near->flags |= mdOBJ_INVISIBLE;
    EXPECT_EQ(root->Ops()->FindBBoxAtScreenPoint(root, dev(), &vMat, onSight), far);
    root->Ops()->HDispose(root);
  }
}

// Depth first, the parent before its children, the first match wins.
TEST_F(GeometryPickTest, HFindByStringIsDepthFirst) {
  Geometry* root = New(GeometryClass(), 0, 0, 0, 0);
  Geometry* a = New(GeometryClass(), 0, 0, 0, 0, root);
  Geometry* a1 = New(GeometryClass(), 0, 0, 0, 0, a);
  Geometry* b = New(GeometryClass(), 0, 0, 0, 0, root);
  root->hName = 1;
  a->hName = 2;
  a1->hName = 3;
  b->hName = 3;
  struct {
    strHandle name;
    Geometry* expected;
  } const rows[] = {{1, root}, {2, a}, {3, a1}, {4, nullptr}};
  for (const auto& row : rows)
    EXPECT_EQ(root->Ops()->HFindByString(root, row.name), row.expected) << row.name;
  // The handles name no string: cleared before the tree goes.
  for (Geometry* g : {root, a, a1, b}) g->hName = 0;
  root->Ops()->HDispose(root);
}

// The geometry at the view origin (screen centre, screen depth 0, where the
// perspective scale is 1): a point 30 pixels right with radius 30 lies on
// the silhouette, z = 0; the centre itself is the sphere's front point. The
// geometry is turned a quarter about Y, so the point comes back turned; the
// rotation forward gives the view-space point again.
TEST_F(GeometryPickTest, SpherePointUnderTheScreenPoint) {
  rec_.SetViewport(0, 0, 320, 240);
  Geometry* g = New(GeometryClass(), 0, 0, 0, 0);
  fxMat4 quarter;
  const fxVect3 aboutY = {0, 90, 0};
  fxAxisAngleToMat4(aboutY, quarter);
  g->absMat = quarter;
  struct {
    const char* what;
    INT32 point[2];
    REAL radius;
    fxVect3 viewPoint;
  } const rows[] = {
      {"on the silhouette", {190, 120}, 30, {30, 0, 0}},
      {"outside: pulled onto it", {160, 60}, 30, {0, 30, 0}},
      {"the centre", {160, 120}, 30, {0, 0, -30}},
      {"inside", {178, 96}, 50, {18, 24, -std::sqrt(50.0f * 50 - 18 * 18 - 24 * 24)}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fxVect3 spherePoint = {};
    EXPECT_TRUE(
        g->Ops()->ScreenPointToSpherePoint(g, dev(), &fxIdentityMat4, row.point, row.radius, spherePoint));
    fxVect3 back;
    fxVect3Orient(quarter, spherePoint, back);
    for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(back[i], row.viewPoint[i], 1e-3f) << i;
  }
  g->vtbl->Release(g);
}

// Sphere points closer than the 0.9999 cosine make no rotation; a drag from
// the centre to the silhouette on the right is a quarter turn about -Y
// (front point (0, 0, -1) to (1, 0, 0)); a drag across the whole sphere is
// a half turn with no NaN, also where the rounded cosine of the two unit
// points comes out below -1.
TEST_F(GeometryPickTest, VirtualTrackball) {
  rec_.SetViewport(0, 0, 320, 240);
  Geometry* g = New(GeometryClass(), 0, 0, 0, 0);
  fxMat4 expectedQuarter;
  const fxVect3 quarter = {0, -90, 0};
  fxAxisAngleToMat4(quarter, expectedQuarter);
  struct {
    const char* what;
    INT32 last[2], now[2];
    REAL radius;
    const fxMat4* expected;  // null: a half turn carrying the first point to the second
  } const rows[] = {
      {"one pixel: cosine above 0.9999", {160, 120}, {161, 120}, 100, &fxIdentityMat4},
      {"the same point", {170, 110}, {170, 110}, 100, &fxIdentityMat4},
      {"centre to the silhouette", {160, 120}, {260, 120}, 100, &expectedQuarter},
      {"across the sphere", {167, 123}, {153, 117}, 5, nullptr},
      {"across the sphere, cosine rounded below -1", {161, 121}, {159, 119}, 1, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fxMat4 delta = {};
    g->Ops()->VirtualTrackball(g, dev(), &fxIdentityMat4, row.last, row.now, row.radius, &delta);
    for (INT32 i = 0; i < 12; ++i) ASSERT_TRUE(std::isfinite((&delta.mXX)[i])) << i;
    if (row.expected) {
      ExpectMatNear(delta, *row.expected, 1e-5f);
      continue;
    }
    fxVect3 from = {}, to = {};
    g->Ops()->ScreenPointToSpherePoint(g, dev(), &fxIdentityMat4, row.last, row.radius, from);
    g->Ops()->ScreenPointToSpherePoint(g, dev(), &fxIdentityMat4, row.now, row.radius, to);
    // Near a half turn acos loses precision: compared as directions.
    fxVect3 turned;
    fxVect3Orient(delta, from, turned);
    fxVect3Normalize(turned, turned);
    fxVect3Normalize(to, to);
    for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], to[i], 2e-3f) << i;
  }
  // Two pixels apart the cosine falls below 0.9999: a small turn.
  fxMat4 delta;
  const INT32 last[2] = {160, 120}, now[2] = {162, 120};
  g->Ops()->VirtualTrackball(g, dev(), &fxIdentityMat4, last, now, 100, &delta);
  EXPECT_LT(delta.mXX, 1.0f);
  g->vtbl->Release(g);
}

// A chain of meshes deeper than the walks descend: the one at the last
// level the walks reach is found and hit, the one below it is not.
TEST_F(GeometryPickTest, WalksStopAtTheirDepth) {
  const INT32 levels = kGeometryMaxDepth + 2;
  std::vector<Geometry*> chain = {NewMesh(0, 0, 0, 1)};
  for (INT32 i = 1; i < levels; ++i) {
    Geometry* g = NewMesh(0, 0, 0, 1);
    g->Ops()->Attach(g, chain.back());
    chain.push_back(g);
  }
  for (Geometry* g : chain) g->absMat = TestTranslation(100, 0, 0);  // off the ray

  const REAL ray[6] = {0, 0, -10, 0, 0, 10};
  struct {
    INT32 level;
    bool reached;
  } const rows[] = {{kGeometryMaxDepth - 1, true}, {kGeometryMaxDepth, false}, {levels - 1, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.level);
    Geometry* deep = chain[row.level];
    deep->absMat = fxIdentityMat4;
    deep->hName = 7;
    REAL dist = 100;
    EXPECT_EQ(chain[0]->Ops()->HRayInBounds(chain[0], ray, &dist), row.reached ? deep : nullptr);
    EXPECT_EQ(chain[0]->Ops()->HFindByString(chain[0], 7), row.reached ? deep : nullptr);
    deep->absMat = TestTranslation(100, 0, 0);
    deep->hName = 0;
  }
  chain[0]->Ops()->HDispose(chain[0]);
}

}  // namespace
