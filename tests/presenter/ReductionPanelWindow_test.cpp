// The Polygon Reduction panel on a virtual display: revuriz-reduce-probe
// opens it on a new project's World with nine vertices of a grid selected;
// the desktop shows the main window, with the panel, as the probe's
// headless screenshot has it. Both pictures are kept in KEMRA_PNG_DIR when
// it is set. The shown run is ended by its process id: its new project
// would ask to be saved.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "presenter/DisplayTools.h"
#include "support/PngReader.h"

namespace {

namespace fs = std::filesystem;
using displaytest::ReadText;
using displaytest::Spawn;
using displaytest::WaitFor;

TEST(ReductionPanelWindowTest, ThePanelShowsAsItsHeadlessPixels) {
  const fs::path root = fs::temp_directory_path() / ("revuriz-reduce-" + std::to_string(getpid()));
  fs::remove_all(root);
  for (const char* folder : {"runtime", "bin", "shot", "shown"}) fs::create_directories(root / folder);
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_RUNTIME_DIR", (root / "runtime").string()}};
  // Both starts run a copy of the probe in a folder of its own, beside
  // which it keeps its preference files, each with a project folder.
  const fs::path program = root / "bin" / "revuriz-reduce-probe";
  fs::copy_file(KEMRA_REDUCE_PROBE_PROGRAM, program);

  const fs::path headless = root / "reduce-headless.png";
  const pid_t shot =
      Spawn({program.string(), "shot", (root / "shot").string(), "--screenshot", headless.string()}, env,
            root / "shot-out.txt", root / "shot-err.txt");
  ASSERT_GT(shot, 0);
  PngImage picture;
  EXPECT_TRUE(displaytest::WaitUntil([&] { return ReadPng(headless.string(), &picture); }, 60))
      << ReadText(root / "shot-err.txt");
  WaitFor(shot, 5000);
  ASSERT_TRUE(ReadPng(headless.string(), &picture));
  EXPECT_EQ(ReadText(root / "shot-out.txt"), "panel\n");
  displaytest::KeepPicture(headless, "reduction-panel-headless.png");

  const pid_t tool =
      Spawn({program.string(), "shown", (root / "shown").string()}, env, root / "out.txt", root / "err.txt");
  ASSERT_GT(tool, 0);
  const std::string window = displaytest::FindDesktopWindow("^Kemra Revuriz", root, 20);
  int left = -1, top = -1;
  std::string geometry;
  if (!window.empty()) displaytest::DesktopWindowCorner(window, root, &left, &top, &geometry);
  const int unlike = window.empty() ? -1 : displaytest::WaitForPicture(picture, left, top, root, 30);
  displaytest::KeepPicture(root / "screen.png", "reduction-panel-display.png");
  kill(tool, SIGTERM);
  WaitFor(tool, 10000);

  EXPECT_FALSE(window.empty()) << ReadText(root / "err.txt");
  EXPECT_GE(left, 0) << geometry;
  EXPECT_EQ(unlike, 0);
  EXPECT_EQ(ReadText(root / "out.txt"), "panel\n");
  if (!std::getenv("KEMRA_REVURIZ_KEEP")) fs::remove_all(root);
}

}  // namespace
