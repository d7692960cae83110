// The desktop programs' start: their options taken out of the arguments,
// the rest written as one command-line text (paths full, in drive form,
// quoted when they hold blanks), and the application's reading of that text.
#include "platform/StartOptions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Paths.h"
#include "platform/mfc/WinApp.h"

namespace {

class LineReader : public CWinApp {
 public:
  explicit LineReader(const std::string& line) : text(line) { m_lpCmdLine = text.c_str(); }
  std::string text;
};

TEST(StartOptions, ArgumentsBecomeOneTextAndItsFirstPathTheFileToOpen) {
  const std::string here = platform::EnginePath(std::filesystem::current_path().c_str());
  struct Case {
    std::vector<std::string> args;
    std::string line;
    std::string file;  // what the application opens; empty: a new document
  };
  const Case kCases[] = {
      {{}, "", ""},
      {{"x.bld", "--batch"}, here + "\\x.bld /batch", here + "\\x.bld"},
      {{"/batch", "x.bld"}, "/batch " + here + "\\x.bld", here + "\\x.bld"},
      {{"/tmp/x.bld", "/home/u/batch"}, "Z:\\tmp\\x.bld Z:\\home\\u\\batch", "Z:\\tmp\\x.bld"},
      {{"/tmp/a b.bld"}, "\"Z:\\tmp\\a b.bld\"", "Z:\\tmp\\a b.bld"},
      {{"/tmp/../tmp/./y.mdl"}, "Z:\\tmp\\y.mdl", "Z:\\tmp\\y.mdl"},
      {{"a=b"}, "a=b", "a=b"},
      {{"name=/x/y"}, "name=/x/y", "name=/x/y"},
      {{"--window", "--screenshot", "s.png", "--desktop", "d1", "/x.bld"}, "Z:\\x.bld", "Z:\\x.bld"},
      {{""}, "\"\"", ""},
  };
  for (const Case& c : kCases) {
    platform::StartOptions o;
    std::string error;
    ASSERT_TRUE(platform::ParseStartArgs(c.args, &o, &error));
    EXPECT_EQ(o.commandLine, c.line);
    LineReader app(o.commandLine);
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_strFileName, c.file) << c.line;
    EXPECT_EQ(info.m_nShellCommand, c.file.empty() ? CCommandLineInfo::FileNew : CCommandLineInfo::FileOpen);
  }
  platform::StartOptions o;
  std::string error;
  ASSERT_TRUE(platform::ParseStartArgs({"--window", "--screenshot", "s.png", "--desktop", "d1"}, &o, &error));
  EXPECT_TRUE(o.window);
  EXPECT_EQ(o.screenshot, "s.png");
  EXPECT_EQ(o.desktop, "d1");
  EXPECT_FALSE(platform::ParseStartArgs({"--screenshot"}, &o, &error));
  EXPECT_EQ(error, "--screenshot needs a value");
  EXPECT_FALSE(platform::ParseStartArgs({"x", "--desktop"}, &o, &error));
}

}  // namespace
