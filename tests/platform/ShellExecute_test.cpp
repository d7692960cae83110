// The shell's "open": programs get their parameters as argument-vector
// elements whatever characters they hold, documents and addresses go to the
// opener, failures answer the shell's codes and start nothing, and started
// programs inherit no descriptors and are reaped.
#include "platform/win/ShellExecute.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/Registry.h"
#include "support/ArgvRecorderTest.h"

namespace fs = std::filesystem;

namespace {

class ShellExecute : public ArgvRecorderTest {
 protected:
  ShellExecute() : ArgvRecorderTest("kemra-shell-") {}
  void TearDown() override {
    unsetenv("KEMRA_ARGV_FDS");
    ArgvRecorderTest::TearDown();
  }

  std::string Touch(const std::string& name, const std::string& text = "x") {
    const std::string path = (folder_ / name).string();
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(ShellExecute, ProgramGetsEachParameterWhole) {
  // A name with quotes, blanks, '$', a backquote and a semicolon: a shell
  // would split or expand it; the program sees it as it is.
  const std::string odd = (folder_ / "my \"odd\" $HOME `x`; name.ksc").string();
  EXPECT_GT(platform::ShellStart(KEMRA_ARGV_RECORDER, {odd}, nullptr), 32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{KEMRA_ARGV_RECORDER, odd}));
}

TEST_F(ShellExecute, ParameterTextIsSplitAsACommandLine) {
  EXPECT_GT(ShellExecuteA(0, "open", KEMRA_ARGV_RECORDER, "\"a b\"  c \"say \\\"hi\\\"\" d\\e", nullptr, 1),
            32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{KEMRA_ARGV_RECORDER, "a b", "c", "say \"hi\"", "d\\e"}));
}

TEST_F(ShellExecute, EnginePathsBecomeLinuxPaths) {
  // "Z:" is the root folder: the program and a drive-letter parameter are
  // mapped; a plain word stays as it is.
  const std::string program = platform::EnginePath(KEMRA_ARGV_RECORDER);
  const std::string file = Touch("a b.txt");
  const std::string engineFile = platform::EnginePath(file.c_str());
  ASSERT_EQ(engineFile.substr(0, 3), "Z:\\");
  EXPECT_GT(platform::ShellStart(program.c_str(), {engineFile, "plain"}, nullptr), 32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{KEMRA_ARGV_RECORDER, file, "plain"}));
}

TEST_F(ShellExecute, DocumentsAndAddressesGoToTheOpener) {
  const std::string doc = Touch("notes $1.txt");
  EXPECT_GT(platform::OpenWithSystem(doc.c_str()), 32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{KEMRA_ARGV_RECORDER, doc}));
  // An address is handed on as it is, never taken for a file.
  const char* address = "https://example.invalid/a b?x=1&y=$2";
  EXPECT_GT(ShellExecuteA(0, nullptr, address, nullptr, nullptr, 1), 32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{KEMRA_ARGV_RECORDER, address}));
  // A folder opens with the opener too.
  EXPECT_GT(platform::OpenWithSystem(folder_.c_str()), 32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{KEMRA_ARGV_RECORDER, folder_.string()}));
}

