// FollowCam: the speed kept in range on attach, the aim moved towards the
// target and the camera turned to it, nothing invalidated or changed in
// update mode while the aim stays, the target looked up by name again once
// it has left the tree (and never read after), a camera without parent,
// and copies that hold no target. GenericWorld swallows the mouse events.
#include "core/scene/characters/FollowCam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/scene/characters/GenericWorld.h"
#include "core/text/scKeywords.h"
#include "scene/SceneRowsKit.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestView.h"
#include "support/TreeKit.h"

namespace {

class FollowCamTest : public testing::Test {
 protected:
  FollowCamTest() {
    AddString(pool_, "");
    for (INT32 i = 0; i < 3; ++i) FollowCamAim()[i] = 0.0f;
  }

  FollowCam* Cam(const char* target, Object* parent) {
    auto* cam = NewNamedInTree<FollowCam>(FollowCamClass(), pool_, "Cam", parent);
    cam->target = AddString(pool_, target);
    return cam;
  }
  // A geometry named name at (x, y, z) in the world, under parent.
  Geometry* Thing(const char* name, Object* parent, REAL x, REAL y, REAL z) {
    auto* g = NewNamedInTree<Geometry>(h_.Find("Geometry"), pool_, name, parent);
    g->relMat.mX = g->absMat.mX = x;
    g->relMat.mY = g->absMat.mY = y;
    g->relMat.mZ = g->absMat.mZ = z;
    return g;
  }
  World* NewWorld() { return NewNamedInTree<World>(h_.Find("World"), pool_, "World"); }
  static void ExpectAim(REAL x, REAL y, REAL z) {
    EXPECT_NEAR(FollowCamAim()[0], x, 1e-4f);
    EXPECT_NEAR(FollowCamAim()[1], y, 1e-4f);
    EXPECT_NEAR(FollowCamAim()[2], z, 1e-4f);
  }
  // The camera's viewing direction (row Z, normalised).
  static std::vector<REAL> Facing(const Geometry* g) {
    const REAL* z = g->relMat.Row(2);
    const REAL n = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    return {z[0] / n, z[1] / n, z[2] / n};
  }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
  RecordingRenderDevice rec_{h_.host()};
  TestView view_{h_.host(), pool_, rec_.device()};
};

// Init gives 1.0; attach keeps a speed within [0.00001, 1] and makes any
// other 0.8, lets go of the target, takes the view out of update mode and
// makes the camera the view's.
TEST_F(FollowCamTest, AttachKeepsTheSpeedInRange) {
  struct Case {
    REAL speed;
    REAL after;
  };
  const Case cases[] = {
      {0.0f, 0.8f}, {1.5f, 0.8f},      {1.0f, 1.0f},
      {0.5f, 0.5f}, {0.000001f, 0.8f}, {std::numeric_limits<REAL>::quiet_NaN(), 0.8f},
  };
  World* world = NewWorld();
  Thing("Target", world, 10.0f, 0.0f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    FollowCam* cam = Cam("Target", world);
    EXPECT_EQ(cam->interpSpeed, 1.0f);
    cam->Ops()->OnUpdate(cam);
    ASSERT_NE(cam->targetObj.get(), nullptr);
    cam->interpSpeed = c.speed;
    view_.ClearLog();
    cam->Ops()->OnAttach(cam);
    EXPECT_EQ(cam->interpSpeed, c.after);
    EXPECT_EQ(cam->targetObj.get(), nullptr);
    EXPECT_EQ(view_.Calls("SetUpdateMode"), (std::vector<std::string>{"SetUpdateMode(0)"}));
    EXPECT_EQ(view_.Cameras().back(), cam);
    cam->Ops()->OnDetach(cam);
  }
}

// With speed 1 the camera looks straight at the target; with 0.5 the aim
// goes half the way each update.
TEST_F(FollowCamTest, AimMovesTowardsTheTarget) {
  World* world = NewWorld();
  Thing("Target", world, 10.0f, 0.0f, 0.0f);
  FollowCam* cam = Cam("Target", world);
  EXPECT_TRUE(cam->Ops()->OnUpdate(cam));
  ExpectAim(10.0f, 0.0f, 0.0f);
  const std::vector<REAL> facing = Facing(cam);
  EXPECT_NEAR(facing[0], 1.0f, 1e-5f);
  EXPECT_NEAR(facing[2], 0.0f, 1e-5f);

  for (INT32 i = 0; i < 3; ++i) FollowCamAim()[i] = 0.0f;
  cam->interpSpeed = 0.5f;
  cam->Ops()->OnUpdate(cam);
  ExpectAim(5.0f, 0.0f, 0.0f);
  cam->Ops()->OnUpdate(cam);
  ExpectAim(7.5f, 0.0f, 0.0f);
}

// In update mode a changed aim invalidates the whole view; an unchanged one
// changes and invalidates nothing.
TEST_F(FollowCamTest, UpdateModeInvalidatesOnlyWhenTheAimChanges) {
  World* world = NewWorld();
  Thing("Target", world, 0.0f, 0.0f, 10.0f);
  FollowCam* cam = Cam("Target", world);
  cam->relMat.mX = 3.0f;
  rec_.ops()->SetUpdateMode(rec_.device(), TRUE);
  rec_.ClearLog();
  cam->Ops()->OnUpdate(cam);
  EXPECT_EQ(rec_.Texts("InvalRect"), (std::vector<std::string>{"InvalRect([0 0 20000 20000])"}));
  const fxMat4 turned = cam->relMat;
  rec_.ClearLog();
  cam->Ops()->OnUpdate(cam);
  EXPECT_TRUE(rec_.Texts("InvalRect").empty());
  EXPECT_EQ(std::memcmp(&turned, &cam->relMat, sizeof(fxMat4)), 0);
}

// A target the world's "remove" command takes away is let go at the next
// update and never read again; a new geometry of that name is found.
TEST_F(FollowCamTest, RemovedTargetIsLookedUpAgain) {
  World* world = NewWorld();
  Geometry* target = Thing("Target", world, 10.0f, 0.0f, 0.0f);
  FollowCam* cam = Cam("Target", world);
  const UINT16 refs = Refs(target);
  cam->Ops()->OnUpdate(cam);
  EXPECT_EQ(Refs(target), refs + 1);

  KeywordVal* remove = KvalParse(pool_, "remove obj=Target");
  world->Ops()->OnCommand(world, "remove", nullptr, remove, nullptr);
  pool_->vtbl->ReleaseBlock(pool_, remove);
  EXPECT_EQ(target->hParent.get(), nullptr);
  target->absMat.mY = 50.0f;  // moved outside the tree: not followed
  cam->Ops()->OnUpdate(cam);
  EXPECT_EQ(cam->targetObj.get(), nullptr);
  EXPECT_EQ(Refs(target), refs);
  ExpectAim(10.0f, 0.0f, 0.0f);
  target->vtbl->Release(target);  // the last reference: the block is gone

  Geometry* again = Thing("Target", world, 0.0f, 0.0f, -20.0f);
  cam->Ops()->OnUpdate(cam);
  EXPECT_EQ(cam->targetObj.get(), again);
  ExpectAim(0.0f, 0.0f, -20.0f);
}

// Without a parent the camera aims at the target's world position; a copy
// holds no target, and disposing the camera lets go of its own.
TEST_F(FollowCamTest, ParentlessCameraAndCopies) {
  FollowCam* cam = Cam("Target", nullptr);
  cam->relMat.mY = 5.0f;
  cam->absMat.mY = 5.0f;
  Geometry* target = Thing("Target", cam, 0.0f, 5.0f, 10.0f);
  const UINT16 refs = Refs(target);
  cam->Ops()->OnUpdate(cam);
  ExpectAim(0.0f, 5.0f, 10.0f);
  const std::vector<REAL> facing = Facing(cam);
  EXPECT_NEAR(facing[2], 1.0f, 1e-5f);
  EXPECT_EQ(Refs(target), refs + 1);

  auto* copy = static_cast<FollowCam*>(cam->vtbl->CopyObject(cam, pool_, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->targetObj.get(), nullptr);
  EXPECT_EQ(cam->targetObj.get(), target);
  EXPECT_EQ(Refs(target), refs + 1);
  copy->vtbl->Release(copy);

  target->vtbl->AddRef(target);
  cam->Ops()->Detach(cam);
  cam->Ops()->HDispose(cam);
  EXPECT_EQ(Refs(target), 1);  // the test's own
  target->vtbl->Release(target);
}

// A target whose matrix is no number leaves the aim and the camera as they were.
TEST_F(FollowCamTest, TargetWithoutNumbersChangesNothing) {
  World* world = NewWorld();
  Geometry* target = Thing("Target", world, 10.0f, 0.0f, 0.0f);
  target->absMat.mX = std::numeric_limits<REAL>::infinity();
  FollowCam* cam = Cam("Target", world);
  const fxMat4 before = cam->relMat;
  cam->Ops()->OnUpdate(cam);
  ExpectAim(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(std::memcmp(&before, &cam->relMat, sizeof(fxMat4)), 0);
}

// GenericWorld answers TRUE to every click, un-click, double click and drag.
TEST_F(FollowCamTest, GenericWorldSwallowsMouseEvents) {
  auto* world = NewNamedInTree<World>(GenericWorldClass(), pool_, "World");
  BOOL capture = FALSE;
  EXPECT_TRUE(world->Ops()->OnClick(world, 1, 2, &capture));
  EXPECT_FALSE(capture);
  EXPECT_TRUE(world->Ops()->OnUnClick(world, 1, 2));
  EXPECT_TRUE(world->Ops()->OnDblClick(world, 1, 2));
  EXPECT_TRUE(world->Ops()->OnDrag(world, 1, 2));
}

}  // namespace
