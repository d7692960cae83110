// WingParticle: the defaults, the state block's life (load, copy, dispose),
// the burst and its update, the "set" command and the placing of output
// vertices in the display.
#include "core/scene/meshes/WingParticle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/scene/world/World.h"
#include "core/text/scKeywords.h"
#include "scene/PolyTestKit.h"
#include "scene/SceneRowsKit.h"
#include "scene/WingTestKit.h"
#include "support/LoadedPoolCheck.h"
#include "support/RecordingRenderDevice.h"

namespace {

class WingParticleTest : public PolyDeviceFixture {
 protected:
  void SetUp() override { SetUpWith({WingClass(), WingParticleClass(), WorldClass()}); }
  void TearDown() override {
    for (Pool* p : loadedPools_) p->vtbl->Release(p);
    PolyDeviceFixture::TearDown();
  }

  // Two particle groups in pool: group 0 a unit quad in the plane z = 0,
  // group 1 a unit quad in the plane x = 3; then a face outside every group.
  WingParticle* TwoGroups(Pool* pool, bool strayFace = false) {
    auto* w = static_cast<WingParticle*>(NewObject(WingParticleClass(), pool));
    const std::vector<PolyVert> verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 0, 0}, {3, 1, 0},
                                         {3, 1, 1}, {3, 0, 1}, {5, 0, 0}, {6, 0, 0}, {6, 1, 0}};
    for (const PolyVert& v : verts) Wing::AddVert(w, 0, v.data(), 0);
    auto face = [&](std::vector<INT32> corners) {
      mdWFace* f = Wing::AddFace(w, 0);
      const INT32 n = static_cast<INT32>(corners.size());
      for (INT32 j = 0; j < n; ++j) {
        const REAL st[2] = {0, 0};
        Wing::AddBaseFaceEdge(w, 0, f, st, corners[static_cast<size_t>(j)],
                              corners[static_cast<size_t>((j + 1) % n)], 0);
      }
    };
    w->maxParticleIndex = 1;
    face({0, 1, 2, 3});
    w->maxParticleIndex = 2;
    face({4, 5, 6, 7});
    if (strayFace) {
      w->maxParticleIndex = 0;  // this face gets 0xFFFF
      face({8, 9, 10});
      w->maxParticleIndex = 2;
    }
    Wing::SetEdgeWeights(w);
    w->stNormBase = w->NumSTNorms();
    w->absMat = fxIdentityMat4;
    return w;
  }

  // Saves a pool holding the mesh (after edit) and loads it: the error code
  // and, without one, the loaded mesh.
  INT32 RoundTrip(void (*edit)(WingParticle*), WingParticle** loaded) {
    mmSys* mm = host_->GetMmSys();
    Pool* pool = WingSavedPool(mm);
    WingParticle* w = TwoGroups(pool);
    pool->root4 = w;
    if (edit) edit(w);
    Pool* got = nullptr;
    const INT32 code = WingWriteAndReload(mm, pool, &got);
    *loaded = got ? static_cast<WingParticle*>(got->root4.get()) : nullptr;
    if (got) loadedPools_.push_back(got);
    return code;
  }

  static void Update(WingParticle* w) { w->Ops()->OnUpdate(w); }
  BOOL Command(WingParticle* w, const CHAR* text) {
    KeywordVal* kv = KvalParse(pool_, text);
    const std::string word(text, std::strcspn(text, " "));  // the command is the first word
    const BOOL answer = w->Ops()->OnCommand(w, word.c_str(), nullptr, kv, nullptr);
    if (kv) pool_->vtbl->ReleaseBlock(pool_, kv);
    return answer;
  }

  std::vector<Pool*> loadedPools_;
};

TEST_F(WingParticleTest, InitValuesAndParticleMode) {
  WingParticle* w = TwoGroups(pool_);
  EXPECT_EQ(w->particles, nullptr);
  EXPECT_EQ(w->force, 3.0f);
  EXPECT_EQ(w->torque, 3.0f);
  EXPECT_EQ(w->life, 100.0f);
  EXPECT_EQ(w->lifeScale, 5.0f);
  EXPECT_FLOAT_EQ(w->drag, 0.999f);
  EXPECT_EQ(w->fire, TRUE);
  EXPECT_EQ(w->run, 0);
  EXPECT_NE(w->wingFlags & wfUseParticleMat, 0);
  EXPECT_EQ(WingParticleClass()->superClass, WingClass());
}

