// The project's main road as processes: a project made in the tool, saved
// for the web by `revuriz PROJECT.bld /batch`, plays in kemra-play. The
// frames kemra-play writes are held to the project's main package drawn
// without shell or core (SampleWorld: the web package loaded whole into an
// engine host of its own and its world pumped through a render view and
// the software device at the same times), channels within 3 and at most
// 0.5 % of the pixels beyond (the player's loading bar lies over its first
// frames only). The second sample (samples/project, built into
// build/samples/project/Web by the build) plays with the README's command;
// saved with its behaviour in a seekable stream package, its main web file
// carries the stream's start command, which plays the box's turn from the
// stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "builder/blWebSave.h"
#include "core/kernel/exSys.h"
#include "core/scene/world/World.h"
#include "platform/Paths.h"
#include "platform/win/Desktop.h"
#include "platform/win/Module.h"
#include "play/PlayRun.h"
#include "support/PngReader.h"
#include "support/SampleWorld.h"
#include "support/SpawnProgram.h"

namespace web_road_test {

namespace fs = std::filesystem;

constexpr int kRevurizLimitMs = 60000;
constexpr INT32 kPeriodMs = 1000 / 15;  // kemra-play's period at its 15 frames a second
constexpr int kTicks = 60;
const int kComparedTicks[] = {5, 30, 60};

// The programs and the built sample, beside the test program.
fs::path BinDir() {
  std::error_code ignored;
  return fs::read_symlink("/proc/self/exe", ignored).parent_path();
}
fs::path ProjectSampleWeb() { return fs::path(SampleWorldFile()).parent_path() / "project" / "Web"; }
fs::path ProjectSampleSources() { return fs::path(KEMRA_REVURIZ_TESTS) / ".." / "samples" / "project"; }

// A frame as RGB bytes, rows from the top.
using Rgb = std::vector<UINT8>;

// The web package's world drawn at the ticks' times (tick k at (k - 1)
// periods after the first frame) into a window of width x height; a
// command, when given, runs on the world before the first frame.
std::vector<Rgb> ReferenceFrames(const fs::path& package, INT32 width, INT32 height, const char* command) {
  SampleWorld world(package.string(), width, height);
  EXPECT_TRUE(world.loaded()) << package << ": error " << world.error();
  std::vector<Rgb> frames;
  if (!world.loaded()) return frames;
  if (command) World::DoCommand(world.world(), command);
  for (int tick = 1; tick <= kTicks; ++tick) {
    world.Draw(static_cast<UINT32>((tick - 1) * kPeriodMs));
    if (std::find(std::begin(kComparedTicks), std::end(kComparedTicks), tick) == std::end(kComparedTicks))
      continue;
    frames.push_back(world.FrameRgb());
  }
  return frames;
}

class WebRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ =
        fs::temp_directory_path() / ("web-road-" + std::to_string(::getpid()) + "-" + std::to_string(tick));
    for (const char* d : {"home", "play/tmp", "play/data", "play/runtime"}) fs::create_directories(dir_ / d);
    fs::permissions(dir_ / "play" / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    desktop_ = "web-road-" + std::to_string(::getpid());
  }
  void TearDown() override {
    std::string folder;
    std::error_code ignored;
    if (platform::DesktopFolderOf(desktop_.c_str(), &folder)) fs::remove_all(folder, ignored);
    fs::remove_all(dir_, ignored);
  }

  // The built tool on the project in batch mode, in place (its program
  // folder holds the page's template); its exit code.
  int SaveForTheWeb(const fs::path& project) {
    const fs::path out = dir_ / "revuriz.out";
    const pid_t pid =
        testspawn::Spawn({(BinDir() / "revuriz").string(), "--desktop", desktop_, project.string(), "/batch"},
                         {{"HOME", (dir_ / "home").string()},
                          {"XDG_DATA_HOME", (dir_ / "home" / "data").string()},
                          {"XDG_CONFIG_HOME", (dir_ / "home" / "config").string()},
                          {"XDG_CACHE_HOME", (dir_ / "home" / "cache").string()}},
                         out, dir_ / "revuriz.err");
    EXPECT_GT(pid, 0);
    const int code = testspawn::WaitFor(pid, kRevurizLimitMs);
    revurizOut_ = testspawn::ReadText(out);
    return code;
  }

