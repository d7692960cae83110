// Batch runs as the user starts them: the built tool, copied into a program
// folder of its own (where build.err would go; Builder.prf goes to the
// user's settings folder in the run's own home), started as
// `revuriz PROJECT.bld /batch` on a desktop of its own. Each run opens,
// builds and saves the project, prints what went wrong on its standard
// output and ends with its exit code, without a window to answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/Desktop.h"
#include "tests/support/ProjectFileText.h"
#include "tests/support/SpawnProgram.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBatchLimitMs = 30000;

struct BatchCase {
  const char* what;
  std::vector<ProjectPackageText> packages;  // none written: the file is missing
  bool missing;
  bool otherFile;         // the command line names a text file instead
  int exitCode;           // 0: built; else the error code that ended the build, or 1 without one
  unsigned version;       // the project file's version afterwards (written 201)
  bool documentSet;       // Builder.prf's document is the project
  const char* stdoutHas;  // a line of the standard output
};

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("revuriz-batch-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "project");
    fs::create_directories(dir_ / "home");
    // The program folder is the program's own: a copy keeps the preference
    // files and the build log of each run apart from the build's.
    fs::copy_file(KEMRA_REVURIZ_PROGRAM, dir_ / "bin" / "revuriz");
    desktop_ = "revuriz-batch-" + std::to_string(::getpid());
  }
  void TearDown() override {
    std::string folder;
    std::error_code ignored;
    if (platform::DesktopFolderOf(desktop_.c_str(), &folder)) fs::remove_all(folder, ignored);
    fs::permissions(dir_ / "bin", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  // Runs the tool on the project in batch mode; its exit code.
  int Run(const fs::path& project) {
    const fs::path out = dir_ / "stdout.txt";
    const pid_t pid = testspawn::Spawn(
        {(dir_ / "bin" / "revuriz").string(), "--desktop", desktop_, project.string(), "/batch"},
        {{"HOME", (dir_ / "home").string()},
         {"XDG_DATA_HOME", (dir_ / "home" / "data").string()},
         {"XDG_CONFIG_HOME", (dir_ / "home" / "config").string()}},
        out, dir_ / "stderr.txt");
    EXPECT_GT(pid, 0);
    const int code = testspawn::WaitFor(pid, kBatchLimitMs);
    stdout_ = testspawn::ReadText(out);
    return code;
  }
  // The path as the tool names it in its files: in drive form, each
  // backslash escaped.
  static std::string ProjectInDrive(const fs::path& path) {
    std::string out = "Z:";
    for (char c : path.string()) out += c == '/' ? std::string("\\\\") : std::string(1, c);
    return out;
  }
  fs::path BuilderPrefsFile() const { return dir_ / "home" / "config" / "kemra" / "Builder.prf"; }
  std::string BuilderPrefsText() { return testspawn::ReadText(BuilderPrefsFile()); }

  fs::path dir_;
  std::string desktop_;
  std::string stdout_;
};

TEST_F(BatchRun, EndsWithTheBuildsExitCode) {
  // clang-format off
  const BatchCase cases[] = {
      {"all built: saved as 203 unasked", {{"Main", true}, {"Art"}}, false, false, 0, 203, true, nullptr},
      {"no main package: 12", {{"main"}, {"Art"}}, false, false, exErrFileCorrupt, 201, false,
       "File is corrupt or invalid"},
      {"the file is missing", {}, true, false, exErrFileNotFound, 0, false, "File not found: '"},
      {"no project named", {}, false, true, 1, 201, false, "No project to build\n"},
  };
  // clang-format on
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path project = dir_ / "project" / "game.bld";
    fs::remove(project);
    fs::remove(BuilderPrefsFile());
    if (!c.missing) ASSERT_TRUE(WriteProjectFile(project, ProjectFileText(201, c.packages)));
    const fs::path notes = dir_ / "project" / "notes.txt";
    if (c.otherFile) std::ofstream(notes) << "not a project";
    EXPECT_EQ(Run(c.otherFile ? notes : project), c.exitCode);
    // The scratch package file goes with the project.
    EXPECT_FALSE(fs::exists(dir_ / "project" / "game.kep"));
    if (!c.missing) {
      EXPECT_EQ(ProjectFileVersion(project), c.version);
    } else {
      EXPECT_FALSE(fs::exists(project));
    }
    // The last project is remembered only when the run kept it open to the end.
    const std::string prefs = BuilderPrefsText();
    const size_t at = prefs.find("\ndocument \"");
    ASSERT_NE(at, std::string::npos) << prefs;
    std::string document = prefs.substr(at + 1, prefs.find('\n', at + 1) - at - 1);
    if (!document.empty() && document.back() == '\r') document.pop_back();
    EXPECT_EQ(document, c.documentSet ? "document \"" + ProjectInDrive(project) + "\";" : "document \"\";");
    if (c.stdoutHas) {
      EXPECT_NE(stdout_.find(std::string(c.stdoutHas)), std::string::npos) << stdout_;
    } else {
      EXPECT_EQ(stdout_, "");
    }
    // Every message is a line of its own.
    EXPECT_TRUE(stdout_.empty() || stdout_.back() == '\n') << stdout_;
    // A batch run writes no build log and opens nothing.
    EXPECT_FALSE(fs::exists(dir_ / "bin" / "build.err"));
  }
}

