// WinExec: a command line split into an argument vector (quotes group
// blanks, a program found by path or on PATH, engine paths mapped) and
// started without a command interpreter; what cannot start answers the
// system's codes and starts nothing. ShellExecuteA takes a file name wholly
// in quotes as the name inside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/LastError.h"
#include "platform/win/ShellExecute.h"
#include "support/ArgvRecorderTest.h"

namespace {

namespace fs = std::filesystem;

class WinExecTest : public ArgvRecorderTest {
 protected:
  WinExecTest() : ArgvRecorderTest("kemra-winexec-") {}
};

TEST_F(WinExecTest, TheCommandLineBecomesTheArgumentVector) {
  const std::string recorder = KEMRA_ARGV_RECORDER;
  const std::string engineRecorder = platform::EnginePath(recorder.c_str());
  struct Case {
    const char* what;
    std::string line;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"quoted program and arguments",
       "\"" + recorder + "\" -a \"two words\" ;$HOME|`x`",
       {recorder, "-a", "two words", ";$HOME|`x`"}},
      {"an engine path as program and argument",
       "\"" + engineRecorder + "\" \"Z:\\tmp\\page one.html\"",
       {recorder, "/tmp/page one.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_GT(WinExec(c.line.c_str(), 5), 32u);
    EXPECT_EQ(Recorded(), c.args);
  }
}

TEST_F(WinExecTest, WhatCannotStartAnswersItsCodeAndStartsNothing) {
  const std::string document = (folder_ / "page.html").string();
  std::ofstream(document) << "<html></html>";
  const uint32_t before = platform::StartedProgramCount();
  struct Case {
    const char* what;
    std::string line;
    uint32_t code;
  };
  const Case cases[] = {
      {"an empty line", "", static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)},
      {"blanks only", "   ", static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)},
      {"a missing program", (folder_ / "none").string() + " x", static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)},
      {"a name on no PATH folder", "kemra-no-such-program-here x",
       static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)},
      {"a document, not a program", "\"" + document + "\"", static_cast<uint32_t>(ERROR_BAD_FORMAT)},
      {"a folder", folder_.string(), static_cast<uint32_t>(ERROR_BAD_FORMAT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WinExec(c.line.c_str(), 5), c.code);
  }
  EXPECT_EQ(platform::StartedProgramCount(), before);
}

TEST_F(WinExecTest, ShellExecuteTakesAQuotedFileName) {
  const std::string document = (folder_ / "my page.html").string();
  std::ofstream(document) << "<html></html>";
  EXPECT_GT(ShellExecuteA(0, "open", ("\"" + document + "\"").c_str(), nullptr, nullptr, 5), 32);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{KEMRA_ARGV_RECORDER, document}));
}

}  // namespace
