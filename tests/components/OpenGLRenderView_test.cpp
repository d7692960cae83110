// The OpenGL device's view, projection and state operations on a device
// block of its own (no rendering context: none of them draws): the view
// model's cases as one table, the view planes against the projected view
// edges, projection and its inverse, the line colour's alpha, the object
// buffer and poly lists, the level of detail and the light binding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "components/openglrender/OpenGLRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "core/render/mdLightAttributes.h"
#include "core/render/rnPolyList.h"
#include "core/texture/rnLightList.h"
#include "support/TestHost.h"

namespace {

using D = OpenGLRenderDevice;

// The expected values below are worked out for this size: the centre (320, 240) and the edges 640
// and 480 appear in them as plain numbers, so a change here has to be carried through the cases.
constexpr INT32 kViewWidth = 640, kViewHeight = 480;

// The device is built by hand as a zeroed pool block with a method table, a view rectangle and an
// object buffer, which is enough for operations that only compute or store. Tests call it through
// r() and ops() and check its fields through d_. A test that needs lights calls CreateLightList
// itself.
class OpenGLView : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    spClassTable* classes = host_->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    d_ = static_cast<D*>(pool_->vtbl->Alloc(pool_, sizeof(D), 0));
    // No constructor runs on the block, so these zeros are the starting state the tests count on:
    // no light list, nothing used in the object buffer, a yon of 0 and an all-zero line colour.
    // The method table must be set afterwards, or the fill would wipe it.
    std::memset(static_cast<void*>(d_), 0, sizeof(D));
    d_->vtbl = OpenGLRenderMethods();
    // The view InitRender gives a 640 x 480 window.
    d_->width = kViewWidth;
    d_->height = kViewHeight;
    d_->right = kViewWidth;
    d_->bottom = kViewHeight;
    d_->halfWidth = kViewWidth / 2.0f;
    d_->halfHeight = kViewHeight / 2.0f;
    d_->canAlpha = TRUE;
    d_->objectBuffer = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, kGlObjectBlockBytes, kGlObjectTag));
  }
  void TearDown() override {
    // The list is null unless the test created one. What the device holds goes first, then the
    // device block, then the pool, and last the host whose mmSys made the pool.
    if (d_->lightList) FreeLightList(d_->lightList);
    pool_->vtbl->ReleaseBlock(pool_, d_->objectBuffer.get());
    pool_->vtbl->ReleaseBlock(pool_, d_);
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }
  rnRender* r() { return d_; }
  const rnRenderMethods* ops() { return d_->Ops(); }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  D* d_ = nullptr;
};

