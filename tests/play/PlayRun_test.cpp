// kemra-play run as a person runs it: the exit table (each case with a
// small fixture), the temporary "kmr" copy gone on every exit path, and a
// small content written by the kernel's writers played end to end from a
// file and from the loopback HTTP server, with frames, events and page
// commands.
#include "PlayRun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlayerContent.h"
#include "support/PngReader.h"

namespace {

namespace fs = std::filesystem;
using playtest::PlayRun;

class PlayRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("play-" + std::to_string(tick));
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "data");
    // Lock files of the runs' own: no other process holding the machine's
    // component lock makes a run wait.
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // kemra-play with its own temporary and data folders; the core is the
  // build's installed one unless `programFiles` names another.
  PlayRun Play(std::vector<std::string> args, const std::string& programFiles = "",
               std::vector<std::pair<std::string, std::string>> extra = {}) {
    std::vector<std::pair<std::string, std::string>> env = {
        {"TMPDIR", (root_ / "tmp").string()},
        {"XDG_DATA_HOME", (root_ / "data").string()},
        {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}};
    if (!programFiles.empty()) env.push_back({"KEMRA_PROGRAM_FILES", programFiles});
    env.insert(env.end(), extra.begin(), extra.end());
    PlayRun run = playtest::RunProgram(KEMRA_PLAY_PROGRAM, args, env,
                                       {"KEMRA_PROGRAM_FILES", "KEMRA_WAV_DIR"}, root_ / "run");
    // The Mend: the temporary copy of the content goes on every exit path.
    for (const auto& entry : fs::directory_iterator(root_ / "tmp")) {
      std::string name = entry.path().filename().string();
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      EXPECT_NE(name.rfind("kmr", 0), 0u) << "left behind: " << entry.path();
    }
    return run;
  }

  std::string Write(const char* name, const std::vector<UINT8>& bytes) {
    pkgtest::WriteBytes(root_ / name, bytes);
    return (root_ / name).string();
  }
  // A content header alone: the magic, the version, its length.
  std::vector<UINT8> Header(UINT32 version) {
    std::vector<UINT8> h(132, 0);
    const UINT32 words[3] = {0x4B454E43u, version, 132};
    std::memcpy(h.data(), words, sizeof words);
    return h;
  }

  fs::path root_;
  pkgtest::TempDir dir_;
};

TEST_F(PlayRunTest, ExitTable) {
  // The main package missing: the content is a real one whose "Main.kwc"
  // is not beside it.
  playercontent::ContentRecipe recipe;
  recipe.form = playercontent::ContentForm::kContentFile;
  const std::string noMain = playercontent::WriteContent(dir_, recipe);
  // Local contents that are no regular file of at most 256 MB: a FIFO no
  // one writes, a device without end, a (sparse) file one byte too long
  // whose start is a content header.
  const fs::path fifo = root_ / "fifo.kwc";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string tooLong = Write("long.kwc", Header(224));
  fs::resize_file(tooLong, (256u << 20) + 1);
  // The same content whose main package "Main.kwc" is a FIFO: the core's
  // request for it fails instead of waiting for a writer.
  fs::create_directories(root_ / "fifomain");
  const fs::path fifoMain = root_ / "fifomain" / "content.kwc";
  fs::copy_file(noMain, fifoMain);
  ASSERT_EQ(mkfifo((root_ / "fifomain" / "Main.kwc").c_str(), 0600), 0);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string programFiles;
    int status;
    const char* out;  // stdout must hold this ("" : anything)
  } kCases[] = {
      {"missing file", {(root_ / "missing.kwc").string()}, "", 10, ""},
      {"a FIFO", {fifo.string()}, "", 10, ""},
      {"a device", {"/dev/zero"}, "", 10, ""},
      {"a file over 256 MB", {tooLong}, "", 10, ""},
      {"10-byte file", {Write("ten.kwc", std::vector<UINT8>(10, 'x'))}, "", 12, ""},
      {"version 230, no core", {Write("v230.kwc", Header(230))}, "", 16, ""},
      {"an old version's core", {Write("v219.kwc", Header(219))}, "", 16, ""},
      {"a core starting with 21", {Write("v224.kwc", Header(224))}, KEMRA_PLAY_CORE21_FILES, 21, ""},
      {"main package missing", {noMain, "--frames", "8"}, "", 13, "Fail Main\n"},
      {"main package a FIFO", {fifoMain.string(), "--frames", "8"}, "", 13, "Fail Main\n"},
      {"bad option", {noMain, "--bogus"}, "", 4, ""},
      {"no content", {"--frames", "3"}, "", 4, ""},
      {"window without a presenter", {noMain, "--window"}, "", 4, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const PlayRun run = Play(c.args, c.programFiles);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.out[0]) {
      EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
  }
}

