// A test whose documents go to argv_recorder (KEMRA_ARGV_RECORDER): a
// folder of its own under the test folder, the record file in it named by
// KEMRA_ARGV_RECORD, and the recorder as the platform's document opener.
// The end takes the setting, the variable and the folder back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/win/ShellExecute.h"
#include "support/ArgvRecord.h"

class ArgvRecorderTest : public testing::Test {
 protected:
  // `prefix` begins the folder's name ("kemra-shell-").
  explicit ArgvRecorderTest(const char* prefix) : prefix_(prefix) {}

  void SetUp() override {
    folder_ = std::filesystem::path(testing::TempDir()) / (prefix_ + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder_);
    record_ = (folder_ / "argv").string();
    setenv("KEMRA_ARGV_RECORD", record_.c_str(), 1);
    platform::SetDocumentOpener(KEMRA_ARGV_RECORDER);
  }
  void TearDown() override {
    unsetenv("KEMRA_ARGV_RECORD");
    platform::SetDocumentOpener(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The argument vector the recorder wrote, waited for; the record is then
  // taken away, so the next start writes a fresh one.
  std::vector<std::string> Recorded() {
    auto args = argvrecord::WaitForArgs(record_);
    EXPECT_TRUE(args.has_value()) << "nothing was started, or it wrote no record";
    std::error_code ignored;
    std::filesystem::remove(record_, ignored);
    return args.value_or(std::vector<std::string>{});
  }

  std::filesystem::path folder_;
  std::string record_;

 private:
  std::string prefix_;
};
