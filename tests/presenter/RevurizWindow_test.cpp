// revuriz --window on a virtual display: the desktop shows the main window
// as its headless pixels are (the same program's --screenshot, as a new
// user would try it first), and File clicked and Exit typed with xdotool
// end the run with 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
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

TEST(RevurizWindowTest, ShowsTheMainWindowAndExitsFromItsMenu) {
  const fs::path root = fs::temp_directory_path() / ("revuriz-window-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "runtime");
  fs::create_directories(root / "bin");
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_RUNTIME_DIR", (root / "runtime").string()}};
  // Both starts run a copy of the tool in a folder of its own: the tool
  // keeps its preference files beside the program, where other runs of the
  // built program write theirs, and a start between the two would change
  // the windows the second one shows.
  const fs::path program = root / "bin" / "revuriz";
  fs::copy_file(KEMRA_REVURIZ_PROGRAM, program);

  // Headless first: the picture of the main window at the first idle.
  const fs::path headless = root / "main.png";
  const pid_t shot = Spawn({program.string(), "--desktop", "shot", "--screenshot", headless.string()}, env,
                           root / "shot-out.txt", root / "shot-err.txt");
  ASSERT_EQ(WaitFor(shot, 30000), 0) << ReadText(root / "shot-err.txt");
  PngImage picture;
  ASSERT_TRUE(ReadPng(headless.string(), &picture));
  EXPECT_GE(picture.width, 200);

  const pid_t tool =
      Spawn({program.string(), "--window", "--desktop", "shown"}, env, root / "out.txt", root / "err.txt");
  ASSERT_GT(tool, 0);
  // The desktop window, found by its title.
  const std::string window = displaytest::FindDesktopWindow("^Kemra Revuriz$", root, 20);
  ASSERT_FALSE(window.empty()) << ReadText(root / "err.txt");
  int left = -1, top = -1;
  std::string geometry;
  displaytest::DesktopWindowCorner(window, root, &left, &top, &geometry);
  const std::string title = ToolOutput({"xdotool", "getwindowname", window}, root);
  const int unlike = displaytest::WaitForPicture(picture, left, top, root, 30);

  // A click on File in the menu bar (its text lies 26, 35 from the
  // window's corner), then Exit by its letter x in the popup.
  displaytest::RunTool(
      {"xdotool", "mousemove", std::to_string(left + 26), std::to_string(top + 35), "click", "1"});
  // The popup, waited for: a loaded machine may take seconds to show it.
  std::string popups;
  const auto opened = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (popups.empty() && std::chrono::steady_clock::now() < opened) {
    popups = ToolOutput({"xdotool", "search", "--name", "^Kemra$"}, root);
    if (popups.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  displaytest::RunTool({"xdotool", "key", "x"});
  const int status = WaitFor(tool, 20000);

  EXPECT_EQ(title, "Kemra Revuriz\n");
  EXPECT_FALSE(popups.empty()) << "the File menu opened as a popup window";
  EXPECT_GE(left, 0) << geometry;
  EXPECT_EQ(unlike, 0);
  EXPECT_EQ(status, 0) << ReadText(root / "err.txt");
  if (!std::getenv("KEMRA_REVURIZ_KEEP")) fs::remove_all(root);
}

}  // namespace
