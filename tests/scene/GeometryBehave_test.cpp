// Geometry's behaviours over a subtree under the fake clock, with the real
// geometry, transform-track and state classes: each child finds its track
// by name through the behaviour pool's string table, a child without one
// loses its behaviours while its children are still searched, locked
// children are left alone, a late start is taken as now, the per-frame
// advance takes the stream's, the paused or the warped time and a group
// without a state passes nothing down, start, stop and preroll, the
// displacement of a behaviour, and the depth limit of the walks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/spTime.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeWarp.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/geometry/Geometry.h"
#include "core/spHandleTestKit.h"
#include "platform/Clock.h"
#include "support/TestInetStream.h"

namespace {

// --- Test tracks: a warp that halves the time, a sound that logs prerolls --

struct GeometryBehavePreroll {
  void* sound;
  BeState* state;
  REAL time;
  Geometry* geom;
};
std::vector<GeometryBehavePreroll>& GeometryBehavePrerolls() {
  static std::vector<GeometryBehavePreroll> log;
  return log;
}

spClass* GeometryBehaveTrackClass(const CHAR* name, const void* table) {
  spClass* c = spClass::Create(table, name, "Behavior", sizeof(Behavior), nullptr);
  c->superClass = BehaviorClass();
  return c;
}

spClass* GeometryBehaveWarpClass() {
  static spClass* cls = [] {
    BeWarpMethods t{};
    static_cast<BehaviorMethods&>(t) = *Behavior::Methods();
    t.SetRelTime = [](BeWarp*, REAL time, REAL* warp) -> INT32 {
      *warp = time * 0.5f;
      return 0;
    };
    return GeometryBehaveTrackClass("BeWarp", MakeStaticTable(t));
  }();
  return cls;
}

spClass* GeometryBehaveSoundClass() {
  static spClass* cls = [] {
    BeSoundMethods t{};
    static_cast<BehaviorMethods&>(t) = *Behavior::Methods();
    t.Preroll = [](BeSound* s, BeState* state, REAL time, Geometry* geom) {
      GeometryBehavePrerolls().push_back({s, state, time, geom});
    };
    return GeometryBehaveTrackClass("BeSound", MakeStaticTable(t));
  }();
  return cls;
}

// --- Fixture -------------------------------------------------------------

class GeometryBehaveTest : public testing::Test {
 protected:
  GeometryBehaveTest() {
    platform::SetFakeClock(10000);  // the clock reads 10.0 s
    LoadProgramLayouts(h_.host());
    spClassTable* t = h_.classes();
    for (spClass* cls : {ObjectClass(), GeometryClass(), BehaviorClass(), BeKeyClass(), BeXformClass(),
                         BeStateClass(), GeometryBehaveWarpClass()})
      t->Ops()->AddClass(t, cls);
    void* svc = nullptr;
    CreateSpTime(h_.host(), &svc);
    h_.host()->SetService(spSvcTIME, svc);
    // The behaviours' pool names other texts first, so that its handles
    // differ from those of the geometries' pool.
    for (const CHAR* text : {"decoy1", "decoy2", "decoy3"}) Tag(text);
    GeometryBehavePrerolls().clear();
  }
  ~GeometryBehaveTest() override { platform::ClearFakeClock(); }

  static void AddLast(Object* o, Object* parent) {
    if (Object* first = parent->hChild)
      o->Ops()->Append(o, first->Ops()->Tail(first));
    else
      o->Ops()->Attach(o, parent);
  }

  // A geometry named name (none for null) at x = -1, the last child of parent.
  Geometry* NewGeometry(const CHAR* name, Geometry* parent = nullptr, UINT32 geomFlags = 0) {
    auto* g = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
    if (name) g->Ops()->SetName(g, name);
    g->relMat.mX = -1.0f;
    g->geomFlags |= geomFlags;
    if (parent) AddLast(g, parent);
    return g;
  }

  strHandle Tag(const CHAR* text) {
    strHandle h = 0;
    behaviours_->root0 = StrTable::Add(StrTableOfPool(behaviours_), text, &h);
    return h;
  }