  // kemra-play on the content for kTicks frames into out, with extra
  // arguments.
  playtest::PlayRun Play(const fs::path& content, const fs::path& out,
                         const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {content.string(), "--frames", std::to_string(kTicks), "--out",
                                     out.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return playtest::RunProgram((BinDir() / "kemra-play").string(), args,
                                {{"TMPDIR", (dir_ / "play" / "tmp").string()},
                                 {"XDG_DATA_HOME", (dir_ / "play" / "data").string()},
                                 {"XDG_RUNTIME_DIR", (dir_ / "play" / "runtime").string()}},
                                {"KEMRA_PROGRAM_FILES", "KEMRA_WAV_DIR"}, dir_ / "play" / "run");
  }

  static PngImage Frame(const fs::path& out, int tick) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", tick);
    PngImage image;
    EXPECT_TRUE(ReadPng((out / name).string(), &image)) << name;
    return image;
  }

  // The frames of kemra-play's run in out held to the web package's world,
  // where a command, when given, runs before the first frame.
  void ExpectFramesOfTheWorld(const fs::path& out, const fs::path& package, const char* command = nullptr) {
    const PngImage first = Frame(out, kComparedTicks[0]);
    ASSERT_GT(first.width, 0);
    const std::vector<Rgb> reference = ReferenceFrames(package, first.width, first.height, command);
    ASSERT_EQ(reference.size(), std::size(kComparedTicks));
    for (size_t i = 0; i < std::size(kComparedTicks); ++i) {
      const PngImage frame = Frame(out, kComparedTicks[i]);
      EXPECT_LE(ShareBeyond(frame.rgb, reference[i]), 0.005) << "frame " << kComparedTicks[i];
    }
  }

