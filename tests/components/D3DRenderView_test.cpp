// The Direct3D device's view, projection and state operations on a device
// block of its own (no screen: none of them draws): the cases as one table,
// the four view planes against values worked out from their formulas in
// double precision, projection with every carried value scaled once, and
// the device's own slots after the interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "components/directrender/D3DRenderDevice.h"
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

using Dx = D3DRenderDevice;

// Fixture holding one device block made by hand instead of through InitRender, so the fields a
// test depends on are those SetUp writes and the rest are zero. Tests call operations through r()
// and ops(), then read results straight from the fields of d_.
class D3DView : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    spClassTable* classes = host_->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    d_ = static_cast<Dx*>(pool_->vtbl->Alloc(pool_, sizeof(Dx), 0));
    // The pool hands back a plain block and no constructor runs, so zeroing is what gives the
    // remaining fields a known start: no screen, no light list, no state bits and no object bytes
    // in use. The method table and reference count must be written after it.
    std::memset(static_cast<void*>(d_), 0, sizeof(Dx));
    d_->vtbl = D3DRenderMethods();
    d_->refCount = 1;
    // The view InitRender gives bounds (10, 20, 650, 500): 640 x 480, the
    // centre from the size, the bounds as they are.
    d_->width = 640;
    d_->height = 480;
    d_->left = 10.0f;
    d_->top = 20.0f;
    d_->right = 650.0f;
    d_->bottom = 500.0f;
    d_->halfWidth = 320.0f;
    d_->halfHeight = 240.0f;
    d_->canAlpha = TRUE;
    d_->objectBlock = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, kDxObjectBlockBytes, kDxObjectTag));
    // Objects are addressed by offset from objectBase, so it has to point at the block before the
    // first AllocPolylist or AllocObj.
    d_->objectBase = d_->objectBlock;
  }
  // Goes from the inside out: the object block is reached through the device, both blocks belong
  // to the pool, and the pool comes from the host. Blocks are released directly, not through the
  // device's own Release, so a test that attaches anything else must free it itself.
  void TearDown() override {
    pool_->vtbl->ReleaseBlock(pool_, d_->objectBlock.get());
    pool_->vtbl->ReleaseBlock(pool_, d_);
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }
  rnRender* r() { return d_; }
  const rnRenderMethods* ops() { return d_->Ops(); }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  Dx* d_ = nullptr;
};

