// Every program and tool in the build's program folder answers --help and
// -h with its usage on standard output and --version with its version (and
// the engine's, where it carries the engine), exiting 0 before it starts
// anything: revuriz does not start the tool, kemra-play plays nothing.
#include "generic/ProgramInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "PlayRun.h"
#include "core/kernel/spInstance.h"

namespace {

namespace fs = std::filesystem;
using playtest::PlayRun;

struct Program {
  const char* file;  // in the program folder
  const char* name;  // as its usage and version name it
  bool engine;       // --version names the engine's version too
};

constexpr Program kPrograms[] = {
    {"kemra-play", "kemra-play", true},  {"revuriz", "revuriz", true},     {"kscc", "kscc", true},
    {"kcontent", "kcontent", true},      {"kcover", "kcover", true},       {"kdump", "kdump", true},
    {"krender", "krender", true},        {"kcorepack", "kcorepack", true}, {"krc", "krc", false},
    {"kemra_fontgen", "fontgen", false},
};

class ProgramInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("program-info-" + std::to_string(tick));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  PlayRun Run(const Program& p, const std::vector<std::string>& args) {
    const fs::path program = fs::path(KEMRA_PLAY_PROGRAM).parent_path() / p.file;
    EXPECT_TRUE(fs::exists(program)) << program;
    // A program that started its work instead would outlast the limit.
    return playtest::RunProgram(program.string(), args, {{"TMPDIR", root_.string()}}, {}, root_ / "run", 30);
  }
  fs::path root_;
};

TEST_F(ProgramInfoTest, HelpAndVersionOfEveryProgram) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.file);
    const PlayRun help = Run(p, {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    const PlayRun h = Run(p, {"-h"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, help.out);
    const PlayRun version = Run(p, {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    std::string expected = std::string(p.name) + " " + kProgramVersion + "\n";
    if (p.engine) expected += std::string("engine ") + kEngineVersion + "\n";
    EXPECT_EQ(version.out, expected);
  }
}

// The build's helper programs in the program folder (the fuzz targets'
// seed writers and replay programs, the fixture writers) answer the same
// way and start nothing: a seed writer does not take --help for its folder.
TEST_F(ProgramInfoTest, HelperProgramsAnswerHelpAndVersion) {
  const fs::path folder = fs::path(KEMRA_PLAY_PROGRAM).parent_path();
  const auto isHelper = [](const std::string& file) {
    return file.ends_with("_seeds") || file.ends_with("_pool") || file.starts_with("fuzz_replay_") ||
           file == "hexbytes" || file == "layer_layouts" || file == "revuriz-clip-probe";
  };
  int helpers = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (!isHelper(file)) continue;
    SCOPED_TRACE(file);
    ++helpers;
    const Program p{file.c_str(), file.c_str(), false};
    const PlayRun help = Run(p, {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("usage: " + file + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    const PlayRun version = Run(p, {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, file + " " + kProgramVersion + "\n");
    EXPECT_FALSE(fs::exists(root_ / "run" / "--help"));
  }
  EXPECT_GT(helpers, 0) << "no helper program in " << folder;
}

// The request counts wherever it stands among the arguments, until "--".
TEST_F(ProgramInfoTest, TheRequestAmongOtherArguments) {
  const Program& play = kPrograms[0];
  const PlayRun help = Run(play, {"missing.kwc", "--frames", "3", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: kemra-play ", 0), 0u) << help.out;
  const PlayRun after = Run(play, {"--frames", "3", "--", "--help"});
  EXPECT_NE(after.status, 0) << "--help after -- is no request";
  EXPECT_EQ(after.out, "");
}

}  // namespace