// What the host asks of the core, as a stand-in core logs it: the 80-byte
// start block on the window of --size with the page and content URLs of
// the local file, a tick's Idle each, a command before its tick, a click as
// the window's mouse move, press and release at the point (28-byte
// blocks), then Stop and the last Release. No "Load Main": 13.
TEST_F(PlayRunTest, TheHostsCallsOnTheCore) {
  const std::string content = Write("v224.kwc", Header(224));
  const fs::path log = root_ / "core.log";
  const PlayRun run =
      Play({content, "--frames", "3", "--size", "200x100", "--command", "2:hello", "--click", "3:10,20"},
           KEMRA_PLAY_CORE_LOG_FILES, {{"KEMRA_STAND_IN_LOG", log.string()}});
  EXPECT_EQ(run.status, 13) << run.out << run.err;
  const std::string url = "file:///" + platform::EnginePath(content.c_str());
  std::string page = url;
  std::replace(page.begin(), page.end(), '\\', '/');
  const std::string expected =
      "Start size 80 window 1 rect 0 0 200 100 hardware 0 word68 1 command 0\n"
      "Start page " +
      page +
      "\n"
      "Start content " +
      page +
      "\n"
      "Idle\n"
      "Do hello\n"
      "Idle\n"
      "WindowMessage size 28 0x200 0 10,20\n"
      "WindowMessage size 28 0x201 1 10,20\n"
      "WindowMessage size 28 0x202 0 10,20\n"
      "Idle\n"
      "Stop\n"
      "Release 0\n";
  EXPECT_EQ(playtest::ReadText(log), expected);
}

// The site's restart and frame rate as the control answers them: a restart
// stops and releases the core and starts the content again (copied anew,
// the copy gone again); a frame rate of 0 stops the pump, no tick follows.
TEST_F(PlayRunTest, RestartAndFrameRateThroughTheSite) {
  const std::string content = Write("v224.kwc", Header(224));
  const std::string start = "Start size 80 window 1 rect 0 0 320 240 hardware 0 word68 1 command 0\n";
  const std::string page = "file:///" + [&] {
    std::string path = platform::EnginePath(content.c_str());
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }();
  const std::string started = start + "Start page " + page + "\nStart content " + page + "\n";
  const struct {
    const char* act;
    std::string log;
  } kCases[] = {
      {"restart@2", started + "Idle\nIdle\nStop\nRelease 0\n" + started + "Idle\nIdle\nStop\nRelease 0\n"},
      {"pause@2", started + "Idle\nIdle\nSetFrameRate 0 -> 1\nStop\nRelease 0\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.act);
    const fs::path log = root_ / (std::string(c.act) + ".log");
    const PlayRun run = Play({content, "--frames", "4"}, KEMRA_PLAY_CORE_LOG_FILES,
                             {{"KEMRA_STAND_IN_LOG", log.string()}, {"KEMRA_STAND_IN_ACT", c.act}});
    EXPECT_EQ(run.status, 13) << run.out << run.err;
    EXPECT_EQ(playtest::ReadText(log), c.log);
  }
}

// The small content (a content file and its main package "Main.kwc", a
// world alone) played over a file, with its frames.
class PlayContentTest : public PlayRunTest {
 protected:
  void SetUp() override {
    PlayRunTest::SetUp();
    playercontent::ContentRecipe recipe;
    recipe.form = playercontent::ContentForm::kContentFile;
    const std::string written = playercontent::WriteContent(dir_, recipe);
    pkgtest::Host writer;
    main_ = playercontent::WriteMainPackage(writer.mm(), writer.fi(), dir_);
    // Both beside each other in the run's folder.
    content_ = Write("content.kwc", pkgtest::ReadBytes(written));
    Write("Main.kwc", main_);
  }
  std::vector<UINT8> Frame(const fs::path& dir, int tick, int width = 320, int height = 240) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", tick);
    PngImage image;
    EXPECT_TRUE(ReadPng((dir / name).string(), &image)) << name;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    return image.rgb;
  }
  std::string content_;
  std::vector<UINT8> main_;
};

TEST_F(PlayContentTest, PlaysAFileAndWritesItsFrames) {
  const fs::path out = root_ / "frames";
  const PlayRun run = Play({content_, "--frames", "6", "--out", out.string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "Load Main\n");
  for (int tick = 1; tick <= 6; ++tick) Frame(out, tick);
  EXPECT_FALSE(fs::exists(out / "frame-0007.png"));
  // The window takes --size over the content's own size.
  const fs::path small = root_ / "small";
  EXPECT_EQ(Play({content_, "--frames", "2", "--out", small.string(), "--size", "160x100"}).status, 0);
  Frame(small, 2, 160, 100);
}

// A frame or the mix that cannot be written (a file stands where their
// folder would be) ends the run with 6, the engine's "Write to file failed",
// the message on stderr.
TEST_F(PlayContentTest, UnwritableFramesOrMixExitWith6) {
  std::ofstream(root_ / "blocker") << "a file, not a folder";
  const struct {
    const char* what;
    std::vector<std::string> args;
  } kCases[] = {
      {"frames", {content_, "--frames", "2", "--out", (root_ / "blocker" / "frames").string()}},
      {"mix", {content_, "--frames", "2", "--wav", (root_ / "blocker" / "mix.wav").string()}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const PlayRun run = Play(c.args);
    EXPECT_EQ(run.status, 6) << run.out << run.err;
    EXPECT_NE(run.err.find("kemra-play: cannot write"), std::string::npos) << run.err;
  }
}

TEST_F(PlayContentTest, PlaysOverHttp) {
  const std::vector<UINT8> content = pkgtest::ReadBytes(content_);
  LoopbackHttpServer server(
      {{"/c/content.kwc", LoopbackHttpServer::Response::Ok(std::string(content.begin(), content.end()))},
       {"/c/Main.kwc", LoopbackHttpServer::Response::Ok(std::string(main_.begin(), main_.end()))}});
  const fs::path out = root_ / "frames";
  const PlayRun run = Play({server.Url("/c/content.kwc"), "--frames", "6", "--out", out.string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "Load Main\n");
  Frame(out, 6);
  // Over HTTP a missing content is a failed download.
  EXPECT_EQ(Play({server.Url("/c/none.kwc")}).status, 7);
}

}  // namespace