  // The second sample saved with its behaviour in a stream package "Intro",
  // written seekable (the save of the project window's seekable command: a
  // record naming the stream package, the version left to the save) into
  // "WebSeekable", in this process; the main web file's path.
  fs::path SaveSampleSeekable() {
    const fs::path project = dir_ / "sample";
    fs::create_directories(project / "media");
    for (const char* file : {"World.mdl", "Camera.mdl", "Box.mdl", "Spin.bvr"})
      fs::copy_file(ProjectSampleSources() / file, project / file);
    for (const char* file : {"checker.bmp", "chime.wav"})
      fs::copy_file(ProjectSampleWeb().parent_path() / "media" / file, project / "media" / file);
    const auto item = [](const char* cls, const char* name, const char* file) {
      return std::string("\t\t") + cls + " " + name + "\n\t\t{\n\t\t\tClass { \"" + cls +
             "\"} ;\n\t\t\tProperties { filename, \"S:\\\\" + file + "\", hName, \"" + name +
             "\"} ;\n\t\t};\n";
    };
    std::ofstream(project / "sample.bld", std::ios::binary)
        << "File Builder\n{\n\tfileVersion 203;\n\tversion { 5, 0} ;\n\tauthor \"Tests\";\n\tcopyright "
           "\"Kemra\";\n};\n"
           "blDoc sample\n{\n\tClass { \"blDoc\"} ;\n\tProperties { hName, \"sample\", storedFilename, "
           "\"S:\\\\sample.bld\", windowWidth, 320, windowHeight, 240} ;\n"
           "\tblPackage Main\n\t{\n\t\tClass { \"blPackage\"} ;\n\t\tProperties { hName, \"Main\", pkgFlags, "
           "4} ;\n"
        << item("blMaterial", "checker", "media\\\\checker.bmp") << item("blGeometry", "World", "World.mdl")
        << item("blGeometry", "Camera", "Camera.mdl") << item("blGeometry", "Box", "Box.mdl")
        << "\t};\n\tblPackage Intro\n\t{\n\t\tClass { \"blPackage\"} ;\n\t\tProperties { hName, \"Intro\", "
           "pkgFlags, 1} ;\n"
        << item("blBehavior", "Spin", "Spin.bvr") << "\t};\n};\n";

    // The save, in this process, as the project window's command makes it.
    platform::SetDriveFolder('S', project.c_str());
    platform::SetModuleFileName((BinDir() / "revuriz").c_str());
    BuilderHost* host = OpenBuilderHost(0);
    EXPECT_NE(host, nullptr);
    if (!host) return {};
    blDoc* doc = nullptr;
    BOOL saved = FALSE;
    blSaveWebParms parms;
    std::memset(&parms, 0, sizeof parms);
    exTRY {
      doc = host->Ops()->OpenProject(host, "S:\\sample.bld", TRUE);
      if (doc) {
        host->Ops()->BuildProject(host, FALSE);
        blPackage* intro = nullptr;
        for (blPackage* p = doc->DocOps()->GetFirstPackage(doc); p;) {
          CHAR name[blNameSize] = "";
          p->Ops()->GetName(p, name);
          if (std::strcmp(name, "Intro") == 0) intro = p;
          frObject* next = p->Ops()->GetRightObj(p);
          p = next && blPackage::IsPackage(next) ? static_cast<blPackage*>(next) : nullptr;
        }
        parms.streamPkg = intro;
        if (intro) saved = doc->DocOps()->SaveAsWeb(doc, &parms);
      }
      exPopTry(FALSE);
    }
    exCATCH {
      ADD_FAILURE() << "the save raised " << exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    if (doc) blDoc::Release(doc);
    host->project = nullptr;
    CloseBuilderHost(host);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('S', nullptr);
    EXPECT_TRUE(saved);
    EXPECT_STREQ(parms.streamCmd, "play obj=Box pkg=Intro.kws behave=Spin transition=0.0");
    EXPECT_EQ(parms.duration, 4000u);
    const fs::path web = project / "WebSeekable";
    EXPECT_TRUE(fs::exists(web / "Intro.kws"));
    EXPECT_TRUE(fs::exists(web / "sample.kwc"));
    return web / "sample.kwc";
  }

  fs::path dir_;
  std::string desktop_;
  std::string revurizOut_;
};

// The test project (tests/data/revuriz/project: a main package with the
// project's World, a model, a sound and a script, and a grouped package of
// media), saved for the web by its batch build, plays from its main web
// file as its main package's world is drawn.
TEST_F(WebRoad, TheTestProjectSavedForTheWebPlaysAsItsWorldIsDrawn) {
  const fs::path project = dir_ / "game";
  fs::copy(fs::path(KEMRA_TEST_DATA) / "revuriz" / "project", project, fs::copy_options::recursive);
  ASSERT_EQ(SaveForTheWeb(project / "game.bld"), 0) << revurizOut_;
  for (const char* file : {"game.kwc", "Main.kwc", "Art.kwc", "default.html"})
    EXPECT_TRUE(fs::exists(project / "Web" / file)) << file;

  const fs::path out = dir_ / "frames";
  const playtest::PlayRun run = Play(project / "Web" / "game.kwc", out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Load Main\n");
  ExpectFramesOfTheWorld(out, project / "Web" / "Main.kwc");
}

// The README's command plays the second sample the build saved for the web:
// its box, textured with the project's picture, stands before the camera
// (its turn waits for the page's button) as its main package's world is
// drawn.
TEST_F(WebRoad, TheProjectSamplePlaysWithTheReadmesCommand) {
  const fs::path web = ProjectSampleWeb();
  ASSERT_TRUE(fs::exists(web / "sample.kwc")) << web;
  const fs::path out = dir_ / "frames";
  const playtest::PlayRun run = Play(web / "sample.kwc", out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Load Main\n");
  const PngImage last = Frame(out, kTicks);
  ASSERT_EQ(last.width, 320);
  ASSERT_EQ(last.height, 240);
  // The box fills the middle of the window: the centre is not the
  // background, and nothing moves until a command plays its turn.
  const UINT8* centre = &last.rgb[3 * (120 * 320 + 160)];
  EXPECT_GT(centre[0] + centre[1] + centre[2], 100);
  EXPECT_EQ(Frame(out, 10).rgb, last.rgb);
  ExpectFramesOfTheWorld(out, web / "Main.kwc");
}

// The seekable save writes the stream with its directory and the main web
// file whose header carries the stream's file and start command; the
// player loads the main web file.
TEST_F(WebRoad, ASeekableSaveWritesTheStreamAndTheMainFilesStreamCommand) {
  const fs::path main = SaveSampleSeekable();
  const fs::path out = dir_ / "frames";
  const playtest::PlayRun run = Play(main, out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Load Main\n");
}

// The main web file's stream command plays the stream: the box turns as the
// second sample's own main package (which holds the box's turn) draws it
// without shell or core when the same command plays the turn there. The
// command runs as the main scene starts, so the turn starts at the first
// frame, as a command given after "Load Main" starts it.
TEST_F(WebRoad, TheMainFilesStreamCommandPlaysTheSeekableStream) {
  const fs::path main = SaveSampleSeekable();
  const fs::path out = dir_ / "frames";
  const playtest::PlayRun run = Play(main, out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Load Main\n");
  EXPECT_NE(Frame(out, 20).rgb, Frame(out, 35).rgb);
  ExpectFramesOfTheWorld(out, ProjectSampleWeb() / "Main.kwc", "play obj=Box behave=Spin transition=0.0");
}

}  // namespace web_road_test