// An installed tool's folder is not writable: with the program folder made
// read-only, a run remembers its project in the recent list of Builder.prf
// in the user's settings folder, the next run reads that list back and adds
// its own, and nothing is written beside the program.
TEST_F(BatchRun, AReadOnlyProgramFolderKeepsThePreferencesInTheUsersFolder) {
  const fs::path one = dir_ / "project" / "one.bld";
  const fs::path two = dir_ / "project" / "two.bld";
  for (const fs::path& project : {one, two})
    ASSERT_TRUE(WriteProjectFile(project, ProjectFileText(203, {{"Main", true}, {"Art"}})));
  fs::permissions(dir_ / "bin", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The paths of the recent list in Builder.prf, as the file writes them.
  const auto recent = [&] {
    const std::string text = BuilderPrefsText();
    const size_t begin = text.find("recentmenu {");
    const size_t end = text.find("} ;", begin);
    std::vector<std::string> paths;
    for (size_t at = text.find('"', begin); begin != std::string::npos && at < end;) {
      const size_t close = text.find('"', at + 1);
      paths.push_back(text.substr(at + 1, close - at - 1));
      at = text.find('"', close + 1);
    }
    return paths;
  };

  EXPECT_EQ(Run(one), 0) << stdout_;
  EXPECT_EQ(recent(), std::vector<std::string>{ProjectInDrive(one)});
  EXPECT_EQ(Run(two), 0) << stdout_;
  EXPECT_EQ(recent(), (std::vector<std::string>{ProjectInDrive(two), ProjectInDrive(one)}));
  EXPECT_TRUE(fs::exists(BuilderPrefsFile().parent_path() / "Revuriz.prf"));

  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(dir_ / "bin")) beside.push_back(entry.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"revuriz"});
}

// The test project (tests/data/revuriz/project: a main package, a group
// holding a second package, a script and the media files), copied beside
// the run, builds whole: exit 0, only the compiler's line printed, and the
// project it saved builds whole again. A fresh
// copy with its model file cut short fails that model: the run names it,
// its file and its package on the standard output, and ends with 26.
TEST_F(BatchRun, TheTestProjectBuildsAndAFailingItemEndsWith26) {
  const fs::path source = fs::path(KEMRA_TEST_DATA) / "revuriz" / "project";
  const fs::path project = dir_ / "project" / "game";
  fs::copy(source, project, fs::copy_options::recursive);
  EXPECT_EQ(Run(project / "game.bld"), 0) << stdout_;
  EXPECT_EQ(stdout_, "Spinner.ksc ok\n");
  EXPECT_FALSE(fs::exists(project / "game.kep"));
  // The save wrote the World the project made beside the project, and the
  // saved project opens, builds and saves again.
  EXPECT_TRUE(fs::exists(project / "Main" / "Geometry" / "World.mdl"));
  EXPECT_EQ(Run(project / "game.bld"), 0) << stdout_;
  EXPECT_EQ(stdout_.find("Missing file"), std::string::npos) << stdout_;

  fs::remove_all(project);
  fs::copy(source, project, fs::copy_options::recursive);
  const fs::path model = project / "media" / "cube.mdl";
  const std::string text = testspawn::ReadText(model);
  std::ofstream(model, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 3);
  EXPECT_EQ(Run(project / "game.bld"), exErrBuildFailed) << stdout_;
  std::string file = "Z:";
  for (char c : model.string()) file += c == '/' ? '\\' : c;
  EXPECT_NE(stdout_.find("Could not build cube from file " + file + " in package Main\n"), std::string::npos)
      << stdout_;
  EXPECT_FALSE(fs::exists(project / "game.kep"));
}

}  // namespace
