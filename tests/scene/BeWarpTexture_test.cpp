// The time-warp and texture tracks: the classes as registered, the warped
// time along a curve (held within 0 and 0.99 below relative time 1.0,
// unchanged from 1.0 on, matching the reference table), warp tracks without
// points, loading of warp points, the warp through a geometry's state, and
// the texture index a texture track gives its geometry, stepped or blended.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeTexture.h"
#include "core/scene/behaviors/BeWarp.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/geometry/Geometry.h"
#include "core/spHandleTestKit.h"

namespace {

#include "BeWarpReference.inc"

class BeWarpTextureTest : public testing::Test {
 protected:
  BeWarpTextureTest() {
    LoadProgramLayouts(h_.host());
    spClassTable* t = h_.classes();
    for (spClass* cls : {ObjectClass(), GeometryClass(), BehaviorClass(), BeKeyClass(), BeXformClass(),
                         BeStateClass(), BeWarpClass(), BeTextureClass()})
      t->Ops()->AddClass(t, cls);
  }

  BeWarp* NewWarp(const mdCurvePt* points, INT32 count) {
    auto* w = static_cast<BeWarp*>(NewObject(BeWarpClass(), pool_));
    if (count) w->hKeys = w->hKeys->Ops()->AddElems(w->hKeys, points, count, nullptr);
    return w;
  }