// Each particle flies off along its group's normal at force; the burst sets
// run, clears fire and leaves the particles in place until the next update.
TEST_F(WingParticleTest, FirstUpdateBurstsAlongTheGroupNormals) {
  WingParticle* w = TwoGroups(pool_);
  w->torque = 0;
  Update(w);
  ASSERT_NE(w->particles, nullptr);
  EXPECT_EQ(w->run, 1);
  EXPECT_EQ(w->fire, FALSE);
  for (INT32 k = 0; k < 2; ++k) {
    const ParticleState& p = w->particles[k];
    EXPECT_EQ(std::memcmp(&p.absMat, &fxIdentityMat4, sizeof(fxMat4)), 0);
    EXPECT_FLOAT_EQ(p.life, 100.0f);
    EXPECT_NEAR(fxVect3Magnitude(p.deltaMat.Row(3)), 3.0f, 1e-5f);
  }
  // Group 0 lies in z = 0, group 1 in x = 3: the velocities follow their axes.
  EXPECT_NEAR(std::fabs(w->particles[0].deltaMat.mZ), 3.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(w->particles[1].deltaMat.mX), 3.0f, 1e-5f);
  const fxVect3 v0 = {w->particles[0].deltaMat.mX, w->particles[0].deltaMat.mY, w->particles[0].deltaMat.mZ};
  Update(w);
  EXPECT_NEAR(w->particles[0].absMat.mZ, v0[2], 1e-5f);
}

// drag 1 keeps speed and spin; lifeScale 0 never shrinks; with lifeScale
// above 0 a particle past its life shrinks.
TEST_F(WingParticleTest, DragAndLifeScale) {
  const struct {
    REAL drag, lifeScale;
    bool keepsSpeed, shrinks;
  } rows[] = {{1.0f, 0.0f, true, false}, {0.5f, 0.0f, false, false}, {1.0f, 0.001f, true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.drag << " " << row.lifeScale);
    WingParticle* w = TwoGroups(pool_);
    w->torque = 10;
    w->drag = row.drag;
    w->lifeScale = row.lifeScale;
    Update(w);
    for (INT32 k = 0; k < 2; ++k) w->particles[k].life = -1000;  // past its life at once
    const fxMat4 delta0 = w->particles[0].deltaMat;
    for (INT32 i = 0; i < 20; ++i) Update(w);
    const fxMat4& d = w->particles[0].deltaMat;
    EXPECT_EQ(std::fabs(fxVect3Magnitude(d.Row(3)) - 3.0f) < 1e-4f, row.keepsSpeed);
    if (row.keepsSpeed) {
      for (INT32 i = 0; i < 9; ++i) EXPECT_NEAR((&d.mXX)[i], (&delta0.mXX)[i], 1e-4f);
    }
    const REAL scale = fxVect3Magnitude(w->particles[0].absMat.Row(0));
    EXPECT_NEAR(scale, row.shrinks ? 0.0f : 1.0f, 1e-4f);
  }
}

