// The Browser showing a unit read from a geometry file on a virtual
// display: the desktop shows the tool's main window, with the Browser and
// its properties pane, as its headless pixels are (the same program's
// screenshot), and File clicked and Exit typed with xdotool end the run
// with 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "presenter/DisplayTools.h"
#include "support/PngReader.h"

namespace {

namespace fs = std::filesystem;
using displaytest::ReadText;
using displaytest::Spawn;
using displaytest::ToolOutput;
using displaytest::WaitFor;

TEST(BrowserWindowTest, ShowsAUnitReadFromAFileAsItsHeadlessPixels) {
  const fs::path root = fs::temp_directory_path() / ("revuriz-browser-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "runtime");
  fs::create_directories(root / "bin");
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_RUNTIME_DIR", (root / "runtime").string()}};
  // Both starts run a copy of the probe in a folder of its own, beside
  // which it keeps its preference files, and read a copy of the file.
  const fs::path program = root / "bin" / "revuriz-browser-probe";
  fs::copy_file(KEMRA_BROWSER_PROBE_PROGRAM, program);
  const fs::path model = root / "ClassChange.mdl";
  fs::copy_file(fs::path(KEMRA_FRAME_TEST_DATA) / "ClassChange.mdl", model);

  const fs::path headless = root / "browser.png";
  const pid_t shot = Spawn({program.string(), "shot", model.string(), "--screenshot", headless.string()}, env,
                           root / "shot-out.txt", root / "shot-err.txt");
  ASSERT_EQ(WaitFor(shot, 30000), 0) << ReadText(root / "shot-err.txt");
  PngImage picture;
  ASSERT_TRUE(ReadPng(headless.string(), &picture));
  EXPECT_GE(picture.width, 200);

  const pid_t tool =
      Spawn({program.string(), "shown", model.string()}, env, root / "out.txt", root / "err.txt");
  ASSERT_GT(tool, 0);
  const std::string window = displaytest::FindDesktopWindow("^Kemra Revuriz$", root, 20);
  ASSERT_FALSE(window.empty()) << ReadText(root / "err.txt");
  int left = -1, top = -1;
  std::string geometry;
  displaytest::DesktopWindowCorner(window, root, &left, &top, &geometry);
  const int unlike = displaytest::WaitForPicture(picture, left, top, root, 30);

  // File in the menu bar (its text lies 26, 35 from the window's corner),
  // then Exit by its letter x in the popup, once it shows.
  displaytest::RunTool(
      {"xdotool", "mousemove", std::to_string(left + 26), std::to_string(top + 35), "click", "1"});
  const auto opened = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ToolOutput({"xdotool", "search", "--name", "^Kemra$"}, root).empty() &&
         std::chrono::steady_clock::now() < opened)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  displaytest::RunTool({"xdotool", "key", "x"});
  const int status = WaitFor(tool, 20000);

  EXPECT_GE(left, 0) << geometry;
  EXPECT_EQ(unlike, 0);
  EXPECT_EQ(status, 0) << ReadText(root / "err.txt");
  if (!std::getenv("KEMRA_REVURIZ_KEEP")) fs::remove_all(root);
}

}  // namespace
