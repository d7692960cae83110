// The project window's road through revuriz --window on a virtual display,
// as a user takes it with xdotool: the tool opens a copy of the test project
// (tests/data/revuriz/project) from its command line; the main package is
// chosen in the project window's tree and Project > Add Files... opens the
// multiple-selection file dialog, where the media folder's path and then
// five quoted names are typed (a WAV of sox, an MP3 of lame, a BMP and a
// JPEG of ImageMagick, a MIDI file of mido, written at build time by
// make_media.sh; its DXF of ezdxf is not among them, since the file type
// probe takes no DXF file yet); File > Save saves the project, Project >
// Save Web Files writes the web files, and Project > Run (a question to save
// a project still changed answered Yes) hands the page to the browser, which here is argv_recorder, set as
// the settings store's command for ".htm". kemra-play plays the main web file that page names ("Load Main",
// exit 0), and the saved project names the five items. Then the saved project is opened again, once headless
// with
// --screenshot and once in a window on the display: the main window, with the project window in it, shows on
// the display as the headless pixels hold it (both pictures are kept in KEMRA_PNG_DIR when it is set).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "presenter/DisplayTools.h"
#include "presenter/ToolRoad.h"
#include "support/PngReader.h"

namespace {

namespace fs = std::filesystem;
using displaytest::DesktopWindows;
using displaytest::LinuxPath;
using displaytest::ReadText;
using displaytest::RunTool;
using displaytest::SettingsText;
using displaytest::Spawn;
using displaytest::ToolOutput;
using displaytest::WaitFor;
using displaytest::WaitUntil;

// The media Add Files takes, by the programs that made them.
const char* const kAddedMedia[] = {"chime.wav", "song.mp3", "banner.bmp", "photo.jpg", "tune.mid"};
// The items they become.
const char* const kAddedItems[] = {"chime", "song", "banner", "photo", "tune"};

// The project window's row of the main package (the second row of its
// tree, below the project's), from the frame's corner.
constexpr int kMainPackageX = 75;
constexpr int kMainPackageY = 112;

class ProjectWindowRoad : public displaytest::ToolRoad {
 protected:
  void SetUp() override {
    MakeRoot("revuriz-project-window", {"add", "frames"});
    fs::copy(KEMRA_PROJECT_FIXTURE, root / "project", fs::copy_options::recursive);
    for (const char* file : kAddedMedia)
      fs::copy_file(fs::path(KEMRA_PROJECT_MEDIA) / file, root / "add" / file);
    // The browser registered for ".htm" is the recorder.
    std::ofstream(root / "home" / "config" / "kemra" / "settings.reg")
        << "[HKEY_CLASSES_ROOT\\.htm]\n=sz:kemrapage\n"
        << "[HKEY_CLASSES_ROOT\\kemrapage\\shell\\open\\command]\n=sz:"
        << SettingsText(std::string("\"") + KEMRA_RECORDER_PROGRAM + "\" \"%1\"") << "\n";
  }
  // The tool in a window on the project; the frame once its title names the
  // project (it is open and built).
  void Start(const std::string& desktop) {
    StartTool(
        {KEMRA_REVURIZ_PROGRAM, "--window", "--desktop", desktop, (root / "project" / "game.bld").string()},
        desktop, "game\\.bld$");
  }
};

TEST_F(ProjectWindowRoad, AddedMediaSavedForTheWebPlayAndTheWindowShowsAsItsHeadlessPixels) {
  ASSERT_NO_FATAL_FAILURE(Start("pwroad"));

  // The main package chosen in the project window's tree, then Project >
  // Add Files...: the folder's path, then the names.
  RunTool({"xdotool", "mousemove", std::to_string(left + kMainPackageX), std::to_string(top + kMainPackageY),
           "click", "1"});
  ASSERT_NO_FATAL_FAILURE(ProjectItem("f"));
  ASSERT_FALSE(displaytest::FindDesktopWindow("^Add files$", root, 20).empty())
      << ReadText(root / "pwroad.err");
  RunTool({"xdotool", "type", "--delay", "20", (root / "add").string()});
  RunTool({"xdotool", "key", "Return"});
  std::string names;
  for (const char* file : kAddedMedia) names += std::string("\"") + file + "\" ";
  RunTool({"xdotool", "type", "--delay", "20", names});
  RunTool({"xdotool", "key", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return DesktopWindows("^Add files$", root).empty(); }, 30));

