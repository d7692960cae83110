// Particle: its set-up, the simulation step (ground bounce, box walls, time
// scaling, births, death and looping, the gravity term), the checks of a
// loaded system, drawing into the recording device in the three styles with
// the sprite cells of each size band, and the screen rectangle.
#include "core/scene/world/Particle.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PolyTestKit.h"
#include "core/physics/mdPhysSvc.h"
#include "core/scene/geometry/fxCube.h"
#include "core/scene/world/mdSprite.h"
#include "core/texture/rnTexMap.h"
#include "support/ByteStream.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestHost.h"

namespace {

// A designed particle: birth time, life step, position, velocity, phase.
using ParticleTestVect = std::array<REAL, 3>;
ParticleRec ParticleTestRec(REAL birth, REAL lifeStep, ParticleTestVect pos, ParticleTestVect vel,
                            REAL phase = 1, REAL phaseStep = 0) {
  ParticleRec r{};
  r.next = -1;
  r.life = birth;
  r.lifeStep = lifeStep;
  for (INT32 k = 0; k < 3; ++k) {
    r.pos[k] = pos[k];
    r.lastPos[k] = pos[k];
    r.vel[k] = vel[k];
  }
  r.phase = phase;
  r.phaseStep = phaseStep;
  return r;
}

class ParticleTest : public PolyDeviceFixture {
 protected:
  void SetUp() override { SetUpWith({ParticleClass(), mdSpriteClass()}); }

  uArray* NewRecs(Pool* pool, const std::vector<ParticleRec>& recs, INT32 elemSize = sizeof(ParticleRec)) {
    uArray* a = NewArray(uArrayClassDesc(), pool, 4, elemSize, static_cast<INT32>(recs.size()));
    for (size_t i = 0; i < recs.size(); ++i) uArray::SetElem(a, static_cast<INT32>(i), &recs[i]);
    return a;
  }

  // A running system whose designed and running arrays hold the particles.
  Particle* NewSystem(const std::vector<ParticleRec>& recs, Pool* pool = nullptr) {
    pool = pool ? pool : pool_;
    auto* p = static_cast<Particle*>(NewObject(ParticleClass(), pool));
    p->relParticles = NewRecs(pool, recs);
    p->absParticles = NewRecs(pool, recs);
    p->active = TRUE;
    return p;
  }

  static ParticleRec& At(Particle* p, INT32 i) { return *ParticleAt(p->absParticles, i); }

  // The living list from activeIndex.
  static std::vector<INT32> Living(Particle* p) {
    std::vector<INT32> out;
    for (INT32 i = p->activeIndex; i != -1 && out.size() < 100; i = At(p, i).next) out.push_back(i);
    return out;
  }