// The hither follows the distance d until it is set apart: a new perspective distance puts it at
// -15/16 d (-937.5 for 1000), and it can come no nearer to the eye than -31/32 d (-968.75). A yon
// below the hither becomes hither + 1. Orthographic mode has the fixed distance 14000, and its
// hither here is -31/32 of that, -13562.5. The float literal 1000.000001f rounds to exactly 1000,
// so that step passes the distance already set and the hither of -500 survives.
TEST_F(OpenGLView, ViewModelCases) {
  // Each step runs on the view the steps before it left.
  struct Step {
    const char* what;
    // A plain function pointer, so the lambdas in the table can capture nothing and get the device
    // as their argument.
    void (*run)(rnRender*);
    REAL hither, yon, distance;
    BOOL orthographic;
  };
  const Step steps[] = {
      {"perspective 1000", [](rnRender* r) { r->Ops()->SetViewProject(r, FALSE, 1000.0f); }, -937.5f, 0.0f,
       1000.0f, FALSE},
      {"yon 5000", [](rnRender* r) { r->Ops()->SetViewYon(r, 5000.0f); }, -937.5f, 5000.0f, 1000.0f, FALSE},
      {"hither set apart", [](rnRender* r) { r->Ops()->SetViewHither(r, -500.0f); }, -500.0f, 5000.0f,
       1000.0f, FALSE},
      {"1000.000001 changes nothing", [](rnRender* r) { r->Ops()->SetViewProject(r, FALSE, 1000.000001f); },
       -500.0f, 5000.0f, 1000.0f, FALSE},
      {"1000.5 takes its hither", [](rnRender* r) { r->Ops()->SetViewProject(r, FALSE, 1000.5f); },
       -1000.5f * 15.0f / 16.0f, 5000.0f, 1000.5f, FALSE},
      {"perspective 1000 again", [](rnRender* r) { r->Ops()->SetViewProject(r, FALSE, 1000.0f); }, -937.5f,
       5000.0f, 1000.0f, FALSE},
      {"hither floor", [](rnRender* r) { r->Ops()->SetViewHither(r, -990.0f); }, -968.75f, 5000.0f, 1000.0f,
       FALSE},
      {"yon below hither", [](rnRender* r) { r->Ops()->SetViewYon(r, -2000.0f); }, -968.75f, -967.75f,
       1000.0f, FALSE},
      {"orthographic", [](rnRender* r) { r->Ops()->SetViewProject(r, TRUE, 50.0f); }, -13562.5f, -967.75f,
       14000.0f, TRUE},
      {"orthographic again ignores the distance",
       [](rnRender* r) { r->Ops()->SetViewProject(r, TRUE, 10.0f); }, -13562.5f, -967.75f, 14000.0f, TRUE},
  };
  for (const Step& s : steps) {
    s.run(r());
    // Neither TRUE nor FALSE, so an answer that was never written fails the comparison below.
    BOOL ortho = -1;
    REAL distance = 0;
    ops()->GetViewProject(r(), &ortho, &distance);
    EXPECT_FLOAT_EQ(ops()->GetViewHither(r()), s.hither) << s.what;
    EXPECT_FLOAT_EQ(ops()->GetViewYon(r()), s.yon) << s.what;
    EXPECT_FLOAT_EQ(distance, s.distance) << s.what;
    EXPECT_FLOAT_EQ(ops()->GetViewDistance(r()), s.distance) << s.what;
    EXPECT_EQ(ortho, s.orthographic) << s.what;
  }
  REAL bounds[6];
  ops()->GetViewBounds(r(), bounds);
  // The order is the low corner, then the high one: left, top, hither, right, bottom, yon. The
  // depths are those the last step left.
  const REAL expected[6] = {0, 0, -13562.5f, kViewWidth, kViewHeight, -967.75f};
  for (INT32 i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(bounds[i], expected[i]) << i;
  REAL offset[2];
  ops()->GetViewOffset(r(), offset);
  EXPECT_FLOAT_EQ(offset[0], 320.0f);
  EXPECT_FLOAT_EQ(offset[1], 240.0f);
}

// The four planes pass through the eye and the view's edges: a point that
// projects onto an edge lies on that edge's plane, the view's centre line is
// inside all four.
TEST_F(OpenGLView, ViewPlanesHoldTheProjectedEdges) {
  ops()->SetViewProject(r(), FALSE, 800.0f);
  rnPlane planes[4];
  ops()->GetViewPlanes(r(), planes);
  // With a unit normal this is the signed distance from the plane, positive on the inner side.
  auto side = [](const rnPlane& p, const REAL* v) {
    return p.normal[0] * v[0] + p.normal[1] * v[1] + p.normal[2] * v[2] + p.offset;
  };
  // s is the perspective scale at depth z, 800 / 1100 here. Dividing by it undoes the projection:
  // screen point (0, 50) on the left edge comes from x = -320 x 1.375 = -440 and y = 190 x 1.375 =
  // 261.25. Screen y grows downwards, hence 240 - screenY.
  const REAL z = 300.0f, s = 800.0f / (800.0f + z);
  struct Edge {
    INT32 plane;
    REAL screenX, screenY;
  };
  const Edge edges[] = {
      {rnTOP, 100, 0}, {rnLEFT, 0, 50}, {rnBOTTOM, 500, kViewHeight}, {rnRIGHT, kViewWidth, 400}};
  for (const Edge& e : edges) {
    const REAL view[3] = {(e.screenX - 320.0f) / s, (240.0f - e.screenY) / s, z};
    EXPECT_NEAR(side(planes[e.plane], view), 0.0f, 1e-3f) << e.plane;
    const REAL length = std::sqrt(planes[e.plane].normal[0] * planes[e.plane].normal[0] +
                                  planes[e.plane].normal[1] * planes[e.plane].normal[1] +
                                  planes[e.plane].normal[2] * planes[e.plane].normal[2]);
    EXPECT_NEAR(length, 1.0f, 1e-6f);
    const REAL centre[3] = {0, 0, z};
    EXPECT_GT(side(planes[e.plane], centre), 0.0f) << e.plane;
  }
}

// With d = 1000, depth 1000 gives s = 0.5, so (100, 50) lands on (320 + 50, 240 - 25). A depth in
// front of the hither is first brought to it: -950 becomes -937.5, s is 1000 / 62.5 = 16, and (10,
// 20) goes to (480, -80) with z' = -15000. Unclamped, s would have been 20.
TEST_F(OpenGLView, ProjectionCases) {
  ops()->SetViewProject(r(), FALSE, 1000.0f);
  ops()->SetViewYon(r(), 20000.0f);
  struct Case {
    const char* what;
    INT32 dim;
    // Used as z only when the point has two values; with three or four, z is the point's own third
    // value.
    REAL depth;
    REAL src[4];
    // TRUE means that the point lay in the view and nothing had to be clamped.
    BOOL clipped;     // ProjectPoint's answer
    REAL noClip[4];   // ProjectPointNoClip
    REAL clamped[2];  // ProjectPoint's x and y
  };
  // s = d / (z + d), applied once: x' = 320 + s x, y' = 240 - s y, z' = s z,
  // and a fourth value scaled likewise.
  const Case cases[] = {
      {"in view", 3, 0, {100, 50, 1000}, TRUE, {370, 215, 500}, {370, 215}},
      {"carried value", 4, 0, {100, 50, 1000, 8}, TRUE, {370, 215, 500, 4}, {370, 215}},
      {"two values at a depth", 2, 1000, {100, 50}, TRUE, {370, 215}, {370, 215}},
      {"right of the view", 3, 0, {1000, 0, 0}, FALSE, {1320, 240, 0}, {640, 240}},
      {"behind the hither", 3, 0, {10, 20, -950}, FALSE, {480, -80, -15000}, {480, 0}},
  };
  for (const Case& c : cases) {
    REAL out[4] = {};
    ops()->ProjectPointNoClip(r(), c.dim, c.depth, c.src, out);
    for (INT32 i = 0; i < c.dim; ++i) EXPECT_NEAR(out[i], c.noClip[i], 1e-2f) << c.what << " " << i;
    REAL clamped[4] = {};
    EXPECT_EQ(ops()->ProjectPoint(r(), c.dim, c.depth, c.src, clamped), c.clipped) << c.what;
    EXPECT_NEAR(clamped[0], c.clamped[0], 1e-2f) << c.what;
    EXPECT_NEAR(clamped[1], c.clamped[1], 1e-2f) << c.what;
  }
  // Points in a row: TRUE when at least one needed no clamping.
  const REAL some[6] = {100, 50, 1000, 1000, 0, 0};
  // The first point projects to x = 320 + 2500 and the second to 1320, both right of 640, so
  // neither passes. In the row above, the first point is the one in view.
  const REAL none[6] = {5000, 50, 1000, 1000, 0, 0};
  REAL out[6];
  EXPECT_TRUE(ops()->ProjectandClipVerts(r(), 2, 3, 0, some, out));
  EXPECT_FALSE(ops()->ProjectandClipVerts(r(), 2, 3, 0, none, out));
  // This call does not clamp: the second point's x stays 1320 and is not cut to 640.
  ops()->ProjectVerts(r(), 2, 3, 0, some, out);
  EXPECT_NEAR(out[3], 1320.0f, 1e-2f);
}

// The projected depth is s z, not z, yet it still determines z: with d = 1200, z = 640 gives z' =
// 417.4, and 1200 x 417.4 / (1200 - 417.4) is 640 again. The inverse therefore needs all three
// screen values.
TEST_F(OpenGLView, UnProjectPointInvertsTheProjection) {
  for (BOOL ortho : {FALSE, TRUE}) {
    ops()->SetViewProject(r(), ortho, 1200.0f);
    const REAL point[3] = {-75.5f, 130.25f, 640.0f};
    REAL screen[3], back[3];
    ops()->ProjectPointNoClip(r(), 3, 0, point, screen);
    ops()->UnProjectPoint(r(), screen, back);
    for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(back[i], point[i], 1e-2f) << ortho << " " << i;
  }
}

// An alpha of 0 is stored as 255, and so is any alpha while the device cannot do alpha; other
// values are kept. The old colour handed back is the one stored, not the one passed: the second
// case gets alpha 255 back although the first passed 0.
TEST_F(OpenGLView, LineColorAlpha) {
  struct Case {
    ctColor color;
    BOOL canAlpha;
    UINT8 alpha;
  };
  const Case cases[] = {
      {{255, 0, 0, 0}, TRUE, 255},
      {{255, 0, 0, 128}, TRUE, 128},
      {{255, 0, 0, 128}, FALSE, 255},
      {{1, 2, 3, 1}, TRUE, 1},
  };
  ctColor previous = d_->lineColor;
  for (const Case& c : cases) {
    ops()->SetCanAlpha(r(), c.canAlpha);
    ctColor old{};
    ops()->SetLineColor(r(), &c.color, &old);
    EXPECT_EQ(std::memcmp(&old, &previous, 4), 0);
    EXPECT_EQ(d_->lineColor.red, c.color.red);
    EXPECT_EQ(d_->lineColor.green, c.color.green);
    EXPECT_EQ(d_->lineColor.blue, c.color.blue);
    EXPECT_EQ(d_->lineColor.alpha, c.alpha);
    previous = d_->lineColor;
  }
}

// Lists lie one behind the other and are named by their byte offset in the buffer. For 10 polys, 9
// vertices and 3 shades the size is 16 x 12 + 3 x 16 + 10 x 8 + 164 = 484, so the offsets run 0,
// 164, 648, 916, 1208.
TEST_F(OpenGLView, PolyListsInTheObjectBuffer) {
  struct Case {
    UINT32 polys, verts, shades;
    UINT32 size;  // round8(verts) x 12 + shades x 16 + polys x 8 + 164
  };
  const Case cases[] = {
      {0, 0, 0, 164}, {10, 9, 3, 484}, {1, 8, 0, 268}, {2, 1, 1, 292}, {300, 200, 200, 8164}};
  UINT32 expectedOffset = 0;
  for (const Case& c : cases) {
    const UINT32 offset = ops()->AllocPolylist(r(), c.polys, c.verts, c.shades);
    EXPECT_EQ(offset, expectedOffset);
    auto* list = reinterpret_cast<rnPolyList*>(ops()->GetObjPtr(r(), offset));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->reserved, 0u);
    EXPECT_EQ(list->size, c.size);
    EXPECT_EQ(list->numPolys, c.polys);
    EXPECT_EQ(list->numVerts, c.verts);
    EXPECT_EQ(list->numShadeInfo, c.shades);
    const auto* words = reinterpret_cast<const UINT32*>(list);
    // Size and counts are checked by name above; the other words up to 32 must start as zero, with
    // 5 to 7 exempt.
    for (INT32 w = 2; w < 33; ++w)
      if (w < 5 || w > 7) {
        EXPECT_EQ(words[w], 0u) << w;
      }
    expectedOffset += (c.size + 3) & ~3u;
  }
  EXPECT_GE(BlockHeader(d_->objectBuffer.get())->size, expectedOffset);
  // An offset equal to the bytes in use is already past the last list.
  EXPECT_EQ(ops()->GetObjPtr(r(), expectedOffset), nullptr);
  // Counts no buffer can hold raise error 4 and change nothing.
  EXPECT_EQ(RaisedCode([&] { ops()->AllocPolylist(r(), 0x7FFFFFFF, 0x7FFFFFFF, 0); }), exErrInvalidParam);
  // 0x7FFFFFFF polys x 8 bytes does not fit in 32 bits, so the size must not be allowed to wrap to
  // a small one, and the refusal must come before any space is claimed.
  EXPECT_EQ(d_->objectUsed, expectedOffset);
  // A sort group starts the buffer over.
  d_->sortGroup[0] = d_->sortGroup[1] = 5;
  ops()->BeginSortGroup(r());
  EXPECT_EQ(d_->sortGroup[0], 0);
  EXPECT_EQ(d_->sortGroup[1], 0);
  EXPECT_EQ(d_->objectUsed, 0u);
  EXPECT_EQ(ops()->AllocPolylist(r(), 1, 1, 0), 0u);
  ops()->EndSortGroup(r());
  // Ending the group empties the buffer as well, so an offset is good only within its group.
  EXPECT_EQ(d_->objectUsed, 0u);
}

