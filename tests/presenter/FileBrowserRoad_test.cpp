// The file browser's road through the tool in a window on a virtual
// display, as a user takes it with xdotool. The tool is
// revuriz-filebrowser-probe: revuriz --window's start-up, which also prints
// the bandwidth dialog's lines while it runs. It opens a copy of the test
// project (tests/data/revuriz/project) to which the test adds a stream
// package "Talk" holding a behaviour in source form with a sound track
// (media/talk.bvr, its keys playing voice8k.wav).
//
// Project > Browse Folder... asks "Select a folder to browse", where the
// test's folder "browse" (pictures of ImageMagick and a WAV of sox, written
// at build time by make_media.sh, and a text file) is entered with a double
// click and chosen with Select; Window > Tile shows the file browser beside
// the project window. On the "Image" tab a picture is dragged onto the main
// package's row; on the "Snd" tab the WAV's context menu (a right click)
// adds it with "Add to Main Package". Project > Save Web Files writes the
// web files with the stream; with Talk chosen, Project > Show Bandwidth...
// lists the stream at 10 seconds and, once "2 sec" is clicked, at 2
// seconds. File > Save and File > Exit end the run; kemra-play plays the
// main web file ("Load Main", exit 0) and the saved project names the
// picture and the WAV. The file browser on the "Image" tab shows on the
// display as the headless pixels of the same steps hold it (the probe's
// screenshot run); both pictures are kept in KEMRA_PNG_DIR when it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "presenter/DisplayTools.h"
#include "presenter/ToolRoad.h"
#include "support/PngReader.h"

namespace {

namespace fs = std::filesystem;
using displaytest::ReadText;
using displaytest::RunTool;
using displaytest::Spawn;
using displaytest::WaitFor;
using displaytest::WaitUntil;

// The stream package's behaviour: a turn of 12 seconds whose sound track
// plays voice8k.wav at 0 and at 6 seconds (key times are fractions of the
// time base), so the stream has six 2-second samples.
constexpr const char* kTalkBehavior = R"bvr(File Behavior
{
  fileVersion 201;
  version { 5, 0} ;
  author "Tests";
  copyright "Kemra";
};
auBeXform Talk
{
  Class { "auBeXform", "BeXform"} ;
  Properties { transTime, 0, heading, FALSE} ;
  Properties { hName, "Talk", beFlags, 4, tag, "Talk", geomTag, "cube", timeBase, 12,
  curve, { curveType, 0, trackCounts, { 0, 0, 0, 0, 0, 0, 0} } } ;
  keys { 2, { 0, { 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 },
    1, { -1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0 } } } ;
  auBeSound Voice
  {
    Class { "auBeSound", "BeSound"} ;
    Properties { transTime, 0, heading, FALSE} ;
    Properties { hName, "Voice", beFlags, 129, tag, "Voice", geomTag, "cube", timeBase, 12, hKeys, 0} ;
    keys { 2, { { 0, "", "talk", "voice8k.wav", 0, 128, 0}, { 0.5, "", "talk", "voice8k.wav", 0, 128, 0} } } ;
  };
};
)bvr";
// The stream package (pkgFlags 1: saved as a stream) that holds it, put
// last into the project.
constexpr const char* kTalkPackage = R"bld(  blPackage Talk
  {
    Class { "blPackage"} ;
    Properties { hName, "Talk", pkgFlags, 1} ;
    blBehavior Talk
    {
      Class { "blBehavior"} ;
      Properties { filename, "C:\\project\\media\\talk.bvr", hName, "Talk"} ;
    };
  };
)bld";

// The files the browsed folder holds, by the programs that made them, and
// one the file browser does not list.
const char* const kBrowsedMedia[] = {"banner.bmp", "photo.jpg", "chime.wav"};
constexpr const char* kOtherFile = "notes.txt";

// Places from the frame's corner. The folder dialog's row of "[browse]"
// and its Select button, from the dialog's corner: the dialog lists "[..]",
// then the folders of the test's folder in order (browse, frames, home,
// project, runtime, shot).
constexpr int kBrowseRowX = 50, kBrowseRowY = 87;
constexpr int kSelectX = 439, kSelectY = 329;
// Once tiled: the file browser's "Image" and "Snd" tabs and the first row
// below its folder's; the project window's main package row, the box that
// closes it, and the stream package's row below it when it is closed.
constexpr int kImageTabX = 113, kSoundTabX = 229, kTabsY = 83;
constexpr int kFirstFileX = 90, kFirstFileY = 116;
constexpr int kTiledMainX = 575, kTiledMainY = 113, kTiledMainBoxX = 530;
constexpr int kTalkPackageX = 572, kTalkPackageY = 143;
// The "2 sec" button of the bandwidth dialog, from the dialog's corner.
constexpr int kTwoSecondsX = 110;
constexpr int kTwoSecondsY = 41;