  // A track for the geometry named geomName (none: geomTag 0), the last
  // child of parent. Transform tracks last timeBase seconds and move from
  // `from` to `to` (by default x from 0 to 10).
  struct Point {
    REAL x, y, z;
  };
  Behavior* NewTrack(const CHAR* geomName, Object* parent = nullptr, spClass* cls = BeXformClass(),
                     REAL timeBase = 2.0f, Point from = {0, 0, 0}, Point to = {10, 0, 0}) {
    auto* b = static_cast<Behavior*>(NewObject(cls, behaviours_));
    b->timeBase = timeBase;
    b->geomTag = geomName ? Tag(geomName) : 0;
    if (cls == BeXformClass()) {
      auto* x = static_cast<BeXform*>(b);
      const Point ends[2] = {from, to};
      for (INT32 i = 0; i < 2; ++i) {
        const Point& p = ends[i];
        mdXformKey key{static_cast<REAL>(i), fxIdentityMat4};
        key.mat.mX = p.x;
        key.mat.mY = p.y;
        key.mat.mZ = p.z;
        x->hKeys = x->hKeys->Ops()->AddElems(x->hKeys, &key, 1, nullptr);
      }
    }
    if (parent) AddLast(b, parent);
    return b;
  }

  static Behavior* Playing(Geometry* g) { return g->Ops()->GetBehavior(g, nullptr); }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
  Pool* behaviours_ = h_.NewPool();
};

// A behaviour set is a chain of first children (one transform track per
// geometry, named by the geometry's name) below the tracks of the
// geometries above. Each child finds its track from the behaviour's first
// child down the chain and then up through the behaviour's ancestors; a
// child without a track loses its old behaviour while its own children are
// still searched; a locked child keeps its behaviour and is not entered; an
// unnamed child takes no track, not even one without a geometry name.
TEST_F(GeometryBehaveTest, TracksFoundByGeometryName) {
  Geometry* body = NewGeometry("body");
  Geometry* arm = NewGeometry("arm", body);
  Geometry* hand = NewGeometry("hand", arm);
  Geometry* leg = NewGeometry("leg", body);
  Geometry* tail = NewGeometry("tail", body);
  Geometry* box = NewGeometry("box", body);
  Geometry* finger = NewGeometry("finger", box);
  Geometry* locked = NewGeometry("locked", body, mdGEOM_LOCK_BEHAVIOR);
  Geometry* toe = NewGeometry("toe", locked);
  Geometry* unnamed = NewGeometry(nullptr, body);

  Behavior* G = NewTrack("tail");
  Behavior* R = NewTrack("body", G);
  Behavior* A = NewTrack("arm", R);
  Behavior* H = NewTrack("hand", A);
  Behavior* L = NewTrack("leg", H);
  Behavior* F = NewTrack("finger", L);
  Behavior* T = NewTrack("toe", F);
  NewTrack(nullptr, T);
  Behavior* O = NewTrack("old");
  for (Geometry* g : {box, locked}) Geometry::AttachBehavior(g, O, 1.0f, 0.0f, TRUE, nullptr);

  EXPECT_TRUE(body->Ops()->HAttachBehavior(body, R, 20.0f, 0.0f, TRUE, nullptr));

  struct {
    const CHAR* name;
    Geometry* g;
    bool hasState;
    Behavior* plays;
  } const rows[] = {
      {"body", body, true, R},
      {"arm: first child", arm, true, A},
      {"hand: below arm", hand, true, H},
      {"leg: down the chain", leg, true, L},
      {"tail: an ancestor", tail, true, G},
      {"box: no track", box, true, nullptr},
      {"finger: below box", finger, true, F},
      {"locked", locked, true, O},
      {"toe: below locked", toe, false, nullptr},
      {"unnamed", unnamed, true, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.g->hBehaveState.get() != nullptr, r.hasState);
    EXPECT_EQ(Playing(r.g), r.plays);
    if (r.plays && r.g != locked) {
      EXPECT_EQ(r.g->Ops()->GetStartTime(r.g), 20.0f);
      EXPECT_TRUE(r.g->hBehaveState->flags & mdBEHAVE_PLAY);
    }
  }
  EXPECT_EQ(locked->Ops()->GetStartTime(locked), 1.0f);

  // A null behaviour clears the subtree (and answers FALSE).
  EXPECT_FALSE(body->Ops()->HAttachBehavior(body, nullptr, 0.0f, 0.0f, FALSE, nullptr));
  for (Geometry* g : {body, arm, hand, leg, tail, finger}) EXPECT_EQ(Playing(g), nullptr);
  EXPECT_EQ(Playing(locked), O);

  body->Ops()->HDispose(body);
  G->Ops()->HDispose(G);
  O->Ops()->HDispose(O);
}

// A start less than a second in the past is taken as the clock's time (the
// children start with it too); one further back, none, or one ahead stays.
TEST_F(GeometryBehaveTest, LateStartBecomesNow) {
  struct {
    const CHAR* name;
    REAL start;
    REAL expected;
  } const cases[] = {
      {"half a second late", 9.5f, 10.0f},
      {"a second and a half late", 8.5f, 8.5f},
      {"no start", 0.0f, 0.0f},
      {"ahead", 10.5f, 10.5f},
  };
  Geometry* body = NewGeometry("body");
  Geometry* arm = NewGeometry("arm", body);
  Behavior* R = NewTrack("body");
  NewTrack("arm", R);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(body->Ops()->HAttachBehavior(body, R, c.start, 0.0f, TRUE, nullptr));
    EXPECT_EQ(body->Ops()->GetStartTime(body), c.expected);
    EXPECT_EQ(arm->Ops()->GetStartTime(arm), c.expected);
  }
  body->Ops()->SetStartTime(body, 3.0f);
  EXPECT_EQ(body->Ops()->GetStartTime(body), 3.0f);
  body->Ops()->HDispose(body);
  R->Ops()->HDispose(R);
}

