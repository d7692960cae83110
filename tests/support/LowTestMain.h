// What every test main shares: GoogleTest started, settings in a folder of
// this run, and every test run on a thread whose stack lies below 2 GiB, as
// engine code requires. Death tests re-run the program, so they use the
// thread-safe style. Include once per program, from its main's file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/LowThread.h"
#include "platform/win/Registry.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's fake stack would move locals above 2 GiB.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0"; }
#endif

// Runs the program's tests after its composition root; answers the exit status.
inline int RunLowTests(int argc, char** argv, void (*root)()) {
  testing::InitGoogleTest(&argc, argv);
  // Settings go to a folder of this run, never the user's own.
  std::filesystem::path settings =
      std::filesystem::temp_directory_path() / ("kemra-test-settings-" + std::to_string(::getpid()));
  platform::SetSettingsFolder(settings.c_str());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  root();
  int rc = platform::RunOnLowStack([] { return RUN_ALL_TESTS(); });
  std::error_code ignored;
  std::filesystem::remove_all(settings, ignored);
  return rc;
}