// Each step runs on the state the steps before it left.
TEST_F(D3DView, ViewAndStateCases) {
  // A step changes the device through the interface and then checks the concrete fields. Both
  // members are plain function pointers, so the lambdas cannot capture; whatever passes from one
  // step to the next lives in the device.
  struct Step {
    const char* what;
    void (*run)(rnRender*);
    void (*check)(Dx*);
  };
  const Step steps[] = {
      {"perspective 100: hither 15/16 of d in front of the screen",
       [](rnRender* r) { r->Ops()->SetViewProject(r, FALSE, 100.0f); },
       [](Dx* d) {
         EXPECT_FLOAT_EQ(d->viewDistance, 100.0f);
         // The default hither is -d + d/16: -100 + 6.25 = -93.75.
         EXPECT_FLOAT_EQ(d->hither, -93.75f);
       }},
      {"hither moved away", [](rnRender* r) { r->Ops()->SetViewHither(r, -50.0f); },
       [](Dx* d) { EXPECT_FLOAT_EQ(d->hither, -50.0f); }},
      {"100.000005 is within the tolerance: nothing changes",
       [](rnRender* r) { r->Ops()->SetViewProject(r, FALSE, 100.000005f); },
       [](Dx* d) {
         // The hither is the telling value here: had the call been taken as a new distance, it
         // would have gone back to about -93.75 instead of keeping the -50 of the step before.
         EXPECT_FLOAT_EQ(d->hither, -50.0f);
         EXPECT_FLOAT_EQ(d->viewDistance, 100.0f);
       }},
      {"hither -1000 with d 100 gives -96.875", [](rnRender* r) { r->Ops()->SetViewHither(r, -1000.0f); },
       [](Dx* d) { EXPECT_FLOAT_EQ(d->hither, -96.875f); }},
      {"hither 10", [](rnRender* r) { r->Ops()->SetViewHither(r, 10.0f); },
       [](Dx* d) { EXPECT_FLOAT_EQ(d->Ops()->GetViewHither(d), 10.0f); }},
      {"yon 5 below hither 10 gives 11", [](rnRender* r) { r->Ops()->SetViewYon(r, 5.0f); },
       [](Dx* d) { EXPECT_FLOAT_EQ(d->Ops()->GetViewYon(d), 11.0f); }},
      {"orthographic: d 14000, hither -14000, the bit 0x80",
       [](rnRender* r) { r->Ops()->SetViewProject(r, TRUE, 5.0f); },
       [](Dx* d) {
         BOOL ortho = FALSE;
         REAL distance = 0;
         d->Ops()->GetViewProject(d, &ortho, &distance);
         EXPECT_EQ(ortho, TRUE);
         // The 5 passed in is ignored: the orthographic distance is fixed.
         EXPECT_FLOAT_EQ(distance, 14000.0f);
         // With d = 14000 the margin is 14000 / 32 = 437.5, hence -14000 + 437.5 = -13562.5. It is
         // the same limit that gave -96.875 for d = 100.
         EXPECT_FLOAT_EQ(d->hither, -13562.5f);  // -14000, then at least d/32 in front of the eye
         EXPECT_EQ(d->state & dxsOrthographic, dxsOrthographic);
       }},
      {"back to perspective clears the bit", [](rnRender* r) { r->Ops()->SetViewProject(r, FALSE, 100.0f); },
       [](Dx* d) { EXPECT_EQ(d->state & dxsOrthographic, 0u); }},
      {"a point left of the view: FALSE, x' = left", [](rnRender*) {},
       [](Dx* d) {
         // At depth 0 the scale is 100 / (0 + 100) = 1, so x' would be 320 - 1000 = -680 and is
         // clamped to the left bound 10, while y' stays at the centre, 240. The inside point lands
         // on (325, 235), within all four bounds.
         const REAL src[3] = {-1000.0f, 0.0f, 0.0f};
         REAL dst[3] = {};
         EXPECT_EQ(d->Ops()->ProjectPoint(d, 3, 0.0f, src, dst), FALSE);
         EXPECT_FLOAT_EQ(dst[0], 10.0f);
         EXPECT_FLOAT_EQ(dst[1], 240.0f);
         const REAL inside[3] = {5.0f, 5.0f, 0.0f};
         EXPECT_EQ(d->Ops()->ProjectPoint(d, 3, 0.0f, inside, dst), TRUE);
       }},
      {"line colour of alpha 0 stores 255; the Direct3D word",
       [](rnRender* r) {
         const ctColor c{0x12, 0x34, 0x56, 0};
         r->Ops()->SetLineColor(r, &c, nullptr);
       },
       [](Dx* d) {
         EXPECT_EQ(d->lineColor.alpha, 255);
         // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The stored alpha of 255
         // does not appear in the word.
         EXPECT_EQ(d->lineColorWord, 0x123456u);
       }},
      {"can-alpha 0: alpha 99 becomes 255; the old colour comes back",
       [](rnRender* r) {
         // Must come before SetLineColor, because the alpha is replaced when the colour is stored.
         // The old colour read back below is the one the previous step left.
         r->Ops()->SetCanAlpha(r, FALSE);
         const ctColor c{1, 2, 3, 99};
         ctColor old{};
         r->Ops()->SetLineColor(r, &c, &old);
         EXPECT_EQ(old.red, 0x12);
       },
       [](Dx* d) { EXPECT_EQ(d->lineColor.alpha, 255); }},
      {"can-alpha 1 keeps alpha 99",
       [](rnRender* r) {
         r->Ops()->SetCanAlpha(r, TRUE);
         const ctColor c{1, 2, 3, 99};
         r->Ops()->SetLineColor(r, &c, nullptr);
       },
       [](Dx* d) { EXPECT_EQ(d->lineColor.alpha, 99); }},
      {"AllocPolylist (2, 5, 0) reserves 164 + 96 + 16 = 276 bytes",
       [](rnRender* r) {
         const UINT32 at = r->Ops()->AllocPolylist(r, 2, 5, 0);
         // Offset 0 is a valid result, not a failure value; it only shows that no earlier step has
         // allocated anything.
         EXPECT_EQ(at, 0u);
         auto* list = reinterpret_cast<rnPolyList*>(r->Ops()->GetObjPtr(r, at));
         ASSERT_NE(list, nullptr);
         EXPECT_EQ(list->size, 276u);
         EXPECT_EQ(list->numPolys, 2u);
         EXPECT_EQ(list->numVerts, 5u);
         // The next object starts right after the list, at 276. Its single byte is rounded up to
         // 4, which gives the 280 bytes in use checked below.
         EXPECT_EQ(r->Ops()->AllocObj(r, 1), 276u);
       },
       [](Dx* d) { EXPECT_EQ(d->objectUsed, 280u); }},
      {"the block grows and keeps offsets", [](rnRender* r) { EXPECT_EQ(r->Ops()->AllocObj(r, 1000), 280u); },
       [](Dx* d) {
         // 280 bytes in use plus 1000 more need at least 1280.
         EXPECT_GE(BlockHeader(d->objectBlock.get())->size, 1280u);
         // Growing may move the block, so the base has to follow it. Offsets stay good across a
         // growth, whereas a pointer taken earlier from GetObjPtr may not.
         EXPECT_EQ(d->objectBase.get(), d->objectBlock.get());
       }},
      {"a sort group empties the buffer", [](rnRender* r) { r->Ops()->BeginSortGroup(r); },
       [](Dx* d) {
         EXPECT_EQ(d->objectUsed, 0u);
         // The same offset 0 gave a list earlier; with nothing in use it names no object and the
         // answer is null.
         EXPECT_EQ(d->Ops()->GetObjPtr(d, 0), nullptr);
       }},
      {"level of detail keeps the cosine",
       [](rnRender* r) { r->Ops()->SetLevelOfDetail(r, 2.5f, 2.0f, 2.5f, 3.0f); },
       [](Dx* d) {
         REAL pixel = 0, angle = 0, deflect = 0, levels = 0;
         d->Ops()->GetLevelOfDetail(d, &pixel, &angle, &deflect, &levels);
         // The angle is given in degrees and kept as a cosine: 2 degrees is about 0.0349 radians,
         // cosine about 0.9994. GetLevelOfDetail has to turn it back, and a cosine is nearly flat
         // at small angles, so the angle is compared with a tolerance.
         EXPECT_FLOAT_EQ(d->lodCosMinAngle, std::cos(2.0f * 0.017453292f));
         EXPECT_NEAR(angle, 2.0f, 1e-3f);
         EXPECT_FLOAT_EQ(levels, 3.0f);
       }},
      {"render flags", [](rnRender* r) { r->Ops()->SetRenderFlag(r, rlFlags_ONLY_PROGRESS | 1, TRUE); },
       [](Dx* d) {
         EXPECT_EQ(d->Ops()->GetRenderFlag(d, rlFlags_ONLY_PROGRESS), TRUE);
         d->Ops()->SetRenderFlag(d, 1, FALSE);
         EXPECT_EQ(d->Ops()->GetRenderFlag(d, 1), FALSE);
       }},
      {"constants", [](rnRender*) {},
       [](Dx* d) {
         EXPECT_EQ(d->Ops()->GetPixelCount(d), 0);
         EXPECT_EQ(d->Ops()->GetStretchMode(d), rnStretchNone);
         EXPECT_EQ(d->Ops()->GetBackImage(d), nullptr);
         EXPECT_EQ(d->Ops()->GetScreenDepth(d), 32);
         EXPECT_EQ(d->Ops()->GetZDepth(d, nullptr), 0x7FFF0000);
         EXPECT_EQ(d->Ops()->GetObjectInfo(d, nullptr), -1);
         EXPECT_EQ(d->Ops()->BeginUpdate(d), TRUE);
         EXPECT_EQ(d->Ops()->InitInfoBuffer(d, nullptr, nullptr, nullptr), 1);
         EXPECT_EQ(d->Ops()->RenderLine(d, nullptr), FALSE);
         EXPECT_EQ(d->Ops()->BeginParticleSystem(d, nullptr, 0), nullptr);
         // The bounds start at -1 so that the expected 0 can only come from the call.
         INT32 size[2] = {}, bounds[4] = {-1, -1, -1, -1};
         d->Ops()->GetScreenSize(d, size);
         d->Ops()->GetDeviceBounds(d, bounds);
         EXPECT_EQ(size[0], 640);
         EXPECT_EQ(size[1], 480);
         // Device bounds start at the origin and come from the size, unlike the view bounds below,
         // which start at 10.
         EXPECT_EQ(bounds[0], 0);
         EXPECT_EQ(bounds[3], 480);
         REAL six[6] = {};
         d->Ops()->GetViewBounds(d, six);
         EXPECT_FLOAT_EQ(six[0], 10.0f);
         // The six values are a low corner and then a high one, so index 2 is the near depth and
         // index 5 the far depth.
         EXPECT_FLOAT_EQ(six[2], d->hither);
         EXPECT_FLOAT_EQ(six[5], d->yon);
       }},
  };
  for (const Step& s : steps) {
    // Names the failing step in the output. An ASSERT inside a lambda leaves only that lambda, so
    // the later steps still run, on whatever state was left.
    SCOPED_TRACE(s.what);
    s.run(r());
    s.check(d_);
  }
}

