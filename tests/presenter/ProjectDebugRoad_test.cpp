// Project > Debug through revuriz --window on a virtual display, chosen
// from the menu bar with xdotool on a copy of the project sample (its web
// files saved beside it): the tool starts the debugger from its own folder
// with the project's preview page, Web/default.html, as its one argument.
// Once the debugger there is argv_recorder standing in for it, which
// records what it was given; once it is the build's rarir, which shows the
// page's debug frame and names its document after the page.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "presenter/DisplayTools.h"
#include "presenter/ToolRoad.h"

namespace project_debug_road {

namespace fs = std::filesystem;
using displaytest::FindDesktopWindow;
using displaytest::LinuxPath;
using displaytest::ReadText;
using displaytest::RunTool;
using displaytest::ToolOutput;
using displaytest::WaitUntil;

class ProjectDebugRoad : public displaytest::ToolRoad {
 protected:
  void SetUp() override {
    MakeRoot("revuriz-project-debug", {"bin"});
    fs::copy(KEMRA_PROJECT_SAMPLE_FOLDER, root / "project", fs::copy_options::recursive);
  }
  void TearDown() override {
    if (debugger > 0) {
      kill(debugger, SIGKILL);
      debugger = -1;
    }
    ToolRoad::TearDown();
  }
  // The tool in a window on the project copy, from `program`; Project >
  // Debug from the menu bar, a question to save the project first answered
  // with Enter (Yes).
  void StartAndDebug(const fs::path& program, const std::string& desktop,
                     const std::function<bool()>& started) {
    StartTool(
        {program.string(), "--window", "--desktop", desktop, (root / "project" / "sample.bld").string()},
        desktop, "sample\\.bld$");
    if (HasFatalFailure()) {
      Screen(desktop + "-no-project.png");
      return;
    }
    ASSERT_NO_FATAL_FAILURE(ProjectItem(nullptr, "&Debug"));
    if (WaitUntil([&] { return Asked() || started(); }, 30) && Asked()) RunTool({"xdotool", "key", "Return"});
    const bool done = WaitUntil(started, 60);
    if (!done) Screen(desktop + "-no-debugger.png");
    ASSERT_TRUE(done) << ReadText(root / (desktop + ".err"));
  }

  pid_t debugger = -1;
};

TEST_F(ProjectDebugRoad, TheDebuggerBesideTheToolIsGivenThePreviewPage) {
  // The tool's own folder holds the stand-in under the debugger's name,
  // and the preview page's template as the build's folder has it.
  const fs::path program = root / "bin" / "revuriz";
  fs::copy_file(KEMRA_REVURIZ_PROGRAM, program);
  fs::copy(fs::path(KEMRA_REVURIZ_PROGRAM).parent_path() / "web", root / "bin" / "web",
           fs::copy_options::recursive);
  fs::copy_file(KEMRA_RECORDER_PROGRAM, root / "bin" / "rarir");
  const fs::path record = root / "browser.argv";
  ASSERT_NO_FATAL_FAILURE(StartAndDebug(program, "pdebug", [&] { return fs::exists(record); }));
  ASSERT_NO_FATAL_FAILURE(Exit("pdebug"));

  // Its name, the window option (the tool shows its windows on the
  // display, and so does the debugger it starts), then the page alone.
  std::vector<std::string> argv;
  const std::string text = ReadText(record);
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\0', at);
    argv.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  ASSERT_EQ(argv.size(), 3u) << text;
  EXPECT_EQ(fs::path(argv[0]), root / "bin" / "rarir");
  EXPECT_EQ(argv[1], "--window");
  EXPECT_EQ(fs::path(LinuxPath(argv[2])), root / "project" / "Web" / "default.html");
}

TEST_F(ProjectDebugRoad, TheBuildsDebuggerOpensThePage) {
  // The build's tool, whose folder holds the build's rarir.
  std::string debugFrame;
  ASSERT_NO_FATAL_FAILURE(StartAndDebug(KEMRA_REVURIZ_PROGRAM, "pdebugreal", [&] {
    debugFrame = FindDesktopWindow("^Debug: .*\\\\project\\\\Web\\\\default\\.html$", root, 0);
    return !debugFrame.empty();
  }));
  const std::string pid = ToolOutput({"xdotool", "getwindowpid", debugFrame}, root);
  debugger = std::atoi(pid.c_str());
  EXPECT_GT(debugger, 0) << pid;
  EXPECT_FALSE(FindDesktopWindow("^default\\.scp - Kemra Rarir", root, 30).empty());
  ASSERT_NO_FATAL_FAILURE(Exit("pdebugreal"));
}

}  // namespace project_debug_road
