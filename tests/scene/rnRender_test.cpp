// The render device table (slot order of the operations the scene calls,
// record sizes) and the recording device the scene tests draw into: its
// projection and inverse, update-mode rectangles, call log, set answers and
// object memory.
#include "core/render/rnRender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "support/EngineProbes.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestHost.h"

namespace {

TEST(rnRenderTable, SlotsOfTheSceneOperationsAndRecordSizes) {
  using L = spSlotList<rnRenderMethods>;
  static_assert(L::kCount == 112);
  struct Slot {
    const char* name;
    UINT32 slot;
  };
  // clang-format off
  const Slot slots[] = {
      {"InvalRect", 19},           {"SetUpdateMode", 20},       {"GetUpdateMode", 21},
      {"SetObjectInfo", 26},       {"ProjectPointNoClip", 30},  {"ProjectPoint", 32},
      {"ProjectandClipVerts", 33}, {"RenderPolyList", 36},      {"RenderPolys", 37},
      {"RenderSprite", 38},        {"RenderParticle", 39},      {"BeginParticleSystem", 40},
      {"EndParticleSystem", 41},   {"GetViewBounds", 43},       {"GetViewDistance", 44},
      {"GetViewOffset", 45},       {"UnProjectPoint", 54},      {"SetBackImageOffset", 55},
      {"SetBackImage", 56},        {"SetLineColor", 60},        {"GetScreenDepth", 62},
      {"SetRenderFlag", 67},       {"GetRenderFlag", 68},       {"GetViewProject", 70},
      {"Render3Line", 71},         {"LightObjBind", 78},        {"LightViewBind", 79},
      {"AllocObj", 80},            {"GetObjPtr", 81},           {"AllocPolylist", 82},
      {"BeginSortGroup", 83},      {"EndSortGroup", 84},        {"RenderEdges", 88},
      {"RenderVert", 90},          {"Render3Bounds", 91},       {"RenderCenter", 96},
      {"RenderVerts", 97},         {"LightUpdateMap", 107},     {"BindMap", 109},
      {"UnBindMap", 110},          {"UnLoadMaps", 111},
  };
  // clang-format on
  static_assert(std::size(slots) == 41);
  const spSlotInfo* infos = L::Infos();
  for (const Slot& s : slots) {
    EXPECT_STREQ(infos[s.slot].name, s.name) << "slot " << s.slot;
    EXPECT_NE(infos[s.slot].adapter, nullptr) << s.name;  // every slot passes 32-bit words
  }
  EXPECT_STREQ(infos[18].name, "SetViewProject");
  EXPECT_STREQ(infos[17].name, "Unused14");

  EXPECT_EQ(sizeof(rnLine), 24u);
  EXPECT_EQ(sizeof(rnPlane), 16u);
  EXPECT_EQ(sizeof(rnScreenMode), 40u);
  EXPECT_EQ(offsetof(rnScreenMode, win), 28u);
}

class RecordingDevice : public testing::Test {
 protected:
  TestHost host_;
  RecordingRenderDevice rec_{host_.host()};
  rnRender* dev_ = rec_.device();
  const rnRenderMethods* ops_ = rec_.ops();
};

TEST_F(RecordingDevice, FillsEverySlot) {
  const auto* words = reinterpret_cast<const unsigned char*>(ops_);
  for (UINT32 i = 0; i < 112; ++i) {
    uintptr_t fn = 0;
    std::memcpy(&fn, words + 8 * i, 8);
    EXPECT_NE(fn, 0u) << "slot " << i;
  }
}

// A 320 x 240 view: centre (160, 120), distance 1280, hither -1120.
TEST_F(RecordingDevice, ProjectsAndUnprojectsInViewSpace) {
  REAL bounds[6];
  ops_->GetViewBounds(dev_, bounds);
  EXPECT_EQ(std::vector<REAL>(bounds, bounds + 6), (std::vector<REAL>{0, 0, -1120, 320, 240, 16384}));

  struct Case {
    BOOL ortho;
    REAL p[3];
    REAL screen[3];  // expected projection
    BOOL inside;     // nothing raised or clamped
  };
  // Depths 1280, -640 and 3840 scale by 1/2, 2 and 1/4.
  // clang-format off
  const Case cases[] = {
      // ortho  point                 projection             inside
      {FALSE,  {0, 0, 0},             {160, 120, 0},         TRUE},
      {FALSE,  {100, 50, 1280},       {210, 95, 640},        TRUE},
      {FALSE,  {10, -20, -640},       {180, 160, -1280},     TRUE},
      {FALSE,  {-200, -150, 3840},    {110, 157.5f, 960},    TRUE},
      {FALSE,  {-1000, 0, 0},         {0, 120, 0},           FALSE},  // clamped to the left edge
      {FALSE,  {0, 0, -5000},         {160, 120, -8960},     FALSE},  // raised to hither -1120: scale 8
      {TRUE,   {100, 50, 200},        {260, 70, 200},        TRUE},   // orthographic: no scale
      {TRUE,   {100, 500, 200},       {260, 0, 200},         FALSE},  // clamped to the top
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p[0] << " " << c.p[1] << " " << c.p[2] << " ortho " << c.ortho);
    ops_->SetViewProject(dev_, c.ortho, 1280);
    REAL q[3];
    EXPECT_EQ(ops_->ProjectPoint(dev_, 3, 0, c.p, q), c.inside);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], c.screen[i], 1e-3f);
    if (!c.inside) continue;
    REAL back[3];
    ops_->UnProjectPoint(dev_, q, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c.p[i], 1e-3f);
    // Two components and a depth project the same x and y; NoClip agrees inside the view.
    REAL q2[2];
    ops_->ProjectPoint(dev_, 2, c.p[2], c.p, q2);
    EXPECT_NEAR(q2[0], q[0], 1e-3f);
    EXPECT_NEAR(q2[1], q[1], 1e-3f);
  }
  // Without the clamp a point left of the view keeps its x.
  ops_->SetViewProject(dev_, FALSE, 1280);
  const REAL left[3] = {-1000, 0, 0};
  REAL q[3];
  ops_->ProjectPointNoClip(dev_, 3, 0, left, q);
  EXPECT_FLOAT_EQ(q[0], -840);
  // n points: TRUE while one of them needs no clamp.
  const REAL two[6] = {-1000, 0, 0, 0, 0, 0};
  REAL out[6];
  EXPECT_TRUE(ops_->ProjectandClipVerts(dev_, 2, 3, 0, two, out));
  EXPECT_FALSE(ops_->ProjectandClipVerts(dev_, 1, 3, 0, two, out));
  // The corners of an unbounded box land on the corners of the view.
  const REAL big = 3.4028235e38f;
  REAL corners[24];
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) corners[3 * i + k] = (i >> k) & 1 ? big : -big;
  REAL projected[24];
  EXPECT_FALSE(ops_->ProjectandClipVerts(dev_, 8, 3, 0, corners, projected));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(projected[3 * i], (i & 1) ? 320 : 0) << i;
    EXPECT_EQ(projected[3 * i + 1], (i & 2) ? 0 : 240) << i;
  }
  // An orthographic view takes the distance 14000; hither stays at least d/32 from the eye.
  BOOL ortho = FALSE;
  REAL distance = 0;
  ops_->SetViewProject(dev_, TRUE, 5);
  ops_->GetViewProject(dev_, &ortho, &distance);
  EXPECT_EQ(ortho, TRUE);
  EXPECT_EQ(distance, 14000);
  ops_->SetViewProject(dev_, FALSE, 1280);
  ops_->SetViewHither(dev_, -1270);
  EXPECT_EQ(ops_->GetViewHither(dev_), -1240);
}