TEST_F(OpenGLView, LevelOfDetailRoundTrip) {
  struct Case {
    REAL minPixel, minAngle, minDeflect, maxLevels;
  };
  for (const Case& c : {Case{2.5f, 2.0f, 2.5f, 3.0f}, Case{1.0f, 45.0f, 0.5f, 8.0f}, Case{0, 90.0f, 0, 0}}) {
    ops()->SetLevelOfDetail(r(), c.minPixel, c.minAngle, c.minDeflect, c.maxLevels);
    // The device keeps the angle as its cosine. At 90 degrees that is only a rounding residue near
    // zero, so the expected value has to be computed in float too; a double pi would give a
    // different residue.
    EXPECT_FLOAT_EQ(d_->lodCosMinAngle, std::cos(c.minAngle * 3.14159265358979f / 180.0f));
    REAL out[4];
    ops()->GetLevelOfDetail(r(), &out[0], &out[1], &out[2], &out[3]);
    EXPECT_FLOAT_EQ(out[0], c.minPixel);
    // The angle comes back through the inverse cosine, hence the wider tolerance.
    EXPECT_NEAR(out[1], c.minAngle, 2e-2f);
    EXPECT_FLOAT_EQ(out[2], c.minDeflect);
    EXPECT_FLOAT_EQ(out[3], c.maxLevels);
  }
}

