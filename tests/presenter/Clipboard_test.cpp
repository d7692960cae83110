// The clipboard's text and the desktop's on a virtual display: text copied
// (Ctrl+C typed with xdotool) from an edit field of the tool is what xclip
// reads from the desktop's clipboard, and text xclip puts there pastes
// (Ctrl+V) into the field, code page 1252 and UTF-8 converted both ways.
// Skipped without xclip.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "presenter/DisplayTools.h"

namespace {

namespace fs = std::filesystem;
using displaytest::ReadText;
using displaytest::RunTool;
using displaytest::Spawn;
using displaytest::ToolOutput;
using displaytest::WaitFor;

bool ClipToolPresent(const char* tool) {
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::istringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((fs::path(folder) / tool).c_str(), X_OK) == 0) return true;
  return false;
}

// Asks until `read` answers `wanted` or the time runs out; the last answer.
template <typename Read>
std::string ClipAwait(const std::string& wanted, int seconds, Read read) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string got;
  do {
    got = read();
    if (got == wanted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  return got;
}

TEST(ClipboardDisplayTest, TextGoesBetweenAnEditFieldAndTheDesktop) {
  if (!ClipToolPresent("xclip")) GTEST_SKIP() << "xclip is missing (scripts/setup installs it)";
  const fs::path root = fs::temp_directory_path() / ("revuriz-clip-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_RUNTIME_DIR", (root / "runtime").string()}};
  const fs::path field = root / "field.txt";

  // "Déjà vu €5" in code page 1252 inside the tool.
  const pid_t tool = Spawn({KEMRA_CLIP_PROBE_PROGRAM, "clip", field.string(),
                            "D\xE9j\xE0 vu \x80"
                            "5"},
                           env, root / "out.txt", root / "err.txt");
  ASSERT_GT(tool, 0);
  ASSERT_EQ(ClipAwait("D\xE9j\xE0 vu \x80"
                      "5",
                      20, [&] { return ReadText(field); }),
            "D\xE9j\xE0 vu \x80"
            "5")
      << ReadText(root / "err.txt");
  const std::string window = displaytest::FindDesktopWindow("^Kemra Revuriz$", root, 20);
  ASSERT_FALSE(window.empty()) << ReadText(root / "err.txt");
  // Keys go to the window under the pointer (no window manager), then to
  // the field, which has the focus with its whole text selected.
  int left = 0, top = 0;
  displaytest::DesktopWindowCorner(window, root, &left, &top);
  RunTool({"xdotool", "mousemove", std::to_string(left + 200), std::to_string(top + 5)});
  RunTool({"xdotool", "windowfocus", window});
  // The keys go after the focus has come: a loaded machine may take a while.
  const auto focused = [&] { return ToolOutput({"xdotool", "getwindowfocus"}, root); };
  EXPECT_EQ(ClipAwait(window + "\n", 20, focused), window + "\n");

  // Copy: the desktop reads the text as UTF-8.
  RunTool({"xdotool", "key", "ctrl+c"});
  const std::string copied = ClipAwait(
      "D\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC"
      "5",
      10, [&] {
        return ToolOutput({"xclip", "-o", "-selection", "clipboard"}, root);
      });
  EXPECT_EQ(copied,
            "D\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC"
            "5");

  // Paste: text xclip owns replaces the selected text in the field.
  { std::ofstream(root / "desktop.txt", std::ios::binary) << "from the desktop \xC3\xBC\xE2\x80\x93ok"; }
  ASSERT_EQ(RunTool({"xclip", "-i", "-selection", "clipboard", (root / "desktop.txt").string()}), 0);
  // The paste goes once xclip owns the clipboard, however long it takes.
  const auto offered = [&] { return ToolOutput({"xclip", "-o", "-selection", "clipboard"}, root); };
  EXPECT_EQ(ClipAwait("from the desktop \xC3\xBC\xE2\x80\x93ok", 20, offered),
            "from the desktop \xC3\xBC\xE2\x80\x93ok");
  RunTool({"xdotool", "key", "ctrl+v"});
  EXPECT_EQ(ClipAwait("from the desktop \xFC\x96ok", 10, [&] { return ReadText(field); }),
            "from the desktop \xFC\x96ok");

  kill(tool, SIGTERM);
  EXPECT_EQ(WaitFor(tool, 20000), 0) << ReadText(root / "err.txt");
  if (!std::getenv("KEMRA_REVURIZ_KEEP")) fs::remove_all(root);
}

}  // namespace
