// The project road through revuriz --window on a virtual display, as a
// user takes it with xdotool: File > Open... from the menu bar, the
// standard file dialog answered by typing the project's path into its
// name field and clicking Open, the frame's title (as the desktop names
// the window) naming the project, then File > Exit. The run has a home and
// settings folder of its own: Exit leaves Builder.prf there, its document
// and the head of its recent list the project opened.
#include <gtest/gtest.h>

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

// A project of the current version: the document and its main package.
constexpr const char* kProject =
    "File Builder\n{\n\tfileVersion 203;\n\tversion { 5, 0} ;\n\tauthor \"Tests\";\n\tcopyright "
    "\"Kemra\";\n};\n"
    "blDoc road\n{\n\tClass { \"blDoc\"} ;\n\tProperties { hName, \"road\"} ;\n"
    "\tblPackage \"Main\"\n\t{\n\t\tClass { \"blPackage\"} ;\n\t\tProperties { hName, \"Main\", pkgFlags, 4} "
    ";\n"
    "\t};\n};\n";

// The path as the tool names it: in drive form.
std::string InDrive(const fs::path& path) {
  std::string out = "Z:";
  for (char c : path.string()) out += c == '/' ? '\\' : c;
  return out;
}

// The desktop windows whose title matches the pattern.
int CountWindows(const std::string& pattern, const fs::path& scratch) {
  std::istringstream ids(ToolOutput({"xdotool", "search", "--name", pattern}, scratch));
  int n = 0;
  for (std::string line; std::getline(ids, line);) n += !line.empty();
  return n;
}

// A click on File in the frame's menu bar (its text lies 26, 35 from the
// window's corner), the popup waited for (an untitled window more: a
// loaded machine may take seconds to show it), then the item's letter.
bool FileMenuItem(int left, int top, const char* letter, const fs::path& scratch) {
  const int before = CountWindows("^Kemra$", scratch);
  RunTool({"xdotool", "mousemove", std::to_string(left + 26), std::to_string(top + 35), "click", "1"});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (CountWindows("^Kemra$", scratch) <= before) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  RunTool({"xdotool", "key", letter});
  return true;
}

// The statement's line of a preference file ("document \"...\";"), empty
// when there is none.
std::string PrefsLine(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + " ");
  if (at == std::string::npos) return "";
  std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TEST(ProjectRoadTest, OpenFromTheFileMenuNamesTheProjectAndExitRemembersIt) {
  const fs::path root = fs::temp_directory_path() / ("revuriz-road-" + std::to_string(getpid()));
  fs::remove_all(root);
  for (const char* folder : {"bin", "home/config", "home/data", "runtime", "project"})
    fs::create_directories(root / folder);
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  // The tool from a folder of its own, with no preference file beside it.
  const fs::path program = root / "bin" / "revuriz";
  fs::copy_file(KEMRA_REVURIZ_PROGRAM, program);
  const fs::path project = root / "project" / "road.bld";
  std::ofstream(project) << kProject;
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", (root / "home").string()},
      {"XDG_CONFIG_HOME", (root / "home" / "config").string()},
      {"XDG_DATA_HOME", (root / "home" / "data").string()},
      {"XDG_RUNTIME_DIR", (root / "runtime").string()}};

  const pid_t tool =
      Spawn({program.string(), "--window", "--desktop", "road"}, env, root / "out.txt", root / "err.txt");
  ASSERT_GT(tool, 0);
  const std::string window = displaytest::FindDesktopWindow("^Kemra Revuriz$", root, 20);
  ASSERT_FALSE(window.empty()) << ReadText(root / "err.txt");
  int left = -1, top = -1;
  displaytest::DesktopWindowCorner(window, root, &left, &top);

  // File > Open...: the dialog, its name field typed into and Open clicked
  // (the button lies 436, 251 from the dialog's corner).
  EXPECT_TRUE(FileMenuItem(left, top, "o", root));
  const std::string dialog = displaytest::FindDesktopWindow("^Choose a project file$", root, 20);
  ASSERT_FALSE(dialog.empty());
  int dialogLeft = -1, dialogTop = -1;
  displaytest::DesktopWindowCorner(dialog, root, &dialogLeft, &dialogTop);
  RunTool({"xdotool", "type", "--delay", "20", project.string()});
  RunTool({"xdotool", "mousemove", std::to_string(dialogLeft + 436), std::to_string(dialogTop + 251), "click",
           "1"});

  // The frame's title names the project read.
  const std::string named = displaytest::FindDesktopWindow("road\\.bld$", root, 20);
  const std::string title = named.empty() ? "" : ToolOutput({"xdotool", "getwindowname", named}, root);
  EXPECT_EQ(title, "Kemra Revuriz - " + InDrive(project) + "\n");

  // File > Exit ends the run.
  EXPECT_TRUE(FileMenuItem(left, top, "x", root));
  EXPECT_EQ(WaitFor(tool, 20000), 0) << ReadText(root / "err.txt");

  // Builder.prf in the user's settings folder names the project: its
  // document and the recent list's only entry (paths escaped in the file).
  std::string escaped;
  for (char c : InDrive(project)) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string prefs = ReadText(root / "home" / "config" / "kemra" / "Builder.prf");
  EXPECT_EQ(PrefsLine(prefs, "document"), "document \"" + escaped + "\";") << prefs;
  EXPECT_EQ(PrefsLine(prefs, "recentmenu"), "recentmenu { \"" + escaped + "\"} ;") << prefs;
  EXPECT_FALSE(fs::exists(root / "bin" / "Builder.prf"));
  if (!std::getenv("KEMRA_REVURIZ_KEEP")) fs::remove_all(root);
}

}  // namespace
