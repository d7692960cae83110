// The control's library as the ax tests load it ("AxKemra5.dll", registered
// by its own DllRegisterServer) and, for the tests that play content through
// the real core, the shell world with the build's installed layout, the
// delivery of the loopback server's downloads and the control's pixels.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/Com.h"
#include "platform/win/Library.h"
#include "platform/win/Ole.h"
#include "platform/win/Sync.h"
#include "platform/win/UrlMon.h"
#include "shell/ShellTestKit.h"
#include "support/BrowserHost.h"
#include "support/PlayFrames.h"

namespace axtest {

// Loads the control's library into `*module` and registers it.
inline void LoadRegisteredControl(HMODULE* module) {
  *module = LoadLibraryA(platform::EnginePath(KEMRA_AXKEMRA5).c_str());
  ASSERT_NE(*module, 0u);
  auto reg = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(*module, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_EQ(reg(), S_OK);
}

// Frees the library (when it loaded) and the classes no object holds.
inline void UnloadControl(HMODULE module) {
  if (module) FreeLibrary(module);
  CoFreeUnusedLibraries();
}

// The shell world over the real core: the build's installed layout, whose
// Kemra folder holds the core, and named locks of the test's own, so other
// programs on the same core wait on none of them; the control registered.
class AxCoreWorld : public shelltest::ShellWorld {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    setenv("KEMRA_PROGRAM_FILES", KEMRA_BUILD_DIR, 1);
    std::filesystem::create_directories(root_ / "locks");
    std::filesystem::permissions(root_ / "locks", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    platform::SetLockFolder((root_ / "locks").c_str());
    ASSERT_NO_FATAL_FAILURE(LoadRegisteredControl(&module_));
  }
  void TearDown() override {
    UnloadControl(module_);
    platform::SetLockFolder(nullptr);
    ShellWorld::TearDown();
  }

  HMODULE module_ = 0;
};

// Rounds of: every transfer received whole, then the notices taken, until
// no binding is left; false when that takes longer than a minute.
inline bool DeliverDownloadsWhole(BrowserHost& host) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    while (LiveUrlBindings(true) > 0) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (LiveUrlBindings() == 0) return true;
    if (host.PumpMessages(1) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (std::chrono::steady_clock::now() > until) return false;
  }
}

// What the control shows as RGB rows: the page window's object rectangle
// when it is active windowless, else its own window.
inline std::vector<uint8_t> ShownRgb(BrowserHost& host, const RECT& object) {
  if (host.WindowlessActive()) return playframes::WindowRgb(host.PageWindow(), &object);
  HWND window = 0;
  IOleWindow* w = nullptr;
  if (SUCCEEDED(host.Control()->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&w)))) {
    w->GetWindow(&window);
    w->Release();
  }
  return playframes::WindowRgb(window);
}

}  // namespace axtest