TEST_F(ShellExecute, FailuresAnswerTheShellsCodesAndStartNothing) {
  const std::string document = Touch("plain.txt");
  const std::string missing = (folder_ / "missing").string();
  const uint32_t before = platform::StartedProgramCount();
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> parameters;
    intptr_t expected;
  };
  const std::vector<Case> cases = {
      {"a missing program", missing, {"x.ksc"}, SE_ERR_FNF},
      {"a missing document", missing, {}, SE_ERR_FNF},
      {"a program not on PATH", "kemra-no-such-program-here", {"x"}, SE_ERR_FNF},
      {"an empty name", "", {}, SE_ERR_FNF},
      {"a folder named as a program", folder_.string(), {"x.ksc"}, SE_ERR_ACCESSDENIED},
      {"a file that cannot run named as a program", document, {"x.ksc"}, SE_ERR_ACCESSDENIED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ShellStart(c.file.c_str(), c.parameters, nullptr), c.expected) << c.what;
  EXPECT_EQ(ShellExecuteA(0, "print", document.c_str(), nullptr, nullptr, 1), SE_ERR_NOASSOC);
  // No opener to be had.
  platform::SetDocumentOpener((folder_ / "no-opener").c_str());
  EXPECT_EQ(platform::OpenWithSystem(document.c_str()), SE_ERR_NOASSOC);
  platform::SetDocumentOpener("kemra-no-such-opener");
  EXPECT_EQ(platform::OpenWithSystem(document.c_str()), SE_ERR_NOASSOC);
  EXPECT_EQ(platform::StartedProgramCount(), before);
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(ShellExecute, SplitParametersTable) {
  struct Case {
    const char* text;
    std::vector<std::string> parts;
  };
  const std::vector<Case> cases = {
      {nullptr, {}},
      {"", {}},
      {"   ", {}},
      {"one", {"one"}},
      {" a\tb  c ", {"a", "b", "c"}},
      {"\"C:\\My Files\\x.ksc\"", {"C:\\My Files\\x.ksc"}},
      {"pre\"fix and\"post", {"prefix andpost"}},
      {"\"\"", {""}},
      {"\\\"quoted\\\"", {"\"quoted\""}},
      {"\"unclosed quote", {"unclosed quote"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::SplitParameters(c.text), c.parts) << (c.text ? c.text : "(null)");
}

// The children of this process in the state given (0: in any state).
int ChildrenOf(char wanted) {
  int count = 0;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    const char state = line[close + 2];
    const long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
    if (parent == self && (wanted == 0 || state == wanted)) ++count;
  }
  closedir(proc);
  return count;
}

TEST_F(ShellExecute, ProgramsInheritNoDescriptorsAndAreReaped) {
  // A descriptor open without close-on-exec, as a library might leave one.
  const int stray = open(folder_.c_str(), O_RDONLY);
  ASSERT_GE(stray, 3);
  const std::string fds = (folder_ / "fds").string();
  setenv("KEMRA_ARGV_FDS", fds.c_str(), 1);
  EXPECT_GT(platform::ShellStart(KEMRA_ARGV_RECORDER, {"x"}, nullptr), 32);
  auto open = argvrecord::WaitForDescriptors(fds);
  close(stray);
  ASSERT_TRUE(open.has_value());
  for (int fd : *open) EXPECT_LE(fd, 2) << "descriptor " << fd << " reached the program";
  // Standard input is there (from /dev/null).
  EXPECT_NE(std::find(open->begin(), open->end(), 0), open->end());
  // The program ends and is reaped: no child is left, not even a zombie.
  // (Waiting only while a zombie was there stopped while the program still
  // ran, and the zombie it then left for a moment was counted.)
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ChildrenOf(0) > 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ChildrenOf('Z'), 0);
}

}  // namespace

namespace shell_run_test {

// The Java archive tool's name starts the program its setting names (else
// Debian's fastjar), and ShellRun waits for a program and answers its exit
// status.
TEST_F(ShellExecute, ToolNamesMapToTheirProgramsAndRunWaitsForTheExitStatus) {
  platform::SetSettingsFolder(folder_.c_str());
  EXPECT_EQ(platform::ProgramFor("jar.exe"), "fastjar");
  EXPECT_EQ(platform::ProgramFor("notepad.exe"), "notepad.exe");

  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kemra Entertainment\\Programs", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string recorder = KEMRA_ARGV_RECORDER;
  ASSERT_EQ(RegSetValueExA(key, "jar.exe", 0, REG_SZ, reinterpret_cast<const uint8_t*>(recorder.c_str()),
                           static_cast<uint32_t>(recorder.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(platform::ProgramFor("JAR.EXE"), recorder);

  int status = -7;
  EXPECT_GT(platform::ShellRun("jar.exe", {"cf", "scene.jar", "a b.qvb"}, folder_.c_str(), &status), 32);
  EXPECT_EQ(status, 0);
  // Waited for: the record is there when the call returns.
  EXPECT_TRUE(fs::exists(record_));
  EXPECT_EQ(Recorded(), (std::vector<std::string>{recorder, "cf", "scene.jar", "a b.qvb"}));

  EXPECT_GT(platform::ShellRun("/bin/false", {}, nullptr, &status), 32);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(platform::ShellRun("/no/such/tool", {"x"}, nullptr, &status), SE_ERR_FNF);
  EXPECT_EQ(status, -1);
  platform::SetSettingsFolder(nullptr);
}

}  // namespace shell_run_test