  RenderArgs Args() {
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = rec_->device();
    args.viewMat = fxIdentityMat4;
    args.viewScale = 1;
    return args;
  }
};

TEST_F(ParticleTest, InitValues) {
  auto* p = static_cast<Particle*>(NewObject(ParticleClass(), pool_));
  EXPECT_FLOAT_EQ(p->drag, 0.98f);
  EXPECT_FLOAT_EQ(p->bounce, 0.8f);
  EXPECT_FLOAT_EQ(p->gravity, 0.01f);
  EXPECT_FLOAT_EQ(p->life, 10.0f);
  EXPECT_FLOAT_EQ(p->timeInc, 0.1f);
  EXPECT_EQ(p->time, 0.0f);
  EXPECT_EQ(p->particleSize[0], 16);
  EXPECT_EQ(p->particleSize[1], 16);
  EXPECT_EQ(p->subMaps[0], 0);
  EXPECT_EQ(p->subMaps[1], 0);
  EXPECT_EQ(p->activeIndex, -1);
  EXPECT_EQ(p->waitingIndex, 0);
  EXPECT_EQ(p->renderStyle, 0);
  EXPECT_FALSE(p->active);
  EXPECT_EQ(p->particleBounds.minx, kCubeEmptyMin);
  EXPECT_EQ(p->Ops()->Clip(p, nullptr), 0xFFF);
  EXPECT_EQ(p->Ops()->GetMaterialRef(p), &p->hMaterial);
  // Geometry's set-up ran first.
  EXPECT_EQ(std::memcmp(&p->relMat, &fxIdentityMat4, sizeof(fxMat4)), 0);
  p->vtbl->Release(p);
}

// The particle arrays are the system's own: a copy has arrays of its own
// with the same particles, and each is released with its object.
TEST_F(ParticleTest, CopyOwnsItsArrays) {
  Particle* p = NewSystem(
      {ParticleTestRec(0, 0.1f, {0, 1, 0}, {0, 0, 0}), ParticleTestRec(2, 0.1f, {1, 1, 0}, {0, 0, 0})});
  const INT32 before = BlocksOf(pool_);
  auto* c = static_cast<Particle*>(p->vtbl->CopyObject(p, pool_, 0));
  ASSERT_TRUE(IsParticle(c));
  EXPECT_EQ(BlocksOf(pool_), before + 3);
  for (auto [mine, theirs] : {std::pair{p->relParticles.get(), c->relParticles.get()},
                              std::pair{p->absParticles.get(), c->absParticles.get()}}) {
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    ASSERT_EQ(theirs->numElems, 2);
    EXPECT_EQ(
        std::memcmp(uArray::GetElemPtr(mine, 0), uArray::GetElemPtr(theirs, 0), 2 * sizeof(ParticleRec)), 0);
  }
  c->vtbl->Release(c);
  EXPECT_EQ(BlocksOf(pool_), before);
  p->vtbl->Release(p);
  EXPECT_EQ(BlocksOf(pool_), before - 3);
}

// The gravity term is the gravity vector times -gravity: with the default
// vector (0, -1, 0) a free particle gains +0.01 in y per step. Stored
// systems were tuned to this sign, so it stays. The vector is the physics
// service's; without the service it is (0, -1, 0).
TEST_F(ParticleTest, GravityPullsUpByTheStrength) {
  ASSERT_NE(host_->GetPhysics(), nullptr);
  REAL v[3];
  ParticleGravityVect(host_, v);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], -1.0f);
  EXPECT_EQ(v[2], 0.0f);
  ParticleGravityVect(nullptr, v);
  EXPECT_EQ(v[1], -1.0f);
  {
    // The service's vector turned: the particle now drifts along -x.
    mdPhysSvc* physics = host_->GetPhysics();
    const fxVect3 side = {1, 0, 0};
    physics->Ops()->SetGravityVect(physics, side);
    Particle* p = NewSystem({ParticleTestRec(0, 0.01f, {0, 5, 0}, {0, 0, 0})});
    p->drag = 1;
    fxMat4 parent = fxIdentityMat4;
    p->Ops()->DoPhysics(p, &parent, nullptr);
    EXPECT_FLOAT_EQ(At(p, 0).vel[0], -0.01f);
    EXPECT_EQ(At(p, 0).vel[1], 0.0f);
    p->vtbl->Release(p);
    const fxVect3 down = {0, -1, 0};
    physics->Ops()->SetGravityVect(physics, down);
  }
  Particle* p = NewSystem({ParticleTestRec(0, 0.01f, {0, 5, 0}, {0, 0, 0})});
  p->drag = 1;
  fxMat4 parent = fxIdentityMat4;
  p->Ops()->DoPhysics(p, &parent, nullptr);
  EXPECT_FLOAT_EQ(At(p, 0).vel[1], 0.01f);
  p->Ops()->DoPhysics(p, &parent, nullptr);
  EXPECT_FLOAT_EQ(At(p, 0).vel[1], 0.02f);
  EXPECT_FLOAT_EQ(At(p, 0).pos[1], 5.01f);
  p->vtbl->Release(p);
}