// "set" fire=false run=r puts every particle back, leaves fire clear and
// answers TRUE; run=F freezes; run=T continues; another command is left to
// Geometry.
TEST_F(WingParticleTest, SetCommand) {
  WingParticle* w = TwoGroups(pool_);
  Update(w);
  Update(w);
  ASSERT_NE(w->particles[0].absMat.mZ, 0.0f);
  EXPECT_TRUE(Command(w, "SET fire=false run=r"));
  EXPECT_EQ(w->fire, FALSE);
  EXPECT_EQ(w->run, 0);
  EXPECT_EQ(w->particles[0].absMat.mZ, 0.0f);
  Update(w);  // waits
  EXPECT_EQ(w->particles[0].absMat.mZ, 0.0f);

  EXPECT_TRUE(Command(w, "set run=T"));
  Update(w);
  const fxMat4 moved = w->particles[1].absMat;
  EXPECT_NE(moved.mX, 0.0f);
  EXPECT_TRUE(Command(w, "set run=F"));
  for (INT32 i = 0; i < 3; ++i) Update(w);
  EXPECT_EQ(std::memcmp(&w->particles[1].absMat, &moved, sizeof moved), 0);

  EXPECT_TRUE(Command(w, "set fire=t"));
  EXPECT_EQ(w->fire, TRUE);
  Update(w);  // a new burst: back in place
  EXPECT_EQ(w->particles[1].absMat.mX, 0.0f);
  Command(w, "go fire=t run=f");  // not "set": the fields stay
  EXPECT_EQ(w->run, 1);
  EXPECT_EQ(w->fire, FALSE);
}

// A mesh without particle groups has no state block and ignores bursts.
TEST_F(WingParticleTest, NoGroupsNoState) {
  WingParticle* w = TwoGroups(pool_);
  w->maxParticleIndex = 0;
  Update(w);
  EXPECT_EQ(w->particles, nullptr);
  REAL v[6] = {1, 2, 3, 0, 0, 1};
  w->particleMat = fxIdentityMat4;
  w->particleOrient = fxIdentityMat4;
  w->Ops()->TransformParticle(w, v, 1);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[5], 1.0f);
}

// Groups added after the block was made: the update walks only the records
// the block holds, and the next set-up makes a block for all of them.
TEST_F(WingParticleTest, GroupsAddedAfterTheBurst) {
  WingParticle* w = TwoGroups(pool_);
  Update(w);
  w->maxParticleIndex = 40;
  Update(w);
  EXPECT_EQ(BlockHeader(w->particles.get())->size, 2 * sizeof(ParticleState));
  w->fire = TRUE;
  Update(w);
  EXPECT_EQ(BlockHeader(w->particles.get())->size, 40 * sizeof(ParticleState));
}

// The burst places each output vertex: relative to the face's centre, by the
// particle's placement, then by particleMat; a face outside every group (its
// index 0xFFFF) is drawn in place rather than read past the block.
TEST_F(WingParticleTest, OutputVerticesReachTheDeviceMoved) {
  WingParticle* w = TwoGroups(pool_, true);
  w->LodDepth = 1;
  w->cull = 0;
  w->renderStyle = mdMAT_FLATSHADE;
  w->relCube = fxCubeBounds{-100, -100, -100, 100, 100, 100};
  w->detail = 1;
  Wing::AddToLodDepth(w);
  ASSERT_EQ(w->Faces(0)[2].particleIndex, kWingNone);
  Update(w);
  ASSERT_EQ(w->run, 1);
  w->particles[0].absMat.mY = 10;  // group 0 moved up by 10
  RenderArgs args{};
  args.renderH = rec_->device();
  args.size = sizeof(RenderArgs);
  args.viewMat = fxIdentityMat4;
  args.viewMat.mZ = 10;
  args.eyePt[2] = -20;
  args.winding = 1;
  rec_->ClearLog();
  w->Ops()->Display(w, &args);
  std::vector<REAL> ys[3];  // y of the corners of group 0 (x < 2), group 1 (x = 3), the stray face
  for (const auto& c : rec_->Calls()) {
    if (c.name != "RenderPolys") continue;
    const INT32 size = static_cast<INT32>(c.args[2].word), count = static_cast<INT32>(c.args[3].word);
    for (INT32 v = 0; v < count * 3; ++v) {
      const REAL* p = c.args[1].reals.data() + v * size;
      ys[p[0] < 2 ? 0 : p[0] < 4 ? 1 : 2].push_back(p[1]);
    }
  }
  ASSERT_FALSE(ys[0].empty());
  ASSERT_FALSE(ys[1].empty());
  ASSERT_FALSE(ys[2].empty());
  for (REAL y : ys[0]) EXPECT_GE(y, 10.0f);
  for (REAL y : ys[1]) EXPECT_LE(y, 1.0f);
  for (REAL y : ys[2]) EXPECT_LE(y, 1.0f);
}

