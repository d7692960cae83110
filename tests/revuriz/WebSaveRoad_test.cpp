// Save Web Files on the test project just opened, with nothing saved
// before: as it stands, and with media added but the project not yet saved.
// A tool whose program folder lacks its page template (the program file
// copied alone) writes nothing and says the template is missing, not that
// the main web file failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/blDoc.h"
#include "platform/win/Dialogs.h"
#include "tests/revuriz/OpenProjectFixture.h"
#include "tests/support/MessageBoxTexts.h"

namespace web_save_road {

namespace fs = std::filesystem;

using WebSaveRoadTest = OpenProjectFixture;

TEST_F(WebSaveRoadTest, WebFilesOfAProjectNotSavedSinceItOpened) {
  for (const bool added : {false, true}) {
    SCOPED_TRACE(added ? "media added" : "as opened");
    if (added) panel->AddFileList("K:\\project\\media\0song.mp3\0picture.jpg\0tune.mid\0voice8k.wav\0", 0);
    fs::remove_all(dir_ / "project" / "Web");
    platform::ClearMessageBoxes();
    ASSERT_EQ(Command(40325), std::make_pair(TRUE, 0));
    EXPECT_EQ(MessageBoxTexts(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(dir_ / "project" / "Web" / "game.kwc"));
    EXPECT_TRUE(fs::exists(dir_ / "project" / "Web" / "Main.kwc"));
    EXPECT_FALSE(doc->needsWebSave);
  }
}

TEST_F(WebSaveRoadTest, ProgramFolderWithoutItsPageTemplateSaysSo) {
  fs::remove(dir_ / "bin" / "web" / "template.htt");
  platform::ClearMessageBoxes();
  ASSERT_EQ(Command(40325), std::make_pair(TRUE, 0));
  EXPECT_EQ(MessageBoxTexts(), std::vector<std::string>{"Unable to open web template file"});
  EXPECT_FALSE(fs::exists(dir_ / "project" / "Web" / "game.kwc"));
  EXPECT_FALSE(fs::exists(dir_ / "project" / "Web" / "Main.kwc"));
  EXPECT_TRUE(doc->needsWebSave);
}

}  // namespace web_save_road