// One line of the bandwidth list: its start in seconds and its three rates.
struct RateLine {
  int seconds;
  double both, behavior, sound;
};

class FileBrowserRoad : public displaytest::ToolRoad {
 protected:
  void SetUp() override {
    MakeRoot("revuriz-file-browser", {"frames", "browse"});
    for (const char* file : kBrowsedMedia)
      fs::copy_file(fs::path(KEMRA_PROJECT_MEDIA) / file, root / "browse" / file);
    std::ofstream(root / "browse" / kOtherFile) << "not a media file\n";
    fs::copy(KEMRA_PROJECT_FIXTURE, root / "project", fs::copy_options::recursive);
    std::ofstream(root / "project" / "media" / "talk.bvr", std::ios::binary) << kTalkBehavior;
    // The package goes before the project's closing brace.
    const fs::path project = root / "project" / "game.bld";
    std::string text = ReadText(project);
    const size_t end = text.rfind("};");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, kTalkPackage);
    std::ofstream(project, std::ios::binary) << text;
    // The headless run opens a copy of its own, apart from the one the
    // display's run edits.
    fs::copy(root / "project", root / "shot", fs::copy_options::recursive);
  }
  // The tool on the project, started in the test's folder: the folder
  // dialog opens on the current folder.
  void Start(const std::string& desktop) {
    const fs::path here = fs::current_path();
    fs::current_path(root);
    StartTool({KEMRA_FILEBROWSER_PROBE_PROGRAM, desktop, (root / "project" / "game.bld").string()}, desktop,
              "game\\.bld$");
    fs::current_path(here);
  }
  // The tool's drive form of a path ("/" is "Z:").
  static std::string DrivePath(const fs::path& path) {
    std::string out = "Z:" + path.string();
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
  }
  void Click(int x, int y, const char* button = "1") {
    RunTool({"xdotool", "mousemove", std::to_string(left + x), std::to_string(top + y), "click", button});
  }
  // The bandwidth lists the probe has printed so far, each as its lines.
  std::vector<std::vector<std::string>> BandwidthLists(const std::string& desktop) {
    std::vector<std::vector<std::string>> lists(1);
    std::istringstream out(ReadText(root / (desktop + ".out")));
    for (std::string line; std::getline(out, line);) {
      if (line == "bandwidth end")
        lists.emplace_back();
      else if (line.rfind("bandwidth ", 0) == 0)
        lists.back().push_back(line.substr(10));
    }
    lists.pop_back();
    return lists;
  }
  // The rate lines of a list after its two header lines, which are checked.
  static std::vector<RateLine> RateLines(const std::vector<std::string>& list) {
    std::vector<RateLine> lines;
    EXPECT_GE(list.size(), 2u);
    if (list.size() < 2) return lines;
    EXPECT_EQ(list[0], "\t(kbps)");
    EXPECT_EQ(list[1], "Time\tBvr+Snd\tBvr\tSnd");
    for (size_t i = 2; i < list.size(); ++i) {
      RateLine r{};
      char tail = 0;
      EXPECT_EQ(std::sscanf(list[i].c_str(), "%d\t%lf\t%lf\t%lf%c", &r.seconds, &r.both, &r.behavior,
                            &r.sound, &tail),
                4)
          << list[i];
      // The columns are padded to 4 characters, one decimal for the rates.
      char again[64];
      std::snprintf(again, sizeof again, "%4d\t%4.1f\t%4.1f\t%4.1f", r.seconds, r.both, r.behavior, r.sound);
      EXPECT_EQ(list[i], again);
      lines.push_back(r);
    }
    return lines;
  }
};

