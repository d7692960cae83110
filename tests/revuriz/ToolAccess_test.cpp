// The geometry units' answers from the tool's application
// (revuriz/tools/ToolAccess.h): the move tool counts as active while the
// palette's current tool is the move tool, the apply mode makes the units'
// drags object- or screen-relative, and the material unit's questions and
// save dialog are a Yes/No message box and the standard save dialog.
#include "revuriz/tools/ToolAccess.h"

#include <gtest/gtest.h>

#include "frame/auToolAccess.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/User.h"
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

TEST_F(ToolAccessTest, TheMaterialsQuestionsAreAMessageBoxAndTheSaveDialog) {
  platform::ClearMessageBoxes();
  platform::QueueMessageBoxAnswer(IDYES);
  platform::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(ToolAccess().AskYesNo("Save texture as JPEG and lose Alpha channel data?"), 1);
  EXPECT_EQ(ToolAccess().AskYesNo("Crop?"), 0);
  ASSERT_EQ(platform::MessageBoxesShown().size(), 2u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text, "Save texture as JPEG and lose Alpha channel data?");
  EXPECT_EQ(platform::MessageBoxesShown()[0].flags & 0xF, MB_YESNO);
  platform::ClearMessageBoxes();

  RunToFirstIdle([&] {
    CHAR path[260] = "K:\\brick.bmp";
    platform::QueueFileDialogAnswer({true, "K:\\saved.ras"});
    EXPECT_TRUE(ToolAccess().AskSaveFile("Save Texture As", ".ras", path));
    EXPECT_STREQ(path, "K:\\saved.ras");
    platform::QueueFileDialogAnswer({false, ""});
    EXPECT_FALSE(ToolAccess().AskSaveFile("Save Material As", ".ras", path));
  });
}

}  // namespace