// The planes of a perspective view of distance 100 with the view's edges at
// different distances from the centre, against the formulas in double.
TEST_F(D3DView, ViewPlanesFromTheirFormulas) {
  ops()->SetViewProject(r(), FALSE, 100.0f);
  rnPlane planes[4];
  ops()->GetViewPlanes(r(), planes);
  const double d = 100.0;
  struct Want {
    const char* edge;
    double a;       // the edge's distance from the centre
    double nx, ny;  // the normal's x and y before dividing
  };
  // The centre (320, 240) is not the middle of the bounds, so the distances are 220, 310, 260 and
  // 330, all different, and planes in the wrong order would show.
  const Want want[4] = {
      {"top", 240.0 - 20.0, 0.0, -d},
      {"left", 320.0 - 10.0, d, 0.0},
      {"bottom", 500.0 - 240.0, 0.0, d},
      {"right", 650.0 - 320.0, -d, 0.0},
  };
  // The table is indexed together with the planes, so its rows must follow this numbering.
  static_assert(rnTOP == 0 && rnLEFT == 1 && rnBOTTOM == 2 && rnRIGHT == 3);
  for (INT32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].edge);
    // Length of the undivided normal (nx, ny, a). For the top edge g = sqrt(10000 + 48400), about
    // 241.66, giving the normal (0, -0.414, 0.910) and offset 91.04. Each plane passes through the
    // eye at z = -100 and has the view's centre on its positive side.
    const double g = std::sqrt(d * d + want[i].a * want[i].a);
    EXPECT_NEAR(planes[i].normal[0], want[i].nx / g, 1e-6);
    EXPECT_NEAR(planes[i].normal[1], want[i].ny / g, 1e-6);
    EXPECT_NEAR(planes[i].normal[2], want[i].a / g, 1e-6);
    EXPECT_NEAR(planes[i].offset, d * want[i].a / g, 1e-4);
  }
}