// Each side plane holds the view-space points that project onto its edge of
// the screen; the view axis lies inside all four.
TEST_F(RecordingDevice, ViewPlanesPassThroughTheScreenEdges) {
  rnPlane planes[4];
  ops_->GetViewPlanes(dev_, planes);
  const REAL edges[4][2] = {{160, 0}, {0, 120}, {160, 240}, {320, 120}};  // top, left, bottom, right
  const REAL axis[3] = {0, 0, 500};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const rnPlane& p = planes[i];
    EXPECT_NEAR(p.normal[0] * p.normal[0] + p.normal[1] * p.normal[1] + p.normal[2] * p.normal[2], 1, 1e-5f);
    for (REAL depth : {-500.f, 0.f, 400.f}) {
      const REAL screen[3] = {edges[i][0], edges[i][1], depth};
      REAL v[3];
      ops_->UnProjectPoint(dev_, screen, v);
      EXPECT_NEAR(p.normal[0] * v[0] + p.normal[1] * v[1] + p.normal[2] * v[2] + p.offset, 0, 1e-2f);
    }
    EXPECT_GT(p.normal[0] * axis[0] + p.normal[1] * axis[1] + p.normal[2] * axis[2] + p.offset, 0);
  }
}

TEST_F(RecordingDevice, KeepsRectanglesOnlyInUpdateMode) {
  const INT32 r[4] = {10, 10, 20, 20};
  ops_->InvalRect(dev_, r);
  EXPECT_TRUE(rec_.DirtyRects().empty());
  EXPECT_TRUE(ops_->BeginUpdate(dev_));

  ops_->SetUpdateMode(dev_, 1);
  EXPECT_EQ(ops_->GetUpdateMode(dev_), 1);
  EXPECT_FALSE(ops_->BeginUpdate(dev_));  // nothing to redraw
  const INT32 across[4] = {-5, 10, 20, 300};
  const INT32 outside[4] = {400, 0, 500, 10};
  ops_->InvalRect(dev_, across);
  ops_->InvalRect(dev_, outside);
  ASSERT_EQ(rec_.DirtyRects().size(), 1u);
  EXPECT_EQ(rec_.DirtyRects()[0], (std::array<INT32, 4>{0, 10, 20, 240}));  // clipped to the view
  EXPECT_TRUE(ops_->BeginUpdate(dev_));
  EXPECT_FALSE(ops_->GetRenderFlag(dev_, rlFlags_ANTI_ALIAS));

  ops_->SetUpdateMode(dev_, 0);  // ends the pending update
  EXPECT_TRUE(rec_.DirtyRects().empty());
  ops_->SetUpdateMode(dev_, 2);
  EXPECT_TRUE(ops_->GetRenderFlag(dev_, rlFlags_ANTI_ALIAS));
}

