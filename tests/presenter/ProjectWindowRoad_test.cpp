// The project window's road through revuriz --window on a virtual display,
// as a user takes it with xdotool: the tool opens a copy of the test project
// (tests/data/revuriz/project) from its command line; the main package is
// chosen in the project window's tree and Project > Add Files... opens the
// multiple-selection file dialog, where the media folder's path and then
// five quoted names are typed (a WAV of sox, an MP3 of lame, a BMP and a
// JPEG of ImageMagick, a MIDI file of mido, written at build time by
// make_media.sh; its DXF of ezdxf is not among them, since the file type
// probe takes no DXF file yet); File > Save saves the project, Project >
// Save Web Files writes the web files, and Project > Run (a question to save
// a project still changed answered Yes) hands the page to the browser, which here is argv_recorder, set as
// the settings store's command for ".htm". kemra-play plays the main web file that page names ("Load Main",
// exit 0), and the saved project names the five items. Then the saved project is opened again, once headless
// with
// --screenshot and once in a window on the display: the main window, with the project window in it, shows on
// the display as the headless pixels hold it (both pictures are kept in KEMRA_PNG_DIR when it is set).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "presenter/DisplayTools.h"
#include "support/PngReader.h"

namespace {

namespace fs = std::filesystem;
using displaytest::DesktopWindows;
using displaytest::ReadText;
using displaytest::RunTool;
using displaytest::Spawn;
using displaytest::ToolOutput;
using displaytest::WaitFor;
using displaytest::WaitUntil;

// The media Add Files takes, by the programs that made them.
const char* const kAddedMedia[] = {"chime.wav", "song.mp3", "banner.bmp", "photo.jpg", "tune.mid"};
// The items they become.
const char* const kAddedItems[] = {"chime", "song", "banner", "photo", "tune"};

// The popup geometry of the platform's menus: a border, then rows of items
// and separators.
constexpr int kMenuBorder = 3;
constexpr int kMenuItemHeight = 18;
constexpr int kMenuSeparatorHeight = 8;
// Where the bar's File and Project texts lie from the frame's corner, and
// the project window's row of the main package (the second row of its
// tree, below the project's).
constexpr int kFileMenuX = 26;
constexpr int kProjectMenuX = 114;
constexpr int kMainPackageX = 75;
constexpr int kMainPackageY = 112;

// The middle of an item's row in the menu bar's popup, from the popup's top,
// read from the tool's menu resource (MENU 101): -1 when the popup or the
// item is not there.
int MenuItemMiddle(const std::string& popupTitle, const std::string& itemText) {
  std::ifstream krc(fs::path(__FILE__).parent_path() / ".." / ".." / "revuriz" / "revuriz.krc");
  std::string line;
  bool inBar = false, inPopup = false;
  int depth = 0, y = kMenuBorder;
  while (std::getline(krc, line)) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const std::string text = line.substr(first);
    if (!inBar) {
      inBar = text == "MENU 101";
      continue;
    }
    if (!inPopup) {
      if (text == "POPUP \"" + popupTitle + "\"") inPopup = true;
      if (text == "END" && first == 0) return -1;
      continue;
    }
    if (text.rfind("END", 0) == 0) {
      if (depth == 0) return -1;
      --depth;
      continue;
    }
    if (depth > 0) {
      if (text.rfind("POPUP", 0) == 0) ++depth;
      continue;
    }
    if (text == "MENUITEM SEPARATOR") {
      y += kMenuSeparatorHeight;
      continue;
    }
    if (text.rfind("MENUITEM \"" + itemText + "\"", 0) == 0) return y + kMenuItemHeight / 2;
    if (text.rfind("POPUP", 0) == 0) ++depth;
    y += kMenuItemHeight;
  }
  return -1;
}

// A drive-form path of the tool as a Linux path ("Z:" is "/").
std::string LinuxPath(const std::string& path) {
  std::string out = path.rfind("Z:", 0) == 0 ? path.substr(2) : path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The settings file's escape of a value's text.
std::string SettingsText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '=' || c == '[' || c == ']') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

class ProjectWindowRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("revuriz-project-window-" + std::to_string(getpid()));
    fs::remove_all(root);
    for (const char* folder : {"home/config/kemra", "home/data", "home/cache", "runtime", "add", "frames"})
      fs::create_directories(root / folder);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy(KEMRA_PROJECT_FIXTURE, root / "project", fs::copy_options::recursive);
    for (const char* file : kAddedMedia)
      fs::copy_file(fs::path(KEMRA_PROJECT_MEDIA) / file, root / "add" / file);
    // The browser registered for ".htm" is the recorder.
    std::ofstream(root / "home" / "config" / "kemra" / "settings.reg")
        << "[HKEY_CLASSES_ROOT\\.htm]\n=sz:kemrapage\n"
        << "[HKEY_CLASSES_ROOT\\kemrapage\\shell\\open\\command]\n=sz:"
        << SettingsText(std::string("\"") + KEMRA_RECORDER_PROGRAM + "\" \"%1\"") << "\n";
  }
  void TearDown() override {
    if (tool > 0) {
      kill(tool, SIGTERM);
      WaitFor(tool, 5000);
    }
    if (!std::getenv("KEMRA_REVURIZ_KEEP")) fs::remove_all(root);
  }
  std::vector<std::pair<std::string, std::string>> Environment() const {
    return {{"HOME", (root / "home").string()},
            {"XDG_CONFIG_HOME", (root / "home" / "config").string()},
            {"XDG_DATA_HOME", (root / "home" / "data").string()},
            {"XDG_CACHE_HOME", (root / "home" / "cache").string()},
            {"XDG_RUNTIME_DIR", (root / "runtime").string()},
            {"KEMRA_ARGV_RECORD", (root / "browser.argv").string()}};
  }
  // The tool in a window on the project; the frame once its title names the
  // project (it is open and built).
  void Start(const std::string& desktop) {
    tool = Spawn(
        {KEMRA_REVURIZ_PROGRAM, "--window", "--desktop", desktop, (root / "project" / "game.bld").string()},
        Environment(), root / (desktop + ".out"), root / (desktop + ".err"));
    ASSERT_GT(tool, 0);
    frame = displaytest::FindDesktopWindow("game\\.bld$", root, 60);
    ASSERT_FALSE(frame.empty()) << ReadText(root / (desktop + ".err"));
    displaytest::DesktopWindowCorner(frame, root, &left, &top);
  }
  // A click on a menu of the frame's bar (its text at x, 35 from the
  // window's corner): its popup window, once it shows.
  std::string OpenMenu(int x) {
    const std::vector<std::string> before = DesktopWindows("^Kemra$", root);
    RunTool({"xdotool", "mousemove", std::to_string(left + x), std::to_string(top + 35), "click", "1"});
    std::string popup;
    WaitUntil(
        [&] {
          for (const std::string& w : DesktopWindows("^Kemra$", root))
            if (std::find(before.begin(), before.end(), w) == before.end()) popup = w;
          return !popup.empty();
        },
        20);
    return popup;
  }
  // An item of a menu of the bar: by its letter, or clicked in its row.
  void MenuItem(int x, const std::string& title, const char* letter, const std::string& text = "") {
    const std::string popup = OpenMenu(x);
    ASSERT_FALSE(popup.empty()) << title;
    if (letter) {
      RunTool({"xdotool", "key", letter});
      return;
    }
    const int middle = MenuItemMiddle(title, text);
    ASSERT_GT(middle, 0) << text;
    int px = -1, py = -1;
    displaytest::DesktopWindowCorner(popup, root, &px, &py);
    RunTool({"xdotool", "mousemove", std::to_string(px + 40), std::to_string(py + middle), "click", "1"});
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
    const fs::path shot = root / name;
    RunTool({"import", "-window", "root", "PNG24:" + shot.string()});
    Keep(shot, name);
  }
  // The picture kept for a person: in KEMRA_PNG_DIR when it is set.
  static void Keep(const fs::path& picture, const std::string& name) {
    const char* dir = std::getenv("KEMRA_PNG_DIR");
    if (!dir || !*dir) return;
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    fs::copy_file(picture, fs::path(dir) / name, fs::copy_options::overwrite_existing, ignored);
  }

  fs::path root;
  pid_t tool = -1;
  std::string frame;
  int left = -1, top = -1;
};

