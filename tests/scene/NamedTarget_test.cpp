// Geometries held by name: a counted reference that keeps a removed
// geometry a valid block until the holder notices it left the tree, and a
// lookup bounded to 64 characters.
#include "core/scene/geometry/NamedTarget.h"

#include <gtest/gtest.h>

#include <string>

#include "core/PoolTestKit.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/StrTable.h"
#include "core/scene/characters/FollowCam.h"
#include "core/scene/geometry/Box.h"
#include "support/TreeKit.h"

namespace {

class NamedTargetTest : public testing::Test {
 protected:
  PoolHost h_;
  Pool* pool_ = h_.NewPool();
  Geometry* root_ = NewNamedInTree<Geometry>(BoxClass(), pool_, "root");
  Geometry* holder_ = NewNamedInTree<Geometry>(BoxClass(), pool_, "holder", root_);
  Geometry* target_ = NewNamedInTree<Geometry>(BoxClass(), pool_, "target", root_);
};

TEST_F(NamedTargetTest, HeldUntilItLeavesTheTree) {
  ptr32<Geometry> held;
  NamedTargetHold(held, NamedTargetFind(holder_, "target"));
  ASSERT_EQ(held.get(), target_);
  EXPECT_EQ(BlockHeader(target_)->refCount, 2u);
  NamedTargetHold(held, target_);  // holding it again keeps one reference
  EXPECT_EQ(BlockHeader(target_)->refCount, 2u);
  EXPECT_EQ(NamedTargetKept(holder_, held), target_);

  target_->Ops()->HDispose(target_);  // the tree's reference goes; ours keeps the block
  EXPECT_EQ(BlockHeader(target_)->refCount, 1u);
  EXPECT_EQ(NamedTargetKept(holder_, held), nullptr);
  EXPECT_EQ(held.get(), nullptr);
  EXPECT_EQ(NamedTargetFind(holder_, "target"), nullptr);

  Geometry* again = NewNamedInTree<Geometry>(BoxClass(), pool_, "target", root_);
  NamedTargetHold(held, NamedTargetFind(holder_, "target"));
  EXPECT_EQ(held.get(), again);
  NamedTargetDrop(held);
  EXPECT_EQ(BlockHeader(again)->refCount, 1u);
}

TEST_F(NamedTargetTest, NameTextIsBoundedAndEmptyNamesFindNothing) {
  CHAR text[kNamedTargetText + 1];
  EXPECT_FALSE(NamedTargetText(holder_, 0, text));
  EXPECT_EQ(text[0], 0);
  const std::string longName(200, 'x');
  strHandle name = 0;
  StrTable* table = StrTableOfPool(pool_);
  table->Ops()->Add(table, longName.c_str(), &name);
  ASSERT_NE(name, 0u);
  ASSERT_TRUE(NamedTargetText(holder_, name, text));
  EXPECT_EQ(std::string(text), longName.substr(0, kNamedTargetText));
  EXPECT_EQ(NamedTargetFind(holder_, ""), nullptr);
  EXPECT_EQ(NamedTargetFind(holder_, nullptr), nullptr);
}

// A pool that its file unloads frees its blocks whatever their counts: a
// camera of another pool holding one of them by name lets go of it first,
// so the field never names freed memory.
TEST_F(NamedTargetTest, UnloadedPoolTakesItsHeldTargetsWithIt) {
  Pool* package = h_.NewPool();
  Geometry* target = NewNamedInTree<Geometry>(BoxClass(), package, "target", root_);
  auto* cam = NewNamedInTree<FollowCam>(FollowCamClass(), pool_, "cam", root_);
  NamedTargetHold(cam->targetObj, target);
  ASSERT_EQ(cam->targetObj.get(), target);
  target->Ops()->Detach(target);
  target->vtbl->Release(target);  // the tree's reference; the camera's keeps the block
  package->flags |= poolfUnloading;
  package->vtbl->Release(package);
  EXPECT_EQ(cam->targetObj.get(), nullptr);
  EXPECT_EQ(NamedTargetKept(cam, cam->targetObj), nullptr);
}

}  // namespace
