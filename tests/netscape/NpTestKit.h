// The plug-in tests' world: a temporary root for the user folder, the
// Windows folder, the settings and the temporary files; the programs folder
// chosen per fixture (the stand-in core's or the build's installed layout);
// NPKemra.dll loaded as a browser loads it; the fake clock; and a content
// header the shell accepts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NpStandInRecord.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Library.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/ShFolder.h"
#include "platform/win/Sync.h"
#include "platform/win/User.h"
#include "support/NpHostHarness.h"

namespace nptest {

namespace fs = std::filesystem;

inline std::string Engine(const fs::path& p) { return platform::EnginePath(p.c_str()); }

// A content file's header the shell accepts (content 224) and `extra` bytes.
inline std::string ContentBytes(size_t extra = 64, INT32 version = 224) {
  // Bytes not written below stay zero. The filler starts at offset 132, and 132 % 26 is 2, so the
  // first byte after the header is 'c'.
  std::string bytes(132 + extra, '\0');
  std::memcpy(bytes.data(), "CNEK", 4);
  std::memcpy(bytes.data() + 4, &version, 4);
  const UINT32 length = 132;
  std::memcpy(bytes.data() + 8, &length, 4);
  for (size_t i = 132; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

class NpWorld : public ::testing::Test {
 protected:
  // The programs folder whose "Kemra" holds the core (empty: a fresh one).
  virtual fs::path ProgramsFolder() { return root_ / "programs"; }

  void SetUp() override {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    // temp_directory_path reads TMPDIR, so the root has to be chosen before TMPDIR is pointed
    // inside it.
    root_ = fs::temp_directory_path() / ("netscape-" + std::to_string(tick));
    for (const char* d : {"windows", "tmp", "data", "locks", "settings"}) fs::create_directories(root_ / d);
    // The old values must be saved before the setenv calls below, or TearDown would put the test's
    // own values back.
    for (const char* name : {"KEMRA_PROGRAM_FILES", "XDG_DATA_HOME", "TMPDIR"}) Remember(name);
    // ProgramsFolder is virtual and the default needs root_, so it is called here and not from a
    // constructor.
    setenv("KEMRA_PROGRAM_FILES", ProgramsFolder().c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    platform::SetSettingsFolder((root_ / "settings").c_str());
    platform::SetWindowsFolder((root_ / "windows").c_str());
    fs::permissions(root_ / "locks", fs::perms::owner_all, fs::perm_options::replace);
    platform::SetLockFolder((root_ / "locks").c_str());
    platform::SetShFolderAbsent(false);
    platform::ClearDialogs();
    platform::ClearMessageBoxes();
    platform::SetFakeClock(1000);
    library_ = LoadLibraryA(Engine(KEMRA_NPKEMRA).c_str());
    // A fatal failure skips the test body but gtest still runs TearDown, which therefore checks
    // library_ before freeing it.
    ASSERT_NE(library_, 0u) << KEMRA_NPKEMRA;
    exports_.getEntryPoints =
        reinterpret_cast<NP_GetEntryPointsFn>(GetProcAddress(library_, "NP_GetEntryPoints"));
    exports_.initialize = reinterpret_cast<NP_InitializeFn>(GetProcAddress(library_, "NP_Initialize"));
    exports_.shutdown = reinterpret_cast<NP_ShutdownFn>(GetProcAddress(library_, "NP_Shutdown"));
    exports_.javaDo =
        reinterpret_cast<Java_KemraPlayer_Do_stubFn>(GetProcAddress(library_, "Java_KemraPlayer_Do_stub"));
    ASSERT_TRUE(exports_.getEntryPoints && exports_.initialize && exports_.shutdown && exports_.javaDo);
  }

  void TearDown() override {
    // The harness was built on function pointers into the library, so it goes before the library
    // is freed.
    harness_.reset();
    if (library_) FreeLibrary(library_);
    platform::ClearFakeClock();
    platform::SetLockFolder(nullptr);
    platform::SetWindowsFolder(nullptr);
    platform::ClearDialogs();
    platform::ClearMessageBoxes();
    // A variable that was not set before is removed again instead of being left as an empty
    // string.
    for (auto& [name, value] : saved_)
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    // With an error code, remove_all reports a failure there instead of throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Remember(const char* name) {
    const char* v = std::getenv(name);
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    saved_.push_back({name, {v != nullptr, v ? v : ""}});
  }

  NpHarness& Browser(HarnessOptions options = {}) {
    // The old harness is destroyed before the new one is built; assignment alone would let both
    // exist for a moment. A reference from an earlier call is dead from here on.
    harness_.reset();
    harness_ = std::make_unique<NpHarness>(exports_, options);
    return *harness_;
  }

  fs::path root_;
  HMODULE library_ = 0;
  NpExports exports_;
  std::unique_ptr<NpHarness> harness_;
  // Each entry is the name, whether the variable was set, and its old value.
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// The world with the stand-in core installed (its own programs folder).
class NpStandInWorld : public NpWorld {
 protected:
  fs::path ProgramsFolder() override { return KEMRA_NP_STANDIN_FILES; }
  void SetUp() override {
    NpWorld::SetUp();
    core_ = LoadLibraryA(Engine(fs::path(KEMRA_NP_STANDIN_FILES) / "Kemra" / "core" / "rudo224.dll").c_str());
    ASSERT_NE(core_, 0u);
    auto of = reinterpret_cast<NpStandInRecordFn>(GetProcAddress(core_, "NpStandInRecordOf"));
    ASSERT_NE(of, nullptr);
    record_ = of();
    // The record belongs to the core library, so it could still hold what an earlier test left
    // there.
    record_->Clear();
  }
  void TearDown() override {
    // The harness goes first so that anything it still does in the core happens before the record
    // is cleared; the reset in the base TearDown then finds nothing to do.
    harness_.reset();
    if (record_) record_->Clear();
    if (core_) FreeLibrary(core_);
    NpWorld::TearDown();
  }

  HMODULE core_ = 0;
  NpStandInRecord* record_ = nullptr;
};

}  // namespace nptest