TEST_F(OpenGLView, LightsGoIntoTheLightList) {
  D::CreateLightList(d_);
  ASSERT_NE(d_->lightList.get(), nullptr);
  mdLightAttributes attrs{};
  attrs.shadeNormals = TRUE;
  attrs.shadeFalloff = TRUE;
  attrs.shadeSpotlight = TRUE;
  attrs.brightness = 0.75f;
  attrs.falloffDist = 10.0f;
  attrs.noFalloffDist = 2.0f;
  attrs.SpotAngle = 60.0f;
  attrs.SpotFalloffAngle = 30.0f;
  // A matrix whose first row is 2 long, its third row (0, 0, 4), at (1, 2, 3).
  const fxMat4 mat = {2, 0, 0, 0, 2, 0, 0, 0, 4, 1, 2, 3};
  d_->renderFlags |= rlFlags_PIXEL_SHADING;  // the device knows only the first mode's bits
  ops()->LightObjBind(r(), &attrs, &mat);
  uArray* lights = d_->lightList->lights;
  ASSERT_EQ(lights->GetNumElements(), 1);
  const auto* rec = static_cast<const rnLightRecord*>(lights->Ops()->GetElemPtr(lights, 0));
  EXPECT_EQ(rec->flags, 0x02u | 0x04u | 0x08u | 0x40u);
  EXPECT_FLOAT_EQ(rec->brightness, 0.75f);
  // Both distances are scaled by 144, and the falloff is kept as the reciprocal of the span
  // between them: 1 / (1440 - 288) = 1 / 1152.
  EXPECT_FLOAT_EQ(rec->falloff, 1.0f / (144.0f * 10.0f - 144.0f * 2.0f));
  EXPECT_FLOAT_EQ(rec->noFalloff, 288.0f);
  EXPECT_NEAR(rec->spotCos, std::sin(60.0f * 3.14159265f / 180.0f), 1e-6f);
  EXPECT_NEAR(rec->spotSin, 0.5f, 1e-6f);
  // The reciprocal of spotSin, 1 / 0.5.
  EXPECT_NEAR(rec->spotInvSin, 2.0f, 1e-5f);
  // The direction is the matrix's third row brought to unit length, (0, 0, 4) to (0, 0, 1); the
  // position is its last row.
  EXPECT_FLOAT_EQ(rec->dir[2], 1.0f);
  EXPECT_FLOAT_EQ(rec->pos[0], 1.0f);
  EXPECT_FLOAT_EQ(rec->pos[2], 3.0f);

  mdLightModelAttributes model{};
  model.lightsActive = TRUE;
  ops()->LightViewBind(r(), &model);
  // Binding the view switches two things together, this bit of the light list and the device's
  // need for shading. Both must go off again when lights are inactive.
  EXPECT_EQ(d_->lightList->unused0 & kLightListLights, kLightListLights);
  EXPECT_TRUE(ops()->GetRenderFlag(r(), rlFlags_NEED_SHADING));
  model.lightsActive = FALSE;
  ops()->LightViewBind(r(), &model);
  EXPECT_EQ(d_->lightList->unused0 & kLightListLights, 0u);
  EXPECT_FALSE(ops()->GetRenderFlag(r(), rlFlags_NEED_SHADING));
  D::ClearLights(d_);
  // ClearLights empties the array but leaves the list itself in place for TearDown to free.
  EXPECT_EQ(d_->lightList->lights->GetNumElements(), 0);
}

}  // namespace