// The time played and passed down: the one given, the pause time, the
// stream's time from the start (nothing moves before the stream starts),
// the warped time; a group without a state passes nothing down.
TEST_F(GeometryBehaveTest, AdvanceOverTheSubtree) {
  enum Setup { kPlain, kPaused, kStream, kWarp, kNoState };
  struct {
    const CHAR* name;
    Setup setup;
    REAL streamTime;
    REAL parm;  // seconds after the start (100)
    REAL bodyX, armX;
    BOOL ended;
  } const cases[] = {
      {"plain", kPlain, 0, 1.0f, 5.0f, 5.0f, FALSE},
      {"at the end", kPlain, 0, 3.0f, 10.0f, 10.0f, TRUE},
      {"paused at 0.5", kPaused, 0, 3.0f, 2.5f, 2.5f, FALSE},
      {"stream at 0.5", kStream, 0.5f, 3.0f, 2.5f, 2.5f, FALSE},
      {"stream not started", kStream, -0.25f, 1.0f, -1.0f, -1.0f, TRUE},
      {"warped", kWarp, 0, 1.0f, 2.5f, 2.5f, FALSE},
      {"group without a state", kNoState, 0, 1.0f, -1.0f, -1.0f, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Geometry* body = NewGeometry("body");
    Geometry* arm = NewGeometry("arm", body);
    Behavior* R = NewTrack("body");
    Behavior* A = NewTrack("arm", R);
    if (c.setup == kWarp) NewTrack(nullptr, R, GeometryBehaveWarpClass());
    TestInetStreamReset();  // a new stream may take a released one's address
    InetStream* stream = c.setup == kStream ? NewTestInetStream(pool_, TRUE) : nullptr;
    if (c.setup == kNoState)
      arm->Ops()->HAttachBehavior(arm, A, 100.0f, 0.0f, TRUE, nullptr);
    else
      body->Ops()->HAttachBehavior(body, R, 100.0f, 0.0f, TRUE, stream);
    if (stream) TestInetStreamCallsOf(stream).streamTime = c.streamTime;
    if (c.setup == kPaused) body->hBehaveState->paused = 100.5f;

    EXPECT_EQ(body->Ops()->HSetBehaveParm(body, 100.0f + c.parm), c.ended);
    EXPECT_NEAR(body->relMat.mX, c.bodyX, 1e-4f);
    EXPECT_NEAR(arm->relMat.mX, c.armX, 1e-4f);
    if (stream) {
      EXPECT_EQ(TestInetStreamCallsOf(stream).getStreamTime, 1);
    }

    body->Ops()->HDispose(body);
    R->Ops()->HDispose(R);
    if (stream) stream->vtbl->Release(stream);
  }
}

// Start and stop go down only through geometries that play a behaviour and
// are not locked.
TEST_F(GeometryBehaveTest, StartAndStopOverTheSubtree) {
  Geometry* body = NewGeometry("body");
  Geometry* arm = NewGeometry("arm", body);
  Geometry* box = NewGeometry("box", body);
  Geometry* finger = NewGeometry("finger", box);
  Geometry* locked = NewGeometry("locked", body, mdGEOM_LOCK_BEHAVIOR);
  Behavior* R = NewTrack("body");
  Behavior* A = NewTrack("arm", R);
  NewTrack("finger", A);
  Geometry::AttachBehavior(locked, NewTrack("locked", A), 0.0f, 0.0f, FALSE, nullptr);
  body->Ops()->HAttachBehavior(body, R, 100.0f, 0.0f, FALSE, nullptr);
  ASSERT_NE(Playing(finger), nullptr);

  auto playing = [](Geometry* g) { return (g->hBehaveState->flags & mdBEHAVE_PLAY) != 0; };
  body->Ops()->HStartBehavior(body);
  EXPECT_TRUE(playing(body));
  EXPECT_TRUE(playing(arm));
  EXPECT_FALSE(playing(finger));  // below box, which plays nothing
  EXPECT_FALSE(playing(locked));
  finger->Ops()->HStartBehavior(finger);
  locked->Ops()->HStartBehavior(locked);
  body->Ops()->HStopBehavior(body);
  EXPECT_FALSE(playing(body));
  EXPECT_FALSE(playing(arm));
  EXPECT_TRUE(playing(finger));
  EXPECT_TRUE(playing(locked));
  body->Ops()->HDispose(body);
  R->Ops()->HDispose(R);
}

// The next behaviour's sounds are prerolled for the end of the current one:
// the time left in it (or in the next one when nothing plays), or the given
// start without a state, plus the blend-in.
TEST_F(GeometryBehaveTest, PrerollAtTheEndOfTheCurrentBehaviour) {
  struct {
    const CHAR* name;
    int state;  // 0 none, 1 playing a 2-second track at relTime 0.25, 2 nothing playing
    REAL expected;
  } const cases[] = {
      {"a quarter into a 2-second behaviour", 1, 1.5f + 0.5f},
      {"without a state", 0, 3.0f + 0.5f},
      {"state without a behaviour: the next one's 4 seconds", 2, 4.0f + 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GeometryBehavePrerolls().clear();
    Geometry* g = NewGeometry("body");
    Behavior* current = NewTrack("body");
    Behavior* next = NewTrack("body", nullptr, BeXformClass(), 4.0f);
    Behavior* sound = NewTrack(nullptr, next, GeometryBehaveSoundClass());
    if (c.state == 1) {
      g->Ops()->HAttachBehavior(g, current, 100.0f, 0.0f, TRUE, nullptr);
      g->hBehaveState->relTime = 0.25f;
    } else if (c.state == 2) {
      g->Ops()->HAttachBehavior(g, nullptr, 100.0f, 0.0f, TRUE, nullptr);
    }
    g->Ops()->HPrerollBehavior(g, next, 3.0f, 0.5f);
    ASSERT_EQ(GeometryBehavePrerolls().size(), 1u);
    const GeometryBehavePreroll& p = GeometryBehavePrerolls()[0];
    EXPECT_EQ(p.sound, sound);
    EXPECT_EQ(p.state, g->hBehaveState.get());
    EXPECT_EQ(p.geom, g);
    EXPECT_NEAR(p.time, c.expected, 1e-6f);
    g->Ops()->HDispose(g);
    current->Ops()->HDispose(current);
    next->Ops()->HDispose(next);
  }
}

// The displacement of a behaviour: its translation at time 1.0 less the
// current one; the pose and the old behaviour (not playing) come back.
// Without a behaviour playing nothing is measured.
TEST_F(GeometryBehaveTest, BehaviorDeltaRestoresPoseAndBehaviour) {
  Geometry* g = NewGeometry("body");
  Behavior* old = NewTrack("body");
  Behavior* walk = NewTrack("body", nullptr, BeXformClass(), 1.0f, {1, 2, 3}, {4, 6, 8});

  REAL delta[3] = {-7, -7, -7};
  g->Ops()->GetBehaviorDelta(g, walk, 50.0f, delta);
  EXPECT_EQ(delta[0], -7.0f);
  EXPECT_EQ(g->hBehaveState.get(), nullptr);

  g->Ops()->HAttachBehavior(g, old, 40.0f, 0.0f, TRUE, nullptr);
  fxMat4 pose = fxIdentityMat4;  // a quarter turn about z at (3, 0, 0)
  pose.mXX = 0.0f;
  pose.mXY = 1.0f;
  pose.mYX = -1.0f;
  pose.mYY = 0.0f;
  pose.mX = 3.0f;
  g->Ops()->SetRelMat(g, &pose);
  const fxMat4 before = g->relMat;

  g->Ops()->GetBehaviorDelta(g, walk, 50.0f, delta);
  EXPECT_NEAR(delta[0], 1.0f, 1e-5f);
  EXPECT_NEAR(delta[1], 6.0f, 1e-5f);
  EXPECT_NEAR(delta[2], 8.0f, 1e-5f);
  for (INT32 i = 0; i < 12; ++i) EXPECT_NEAR(g->relMat.Row(0)[i], before.Row(0)[i], 1e-6f) << i;
  EXPECT_EQ(Playing(g), old);
  EXPECT_EQ(g->Ops()->GetStartTime(g), 50.0f);
  EXPECT_FALSE(g->hBehaveState->flags & mdBEHAVE_PLAY);
  g->Ops()->HDispose(g);
  old->Ops()->HDispose(old);
  walk->Ops()->HDispose(walk);
}

// The walks go no deeper than kGeometryMaxDepth levels below the geometry
// they start at, and end on links that loop.
TEST_F(GeometryBehaveTest, WalksStopAtTheDepthLimit) {
  std::vector<Geometry*> chain{NewGeometry("level")};
  for (INT32 i = 1; i <= kGeometryMaxDepth; ++i) chain.push_back(NewGeometry("level", chain.back()));
  Geometry* root = chain[0];
  EXPECT_FALSE(root->Ops()->HAttachBehavior(root, nullptr, 0.0f, 0.0f, FALSE, nullptr));
  EXPECT_NE(chain[kGeometryMaxDepth - 1]->hBehaveState.get(), nullptr);
  EXPECT_EQ(chain[kGeometryMaxDepth]->hBehaveState.get(), nullptr);
  EXPECT_TRUE(root->Ops()->HSetBehaveParm(root, 1.0f));
  root->Ops()->HDispose(root);

  // Two geometries each the other's child.
  Geometry* a = NewGeometry("a");
  Geometry* b = NewGeometry("b", a);
  b->hChild = a;
  Behavior* R = NewTrack("a");
  NewTrack("b", R);
  EXPECT_TRUE(a->Ops()->HAttachBehavior(a, R, 0.0f, 0.0f, FALSE, nullptr));
  EXPECT_EQ(a->Ops()->HSetBehaveParm(a, 1.0f), FALSE);
  a->Ops()->HStartBehavior(a);
  a->Ops()->HStopBehavior(a);
  b->hChild = nullptr;
  a->Ops()->HDispose(a);
  R->Ops()->HDispose(R);
}

}  // namespace
