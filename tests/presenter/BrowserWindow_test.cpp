// The Browser showing a unit read from a geometry file on a virtual
// display: the headless pixels (the same program's screenshot) show the
// properties pane's chooser with the unit's class and the list's rows, the
// desktop shows the tool's main window, with the Browser and its pane, as
// those pixels are, and File clicked and Exit typed with xdotool end the
// run with 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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

// Whether the picture's pixel is text (dark) or a field's or the list's
// ground (white).
bool Dark(const PngImage& p, int x, int y) {
  const uint8_t* c = &p.rgb[3 * (static_cast<size_t>(y) * p.width + x)];
  return c[0] < 96 && c[1] < 96 && c[2] < 96;
}
bool White(const PngImage& p, int x, int y) {
  const uint8_t* c = &p.rgb[3 * (static_cast<size_t>(y) * p.width + x)];
  return c[0] == 255 && c[1] == 255 && c[2] == 255;
}

// What the Browser shows where the probe says its chooser and list lie:
// the chooser's white field holds the unit's class name as dark text, and
// every row the list has room for shows its name in the name column.
void ExpectBrowserContent(const PngImage& picture, const std::string& places) {
  char text[64] = {};
  int box[4] = {}, list[4] = {}, rowHeight = 0;
  ASSERT_EQ(std::sscanf(places.c_str(), "chooser %63s %d %d %d %d list %d %d %d %d %d", text, &box[0],
                        &box[1], &box[2], &box[3], &list[0], &list[1], &list[2], &list[3], &rowHeight),
            10)
      << places;
  EXPECT_STREQ(text, "Geometry");
  for (const int* r : {box, list})
    ASSERT_TRUE(r[0] >= 0 && r[1] >= 0 && r[2] <= picture.width && r[3] <= picture.height && r[0] < r[2] &&
                r[1] < r[3])
        << places;
  // The field lies left of the drop button (16 pixels wide).
  int white = 0, ink = 0;
  for (int y = box[1] + 2; y < box[3] - 2; ++y)
    for (int x = box[0] + 2; x < box[2] - 18; ++x) {
      white += White(picture, x, y) ? 1 : 0;
      ink += Dark(picture, x, y) ? 1 : 0;
    }
  EXPECT_GT(white, (box[2] - box[0] - 20) * (box[3] - box[1] - 4) / 2);
  EXPECT_GT(ink, 20);
  ASSERT_GT(rowHeight, 0);
  int lines = 0;
  bool inLine = false;
  for (int y = list[1]; y < list[3]; ++y) {
    bool dark = false;
    for (int x = list[0]; x < (list[0] + list[2]) / 2 && !dark; ++x) dark = Dark(picture, x, y);
    if (dark && !inLine) ++lines;
    inLine = dark;
  }
  EXPECT_GE(lines, (list[3] - list[1]) / rowHeight - 1);
}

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
  ExpectBrowserContent(picture, ReadText(root / "shot-out.txt"));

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
