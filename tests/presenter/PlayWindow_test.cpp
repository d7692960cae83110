// kemra-play --window on the sample, on a virtual display: after --frames 20
// the window shows frame 20 as written to --out and stays so; a click on the
// cube reaches the script ("Clicked") and its tone reaches SDL's disk audio
// driver, silent before; a termination signal closes the window and the run
// ends with "Load Main" status 0, leaving no temporary content copy. The
// player's About dialog, chosen from the menu a right click opens, waits
// for the person, who closes it with a dialog key.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/WindowTree.h"
#include "presenter/DisplayTools.h"
#include "support/PngReader.h"

namespace {

namespace fs = std::filesystem;
using displaytest::ReadText;
using displaytest::Spawn;
using displaytest::ToolOutput;
using displaytest::WaitFor;

bool WaitForFile(const fs::path& path, int limitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The largest sample magnitude of 16-bit stereo bytes from `from` on.
int Loudest(const std::string& raw, size_t from) {
  int loudest = 0;
  for (size_t i = from & ~size_t{1}; i + 1 < raw.size(); i += 2) {
    const auto s =
        static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8));
    loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  }
  return loudest;
}

// Pixels of the frame unlike the screenshot where the window lies; every
// pixel when the window does not lie wholly on it.
int CountUnlike(const PngImage& frame, const PngImage& shot, int left, int top) {
  if (left < 0 || top < 0 || left + frame.width > shot.width || top + frame.height > shot.height)
    return frame.width * frame.height;
  int unlike = 0;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (frame.rgb[3 * (static_cast<size_t>(y) * frame.width + x) + c] !=
            shot.rgb[3 * (static_cast<size_t>(top + y) * shot.width + left + x) + c]) {
          ++unlike;
          break;
        }
  return unlike;
}

// Tries `probe` every 100 ms until it answers true or `limitMs` passed.
template <typename Probe>
bool Eventually(int limitMs, Probe probe) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!probe()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

TEST(PlayWindowTest, ShowsFrameTwentyAndAClickOnTheCubeSounds) {
  const fs::path root = fs::temp_directory_path() / ("kemra-play-window-" + std::to_string(getpid()));
  fs::remove_all(root);
  for (const char* folder : {"tmp", "data", "runtime", "frames"}) fs::create_directories(root / folder);
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path sound = root / "sound.raw";
  const pid_t play = Spawn({KEMRA_PLAY_PROGRAM, KEMRA_SAMPLE_CONTENT, "--window", "--frames", "20", "--out",
                            (root / "frames").string()},
                           {{"TMPDIR", (root / "tmp").string()},
                            {"XDG_DATA_HOME", (root / "data").string()},
                            {"XDG_RUNTIME_DIR", (root / "runtime").string()},
                            {"SDL_AUDIODRIVER", "disk"},
                            {"SDL_DISKAUDIOFILE", sound.string()}},
                           root / "stdout.txt", root / "stderr.txt");
  ASSERT_GT(play, 0);

  // Frame 20 written; the window, found by the program's process id, shows
  // it once the presenter's next turn has uploaded it.
  const bool framed = WaitForFile(root / "frames" / "frame-0020.png", 90000);
  const std::string ids = ToolOutput({"xdotool", "search", "--sync", "--pid", std::to_string(play)}, root);
  const std::string window = ids.substr(0, ids.find('\n'));
  const std::string geometry = ToolOutput({"xdotool", "getwindowgeometry", "--shell", window}, root);
  int left = -1, top = -1;
  std::istringstream lines(geometry);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("X=", 0) == 0) left = std::atoi(line.c_str() + 2);
    if (line.rfind("Y=", 0) == 0) top = std::atoi(line.c_str() + 2);
  }
  PngImage frame, shot;
  const fs::path shotPath = root / "shot.png";
  const bool read = framed && ReadPng((root / "frames" / "frame-0020.png").string(), &frame);
  int unlike = -1;
  Eventually(10000, [&] {
    shot = PngImage{};
    displaytest::RunTool({"import", "-window", "root", "PNG24:" + shotPath.string()});
    unlike = read && ReadPng(shotPath.string(), &shot) ? CountUnlike(frame, shot, left, top) : -1;
    return unlike == 0;
  });
  // The pump stopped after tick 20: the picture stays.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const bool stopped = !fs::exists(root / "frames" / "frame-0021.png");

  // The tone: nothing before the click, then sound. The disk driver writes
  // what a sound card would take, as it goes.
  const size_t before = fs::exists(sound) ? fs::file_size(sound) : 0;
  const int silence = Loudest(ReadText(sound), 0);
  displaytest::RunTool(
      {"xdotool", "mousemove", std::to_string(left + 160), std::to_string(top + 120), "click", "1"});
  int tone = 0;
  Eventually(10000, [&] {
    tone = Loudest(ReadText(sound), before);
    return tone > 1000;
  });
  kill(play, SIGTERM);  // closes the window, as its close button would
  const int status = WaitFor(play, 30000);

  ASSERT_TRUE(framed) << ReadText(root / "stderr.txt");
  ASSERT_TRUE(read);
  EXPECT_GE(left, 0) << geometry;
  EXPECT_EQ(unlike, 0);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(silence, 0);
  EXPECT_GT(tone, 1000);
  EXPECT_EQ(status, 0) << ReadText(root / "stderr.txt");
  EXPECT_EQ(ReadText(root / "stdout.txt"), "Load Main\nClicked\n");
  for (const auto& entry : fs::directory_iterator(root / "tmp"))
    EXPECT_NE(entry.path().filename().string().rfind("kmr", 0), 0u) << "left behind: " << entry.path();
  if (!std::getenv("KEMRA_PLAY_KEEP")) fs::remove_all(root);
}