// A particle at y 0.5 falling at 1 per step crosses the ground plane: it is
// mirrored back to 0.5 and its velocity bounces, or with bounce 0 it dies.
TEST_F(ParticleTest, GroundBounce) {
  struct {
    REAL bounce;
    REAL velY;  // before gravity and drag
    bool dead;
  } const rows[] = {{0.8f, 0.8f, false}, {0.5f, 0.5f, false}, {0.0f, -1.0f, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bounce);
    Particle* p = NewSystem({ParticleTestRec(0, 0.1f, {0, 0.5f, 0}, {0, -1, 0}, 0.1f, 0.25f)});
    p->bounce = row.bounce;
    fxMat4 parent = fxIdentityMat4;
    p->Ops()->DoPhysics(p, &parent, nullptr);
    const ParticleRec& r = At(p, 0);
    EXPECT_FLOAT_EQ(r.pos[1], 0.5f);
    if (row.dead) {
      EXPECT_LE(r.life, 0.0f);
      EXPECT_FLOAT_EQ(r.vel[1], (-1.0f + 0.01f) * 0.98f);
    } else {
      EXPECT_FLOAT_EQ(r.life, 0.9f);
      EXPECT_FLOAT_EQ(r.vel[1], (row.velY + 0.01f) * 0.98f);
    }
    EXPECT_EQ(r.phase, 1.0f);  // 0.1 - 0.25 is below 0: the phase restarts
    EXPECT_TRUE(p->active);
    // The dead particle leaves the list on the next step, and the run ends.
    p->Ops()->DoPhysics(p, &parent, nullptr);
    EXPECT_EQ(p->active, row.dead ? FALSE : TRUE);
    if (row.dead) {
      EXPECT_EQ(p->time, 0.0f);
      EXPECT_EQ(p->activeIndex, -1);
      EXPECT_EQ(p->particleBounds.minx, kCubeEmptyMin);
    }
    p->vtbl->Release(p);
  }
}

TEST_F(ParticleTest, BounceBetweenPlanes) {
  struct {
    REAL pos, bounce, lo, hi, want;
    BOOL moved;
  } const rows[] = {
      {12, 0.5f, 0, 10, 9, TRUE},   {-2, 0.5f, 0, 10, 1, TRUE}, {0, 0.5f, 0, 10, 0, FALSE},
      {10, 0.5f, 0, 10, 10, FALSE}, {5, 0.5f, 0, 10, 5, FALSE}, {11, 0, 0, 10, 10, TRUE},
  };
  for (const auto& row : rows) {
    REAL v = row.pos;
    EXPECT_EQ(Particle::BounceBetweenPlanes(&v, row.bounce, row.lo, row.hi), row.moved) << row.pos;
    EXPECT_FLOAT_EQ(v, row.want) << row.pos;
  }
}

// In a box, a particle that passes a wall bounces back off it, or with
// bounce 0 dies there and its point stays out of the bounds.
TEST_F(ParticleTest, BoxWalls) {
  fxCubeBounds box{-1, -1, -1, 1, 1, 1};
  fxMat4 parent = fxIdentityMat4;
  for (REAL bounce : {0.5f, 0.0f}) {
    SCOPED_TRACE(bounce);
    Particle* p = NewSystem({ParticleTestRec(0, 0.1f, {0.9f, 0, 0}, {0.5f, 0, 0})});
    p->bounce = bounce;
    p->drag = 1;
    p->Ops()->DoPhysicsInBox(p, &parent, nullptr, &box);
    const ParticleRec& r = At(p, 0);
    if (bounce > 0) {
      EXPECT_FLOAT_EQ(r.pos[0], 0.8f);
      EXPECT_FLOAT_EQ(r.vel[0], -0.5f);
      EXPECT_FLOAT_EQ(p->particleBounds.maxx, 0.8f);
    } else {
      EXPECT_LE(r.life, 0.0f);
      EXPECT_EQ(p->particleBounds.maxx, 0.0f);  // only the emitter's point
    }
    p->vtbl->Release(p);
  }
  // Without a box nothing bounces, not even on the ground plane.
  Particle* p = NewSystem({ParticleTestRec(0, 0.1f, {0, 0.5f, 0}, {0, -1, 0})});
  p->Ops()->DoPhysicsInBox(p, &parent, nullptr, nullptr);
  EXPECT_FLOAT_EQ(At(p, 0).pos[1], -0.5f);
  p->vtbl->Release(p);
}

