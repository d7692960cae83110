// A transform track played on a geometry with every real class: the state
// attached by the geometry moves the geometry's relative matrix along the
// track's keys as the clock advances, blends in from the pose it had, and
// reports the end from the first frame that reaches it.
#include <gtest/gtest.h>

#include <cmath>

#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/geometry/Geometry.h"
#include "core/spHandleTestKit.h"

namespace {

class BehaviorPlaybackTest : public testing::Test {
 protected:
  BehaviorPlaybackTest() {
    LoadProgramLayouts(h_.host());
    spClassTable* t = h_.classes();
    for (spClass* cls :
         {ObjectClass(), GeometryClass(), BehaviorClass(), BeKeyClass(), BeXformClass(), BeStateClass()})
      t->Ops()->AddClass(t, cls);
  }

  // A 2-second track from x = 0 to x = 10 (matrix keys at 0 and 1).
  BeXform* NewTrack() {
    auto* x = static_cast<BeXform*>(NewObject(BeXformClass(), pool_));
    x->timeBase = 2.0f;
    for (REAL at : {0.0f, 1.0f}) {
      mdXformKey key{at, fxIdentityMat4};
      key.mat.mX = 10.0f * at;
      x->hKeys = x->hKeys->Ops()->AddElems(x->hKeys, &key, 1, nullptr);
    }
    return x;
  }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
};

TEST_F(BehaviorPlaybackTest, TheGeometryFollowsTheKeys) {
  struct {
    REAL transTime;
    REAL clock;  // seconds after the start
    REAL x;      // the geometry's position afterwards
    REAL relTime;
    BOOL ended;
  } const frames[] = {
      // Without a blend: straight along the keys, held at the end.
      {0.0f, 0.0f, 0.0f, 0.0f, FALSE},
      {0.0f, 0.5f, 2.5f, 0.25f, FALSE},
      {0.0f, 1.0f, 5.0f, 0.5f, FALSE},
      {0.0f, 2.0f, 10.0f, 1.0f, TRUE},
      {0.0f, 3.0f, 10.0f, 1.0f, TRUE},
      // A 1-second blend from x = 4 to the track's start (x = 0), then the keys.
      {1.0f, 0.5f, 2.0f, 0.0f, FALSE},  // blending: relTime reads 0 afterwards
      {1.0f, 1.5f, 2.5f, 0.25f, FALSE},
      {1.0f, 3.0f, 10.0f, 1.0f, TRUE},
  };
  Geometry* g = nullptr;
  BeXform* x = nullptr;
  REAL lastTrans = -1.0f;
  for (const auto& f : frames) {
    SCOPED_TRACE(testing::Message() << "blend " << f.transTime << " at " << f.clock);
    if (f.transTime != lastTrans) {
      if (g) g->Ops()->HDispose(g);
      if (x) x->vtbl->Release(x);
      g = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
      fxMat4 start = fxIdentityMat4;
      start.mX = 4.0f;
      g->Ops()->SetRelMat(g, &start);
      x = NewTrack();
      ASSERT_TRUE(Geometry::AttachBehavior(g, x, 100.0f, f.transTime, TRUE, nullptr));
      lastTrans = f.transTime;
    }
    BeState* s = g->hBehaveState;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Ops()->SetAbsParm(s, 100.0f + f.clock), f.ended);
    EXPECT_NEAR(g->relMat.mX, f.x, 1e-4f);
    EXPECT_NEAR(s->relTime, f.relTime, 1e-6f);
    EXPECT_TRUE(g->GetGeomFlag(mdGEOM_RELMAT_CHANGED));
  }
  g->Ops()->HDispose(g);
  x->vtbl->Release(x);
}

}  // namespace
