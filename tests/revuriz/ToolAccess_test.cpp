// The geometry units' answers from the tool's application
// (revuriz/tools/ToolAccess.h): the move tool counts as active while the
// palette's current tool is the move tool, and the apply mode makes the
// units' drags object- or screen-relative.
#include "revuriz/tools/ToolAccess.h"

#include <gtest/gtest.h>

#include "frame/auToolAccess.h"
#include "tests/revuriz/BuilderAppFixture.h"

namespace {

class ToolAccessTest : public BuilderAppFixture {};

TEST_F(ToolAccessTest, TheMoveToolIsActiveWhileItIsTheCurrentTool) {
  ASSERT_NE(ToolAccess().MoveToolState(), nullptr);
  EXPECT_FALSE(ToolAccess().MoveToolState()->active) << "no palette yet";
  RunToFirstIdle([&] {
    EXPECT_FALSE(ToolAccess().MoveToolState()->active) << "the pan tool is chosen first";
    app->ToggleTool();
    EXPECT_TRUE(ToolAccess().MoveToolState()->active);
    app->ToggleTool();
    EXPECT_FALSE(ToolAccess().MoveToolState()->active);
  });
}

TEST_F(ToolAccessTest, TheApplyModeChoosesObjectRelativeDrags) {
  EXPECT_EQ(GetApplyMode(), 0);
  EXPECT_FALSE(ToolAccess().IsObjectRelative());
  SetApplyMode(1);
  EXPECT_TRUE(ToolAccess().IsObjectRelative());
  SetApplyMode(0);
  EXPECT_FALSE(ToolAccess().IsObjectRelative());
  fxMat4 camera = fxIdentityMat4;
  EXPECT_FALSE(ToolAccess().GetActiveCameraMatrix(&camera)) << "the render panes carry no camera yet";
}

}  // namespace