// A step moves by vel x deltaT / baseT; a time base of 0 steps unscaled.
TEST_F(ParticleTest, GovernedTime) {
  struct {
    mdGovernedTime t;
    REAL x;
  } const rows[] = {{{2, 1}, 0.5f}, {{1, 3}, 3}, {{0, 5}, 1}};
  for (const auto& row : rows) {
    Particle* p = NewSystem({ParticleTestRec(0, 0.1f, {0, 1, 0}, {1, 0, 0})});
    mdGovernedTime t = row.t;
    fxMat4 parent = fxIdentityMat4;
    p->Ops()->DoPhysics(p, &parent, &t);
    EXPECT_FLOAT_EQ(At(p, 0).pos[0], row.x) << row.t.baseT;
    p->vtbl->Release(p);
  }
}

// Births follow the stored times in index order and put each particle at
// the head of the list, in the emitter's place; without loop the run ends
// when all have died, with loop it goes on.
TEST_F(ParticleTest, BirthsDeathsAndLoop) {
  const std::vector<ParticleRec> recs = {
      ParticleTestRec(0, 0.5f, {1, 2, 0}, {0, 1, 0}),
      ParticleTestRec(0.15f, 0.5f, {0, 2, 0}, {0, 1, 0}),
      ParticleTestRec(0.25f, 0.5f, {0, 2, 0}, {0, 1, 0}),
  };
  for (BOOL loop : {FALSE, TRUE}) {
    SCOPED_TRACE(loop ? "loop" : "no loop");
    Particle* p = NewSystem(recs);
    p->loop = loop;
    fxMat4 parent = fxIdentityMat4;
    parent.mX = 10;  // the emitter sits at x 10
    p->Ops()->DoPhysics(p, &parent, nullptr);
    EXPECT_EQ(Living(p), std::vector<INT32>{0});
    EXPECT_EQ(p->waitingIndex, 1);
    EXPECT_FLOAT_EQ(At(p, 0).pos[0], 11);
    p->Ops()->DoPhysics(p, &parent, nullptr);
    EXPECT_EQ(Living(p), std::vector<INT32>{0});
    p->Ops()->DoPhysics(p, &parent, nullptr);  // time 0.2: the second
    // The first died after two steps: it leaves, or with loop is born again.
    EXPECT_EQ(Living(p), loop ? (std::vector<INT32>{1, 0}) : (std::vector<INT32>{1}));
    p->Ops()->DoPhysics(p, &parent, nullptr);  // time 0.3: the third, all born
    EXPECT_EQ(p->waitingIndex, -1);
    if (!loop) {
      EXPECT_EQ(Living(p), (std::vector<INT32>{2, 1}));
      for (INT32 i = 0; i < 3 && p->active; ++i) p->Ops()->DoPhysics(p, &parent, nullptr);
      EXPECT_FALSE(p->active);
      EXPECT_EQ(p->time, 0.0f);
      EXPECT_EQ(p->particleBounds.minx, kCubeEmptyMin);
    } else {
      EXPECT_EQ(Living(p), (std::vector<INT32>{2, 1, 0}));  // the first was born again
      for (INT32 i = 0; i < 20; ++i) p->Ops()->DoPhysics(p, &parent, nullptr);
      EXPECT_TRUE(p->active);
      EXPECT_EQ(Living(p).size(), 3u);
    }
    p->vtbl->Release(p);
  }
}

// loop reads the designed particles: without them, or for a particle past
// their end, a dead particle leaves the list instead. A list that runs out
// of range or in a circle at run time is walked no further than the count.
TEST_F(ParticleTest, LoopWithoutDesignAndBrokenLists) {
  fxMat4 parent = fxIdentityMat4;
  Particle* p =
      NewSystem({ParticleTestRec(0, 2, {0, 1, 0}, {0, 0, 0}), ParticleTestRec(0, 2, {0, 1, 0}, {0, 0, 0})});
  p->loop = TRUE;
  p->Ops()->DoPhysics(p, &parent, nullptr);
  ASSERT_EQ(Living(p), (std::vector<INT32>{1, 0}));
  // The design shrinks to one particle: particle 1 cannot be born again.
  p->relParticles->Ops()->Truncate(p->relParticles, 1);
  p->Ops()->DoPhysics(p, &parent, nullptr);
  EXPECT_EQ(Living(p), (std::vector<INT32>{0}));
  EXPECT_FLOAT_EQ(At(p, 0).life, 1.0f - 2.0f);  // born again, then stepped
  // No design at all: the dead particle leaves, and the run ends.
  uArray* rel = p->relParticles;
  p->relParticles = nullptr;
  rel->vtbl->Release(rel);
  p->Ops()->DoPhysics(p, &parent, nullptr);
  EXPECT_EQ(p->activeIndex, -1);
  EXPECT_FALSE(p->active);

  // A circular and an out-of-range list: the step and the drawing stop.
  for (INT32 bad : {0, 7}) {
    p->active = TRUE;
    p->time = 1;
    p->activeIndex = 0;
    p->waitingIndex = -1;
    At(p, 0).life = 1;
    At(p, 0).next = bad;
    p->Ops()->DoPhysics(p, &parent, nullptr);
    RenderArgs args = Args();
    rec_->ClearLog();
    p->Ops()->Display(p, &args);
    const size_t drawn = rec_->Texts("RenderParticle").size();
    EXPECT_GE(drawn, 1u);
    EXPECT_LE(drawn, 2u);
  }
  p->vtbl->Release(p);
}