TEST_F(FileBrowserRoad, FilesAddedFromTheBrowserSavedForTheWebAndTheStreamBandwidthListed) {
  ASSERT_NO_FATAL_FAILURE(Start("fbroad"));
  const std::string err = "fbroad.err";

  // Project > Browse Folder...: "[browse]" entered, then Select.
  ASSERT_NO_FATAL_FAILURE(ProjectItem(nullptr, "&Browse Folder..."));
  const std::string dialog = displaytest::FindDesktopWindow("^Select a folder to browse$", root, 20);
  ASSERT_FALSE(dialog.empty()) << ReadText(root / err);
  int dx = -1, dy = -1;
  displaytest::DesktopWindowCorner(dialog, root, &dx, &dy);
  RunTool({"xdotool", "mousemove", std::to_string(dx + kBrowseRowX), std::to_string(dy + kBrowseRowY),
           "click", "--repeat", "2", "--delay", "80", "1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  RunTool(
      {"xdotool", "mousemove", std::to_string(dx + kSelectX), std::to_string(dy + kSelectY), "click", "1"});
  EXPECT_TRUE(WaitUntil([&] { return displaytest::DesktopWindows("^Select a folder", root).empty(); }, 20));

  // Window > Tile; the "Image" tab.
  ASSERT_NO_FATAL_FAILURE(MenuItem(displaytest::kWindowMenuX, "&Window", "t"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Click(kImageTabX, kTabsY);

  // The headless pixels of the same steps, and where the file browser lies
  // in them; the display shows it so.
  const fs::path headless = root / "file-browser-headless.png";
  const pid_t shot =
      Spawn({KEMRA_FILEBROWSER_PROBE_PROGRAM, "fbshot", "--screenshot", headless.string(), "--browse",
             DrivePath(root / "browse"), "--tab", "2", (root / "shot" / "game.bld").string()},
            Environment(), root / "shot.out", root / "shot.err");
  ASSERT_GT(shot, 0);
  EXPECT_EQ(WaitFor(shot, 60000), 0) << ReadText(root / "shot.err");
  PngImage picture;
  ASSERT_TRUE(ReadPng(headless.string(), &picture)) << ReadText(root / "shot.err");
  displaytest::KeepPicture(headless, "file-browser-headless.png");
  int place[4] = {};
  ASSERT_EQ(std::sscanf(ReadText(root / "shot.out").c_str(), "filebrowser %d %d %d %d", &place[0], &place[1],
                        &place[2], &place[3]),
            4)
      << ReadText(root / "shot.out");
  ASSERT_TRUE(place[0] >= 0 && place[1] >= 0 && place[0] < place[2] && place[1] < place[3] &&
              place[2] <= picture.width && place[3] <= picture.height);
  PngImage panel;
  panel.width = place[2] - place[0];
  panel.height = place[3] - place[1];
  for (int y = place[1]; y < place[3]; ++y) {
    const auto row = picture.rgb.begin() + 3 * (static_cast<size_t>(y) * picture.width + place[0]);
    panel.rgb.insert(panel.rgb.end(), row, row + 3 * panel.width);
  }
  const int unlike = displaytest::WaitForPicture(panel, left + place[0], top + place[1], root, 30);
  displaytest::KeepPicture(root / "screen.png", "file-browser-display.png");
  EXPECT_EQ(unlike, 0);

  // The first picture dragged onto the main package.
  RunTool({"xdotool", "mousemove", std::to_string(left + kFirstFileX), std::to_string(top + kFirstFileY),
           "mousedown", "1"});
  for (int x = kFirstFileX + 40; x < kTiledMainX; x += 80) {
    RunTool({"xdotool", "mousemove", std::to_string(left + x), std::to_string(top + kTiledMainY)});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  RunTool({"xdotool", "mousemove", std::to_string(left + kTiledMainX), std::to_string(top + kTiledMainY)});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RunTool({"xdotool", "mouseup", "1"});

  // The "Snd" tab: the WAV's context menu, "Add to Main Package".
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Click(kSoundTabX, kTabsY);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const std::vector<std::string> before = displaytest::DesktopWindows("^Kemra$", root);
  Click(kFirstFileX, kFirstFileY, "3");
  const std::string context = displaytest::NewPopup(before, root, 20);
  if (context.empty()) Screen("file-browser-no-context-menu.png");
  ASSERT_FALSE(context.empty());
  const int middle = displaytest::MenuItemMiddle("Empty", "Add to &Main Package", 612);
  ASSERT_GT(middle, 0);
  int px = -1, py = -1;
  displaytest::DesktopWindowCorner(context, root, &px, &py);
  RunTool({"xdotool", "mousemove", std::to_string(px + 40), std::to_string(py + middle), "click", "1"});

  // Project > Save Web Files writes the web files and the stream.
  ASSERT_NO_FATAL_FAILURE(ProjectItem(nullptr, "Save Web Files"));
  const fs::path web = root / "project" / "Web";
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(web / "default.html") && fs::exists(web / "Talk.kws"); }, 60))
      << ReadText(root / err);

  // The main package closed, the stream package chosen, then Project > Show
  // Bandwidth...: the list at 10 seconds; "2 sec" clicked: the list at 2
  // seconds; Enter ends it (OK).
  Click(kTiledMainBoxX, kTiledMainY);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Click(kTalkPackageX, kTalkPackageY);
  ASSERT_NO_FATAL_FAILURE(ProjectItem(nullptr, "&Show Bandwidth..."));
  const std::string bandwidth = displaytest::FindDesktopWindow("^Talk Bandwidth$", root, 20);
  if (bandwidth.empty()) Screen("file-browser-no-bandwidth.png");
  ASSERT_FALSE(bandwidth.empty()) << ReadText(root / err);
  EXPECT_TRUE(WaitUntil([&] { return BandwidthLists("fbroad").size() == 1; }, 20));
  displaytest::DesktopWindowCorner(bandwidth, root, &dx, &dy);
  RunTool({"xdotool", "mousemove", std::to_string(dx + kTwoSecondsX), std::to_string(dy + kTwoSecondsY),
           "click", "1"});
  const bool refilled = WaitUntil([&] { return BandwidthLists("fbroad").size() == 2; }, 20);
  if (!refilled) Screen("file-browser-bandwidth.png");
  EXPECT_TRUE(refilled);
  RunTool({"xdotool", "key", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return displaytest::DesktopWindows("^Talk Bandwidth$", root).empty(); }, 20));

  // Six 2-second samples: two lines at 10 seconds (five samples and one),
  // six at 2 seconds; each line's first rate is the sum of the other two,
  // and the bits of the 10-second lines are those of the 2-second lines
  // they cover. The sound track's bits are there.
  const std::vector<std::vector<std::string>> lists = BandwidthLists("fbroad");
  ASSERT_EQ(lists.size(), 2u);
  const std::vector<RateLine> ten = RateLines(lists[0]), two = RateLines(lists[1]);
  ASSERT_EQ(ten.size(), 2u);
  ASSERT_EQ(two.size(), 6u);
  for (size_t i = 0; i < ten.size(); ++i) EXPECT_EQ(ten[i].seconds, static_cast<int>(10 * i));
  for (size_t i = 0; i < two.size(); ++i) EXPECT_EQ(two[i].seconds, static_cast<int>(2 * i));
  for (const std::vector<RateLine>* lines : {&ten, &two})
    for (const RateLine& r : *lines) EXPECT_NEAR(r.both, r.behavior + r.sound, 0.11) << r.seconds;
  double soundFirst = 0, behaviorFirst = 0;
  for (size_t i = 0; i < 5; ++i) {
    soundFirst += two[i].sound * 2 / 10;
    behaviorFirst += two[i].behavior * 2 / 10;
  }
  EXPECT_NEAR(ten[0].sound, soundFirst, 0.11);
  EXPECT_NEAR(ten[0].behavior, behaviorFirst, 0.11);
  EXPECT_NEAR(ten[1].sound, two[5].sound, 0.11);
  EXPECT_GT(ten[0].sound, 0.0);

  // File > Save, then File > Exit.
  ASSERT_NO_FATAL_FAILURE(FileItem("s"));
  ASSERT_NO_FATAL_FAILURE(Exit("fbroad"));

  // The main web file plays.
  const pid_t play = Spawn(
      {KEMRA_PLAY_PROGRAM, (web / "game.kwc").string(), "--frames", "5", "--out", (root / "frames").string()},
      {{"XDG_RUNTIME_DIR", (root / "runtime").string()}}, root / "play.out", root / "play.err");
  EXPECT_EQ(WaitFor(play, 60000), 0) << ReadText(root / "play.err");
  EXPECT_EQ(ReadText(root / "play.out"), "Load Main\n");

  // The saved project names the picture and the WAV, from the browsed
  // folder, and no other file of it.
  const std::string saved = ReadText(root / "project" / "game.bld");
  for (const char* file : {"banner.bmp", "chime.wav"}) {
    const std::string name = std::string(file).substr(0, std::string(file).find('.'));
    EXPECT_NE(saved.find("hName, \"" + name + "\""), std::string::npos) << name;
    EXPECT_NE(saved.find(std::string("browse\\\\") + file), std::string::npos) << file;
  }
  for (const char* file : {"photo.jpg", kOtherFile})
    EXPECT_EQ(saved.find(std::string("browse\\\\") + file), std::string::npos) << file;
}

}  // namespace
