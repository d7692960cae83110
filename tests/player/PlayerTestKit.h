// Shared by the core tests that need a started core: a package file with a
// document (written by a host of its own), a host window of a registered
// class, and a core started on that file through the recording site.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../package/KepTestKit.h"
#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/objects/Object.h"
#include "core/render/cvRender.h"
#include "platform/LowMemory.h"
#include "platform/win/User.h"
#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"
#include "support/TestShellSite.h"

namespace playertest {

// The whole of a file's bytes; empty when it cannot be read.
inline std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A package file with a document and the content's master record (its
// fifth root, without which the player refuses content; left out with
// master false) and nothing else: an empty world to play.
inline std::string WriteEmptyPackage(const pkgtest::TempDir& dir, bool master = true) {
  pkgtest::Host h;
  Document* doc = nullptr;
  Pool* dirPool = h.NewDirectoryPool(&doc);
  if (master) {
    auto* record = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), dirPool));
    record->Ops()->SetName(record, "Credits");
    dirPool->root4 = record;
  }
  const std::string out = dir.Path("main.kep");
  KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), out.c_str(), dirPool);
  kep->document = doc;
  KepFile::WriteHeader(kep);
  KepFile::Close(kep);
  return out;
}

inline LRESULT HostWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// A top-level host window of width x height client pixels, destroyed with
// its class at the end.
class HostWindow {
 public:
  HostWindow(INT32 width, INT32 height) {
    WNDCLASSA c{};
    c.lpfnWndProc = HostWindowProc;
    c.lpszClassName = kClass;
    RegisterClassA(&c);
    window_ = CreateWindowExA(0, kClass, "page", 0, 0, 0, width, height, 0, 0, 0, nullptr);
  }
  ~HostWindow() {
    DestroyWindow(window_);
    UnregisterClassA(kClass, 0);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND handle() const { return window_; }

 private:
  static constexpr const char* kClass = "PlayerTestHostWindow";
  HWND window_ = 0;
};

// A core made in process and started on an empty world of 320 x 240.
class StartedCore : public ::testing::Test {
 protected:
  void SetUp() override {
    CoreModuleAttach(0);
    site_ = TestShellSite::Create();
    ASSERT_EQ(CoreCreateInstance(&core_), 0);
    ASSERT_NE(core_, nullptr);
    file_ = WriteEmptyPackage(dir_);
  }
  void TearDown() override {
    if (core_) core_->vtbl->Release(core_);
    CoreBindInstance(nullptr);
    TestShellSite::Destroy(site_);
  }

  // Starts on the package file with the host window (or none); the view
  // exists afterwards.
  void Start(HWND window = 0, UINT32 dc = 0) {
    CoreStartBlock b = site_->StartBlock(file_.c_str(), "main.kwc", kWidth, kHeight);
    b.window = window;
    b.dc = dc;
    ASSERT_EQ(core_->vtbl->Start(core_, &b), 0);
    ASSERT_NE(view(), nullptr);
  }
  PlayerInstance* player() const { return core_->player; }
  cvRender* view() const { return player()->GetView(); }

  static constexpr INT32 kWidth = 320;
  static constexpr INT32 kHeight = 240;
  pkgtest::TempDir dir_;
  std::string file_;
  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
};

// The progress the view was asked to show: (show, percent) per call.
inline std::vector<std::pair<BOOL, INT32>>& ViewProgressLog() {
  static std::vector<std::pair<BOOL, INT32>> log;
  return log;
}

// A view table (in low memory) whose only operation records SetProgress.
inline const cvRenderMethods* ProgressViewMethods() {
  static const cvRenderMethods* table = [] {
    auto* t = static_cast<cvRenderMethods*>(platform::LowAlloc(sizeof(cvRenderMethods)));
    std::memset(static_cast<void*>(t), 0, sizeof(cvRenderMethods));
    t->SetProgress = [](cvRender*, BOOL show, INT32 percent) {
      ViewProgressLog().push_back({show, percent});
    };
    return t;
  }();
  return table;
}

// A stand-in view record that names an opened package file, so that the
// URL rules that read the view's package file run without the view's code.
struct ViewOverPackage {
  PlayerInstance* player;
  cvRender* record;
  KepFile* file;
  ViewOverPackage(PlayerInstance* p, const std::string& path, const char* url) : player(p) {
    CoreBindInstance(p);
    FileTable* table = p->GetFiletbl();
    file = table->Ops()->ReadPackageHeader(table, path.c_str(), nullptr, 0, TRUE);
    file->vtbl->SetURL(file, url);
    record = static_cast<cvRender*>(platform::LowAlloc(sizeof(cvRender)));
    std::memset(static_cast<void*>(record), 0, sizeof(cvRender));
    record->openFile = file;
    record->vtbl = ProgressViewMethods();
    p->view = record;
  }
  ~ViewOverPackage() {
    player->view = nullptr;
    platform::LowFree(record);
    CoreBindInstance(player);
    file->vtbl->Close(file);
  }
};

}  // namespace playertest
