// revuriz --screenshot on a desktop and configuration of its own: the main
// window at the first idle (the frame, its menu bar, the tool palette and
// the panels the tool opens at start, a palette's title after its pin box)
// is the picture in tests/data/revuriz/main_window.png, pixel for pixel.
// Moving code between the tool and its window framework must not change
// what the tool draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/PngReader.h"
#include "tests/support/SpawnProgram.h"

namespace {

namespace fs = std::filesystem;

TEST(Screenshot, MainWindowAtFirstIdleIsTheGoldenPicture) {
  const fs::path root = fs::path(::testing::TempDir()) / ("revuriz-shot-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* folder : {"bin", "config", "cache", "runtime"}) fs::create_directories(root / folder);
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  // No preferences, settings or caches of earlier runs: the tool starts as
  // on a new user's machine, with configuration and cache folders of its
  // own (where its preference files go), from a copy in a folder of its own
  // with no preference file beside it (one there is read as the shipped
  // defaults).
  const fs::path program = root / "bin" / "revuriz";
  fs::copy_file(KEMRA_REVURIZ_PROGRAM, program);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_CONFIG_HOME", (root / "config").string()},
      {"XDG_CACHE_HOME", (root / "cache").string()},
      {"XDG_RUNTIME_DIR", (root / "runtime").string()}};
  const fs::path shot = root / "main.png";
  const pid_t tool = testspawn::Spawn(
      {program.string(), "--desktop", "shot-" + std::to_string(::getpid()), "--screenshot", shot.string()},
      env, root / "out.txt", root / "err.txt");
  ASSERT_GT(tool, 0);
  ASSERT_EQ(testspawn::WaitFor(tool, 30000), 0) << testspawn::ReadText(root / "err.txt");

  PngImage got, want;
  ASSERT_TRUE(ReadPng(shot.string(), &got));
  ASSERT_TRUE(ReadPng(KEMRA_TEST_DATA "/revuriz/main_window.png", &want));
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  size_t wrong = 0, first = 0;
  for (size_t i = 0; i < want.rgb.size(); i += 3)
    if (got.rgb[i] != want.rgb[i] || got.rgb[i + 1] != want.rgb[i + 1] || got.rgb[i + 2] != want.rgb[i + 2])
      if (wrong++ == 0) first = i / 3;
  EXPECT_EQ(wrong, 0u) << "first at (" << first % static_cast<size_t>(want.width) << ", "
                       << first / static_cast<size_t>(want.width) << ")";
  fs::remove_all(root);
}

}  // namespace
