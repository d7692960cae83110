// Folder listings: a plain file listed is found; a folder, a link, a missing
// name and the files of a folder that cannot be entered are left to the
// file's own status; a listing answers as it was taken until cleared.
#include "platform/win/FolderListings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Paths.h"
#include "platform/win/Files.h"

namespace {

namespace fs = std::filesystem;

class FolderListingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("listings-" + std::to_string(tick));
    fs::create_directories(root_ / "f" / "folder.mdl");
    fs::create_directories(root_ / "shut");
    std::ofstream(root_ / "f" / "plain.mdl") << "plain";
    std::ofstream(root_ / "shut" / "inside.mdl") << "inside";
    fs::create_symlink(root_ / "f" / "plain.mdl", root_ / "f" / "link.mdl");
    platform::SetDriveFolder('K', root_.c_str());
  }
  void TearDown() override {
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    fs::permissions(root_ / "shut", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
};

TEST_F(FolderListingsTest, APlainFileListedIsFoundAnythingElseIsAskedFor) {
  // Read but not entered: its files have no status to be had.
  fs::permissions(root_ / "shut", fs::perms::owner_exec, fs::perm_options::remove);
  const bool rootUser = geteuid() == 0;  // enters any folder
  struct Row {
    const char* path;
    bool found;
  };
  const Row rows[] = {
      {"K:\\f\\plain.mdl", true},         {"K:/f/plain.mdl", true},       {"K:\\f\\..\\f\\plain.mdl", true},
      {"K:\\f\\PLAIN.MDL", false},        {"K:\\f\\folder.mdl", false},   {"K:\\f\\link.mdl", false},
      {"K:\\f\\missing.mdl", false},      {"K:\\none\\plain.mdl", false}, {"K:\\f\\plain.mdl\\", false},
      {"K:\\shut\\inside.mdl", rootUser}, {"Q:\\f\\plain.mdl", false},    {"f\\plain.mdl", false},
  };
  platform::FolderListings listings;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(listings.HasFile(r.path), r.found);
    // Never found where the file's own status says otherwise.
    const uint32_t attributes = GetFileAttributesA(r.path);
    if (r.found) {
      EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    }
  }
}

TEST_F(FolderListingsTest, AListingAnswersAsTakenUntilCleared) {
  platform::FolderListings listings;
  EXPECT_FALSE(listings.HasFile("K:\\f\\new.mdl"));
  std::ofstream(root_ / "f" / "new.mdl") << "new";
  EXPECT_FALSE(listings.HasFile("K:\\f\\new.mdl"));
  listings.Clear();
  EXPECT_TRUE(listings.HasFile("K:\\f\\new.mdl"));
}

}  // namespace
