// kemra-play run as a person runs it: the exit table (each case with a
// small fixture), the temporary "kmr" copy gone on every exit path, and a
// small content written by the kernel's writers played end to end from a
// file and from the loopback HTTP server, with frames, events and page
// commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "PlayRun.h"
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
    if (!std::getenv("KEMRA_PLAY_KEEP")) fs::remove_all(root_, ignored);
  }

  // kemra-play with its own temporary and data folders; the core is the
  // build's installed one unless `programFiles` names another.
  PlayRun Play(std::vector<std::string> args, const std::string& programFiles = "") {
    std::vector<std::pair<std::string, std::string>> env = {{"TMPDIR", (root_ / "tmp").string()},
                                                            {"XDG_DATA_HOME", (root_ / "data").string()},
                                                            {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}};
    if (!programFiles.empty()) env.push_back({"KEMRA_PROGRAM_FILES", programFiles});
    PlayRun run = playtest::RunProgram(KEMRA_PLAY_PROGRAM, args, env, {"KEMRA_PROGRAM_FILES", "KEMRA_WAV_DIR"},
                                       root_ / "run");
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
  playercontent::ContentSpec spec;
  spec.form = playercontent::ContentForm::kContentFile;
  const std::string noMain = playercontent::WriteContent(dir_, spec);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string programFiles;
    int status;
    const char* out;  // stdout must hold this ("" : anything)
  } kCases[] = {
      {"missing file", {(root_ / "missing.kwc").string()}, "", 10, ""},
      {"10-byte file", {Write("ten.kwc", std::vector<UINT8>(10, 'x'))}, "", 12, ""},
      {"version 230, no core", {Write("v230.kwc", Header(230))}, "", 16, ""},
      {"an old version's core", {Write("v219.kwc", Header(219))}, "", 16, ""},
      {"a core starting with 21", {Write("v224.kwc", Header(224))}, KEMRA_PLAY_CORE21_FILES, 21, ""},
      {"main package missing", {noMain, "--frames", "8"}, "", 13, "Fail Main\n"},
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

// The small content (a content file and its main package "Main.kwc", a
// world alone) played over a file, with its frames.
class PlayContentTest : public PlayRunTest {
 protected:
  void SetUp() override {
    PlayRunTest::SetUp();
    playercontent::ContentSpec spec;
    spec.form = playercontent::ContentForm::kContentFile;
    const std::string written = playercontent::WriteContent(dir_, spec);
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