// A system saved and loaded again keeps its particles; a loaded system
// whose arrays or living list do not hold is refused with 12.
TEST_F(ParticleTest, LoadChecksTheArraysAndTheList) {
  struct Row {
    const char* what;
    std::function<void(Particle*, Pool*)> spoil;
    INT32 code;
  };
  const std::vector<ParticleRec> recs = {ParticleTestRec(0, 0.1f, {0, 1, 0}, {0, 0, 0}),
                                         ParticleTestRec(0, 0.1f, {0, 1, 0}, {0, 0, 0}),
                                         ParticleTestRec(5, 0.1f, {0, 1, 0}, {0, 0, 0})};
  const std::vector<Row> rows = {
      {"as stepped", [](Particle*, Pool*) {}, exErrNone},
      {"no arrays",
       [](Particle* p, Pool*) {
         for (ptr32<uArray>* a : {&p->relParticles, &p->absParticles}) {
           (*a)->vtbl->Release(*a);
           *a = nullptr;
         }
         p->activeIndex = -1;
         p->waitingIndex = 0;
       },
       exErrNone},
      {"element size 52", [&](Particle* p, Pool* pool) { p->absParticles = NewRecs(pool, recs, 52); },
       exErrFileCorrupt},
      {"counts differ", [&](Particle* p, Pool* pool) { p->relParticles = NewRecs(pool, {recs[0]}); },
       exErrFileCorrupt},
      {"one array twice", [](Particle* p, Pool*) { p->relParticles = p->absParticles.get(); },
       exErrFileCorrupt},
      {"activeIndex past the end", [](Particle* p, Pool*) { p->activeIndex = 3; }, exErrFileCorrupt},
      {"activeIndex below -1", [](Particle* p, Pool*) { p->activeIndex = -2; }, exErrFileCorrupt},
      {"waitingIndex past the end", [](Particle* p, Pool*) { p->waitingIndex = 4; }, exErrFileCorrupt},
      {"waitingIndex below -1", [](Particle* p, Pool*) { p->waitingIndex = -5; }, exErrFileCorrupt},
      {"next past the end", [](Particle* p, Pool*) { At(p, 0).next = 3; }, exErrFileCorrupt},
      {"next below -1", [](Particle* p, Pool*) { At(p, 0).next = -2; }, exErrFileCorrupt},
      {"a cycle", [](Particle* p, Pool*) { At(p, 0).next = 1; }, exErrFileCorrupt},
  };
  mmSys* mm = host_->GetMmSys();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Pool* pool = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
    Particle* p = NewSystem(recs, pool);
    fxMat4 parent = fxIdentityMat4;
    p->Ops()->DoPhysics(p, &parent, nullptr);  // living list 1 -> 0, particle 2 waiting
    ASSERT_EQ(Living(p), (std::vector<INT32>{1, 0}));
    uArray* rel = p->relParticles;
    row.spoil(p, pool);
    pool->root4 = p;
    ByteStream out;
    ASSERT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, nullptr); }), exErrNone);
    if (p->relParticles.get() == p->absParticles.get()) p->relParticles = rel;  // one owner each again
    pool->vtbl->Release(pool);
    ByteStream in(out.bytes);
    Pool* loaded = nullptr;
    EXPECT_EQ(RaisedCode([&] { loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), row.code);
    if (!loaded) continue;
    auto* got = static_cast<Particle*>(loaded->root4.get());
    ASSERT_TRUE(IsParticle(got));
    if (got->absParticles) {
      EXPECT_EQ(Living(got), (std::vector<INT32>{1, 0}));
      EXPECT_EQ(got->waitingIndex, 2);
      EXPECT_EQ(got->relParticles->numElems, 3);
    }
    loaded->vtbl->Release(loaded);
  }
}

