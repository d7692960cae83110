// The file browser's road through the tool in a window on a virtual
// display, as a user takes it with xdotool. The tool is
// revuriz-filebrowser-probe: revuriz --window's start-up, which also prints
// the bandwidth dialog's lines while it runs. It opens a copy of the test
// project (tests/data/revuriz/project) to which the test adds a stream
// package "Talk" holding a behaviour in source form with a sound track
// (media/talk.bvr, its keys playing voice8k.wav). Project > Save Web Files
// writes the stream and the main web file; with Talk chosen in the project
// window's tree, Project > Show Bandwidth... lists the stream at 10 seconds
// and, once "2 sec" is clicked, at 2 seconds; File > Save and File > Exit
// end the run, and kemra-play plays the main web file ("Load Main", exit 0).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "presenter/DisplayTools.h"
#include "presenter/ToolRoad.h"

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
constexpr const char* kTalkBehavior =
    "File Behavior\n{\n\tfileVersion 201;\n\tversion { 5, 0} ;\n\tauthor \"Tests\";\n\tcopyright "
    "\"Kemra\";\n};\n"
    "auBeXform Talk\n{\n\tClass { \"auBeXform\", \"BeXform\"} ;\n\tProperties { transTime, 0, heading, "
    "FALSE} ;\n"
    "\tProperties { hName, \"Talk\", beFlags, 4, tag, \"Talk\", geomTag, \"cube\", timeBase, 12,\n"
    "\tcurve, { curveType, 0, trackCounts, { 0, 0, 0, 0, 0, 0, 0} } } ;\n"
    "\tkeys { 2, { 0, { 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 },\n"
    "\t\t1, { -1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0 } } } ;\n"
    "\tauBeSound Voice\n\t{\n\t\tClass { \"auBeSound\", \"BeSound\"} ;\n"
    "\t\tProperties { transTime, 0, heading, FALSE} ;\n"
    "\t\tProperties { hName, \"Voice\", beFlags, 129, tag, \"Voice\", geomTag, \"cube\", timeBase, 12, "
    "hKeys, 0} ;\n"
    "\t\tkeys { 2, { { 0, \"\", \"talk\", \"voice8k.wav\", 0, 128, 0},"
    " { 0.5, \"\", \"talk\", \"voice8k.wav\", 0, 128, 0} } } ;\n\t};\n};\n";
// The stream package (pkgFlags 1: saved as a stream) that holds it, put
// last into the project.
constexpr const char* kTalkPackage =
    "\tblPackage Talk\n\t{\n\t\tClass { \"blPackage\"} ;\n\t\tProperties { hName, \"Talk\", pkgFlags, 1} ;\n"
    "\t\tblBehavior Talk\n\t\t{\n\t\t\tClass { \"blBehavior\"} ;\n"
    "\t\t\tProperties { filename, \"C:\\\\project\\\\media\\\\talk.bvr\", hName, \"Talk\"} ;\n\t\t};\n\t};\n";

// The project window's row of the stream package (the fourth row of its
// tree: the project, Main, Extras, Talk), from the frame's corner.
constexpr int kTalkPackageX = 100;
constexpr int kTalkPackageY = 142;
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
    MakeRoot("revuriz-file-browser", {"frames"});
    fs::copy(KEMRA_PROJECT_FIXTURE, root / "project", fs::copy_options::recursive);
    std::ofstream(root / "project" / "media" / "talk.bvr", std::ios::binary) << kTalkBehavior;
    // The package goes before the project's closing brace.
    const fs::path project = root / "project" / "game.bld";
    std::string text = ReadText(project);
    const size_t end = text.rfind("};");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, kTalkPackage);
    std::ofstream(project, std::ios::binary) << text;
  }
  void Start(const std::string& desktop) {
    StartTool({KEMRA_FILEBROWSER_PROBE_PROGRAM, desktop, (root / "project" / "game.bld").string()}, desktop,
              "game\\.bld$");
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
      lines.push_back(r);
    }
    return lines;
  }
};

TEST_F(FileBrowserRoad, StreamBandwidthListedAndTheMainWebFilePlays) {
  ASSERT_NO_FATAL_FAILURE(Start("fbroad"));

  // Project > Save Web Files writes the stream and the main web file.
  ASSERT_NO_FATAL_FAILURE(ProjectItem(nullptr, "Save Web Files"));
  const fs::path web = root / "project" / "Web";
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(web / "default.html") && fs::exists(web / "Talk.kws"); }, 60))
      << ReadText(root / "fbroad.err");

  // The stream package chosen, then Project > Show Bandwidth...: the list at
  // 10 seconds; "2 sec" clicked: the list at 2 seconds; Enter ends it (OK).
  RunTool({"xdotool", "mousemove", std::to_string(left + kTalkPackageX), std::to_string(top + kTalkPackageY),
           "click", "1"});
  ASSERT_NO_FATAL_FAILURE(ProjectItem(nullptr, "&Show Bandwidth..."));
  const std::string dialog = displaytest::FindDesktopWindow("^Talk Bandwidth$", root, 20);
  ASSERT_FALSE(dialog.empty()) << ReadText(root / "fbroad.err");
  EXPECT_TRUE(WaitUntil([&] { return BandwidthLists("fbroad").size() == 1; }, 20));
  int dx = -1, dy = -1;
  displaytest::DesktopWindowCorner(dialog, root, &dx, &dy);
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
}

}  // namespace
