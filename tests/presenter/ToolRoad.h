// The fixture of the tool's roads on a virtual display: a folder of the
// test's own (a home with the user folders, a run-time folder), the tool
// started in a window with that environment, its menu bar driven with
// xdotool, and its end by File > Exit.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "presenter/DisplayTools.h"

namespace displaytest {

// Where the bar's File, Project and Window texts lie from the frame's
// corner.
constexpr int kFileMenuX = 26;
constexpr int kProjectMenuX = 114;
constexpr int kWindowMenuX = 507;

class ToolRoad : public ::testing::Test {
 protected:
  // The test's folder under the temporary folder, made afresh, with the
  // user folders the tool's environment names and `more` below it.
  void MakeRoot(const std::string& name, const std::vector<std::string>& more = {}) {
    root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    for (const char* folder : {"home/config/kemra", "home/data", "home/cache", "runtime"})
      std::filesystem::create_directories(root / folder);
    for (const std::string& folder : more) std::filesystem::create_directories(root / folder);
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
  }
  void TearDown() override {
    if (tool > 0) {
      kill(tool, SIGTERM);
      WaitFor(tool, 5000);
    }
    if (!root.empty() && !std::getenv("KEMRA_REVURIZ_KEEP")) std::filesystem::remove_all(root);
  }
  std::vector<std::pair<std::string, std::string>> Environment() const {
    return {{"HOME", (root / "home").string()},
            {"XDG_CONFIG_HOME", (root / "home" / "config").string()},
            {"XDG_DATA_HOME", (root / "home" / "data").string()},
            {"XDG_CACHE_HOME", (root / "home" / "cache").string()},
            {"XDG_RUNTIME_DIR", (root / "runtime").string()},
            {"KEMRA_ARGV_RECORD", (root / "browser.argv").string()}};
  }
  // The tool started by `args`, its output in DESKTOP.out and DESKTOP.err;
  // the frame once its title matches `title` (a project named there is open
  // and built).
  void StartTool(const std::vector<std::string>& args, const std::string& desktop, const std::string& title) {
    tool = Spawn(args, Environment(), root / (desktop + ".out"), root / (desktop + ".err"));
    ASSERT_GT(tool, 0);
    frame = FindDesktopWindow(title, root, 60);
    ASSERT_FALSE(frame.empty()) << ReadText(root / (desktop + ".err"));
    DesktopWindowCorner(frame, root, &left, &top);
  }
  // A click on a menu of the frame's bar (its text at x, 35 from the
  // window's corner): its popup window, once it shows. The click waits out
  // the double-click time (500 ms) since the last one: a second click on a
  // menu's title soon after the one that opened it would close it again.
  std::string OpenMenu(int x) {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::vector<std::string> before = DesktopWindows("^Kemra$", root);
    RunTool({"xdotool", "mousemove", std::to_string(left + x), std::to_string(top + 35), "click", "1"});
    return NewPopup(before, root, 20);
  }
  // An item of a menu of the bar: by its letter, or clicked in its row.
  void MenuItem(int x, const std::string& title, const char* letter, const std::string& text = "") {
    const std::string popup = OpenMenu(x);
    if (popup.empty()) Screen("no-menu.png");
    ASSERT_FALSE(popup.empty()) << title;
    if (letter) {
      RunTool({"xdotool", "key", letter});
    } else {
      const int middle = MenuItemMiddle(title, text);
      ASSERT_GT(middle, 0) << text;
      int px = -1, py = -1;
      DesktopWindowCorner(popup, root, &px, &py);
      RunTool({"xdotool", "mousemove", std::to_string(px + 40), std::to_string(py + middle), "click", "1"});
    }
    // The next click goes to the tool once the popup has gone: one made
    // while it closes is lost.
    WaitUntil(
        [&] {
          for (const std::string& w : DesktopWindows("^Kemra$", root))
            if (w == popup) return false;
          return true;
        },
        30);
  }
  void FileItem(const char* letter) { MenuItem(kFileMenuX, "&File", letter); }
  void ProjectItem(const char* letter, const std::string& text = "") {
    MenuItem(kProjectMenuX, "&Project", letter, text);
  }
  // Whether a question of the tool (a window of its caption beside the
  // frame) is shown.
  bool Asked() {
    for (const std::string& w : DesktopWindows("^Kemra Revuriz$", root))
      if (w != frame) return true;
    return false;
  }
  // File > Exit ends the run with 0; a question on the way (the web files
  // are out of date once the project was built) is answered with Enter (Yes).
  void Exit(const std::string& desktop) {
    ASSERT_NO_FATAL_FAILURE(FileItem("x"));
    int status = -1;
    const bool ended = WaitUntil(
        [&] {
          if (waitpid(tool, &status, WNOHANG) == tool) return true;
          if (Asked()) {
            RunTool({"xdotool", "key", "Return"});
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
          }
          return false;
        },
        30);
    if (!ended) Screen(desktop + "-no-exit.png");
    ASSERT_TRUE(ended) << ReadText(root / (desktop + ".err"));
    tool = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(root / (desktop + ".err"));
  }
  // The screen kept for a person, when a step did not end as it should.
  void Screen(const std::string& name) {
    const std::filesystem::path shot = root / name;
    RunTool({"import", "-window", "root", "PNG24:" + shot.string()});
    KeepPicture(shot, name);
  }

  std::filesystem::path root;
  pid_t tool = -1;
  std::string frame;
  int left = -1, top = -1;
};

}  // namespace displaytest