TEST_F(RecordingDevice, LogsCallsWithCopiedInputsAndAnswersAsSet) {
  const ctColor wire{128, 128, 128, 0};
  ctColor old{};
  ops_->SetLineColor(dev_, &wire, &old);
  REAL vert[3] = {1, -2.5f, 3};
  ops_->RenderVert(dev_, vert);
  vert[0] = 99;  // the log kept a copy
  fxMat4 m = fxIdentityMat4;
  m.mX = 1;
  m.mY = 2;
  m.mZ = 3;
  const fxCubeBounds cube{-1, -1, -1, 1, 1, 1};
  ops_->Render3Bounds(dev_, &m, &cube);
  ops_->SetObjectInfo(dev_, 7);
  ops_->SetLineColor(dev_, &old, nullptr);
  const UINT32 list = ops_->AllocPolylist(dev_, 1, 3, 0);
  ops_->RenderPolyList(dev_, mdMAT_MAP | mdMAT_BACK_CULL,
                       reinterpret_cast<rnPolyList*>(ops_->GetObjPtr(dev_, list)));

  EXPECT_EQ(rec_.Texts(), (std::vector<std::string>{
                              "SetLineColor((128,128,128,0), out)",
                              "RenderVert([1 -2.5 3])",
                              "Render3Bounds([1 0 0 0 1 0 0 0 1 1 2 3], [-1 -1 -1 1 1 1])",
                              "SetObjectInfo(7)",
                              "SetLineColor((255,255,255,255), null)",
                              "AllocPolylist(1, 3, 0)",
                              "GetObjPtr(0)",
                              "RenderPolyList(513, obj+0)",
                          }));
  EXPECT_EQ(rec_.Calls()[0].slot, 60u);
  EXPECT_EQ(rec_.Calls()[1].args[0].reals, (std::vector<REAL>{1, -2.5f, 3}));
  EXPECT_EQ(rec_.Calls()[2].args[1].reals[3], 1);
  EXPECT_EQ(rec_.Texts("SetLineColor").size(), 2u);
  EXPECT_EQ(rec_.ObjectInfo(), 7);
  EXPECT_EQ(old.alpha, 255);  // the colour before the first call

  // A colour whose alpha is 0 is drawn opaque.
  ops_->SetLineColor(dev_, &wire, nullptr);
  EXPECT_EQ(rec_.LineColor().alpha, 255);

  // Set answers replace what the device works out; cleared, it works again.
  rec_.SetAnswer("GetRenderFlag", TRUE);
  rec_.SetRealAnswer("GetViewDistance", 5);
  rec_.SetAnswer("GetScreenDepth", 16);
  EXPECT_TRUE(ops_->GetRenderFlag(dev_, rlFlags_SHOW_AXIS));
  EXPECT_EQ(ops_->GetViewDistance(dev_), 5);
  EXPECT_EQ(ops_->GetScreenDepth(dev_), 16);
  rec_.ClearAnswers();
  EXPECT_FALSE(ops_->GetRenderFlag(dev_, rlFlags_SHOW_AXIS));
  EXPECT_EQ(ops_->GetViewDistance(dev_), 1280);
  EXPECT_EQ(ops_->GetScreenDepth(dev_), 32);
  ops_->SetRenderFlag(dev_, rlFlags_SHOW_AXIS | rlFlags_SHOW_VERTS, TRUE);
  EXPECT_TRUE(ops_->GetRenderFlag(dev_, rlFlags_SHOW_AXIS));
  rec_.ClearLog();
  EXPECT_TRUE(rec_.Calls().empty());
}

