// The shell tests' world: a temporary root holding the program files and
// local data folders, the Windows folder and the settings store, the shell
// library's own file name under it, and a shell object on a recording
// owner. Everything is put back when the fixture ends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/ShFolder.h"
#include "platform/win/User.h"
#include "shell/ShellObject.h"
#include "support/RecordingShellOwner.h"

namespace shelltest {

namespace fs = std::filesystem;

// Turns a path of the host system into the form the shell object stores, so that expected and
// actual folders can be compared as plain text.
inline std::string Engine(const fs::path& p) { return platform::EnginePath(p.c_str()); }

// Makes missing parent folders and replaces an existing file. The stream is a temporary, closed at
// the end of the statement, so the bytes can be read back at once.
inline void WriteFileBytes(const fs::path& path, const std::vector<UINT8>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void WriteFileText(const fs::path& path, const std::string& text) {
  WriteFileBytes(path, std::vector<UINT8>(text.begin(), text.end()));
}
// A file that cannot be opened gives an empty vector and no failure.
inline std::vector<UINT8> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<UINT8>(std::istreambuf_iterator<char>(in), {});
}

// SetUp turns the platform to the temporary root before it creates the site, and TearDown goes the
// other way: site, owner, platform, environment, then files. A test may replace site_, provided
// that it releases the old one first.
class ShellWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("shell-" + std::to_string(tick));
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "windows");
    // Both variables are saved before they are set, or the test's own values would be put back at
    // the end.
    Remember("KEMRA_PROGRAM_FILES");
    Remember("XDG_DATA_HOME");
    setenv("KEMRA_PROGRAM_FILES", (root_ / "programs").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    platform::SetSettingsFolder((root_ / "settings").c_str());
    platform::SetWindowsFolder((root_ / "windows").c_str());
    platform::SetModuleFileName(Engine(root_ / "bin" / "shell.dll").c_str());
    platform::SetShFolderAbsent(false);
    platform::ClearDialogs();
    platform::ClearMessageBoxes();
    owner_ = new RecordingShellOwner;
    site_ = ShellSite_Create(owner_);
    ASSERT_NE(site_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp has failed, and then there is no site to
    // release. The owner is deleted after the site that was created on it.
    if (site_) ShellSite_Release(site_);
    delete owner_;
    platform::SetShFolderAbsent(false);
    platform::SetModuleFileName(nullptr);
    platform::SetWindowsFolder(nullptr);
    platform::SetSettingsFolder(nullptr);
    platform::ClearDialogs();
    platform::ClearMessageBoxes();
    for (auto& [name, value] : saved_)
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    std::error_code ignored;
    // Some tests take the write permission from this folder, and its files could not be deleted
    // without it. Errors are ignored because many tests never create the folder.
    fs::permissions(root_ / "programs" / "Kemra", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  void Remember(const char* name) {
    const char* v = std::getenv(name);
    // The flag tells an unset variable from an empty one, which TearDown restores differently. The
    // value is copied because a later setenv may invalidate the pointer.
    saved_.push_back({name, {v != nullptr, v ? v : ""}});
  }

  // The folders InitShellFolders makes with the shell folders present.
  fs::path Shared() const { return root_ / "programs" / "Kemra"; }
  fs::path User() const { return root_ / "data" / "Kemra"; }
  fs::path Windows() const { return root_ / "windows" / "Kemra"; }

  fs::path root_;
  RecordingShellOwner* owner_ = nullptr;
  ShellSite* site_ = nullptr;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

}  // namespace shelltest
