// The test main: every test runs on a thread whose stack lies below 2 GiB,
// as engine code requires. Death tests re-run the program, so they use the
// thread-safe style.
#include <gtest/gtest.h>

#include "platform/LowThread.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's fake stack would move locals above 2 GiB.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0"; }
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return platform::RunOnLowStack([] { return RUN_ALL_TESTS(); });
}