// What the device receives per style: the view-space position (and for
// streaks the previous one), the source rectangle, the style, the wire
// colour; sprites without a material draw as points.
TEST_F(ParticleTest, DrawingStyles) {
  struct {
    INT32 style;
    bool material;
    const char* begin;
    const char* particle;
  } const rows[] = {
      {0, false, "BeginParticleSystem(null, 0)",
       "RenderParticle([1 2 3], [1 2 3], [0 0 16 16], 0, (1,2,3,4), null)"},
      {1, false, "BeginParticleSystem(null, 1)",
       "RenderParticle([1 1 3], [1 2 3], [0 0 16 16], 1, (1,2,3,4), null)"},
      {2, false, "BeginParticleSystem(null, 0)",
       "RenderParticle([1 2 3], [1 2 3], [0 0 16 16], 0, (1,2,3,4), null)"},
      {2, true, nullptr, "RenderParticle([1 2 3], [1 2 3], [32 0 48 16], 2, (1,2,3,4), null)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.style);
    Particle* p = NewSystem({ParticleTestRec(0, 0.1f, {0, 0, 0}, {0, 0, 0}, 0.5f)});
    p->renderStyle = row.style;
    p->subMaps[0] = 4;  // columns only: phase 0.5 is column 2
    p->wireColor = {1, 2, 3, 4};
    if (row.material) GiveMap(p, 64, 16);
    p->activeIndex = 0;
    p->waitingIndex = -1;
    At(p, 0).next = -1;
    At(p, 0).pos[0] = 1;
    At(p, 0).pos[1] = 2;
    At(p, 0).pos[2] = 3;
    At(p, 0).lastPos[0] = 1;
    At(p, 0).lastPos[1] = 1;
    At(p, 0).lastPos[2] = 3;
    RenderArgs args = Args();
    rec_->ClearLog();
    p->Ops()->Display(p, &args);
    const auto texts = rec_->Texts();
    ASSERT_EQ(texts.size(), 3u);
    if (row.begin) {
      EXPECT_EQ(texts[0], row.begin);
    } else {  // the map's block
      EXPECT_EQ(texts[0].rfind("BeginParticleSystem(@", 0), 0u) << texts[0];
      EXPECT_EQ(texts[0].substr(texts[0].size() - 4), ", 2)") << texts[0];
    }
    EXPECT_EQ(texts[1], row.particle);
    EXPECT_EQ(texts[2], "EndParticleSystem(null)");
    // Nothing is drawn while the system is not running or is invisible.
    rec_->ClearLog();
    p->SetFlag(mdOBJ_DIGI_INVISIBLE);
    p->Ops()->Display(p, &args);
    p->ResetFlag(mdOBJ_DIGI_INVISIBLE);
    p->active = FALSE;
    p->Ops()->Display(p, &args);
    EXPECT_TRUE(rec_->Texts().empty());
    p->vtbl->Release(p);
  }
}

// The size step of a sprite in each band of its projected size, and the
// sprite cell it selects with the phase: cells stay inside the map (phase
// 0, the largest step, a tiny scale), and a size that is not finite counts
// as the largest step.
TEST_F(ParticleTest, SpriteCells) {
  struct {
    REAL z, e;
    REAL m;
  } const steps[] = {
      {4000, 1, 0},         // w 0.2: the smallest cell
      {1000, 1, 0.375f},    // w 0.5
      {1000, 0.5f, 0.25f},  // w 0.25 at scale 0.5
      {0, 1, 0.625f},       // w 1
      {-750, 1, 1},         // w 4
      {-900, 1, 1},         // w 10 counts as 4
      {-1000, 1, 1},        // infinite
      {NAN, 1, 1},          // not a number
      {1000, 1e-6f, 0},     // below 0.25
  };
  for (const auto& s : steps) {
    EXPECT_FLOAT_EQ(ParticleSizeStep(1000, s.z, s.e), s.m) << s.z << " " << s.e;
  }

  Particle* p = NewSystem({});
  p->subMaps[0] = 4;
  p->subMaps[1] = 3;
  struct {
    REAL phase, m;
    INT32 rect[4];
  } const cells[] = {
      {1, 0, {7, 7, 9, 9}},                      // column 0, row 0, at least a tenth of the cell
      {0.5f, 0.375f, {37, 21, 43, 27}},          // column 2, row 1
      {0.75f, 0.625f, {19, 19, 29, 29}},         // column 1, row 1
      {0, 1, {48, 32, 64, 48}},                  // column 4 and row 3 kept at 3 and 2
      {1, 0.5f - 0.125f / 1e-6f, {7, 7, 9, 9}},  // a tiny scale: row 0
      {NAN, 1, {0, 32, 16, 48}},                 // a phase that is not a number: column 0
  };
  for (const auto& c : cells) {
    INT32 rect[4];
    ParticleCellRect(p, c.phase, c.m, rect);
    EXPECT_EQ(std::vector<INT32>(rect, rect + 4), std::vector<INT32>(c.rect, c.rect + 4))
        << c.phase << " " << c.m;
  }

  // Drawn: the view distance of the device (1280) and the scale of the
  // world and view matrices give the step.
  p->vtbl->Release(p);
  p = NewSystem({ParticleTestRec(0, 0.1f, {0, 0, 1280}, {0, 0, 0}, 0.5f)});
  p->subMaps[0] = 4;
  p->subMaps[1] = 3;
  GiveMap(p, 64, 48);
  p->renderStyle = kParticleSprites;
  p->activeIndex = 0;
  p->waitingIndex = -1;
  RenderArgs args = Args();
  args.viewMat.mXX = 2;  // e = 2: w = 0.5 x 2 = 1, step 0.625
  rec_->ClearLog();
  p->Ops()->Display(p, &args);
  const auto drawn = rec_->Texts("RenderParticle");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NE(drawn[0].find("[35 19 45 29]"), std::string::npos) << drawn[0];
  p->vtbl->Release(p);
}

// The rectangle of the last step's box: its projected corners, grown by
// half a cell and a pixel; empty while not running, with an empty box, and
// when no corner lies inside the view.
TEST_F(ParticleTest, RenderBounds) {
  Particle* p = NewSystem({});
  const fxMat4 view = fxIdentityMat4;
  struct {
    const char* what;
    fxCubeBounds box;
    INT32 size[2];
    BOOL active;
    INT32 want[4];
  } const rows[] = {
      {"16 x 16 cells", {-1, -1, 0, 1, 1, 0}, {16, 16}, TRUE, {150, 110, 170, 130}},
      {"10 x 6 cells", {-1, -1, 0, 1, 1, 0}, {10, 6}, TRUE, {153, 115, 167, 125}},
      {"odd cells", {-1, -1, 0, 1, 1, 0}, {7, 5}, TRUE, {155, 116, 165, 124}},
      {"not running", {-1, -1, 0, 1, 1, 0}, {16, 16}, FALSE, {30000, 30000, -30000, -30000}},
      {"empty box",
       {30000, 30000, 30000, -30000, -30000, -30000},
       {16, 16},
       TRUE,
       {30000, 30000, -30000, -30000}},
      {"off the view", {5000, 5000, 0, 6000, 6000, 0}, {16, 16}, TRUE, {30000, 30000, -30000, -30000}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    p->particleBounds = row.box;
    p->particleSize[0] = row.size[0];
    p->particleSize[1] = row.size[1];
    p->active = row.active;
    INT32 bounds[4] = {1, 2, 3, 4};
    p->Ops()->GetRenderBounds(p, rec_->device(), nullptr, &view, bounds);
    EXPECT_EQ(std::vector<INT32>(bounds, bounds + 4), std::vector<INT32>(row.want, row.want + 4));
  }
  p->vtbl->Release(p);
}

}  // namespace