TEST_F(ProjectWindowRoad, AddedMediaSavedForTheWebPlayAndTheWindowShowsAsItsHeadlessPixels) {
  ASSERT_NO_FATAL_FAILURE(Start("pwroad"));

  // The main package chosen in the project window's tree, then Project >
  // Add Files...: the folder's path, then the names.
  RunTool({"xdotool", "mousemove", std::to_string(left + kMainPackageX), std::to_string(top + kMainPackageY),
           "click", "1"});
  ASSERT_NO_FATAL_FAILURE(ProjectItem("f"));
  ASSERT_FALSE(displaytest::FindDesktopWindow("^Add files$", root, 20).empty())
      << ReadText(root / "pwroad.err");
  RunTool({"xdotool", "type", "--delay", "20", (root / "add").string()});
  RunTool({"xdotool", "key", "Return"});
  std::string names;
  for (const char* file : kAddedMedia) names += std::string("\"") + file + "\" ";
  RunTool({"xdotool", "type", "--delay", "20", names});
  RunTool({"xdotool", "key", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return DesktopWindows("^Add files$", root).empty(); }, 30));

  // File > Save; Project > Save Web Files; Project > Run hands the page to
  // the browser.
  ASSERT_NO_FATAL_FAILURE(FileItem("s"));
  ASSERT_NO_FATAL_FAILURE(ProjectItem(nullptr, "Save Web Files"));
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(root / "project" / "Web" / "default.html"); }, 60))
      << ReadText(root / "pwroad.err");
  ASSERT_NO_FATAL_FAILURE(ProjectItem("r"));
  // A project still changed is saved first: its question is answered with
  // Enter (Yes).
  if (WaitUntil([&] { return Asked() || fs::exists(root / "browser.argv"); }, 30) && Asked())
    RunTool({"xdotool", "key", "Return"});
  const bool browsed = WaitUntil([&] { return fs::exists(root / "browser.argv"); }, 60);
  if (!browsed) Screen("project-window-no-browser.png");
  ASSERT_TRUE(browsed) << ReadText(root / "pwroad.err");
  ASSERT_NO_FATAL_FAILURE(Exit("pwroad"));

  // The browser was given the page alone: argv[0], then its path.
  std::vector<std::string> argv;
  {
    const std::string record = ReadText(root / "browser.argv");
    for (size_t at = 0; at < record.size();) {
      const size_t end = record.find('\0', at);
      argv.push_back(record.substr(at, end - at));
      at = end == std::string::npos ? record.size() : end + 1;
    }
  }
  ASSERT_EQ(argv.size(), 2u);
  const fs::path page = LinuxPath(argv[1]);
  EXPECT_EQ(page, root / "project" / "Web" / "default.html");
  const std::string pageText = ReadText(page);

  // The main web file the page names plays.
  const size_t kwc = pageText.find(".kwc");
  ASSERT_NE(kwc, std::string::npos) << pageText;
  const size_t from = pageText.find_last_of("\"'=/\\ ", kwc) + 1;
  const fs::path mainFile = page.parent_path() / pageText.substr(from, kwc + 4 - from);
  ASSERT_TRUE(fs::exists(mainFile)) << mainFile;
  const pid_t play =
      Spawn({KEMRA_PLAY_PROGRAM, mainFile.string(), "--frames", "5", "--out", (root / "frames").string()},
            {{"XDG_RUNTIME_DIR", (root / "runtime").string()}}, root / "play.out", root / "play.err");
  EXPECT_EQ(WaitFor(play, 60000), 0) << ReadText(root / "play.err");
  EXPECT_EQ(ReadText(root / "play.out"), "Load Main\n");

  // The saved project names the added items and their files.
  const std::string saved = ReadText(root / "project" / "game.bld");
  for (const char* item : kAddedItems)
    EXPECT_NE(saved.find(std::string("hName, \"") + item + "\""), std::string::npos) << item;
  for (const char* file : kAddedMedia) {
    EXPECT_NE(saved.find(std::string("add\\\\") + file), std::string::npos) << file;
  }

  // The saved project again: headless, then in a window.
  const fs::path headless = root / "project-window-headless.png";
  const pid_t shot = Spawn({KEMRA_REVURIZ_PROGRAM, "--desktop", "pwshot", "--screenshot", headless.string(),
                            (root / "project" / "game.bld").string()},
                           Environment(), root / "shot.out", root / "shot.err");
  ASSERT_GT(shot, 0);
  // The picture is written at the first idle; the run then ends unless a
  // question it cannot ask keeps it.
  PngImage written;
  EXPECT_TRUE(WaitUntil([&] { return ReadPng(headless.string(), &written); }, 60))
      << ReadText(root / "shot.err");
  WaitFor(shot, 5000);
  PngImage picture;
  ASSERT_TRUE(ReadPng(headless.string(), &picture));
  Keep(headless, "project-window-headless.png");

  ASSERT_NO_FATAL_FAILURE(Start("pwagain"));
  const int unlike = displaytest::WaitForPicture(picture, left, top, root, 30);
  Keep(root / "screen.png", "project-window-display.png");
  EXPECT_EQ(unlike, 0);
  ASSERT_NO_FATAL_FAILURE(Exit("pwagain"));
}

}  // namespace
