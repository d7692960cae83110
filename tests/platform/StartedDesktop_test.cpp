// A program started from this process runs on this process's desktop: its
// KEMRA_DESKTOP names the desktop "--desktop" chose, else the one this
// process's own KEMRA_DESKTOP named, else "default".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/Desktop.h"
#include "platform/win/ShellExecute.h"

namespace {

namespace fs = std::filesystem;

// The text the started program wrote to `file`, waited for.
std::string WrittenText(const fs::path& file) {
  for (int waited = 0; waited < 1000; ++waited) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find('\n') != std::string::npos) return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "(nothing written)";
}

TEST(StartedDesktopTest, StartedProgramGetsTheStartersDesktop) {
  const fs::path folder =
      fs::path(testing::TempDir()) / ("kemra-desk-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const char* before = std::getenv("KEMRA_DESKTOP");
  const std::string kept = before ? before : "";
  struct Case {
    const char* what;
    const char* environment;  // this process's KEMRA_DESKTOP, or none
    const char* chosen;       // the name given to SetDesktopName, or none
    const char* seen;         // the started program's KEMRA_DESKTOP
  };
  const Case cases[] = {
      {"chosen by the option", nullptr, "road-1", "road-1"},
      {"the option over the environment", "other", "road.2", "road.2"},
      {"from the environment", "from_env", nullptr, "from_env"},
      {"an invalid name in the environment", "../up", nullptr, "default"},
      {"neither", nullptr, nullptr, "default"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.environment)
      setenv("KEMRA_DESKTOP", c.environment, 1);
    else
      unsetenv("KEMRA_DESKTOP");
    ASSERT_TRUE(platform::SetDesktopName(c.chosen));
    EXPECT_EQ(platform::DesktopName(), c.seen);
    const fs::path out = folder / ("desktop" + std::to_string(++run));
    EXPECT_GT(
        platform::ShellStart("/bin/sh", {"-c", "echo \"$KEMRA_DESKTOP\" > \"$0\"", out.string()}, nullptr),
        32);
    EXPECT_EQ(WrittenText(out), std::string(c.seen) + "\n");
  }
  platform::SetDesktopName(nullptr);
  if (before)
    setenv("KEMRA_DESKTOP", kept.c_str(), 1);
  else
    unsetenv("KEMRA_DESKTOP");
  fs::remove_all(folder);
}

}  // namespace
