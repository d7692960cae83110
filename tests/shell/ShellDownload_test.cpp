// The download's notice window belongs to the thread that started the
// download: it goes when that thread ends, and the notice class goes when
// the library holding its procedure unloads.
#include "shell/ShellDownload.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/win/Desktop.h"
#include "platform/win/Library.h"
#include "platform/win/User.h"

namespace {

struct QuietSink : ShellDownloadSink {
  void OnDownloadProgress(UINT32, UINT32, const CHAR*) override {}
  void OnDownloadComplete(BOOL) override {}
};

TEST(ShellDownloadNotices, TheWindowGoesWithItsThreadAndTheClassWithTheLibrary) {
  QuietSink sink;
  HWND notices = 0;
  std::thread starter([&] {
    // Nothing listens on port 1: the worker fails at once and posts into a
    // window that may be gone, which is harmless.
    ShellDownload* d = ShellDownload::Start("http://127.0.0.1:1/none.kwn", false, &sink);
    ASSERT_NE(d, nullptr);
    notices = FindWindowA("KemraDownload", nullptr);
    d->Release();
  });
  starter.join();
  ASSERT_NE(notices, static_cast<HWND>(0));
  EXPECT_FALSE(IsWindow(notices));

  WNDCLASSA known{};
  ASSERT_TRUE(GetClassInfoA(platform::OwnModule(), "KemraDownload", &known));
  ShellDownload::Detach();
  EXPECT_FALSE(GetClassInfoA(platform::OwnModule(), "KemraDownload", &known));
}

}  // namespace