// The About dialog a person opens from the right click's menu (About, its
// last item) is shown until they answer it: Escape (it has no Cancel
// button) or Enter (OK, its default button) closes it, and the player runs
// on. Its picture (kept with KEMRA_PLAY_KEEP) shows the dialog drawn on the
// face colour with its text dark in its upper left.
TEST(PlayWindowTest, TheAboutDialogWaitsForThePersonsKey) {
  const fs::path root = fs::temp_directory_path() / ("kemra-play-about-" + std::to_string(getpid()));
  fs::remove_all(root);
  for (const char* folder : {"tmp", "data", "runtime"}) fs::create_directories(root / folder);
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const pid_t play = Spawn({KEMRA_PLAY_PROGRAM, KEMRA_SAMPLE_CONTENT, "--window"},
                           {{"TMPDIR", (root / "tmp").string()},
                            {"XDG_DATA_HOME", (root / "data").string()},
                            {"XDG_RUNTIME_DIR", (root / "runtime").string()},
                            {"SDL_AUDIODRIVER", "disk"},
                            {"SDL_DISKAUDIOFILE", (root / "sound.raw").string()}},
                           root / "stdout.txt", root / "stderr.txt");
  ASSERT_GT(play, 0);
  const std::string window = displaytest::FindDesktopWindow("^Kemra Player$", root, 60);
  ASSERT_FALSE(window.empty()) << ReadText(root / "stderr.txt");
  int left = -1, top = -1;
  displaytest::DesktopWindowCorner(window, root, &left, &top);
  // The menu comes once the content is loaded.
  ASSERT_TRUE(Eventually(60000, [&] { return ReadText(root / "stdout.txt") == "Load Main\n"; }));
  const auto aboutShown = [&] {
    return !ToolOutput({"xdotool", "search", "--name", "^About Kemra Player$"}, root).empty();
  };

  for (const char* key : {"Escape", "Return"}) {
    SCOPED_TRACE(key);
    displaytest::RunTool(
        {"xdotool", "mousemove", std::to_string(left + 60), std::to_string(top + 60), "click", "3"});
    ASSERT_TRUE(Eventually(20000, [&] {
      return !ToolOutput({"xdotool", "search", "--name", "^Kemra$"}, root).empty();
    }));
    displaytest::RunTool({"xdotool", "key", "Up", "Return"});
    ASSERT_TRUE(Eventually(20000, aboutShown)) << ReadText(root / "stderr.txt");
    const std::string about = displaytest::FindDesktopWindow("^About Kemra Player$", root, 5);
    PngImage picture;
    const fs::path shot = root / (std::string("about-") + key + ".png");
    const uint32_t face = GetSysColor(COLOR_BTNFACE);  // 0x00BBGGRR, as the player's window system has it
    int faced = 0, dark = 0;
    Eventually(10000, [&] {
      picture = PngImage{};
      displaytest::RunTool({"import", "-window", about, "PNG24:" + shot.string()});
      if (!ReadPng(shot.string(), &picture)) return false;
      faced = dark = 0;
      for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x) {
          const uint8_t* p = &picture.rgb[3 * (static_cast<size_t>(y) * picture.width + x)];
          if (p[0] == (face & 0xFF) && p[1] == ((face >> 8) & 0xFF) && p[2] == ((face >> 16) & 0xFF)) ++faced;
          if (y >= 24 && y < picture.height / 4 && x < picture.width / 2 && p[0] < 64 && p[1] < 64 &&
              p[2] < 64)
            ++dark;
        }
      return faced > picture.width * picture.height / 3 && dark > 50;
    });
    EXPECT_GT(faced, picture.width * picture.height / 3);
    EXPECT_GT(dark, 50);
    // Still there a while later: nobody answered yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(aboutShown());
    displaytest::RunTool({"xdotool", "key", key});
    EXPECT_TRUE(Eventually(20000, [&] { return !aboutShown(); }));
  }
  kill(play, SIGTERM);
  const int status = WaitFor(play, 30000);
  EXPECT_EQ(status, 0) << ReadText(root / "stderr.txt");
  EXPECT_EQ(ReadText(root / "stdout.txt"), "Load Main\n");
  if (!std::getenv("KEMRA_PLAY_KEEP")) fs::remove_all(root);
}

}  // namespace