// The state block is the object's own: never read from a file (the loaded
// mesh makes a new one and bursts at its first update), never shared with a
// copy (which makes its own at its first update). A stored group count
// outside 0..65536 is refused.
TEST_F(WingParticleTest, StateBlockBelongsToItsObject) {
  WingParticle* got = nullptr;
  ASSERT_EQ(RoundTrip(nullptr, &got), 0);
  ASSERT_NE(got, nullptr);
  ASSERT_TRUE(got->IsClass(WingParticleClass()));
  ASSERT_NE(got->particles, nullptr);  // made at load
  EXPECT_EQ(got->fire, TRUE);
  Update(got);  // the first update after load bursts
  EXPECT_EQ(got->run, 1);
  EXPECT_EQ(got->fire, FALSE);

  // Saved mid-flight: the loaded block is new, every particle in place.
  ASSERT_EQ(RoundTrip(
                [](WingParticle* w) {
                  Update(w);
                  Update(w);
                },
                &got),
            0);
  ASSERT_NE(got, nullptr);
  ASSERT_NE(got->particles, nullptr);
  EXPECT_EQ(got->run, 1);
  for (INT32 k = 0; k < 2; ++k)
    EXPECT_EQ(std::memcmp(&got->particles[k].absMat, &fxIdentityMat4, sizeof(fxMat4)), 0);

  WingParticle* w = TwoGroups(pool_);
  Update(w);
  auto* copy = static_cast<WingParticle*>(spHandle::CopyObject(w, pool_, spCOPYINSTANCE));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->particles, nullptr);
  Update(copy);
  ASSERT_NE(copy->particles, nullptr);
  EXPECT_NE(copy->particles.get(), w->particles.get());

  for (INT32 bad : {-1, 65537}) {
    SCOPED_TRACE(bad);
    static INT32 stored;
    stored = bad;
    EXPECT_EQ(RoundTrip([](WingParticle* m) { m->maxParticleIndex = stored; }, &got), 12);
  }
}

// A whole (unmarked) save leaves the state block out: no load reads it, and
// the load makes its own, so the loaded pool holds exactly one; the check of
// a loaded pool accepts that one.
TEST_F(WingParticleTest, WholeSaveLeavesTheStateBlockOut) {
  mmSys* mm = host_->GetMmSys();
  Pool* pool = WingSavedPool(mm);
  WingParticle* w = TwoGroups(pool);
  pool->root4 = w;
  Update(w);
  Update(w);
  ASSERT_NE(w->particles, nullptr);
  auto stateBlocks = [](Pool* p) {
    INT32 n = 0;
    mmBlockWalker walk(p->heap);
    while (mmBlockHeader* h = walk.Next())
      if (h->refCount && h->pool.get() == p && h->tag == FourCC("WPrt")) ++n;
    return n;
  };
  ASSERT_EQ(stateBlocks(pool), 1);
  ByteStream out;
  ASSERT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, nullptr); }), exErrNone);
  pool->vtbl->Release(pool);
  ByteStream in(out.bytes);
  Pool* got = nullptr;
  ASSERT_EQ(RaisedCode([&] { got = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), exErrNone);
  ASSERT_NE(got, nullptr);
  loadedPools_.push_back(got);
  auto* loaded = static_cast<WingParticle*>(got->root4.get());
  ASSERT_NE(loaded->particles, nullptr);
  EXPECT_EQ(stateBlocks(got), 1) << "the saved state block was written and loaded beside the new one";
  // The loaded-pool check knows the state block the load made: a temporary
  // word naming it keeps the rule, naming a block of the image does not.
  EXPECT_EQ(LoadedPoolFault(got), "");
  mmBlockHeader* state = BlockHeader(loaded->particles.get());
  state->flags &= static_cast<UINT8>(~mmfUnsaved);
  EXPECT_NE(LoadedPoolFault(got).find("a temporary pointer that is not 0"), std::string::npos);
  state->flags |= mmfUnsaved;
}

}  // namespace