// Every value after x and y is scaled by s = d / (z + d) once, and x, y
// once around the centre; the hither clamps the depth.
TEST_F(D3DView, ProjectionScalesOnce) {
  ops()->SetViewProject(r(), FALSE, 100.0f);
  // With z = 100 the scale is 100 / 200 = 0.5: x' = 320 + 5, y' = 240 - 10 since y points up,
  // depth 50 and carried value 3.5. Scaling twice would leave 1.75 in the last one.
  const REAL src[4] = {10.0f, 20.0f, 100.0f, 7.0f};
  REAL dst[4] = {};
  ops()->ProjectPointNoClip(r(), 4, 0.0f, src, dst);
  EXPECT_FLOAT_EQ(dst[0], 325.0f);
  EXPECT_FLOAT_EQ(dst[1], 230.0f);
  EXPECT_FLOAT_EQ(dst[2], 50.0f);
  EXPECT_FLOAT_EQ(dst[3], 3.5f);
  // A point of two takes its depth from the argument.
  const REAL flat[2] = {10.0f, 20.0f};
  ops()->ProjectPointNoClip(r(), 2, 100.0f, flat, dst);
  EXPECT_FLOAT_EQ(dst[0], 325.0f);
  // Behind the hither: raised to it, and ProjectPoint answers FALSE.
  const REAL near[3] = {0.0f, 0.0f, -99.0f};
  EXPECT_EQ(ops()->ProjectPoint(r(), 3, 0.0f, near, dst), FALSE);
  // The depth -99 becomes -93.75, so the scale is 100 / 6.25 = 16 and the projected depth -1500;
  // unclamped, the scale would have been 100.
  EXPECT_FLOAT_EQ(dst[2], -93.75f * 100.0f / (100.0f - 93.75f));
  // UnProjectPoint inverts the projection.
  const REAL point[3] = {30.0f, -40.0f, 60.0f};
  REAL screen[3], back[3];
  ops()->ProjectPointNoClip(r(), 3, 0.0f, point, screen);
  // The scale is 100 / 160 = 0.625 and the screen point (338.75, 265, 37.5). The depth comes back
  // first, as 37.5 * 100 / (100 - 37.5) = 60, because x and y need the scale it gives.
  ops()->UnProjectPoint(r(), screen, back);
  for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(back[i], point[i], 1e-3f);
  // Orthographic: shifted, nothing scaled.
  ops()->SetViewProject(r(), TRUE, 0.0f);
  ops()->ProjectPointNoClip(r(), 4, 0.0f, src, dst);
  EXPECT_FLOAT_EQ(dst[0], 330.0f);
  EXPECT_FLOAT_EQ(dst[1], 220.0f);
  EXPECT_FLOAT_EQ(dst[3], 7.0f);
}