  // A geometry playing a one-second transform track (no keys) that carries
  // track as its child, started at 100 s.
  Geometry* Play(Behavior* track) {
    auto* g = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
    xform_ = static_cast<BeXform*>(NewObject(BeXformClass(), pool_));
    xform_->timeBase = 1.0f;
    track->Ops()->Attach(track, xform_);
    EXPECT_TRUE(Geometry::AttachBehavior(g, xform_, 100.0f, 0.0f, TRUE, nullptr));
    return g;
  }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
  BeXform* xform_ = nullptr;
};

TEST_F(BeWarpTextureTest, ClassesAsRegistered) {
  struct {
    spClass* cls;
    const char* name;
    UINT32 size;
    UINT32 slots;
    UINT32 guid1;  // the rest is {11D2-BA3A-0060081AEDA8}
    INT32 keySize;
  } const rows[] = {
      {BeWarpClass(), "BeWarp", 68, 58, 0x2EF227A5, 16},
      {BeTextureClass(), "BeTexture", 68, 58, 0x2EF227A7, 8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(r.cls->className.get(), r.name);
    EXPECT_STREQ(r.cls->superName.get(), "BeKey");
    EXPECT_EQ(r.cls->instanceSize, r.size);
    const GUID guid = {r.guid1, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    ASSERT_NE(r.cls->guid.get(), nullptr);
    EXPECT_EQ(std::memcmp(r.cls->guid.get(), &guid, sizeof(GUID)), 0);
    UINT32 slots = 0;
    ASSERT_TRUE(MethodTableSlots(r.cls->MethodTable(), &slots));
    EXPECT_EQ(slots, r.slots);
    auto* track = static_cast<BeKey*>(NewObject(r.cls, pool_));
    EXPECT_EQ(track->Ops()->GetKeySize(track), r.keySize);
    ASSERT_NE(track->hKeys, nullptr);
    EXPECT_EQ(track->hKeys->elemSize, r.keySize);
    track->vtbl->Release(track);
  }
  EXPECT_STREQ(spSlotList<BeWarpMethods>::Infos()[57].name, "SetRelTime");
  EXPECT_STREQ(spSlotList<BeTextureMethods>::Infos()[57].name, "SetRelTime");
}

// The overshooting curve: below relative time 1.0 the warped time stays
// within [0, 0.99] and elsewhere matches the reference; from 1.0 on it is
// the time itself.
TEST_F(BeWarpTextureTest, WarpFollowsTheCurveWithinItsBounds) {
  BeWarp* w = NewWarp(kRefWarp, static_cast<INT32>(std::size(kRefWarp)));
  EXPECT_EQ(w->beFlags & (BF_CURVE | BF_CURVE50), static_cast<UINT32>(BF_CURVE | BF_CURVE50));
  bool over = false, under = false;
  for (const auto& r : kRefWarpRows) {
    SCOPED_TRACE(testing::Message() << "time " << r.time);
    REAL warp = -7.0f;
    EXPECT_EQ(w->Ops()->SetRelTime(w, r.time, &warp), r.result);
    EXPECT_NEAR(warp, r.warp, 1e-5f);
    if (r.time < 1.0f) {
      EXPECT_GE(warp, 0.0f);
      EXPECT_LE(warp, 0.99f);
      over |= r.unclamped > 0.99f;
      under |= r.unclamped < 0.0f;
    } else {
      EXPECT_EQ(warp, r.time);
    }
  }
  EXPECT_TRUE(over && under);  // the curve does overshoot both ways
  w->vtbl->Release(w);
}

// Without an array, with an empty one or with one whose elements are not
// curve points, the time passes unchanged and the answer is -1.
TEST_F(BeWarpTextureTest, WarpWithoutPointsLeavesTheTime) {
  enum Shape { kNoArray, kEmpty, kNarrow };
  for (const Shape shape : {kNoArray, kEmpty, kNarrow}) {
    BeWarp* w = NewWarp(nullptr, 0);
    if (shape == kNoArray) {
      w->hKeys->vtbl->Release(w->hKeys);
      w->hKeys = nullptr;
    } else if (shape == kNarrow) {
      w->hKeys->vtbl->Release(w->hKeys);
      w->hKeys = NewArray(uArrayClassDesc(), pool_, 4, 8, 3);
    }
    for (const REAL time : {0.0f, 0.5f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << " time " << time);
      REAL warp = -7.0f;
      const INT32 expected = shape == kNarrow && time >= 1.0f ? 2 : -1;  // NumKeys - 1 from 1.0 on
      EXPECT_EQ(w->Ops()->SetRelTime(w, time, &warp), expected);
      EXPECT_EQ(warp, time);
    }
    w->vtbl->Release(w);
  }
}

// Through the geometry's state the warp maps absolute times: the state's
// start plus the warped relative time of the warp track's own duration.
TEST_F(BeWarpTextureTest, StateWarpsAbsoluteTimes) {
  BeWarp* w = NewWarp(kRefWarp, static_cast<INT32>(std::size(kRefWarp)));
  w->timeBase = 2.0f;
  Geometry* g = Play(w);
  BeState* s = g->hBehaveState;
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->hWarp.get(), w);
  for (const auto& r : kRefWarpRows) {
    SCOPED_TRACE(testing::Message() << "time " << r.time);
    const REAL abs = s->startTime + 2.0f * r.time;
    EXPECT_NEAR(s->Ops()->WarpAbsTime(s, abs), s->startTime + 2.0f * r.warp, 1e-4f);
  }
  g->Ops()->HDispose(g);
  xform_->vtbl->Release(xform_);
}

// Saved and loaded: 12-byte points come back widened with BF_CURVE and
// BF_CURVE50 set (whatever the stored flags said); elements of another size
// are refused with 12.
TEST(BeWarpLoad, PointsWidenedOrRefused) {
  struct {
    const char* name;
    INT32 elemSize;
    INT32 code;
  } const cases[] = {{"12-byte points", 12, 0}, {"16-byte points", 16, 0}, {"8-byte elements", 8, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PoolHost h;
    spClass* cls = h.Find("BeWarp");
    ASSERT_EQ(cls, BeWarpClass());
    Pool* pool = h.NewPool();
    auto* w = static_cast<BeWarp*>(NewObject(cls, pool));
    w->hKeys->vtbl->Release(w->hKeys);
    uArray* a = NewArray(uArrayClassDesc(), pool, 4, c.elemSize, 0);
    for (const mdCurvePt& pt : kRefWarp) a = a->Ops()->AddElems(a, &pt, 1, nullptr);  // the first bytes
    w->hKeys = a;
    w->beFlags &= ~static_cast<UINT32>(BF_CURVE | BF_CURVE50);
    const std::vector<UINT8> bytes = SaveBytes(pool);
    pool->vtbl->Release(pool);
    Pool* loaded = nullptr;
    ASSERT_EQ(h.Load(bytes, false, &loaded), c.code);
    if (c.code) continue;
    BeWarp* back = nullptr;
    mmBlockWalker walk(loaded->heap);
    while (mmBlockHeader* bh = walk.Next())
      if (bh->refCount && bh->pool.get() == loaded && (bh->flags & mmfObject) &&
          FromLowWord<spClass>(bh->tag) == cls)
        back = static_cast<BeWarp*>(BlockData(bh));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->beFlags & (BF_CURVE | BF_CURVE50), static_cast<UINT32>(BF_CURVE | BF_CURVE50));
    ASSERT_NE(back->hKeys, nullptr);
    EXPECT_EQ(back->hKeys->elemSize, 16);
    const INT32 n = back->hKeys->numElems;
    ASSERT_EQ(n, static_cast<INT32>(std::size(kRefWarp)));
    for (INT32 i = 0; i < n; ++i) {
      const auto* pt = static_cast<const mdCurvePt*>(back->hKeys->Ops()->GetElemPtr(back->hKeys, i));
      EXPECT_EQ(pt->v, kRefWarp[i].v);
      EXPECT_EQ(pt->dv2dt, c.elemSize == 12 ? kRefWarp[i].dvdt : kRefWarp[i].dv2dt);
    }
  }
}

// The texture index at a relative time between keys at 0.25 and 0.75:
// stepped, key 1's index holds until key 2's time; with BF_INTERP the blend
// is cut towards zero; only the low 8 bits reach the geometry, and indices
// from the ends of the INT32 range blend without overflow.
TEST_F(BeWarpTextureTest, TextureIndexSteppedOrBlended) {
  const REAL justBefore = std::nextafter(0.75f, 0.0f);
  struct {
    const char* name;
    BOOL interp;
    INT32 index1, index2;
    REAL relTime;
    UINT8 expected;
  } const rows[] = {
      {"stepped at key 1", FALSE, 7, 9, 0.25f, 7},
      {"stepped just before key 2", FALSE, 7, 9, justBefore, 7},
      {"stepped at key 2", FALSE, 7, 9, 0.75f, 9},
      {"stepped after key 2", FALSE, 7, 9, 0.9f, 9},
      {"before key 1", FALSE, 7, 9, 0.1f, 0},  // no key 1: the index is left as it was
      {"blended halfway up", TRUE, 2, 5, 0.5f, 3},
      {"blended halfway down", TRUE, 5, 2, 0.5f, 4},
      {"blended at key 2", TRUE, 2, 5, 0.75f, 5},
      {"low 8 bits", FALSE, 300, 9, 0.5f, 44},
      // The difference does not fit an INT32: 4294966000 (4294966016 as a
      // REAL), halfway 2147483008.
      {"blended across the INT32 range", TRUE, -2147483000, 2147483000, 0.5f, 8},
      {"blended down the INT32 range", TRUE, 2147483000, -2147483000, 0.5f, 248},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto* t = static_cast<BeTexture*>(NewObject(BeTextureClass(), pool_));
    if (!r.interp) t->beFlags &= ~static_cast<UINT32>(BF_INTERP);
    const mdTextureKey keys[] = {{0.25f, r.index1}, {0.75f, r.index2}};
    t->hKeys = t->hKeys->Ops()->AddElems(t->hKeys, keys, 2, nullptr);
    Geometry* g = Play(t);
    BeState* s = g->hBehaveState;
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->hTexture.get(), t);
    g->textureIndex = 0;
    s->relTime = r.relTime;
    t->Ops()->SetRelTime(t, s);
    EXPECT_EQ(g->textureIndex, r.expected);
    g->Ops()->HDispose(g);
    xform_->vtbl->Release(xform_);
  }
}

// The per-frame pass of the state reaches the texture track; a disabled
// track leaves the index alone.
TEST_F(BeWarpTextureTest, StatePassSetsTheTextureIndex) {
  for (const BOOL disabled : {FALSE, TRUE}) {
    SCOPED_TRACE(disabled ? "disabled" : "enabled");
    auto* t = static_cast<BeTexture*>(NewObject(BeTextureClass(), pool_));
    t->beFlags &= ~static_cast<UINT32>(BF_INTERP);
    if (disabled) t->BeSetFlag(BF_AUTHDISABLE);
    const mdTextureKey keys[] = {{0.0f, 3}, {0.5f, 6}};
    t->hKeys = t->hKeys->Ops()->AddElems(t->hKeys, keys, 2, nullptr);
    Geometry* g = Play(t);
    BeState* s = g->hBehaveState;
    ASSERT_NE(s, nullptr);
    g->textureIndex = 0;
    s->Ops()->SetAbsParm(s, 100.25f);
    EXPECT_EQ(g->textureIndex, disabled ? 0 : 3);
    s->Ops()->SetAbsParm(s, 100.75f);
    EXPECT_EQ(g->textureIndex, disabled ? 0 : 6);
    g->Ops()->HDispose(g);
    xform_->vtbl->Release(xform_);
  }
}

}  // namespace