TEST_F(RecordingDevice, HandsOutObjectMemoryFromOneBlockOfTheHostPool) {
  mmSys* mm = host_.mm();
  const INT32 blocksBefore = LiveBlocksTagged(mm, FourCC("rObj"));
  {
    RecordingRenderDevice rec(host_.host());
    rnRender* dev = rec.device();
    const rnRenderMethods* ops = rec.ops();
    EXPECT_EQ(ops->GetObjPtr(dev, 0), nullptr);  // no object memory yet
    EXPECT_EQ(ops->AllocObj(dev, 1), 0u);
    EXPECT_EQ(ops->AllocObj(dev, 1), 4u);
    void* first = rec.ObjectBlock();
    EXPECT_EQ(PoolOf(first), host_.host()->pool.get());
    EXPECT_EQ(static_cast<void*>(ops->GetObjPtr(dev, 4)), static_cast<UINT8*>(first) + 4);

    // Growing past the block: offsets stay, the pointer follows the block.
    std::memset(ops->GetObjPtr(dev, 0), 0x5A, 8);
    EXPECT_EQ(ops->AllocObj(dev, 100000), 8u);
    EXPECT_GE(BlockHeader(rec.ObjectBlock())->size, 100008u);
    EXPECT_EQ(static_cast<void*>(ops->GetObjPtr(dev, 4)), static_cast<UINT8*>(rec.ObjectBlock()) + 4);
    EXPECT_EQ(*reinterpret_cast<UINT8*>(ops->GetObjPtr(dev, 7)), 0x5A);

    // A poly list: (8 + 0) x 16 + 2 x 25 + 164 = 342 bytes, its header cleared but for its counts.
    ops->BeginSortGroup(dev);
    EXPECT_EQ(rec.ObjectUsed(), 0u);
    const UINT32 at = ops->AllocPolylist(dev, 2, 5, 0);
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(rec.ObjectUsed(), 344u);
    const auto* header = reinterpret_cast<const UINT32*>(ops->GetObjPtr(dev, at));
    const std::vector<UINT32> words(header, header + 33);
    std::vector<UINT32> expected(33, 0);
    expected[1] = 342;
    expected[5] = 2;
    expected[6] = 5;
    EXPECT_EQ(words, expected);
    ops->EndSortGroup(dev);
    EXPECT_EQ(ops->AllocObj(dev, 4), 0u);
    EXPECT_EQ(LiveBlocksTagged(mm, FourCC("rObj")), blocksBefore + 1);
  }
  EXPECT_EQ(LiveBlocksTagged(mm, FourCC("rObj")), blocksBefore);  // freed with the device
}

TEST_F(RecordingDevice, HoldsOneReferenceToTheBackImage) {
  Pool* pool = host_.host()->pool;
  void* image = pool->vtbl->Alloc(pool, 16, FourCC("Port"));
  auto refs = [image] { return BlockHeader(image)->refCount; };
  {
    RecordingRenderDevice rec(host_.host());
    rec.ops()->SetBackImage(rec.device(), image);
    rec.ops()->SetBackImage(rec.device(), image);
    EXPECT_EQ(refs(), 2);
    EXPECT_EQ(rec.ops()->GetBackImage(rec.device()), image);
    rec.ops()->SetBackImage(rec.device(), nullptr);
    EXPECT_EQ(refs(), 1);
    rec.ops()->SetBackImage(rec.device(), image);
  }
  EXPECT_EQ(refs(), 1);  // given back with the device
  pool->vtbl->ReleaseBlock(pool, image);
}

}  // namespace