// Lights are always the plain shading mode's; the view's binding sets the
// list's lights-active bit and the shading flag together.
TEST_F(D3DView, LightsGoIntoTheLightList) {
  // SetUp leaves the device without a light list, and the light operations below write into this
  // one.
  d_->lightList = NewLightList(pool_);
  ASSERT_NE(d_->lightList.get(), nullptr);
  mdLightAttributes attrs{};
  attrs.shadeNormals = TRUE;
  attrs.shadeFalloff = TRUE;
  attrs.shadeSpotlight = TRUE;
  attrs.brightness = 0.5f;
  attrs.falloffDist = 10.0f;
  attrs.noFalloffDist = 0.00001f;  // not above 0.00001: no level bit
  // Nine values of rotation, here the identity, then the translation (4, 5, 6), which becomes the
  // light's position.
  const fxMat4 mat = {1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6};
  // Set beforehand to show that pixel shading does not change how the light is recorded.
  d_->renderFlags |= rlFlags_PIXEL_SHADING;
  ops()->LightObjBind(r(), &attrs, &mat);
  uArray* lights = d_->lightList->lights;
  ASSERT_EQ(lights->GetNumElements(), 1);
  const auto* rec = static_cast<const rnLightRecord*>(lights->Ops()->GetElemPtr(lights, 0));
  EXPECT_EQ(rec->flags, 0x02u | 0x04u | 0x08u);
  EXPECT_FLOAT_EQ(rec->pos[1], 5.0f);
  mdLightModelAttributes model{};
  model.lightsActive = TRUE;
  ops()->LightViewBind(r(), &model);
  // Despite its name, unused0 is in use: it carries the lights-active bit.
  EXPECT_EQ(d_->lightList->unused0 & kLightListLights, kLightListLights);
  EXPECT_TRUE(ops()->GetRenderFlag(r(), rlFlags_NEED_SHADING));
  // Clearing is tried after setting, so both bits are known to have been on.
  model.lightsActive = FALSE;
  ops()->LightViewBind(r(), &model);
  EXPECT_EQ(d_->lightList->unused0 & kLightListLights, 0u);
  EXPECT_FALSE(ops()->GetRenderFlag(r(), rlFlags_NEED_SHADING));
  // TearDown knows nothing of the list, so it is freed here while the pool still exists, and the
  // pointer is cleared so the device keeps no stale one.
  FreeLightList(d_->lightList);
  d_->lightList = nullptr;
}

// The 112 interface slots, then the device's five in order.
TEST_F(D3DView, OwnSlotsFollowTheInterface) {
  const D3DRenderDeviceMethods* m = D3DRenderMethods();
  // Reads the method table as a plain array of pointers, which makes slot positions testable; an
  // entry inserted or moved in the struct shifts the numbers below.
  const auto* slots = reinterpret_cast<void* const*>(m);
  EXPECT_EQ(slots[112], reinterpret_cast<void*>(m->SetClearColor));
  EXPECT_EQ(slots[114], reinterpret_cast<void*>(m->SetJitterPattern));
  EXPECT_EQ(slots[115], reinterpret_cast<void*>(m->InitScreen));
  EXPECT_EQ(slots[116], reinterpret_cast<void*>(m->InitDeviceState));
  EXPECT_EQ(m->SetClearColor, &Dx::SetClearColor);
  EXPECT_EQ(m->InitScreen, &Dx::InitScreen);
  EXPECT_EQ(m->InitDeviceState, &Dx::InitDeviceState);
  EXPECT_EQ(m->InitRender, &Dx::InitRender);
  for (INT32 i = 0; i < kD3DRenderTableSlots; ++i) EXPECT_NE(slots[i], nullptr) << i;
  // Without a screen the device-state set-up answers 0, and the frame
  // operations do nothing.
  EXPECT_EQ(m->InitDeviceState(r()), 0);
  // Nothing is returned to compare: these two calls pass by coming back without touching the
  // missing screen.
  ops()->ClearDisplay(r());
  const INT32 bounds[4] = {0, 0, 640, 480};
  ops()->DisplayRender(r(), nullptr, bounds, TRUE, TRUE);
  osDevice* port = nullptr;
  osDevice* device = nullptr;
  EXPECT_EQ(ops()->EnterDevice(r(), &port, &device), nullptr);
}

}  // namespace
