// The model document on a virtual display: revuriz-model-probe opens a
// model's document with the model's layer hidden (two units), the desktop
// shows the main window as the probe's headless screenshot has it, and a
// person choosing Edit > Undo with xdotool (a click on Edit in the menu
// bar, then the item's letter u) shows the units again, the probe saying
// so; File > Exit ends the run with 0. With KEMRA_TEST_PICTURES naming a
// folder, the screen after the undo goes there as PNG.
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

// Asks until the file holds the text or `seconds` pass.
bool WaitForText(const fs::path& file, const std::string& text, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (ReadText(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// A click on the menu bar's title at x from the window's corner (the
// titles' text lies 35 below it), the popup waited for, then the item's
// letter; false when no popup showed.
bool MenuItem(int left, int top, int x, const char* letter, const fs::path& scratch) {
  displaytest::RunTool(
      {"xdotool", "mousemove", std::to_string(left + x), std::to_string(top + 35), "click", "1"});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ToolOutput({"xdotool", "search", "--name", "^Kemra$"}, scratch).empty()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  displaytest::RunTool({"xdotool", "key", letter});
  return true;
}

TEST(LayerUndoTest, EditUndoFromTheMenuBarShowsTheHiddenLayersUnits) {
  const fs::path root = fs::temp_directory_path() / ("revuriz-layer-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "runtime");
  fs::create_directories(root / "bin");
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_RUNTIME_DIR", (root / "runtime").string()}};
  // Both starts run a copy of the probe in a folder of its own, beside
  // which it keeps its preference files.
  const fs::path program = root / "bin" / "revuriz-model-probe";
  fs::copy_file(KEMRA_MODEL_PROBE_PROGRAM, program);

  const fs::path headless = root / "layer.png";
  const pid_t shot = Spawn({program.string(), "shot", "--screenshot", headless.string()}, env,
                           root / "shot-out.txt", root / "shot-err.txt");
  ASSERT_EQ(WaitFor(shot, 30000), 0) << ReadText(root / "shot-err.txt");
  EXPECT_EQ(ReadText(root / "shot-out.txt"), "hidden 2\n");
  PngImage picture;
  ASSERT_TRUE(ReadPng(headless.string(), &picture));

  const pid_t tool = Spawn({program.string(), "shown"}, env, root / "out.txt", root / "err.txt");
  ASSERT_GT(tool, 0);
  const std::string window = displaytest::FindDesktopWindow("^Kemra Revuriz$", root, 20);
  ASSERT_FALSE(window.empty()) << ReadText(root / "err.txt");
  int left = -1, top = -1;
  std::string geometry;
  displaytest::DesktopWindowCorner(window, root, &left, &top, &geometry);
  const int unlike = displaytest::WaitForPicture(picture, left, top, root, 30);
  const bool hidden = WaitForText(root / "out.txt", "hidden 2\n", 20);

  // Edit's title lies 64 from the corner, File's 26.
  const bool undoChosen = MenuItem(left, top, 64, "u", root);
  const bool shown = WaitForText(root / "out.txt", "hidden 0\n", 20);
  if (const char* folder = std::getenv("KEMRA_TEST_PICTURES"))
    displaytest::RunTool(
        {"import", "-window", "root", "PNG24:" + (fs::path(folder) / "layer-undone.png").string()});
  const bool exitChosen = MenuItem(left, top, 26, "x", root);
  const int status = WaitFor(tool, 20000);

  EXPECT_GE(left, 0) << geometry;
  EXPECT_EQ(unlike, 0);
  EXPECT_TRUE(hidden) << ReadText(root / "out.txt");
  EXPECT_TRUE(undoChosen) << "the Edit menu opened as a popup window";
  EXPECT_TRUE(shown) << ReadText(root / "out.txt");
  EXPECT_EQ(ReadText(root / "out.txt"), "hidden 2\nhidden 0\n");
  EXPECT_TRUE(exitChosen);
  EXPECT_EQ(status, 0) << ReadText(root / "err.txt");
  if (!std::getenv("KEMRA_REVURIZ_KEEP")) fs::remove_all(root);
}

}  // namespace