  // File > Save; Project > Save Web Files; Project > Run hands the page to
  // the browser.
  ASSERT_NO_FATAL_FAILURE(FileItem("s"));
  ASSERT_NO_FATAL_FAILURE(ProjectItem(nullptr, "Save Web Files"));
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(root / "project" / "Web" / "default.html"); }, 60))
      << ReadText(root / "pwroad.err");
  ASSERT_NO_FATAL_FAILURE(ProjectItem("r"));
  // A project still changed is saved first: its question is answered with
  // Enter (Yes).
  if (WaitUntil([&] { return Asked() || fs::exists(root / "browser.argv"); }, 30) && Asked())
    RunTool({"xdotool", "key", "Return"});
  const bool browsed = WaitUntil([&] { return fs::exists(root / "browser.argv"); }, 60);
  if (!browsed) Screen("project-window-no-browser.png");
  ASSERT_TRUE(browsed) << ReadText(root / "pwroad.err");
  ASSERT_NO_FATAL_FAILURE(Exit("pwroad"));

  // The browser was given the page alone: argv[0], then its path.
  std::vector<std::string> argv;
  {
    const std::string record = ReadText(root / "browser.argv");
    for (size_t at = 0; at < record.size();) {
      const size_t end = record.find('\0', at);
      argv.push_back(record.substr(at, end - at));
      at = end == std::string::npos ? record.size() : end + 1;
    }
  }
  ASSERT_EQ(argv.size(), 2u);
  const fs::path page = LinuxPath(argv[1]);
  EXPECT_EQ(page, root / "project" / "Web" / "default.html");
  const std::string pageText = ReadText(page);

  // The main web file the page names plays.
  const size_t kwc = pageText.find(".kwc");
  ASSERT_NE(kwc, std::string::npos) << pageText;
  const size_t from = pageText.find_last_of("\"'=/\\ ", kwc) + 1;
  const fs::path mainFile = page.parent_path() / pageText.substr(from, kwc + 4 - from);
  ASSERT_TRUE(fs::exists(mainFile)) << mainFile;
  const pid_t play =
      Spawn({KEMRA_PLAY_PROGRAM, mainFile.string(), "--frames", "5", "--out", (root / "frames").string()},
            {{"XDG_RUNTIME_DIR", (root / "runtime").string()}}, root / "play.out", root / "play.err");
  EXPECT_EQ(WaitFor(play, 60000), 0) << ReadText(root / "play.err");
  EXPECT_EQ(ReadText(root / "play.out"), "Load Main\n");

  // The saved project names the added items and their files.
  const std::string saved = ReadText(root / "project" / "game.bld");
  for (const char* item : kAddedItems)
    EXPECT_NE(saved.find(std::string("hName, \"") + item + "\""), std::string::npos) << item;
  for (const char* file : kAddedMedia) {
    EXPECT_NE(saved.find(std::string("add\\\\") + file), std::string::npos) << file;
  }

  // The saved project again: headless, then in a window.
  const fs::path headless = root / "project-window-headless.png";
  const pid_t shot = Spawn({KEMRA_REVURIZ_PROGRAM, "--desktop", "pwshot", "--screenshot", headless.string(),
                            (root / "project" / "game.bld").string()},
                           Environment(), root / "shot.out", root / "shot.err");
  ASSERT_GT(shot, 0);
  // The picture is written at the first idle; the run then ends unless a
  // question it cannot ask keeps it.
  PngImage written;
  EXPECT_TRUE(WaitUntil([&] { return ReadPng(headless.string(), &written); }, 60))
      << ReadText(root / "shot.err");
  WaitFor(shot, 5000);
  PngImage picture;
  ASSERT_TRUE(ReadPng(headless.string(), &picture));
  displaytest::KeepPicture(headless, "project-window-headless.png");

  ASSERT_NO_FATAL_FAILURE(Start("pwagain"));
  const int unlike = displaytest::WaitForPicture(picture, left, top, root, 30);
  displaytest::KeepPicture(root / "screen.png", "project-window-display.png");
  EXPECT_EQ(unlike, 0);
  ASSERT_NO_FATAL_FAILURE(Exit("pwagain"));
}

}  // namespace
