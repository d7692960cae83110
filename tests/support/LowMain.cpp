// The test main: every test runs on a thread whose stack lies below 2 GiB,
// as engine code requires. Death tests re-run the program, so they use the
// thread-safe style.
#include <gtest/gtest.h>

#include "platform/LowThread.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return platform::RunOnLowStack([] { return RUN_ALL_TESTS(); });
}
