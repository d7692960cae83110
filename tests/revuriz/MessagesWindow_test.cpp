// The tool's Messages window: an output window made on the first host
// message at the work area's right edge, shown unless the message was
// quiet, and hidden rather than deleted when the user closes it.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/kernel/HostMessages.h"
#include "core/kernel/HostOutput.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/Atoms.h"
#include "platform/win/Module.h"
#include "platform/win/WindowTree.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/Startup.h"
#include "revuriz/WindowAtoms.h"
#include "revuriz/frOutputWindow.h"
#include "revuriz/frTextView.h"
#include "revuriz/osPlatformWindow.h"
#include "revuriz/osWinSvc.h"
#include "support/FileTestHost.h"

namespace {

// Builds a host and application by hand on a temporary drive K and drives the Messages window
// through host output, window calls and the application's accessors. SetUp publishes the
// application in TheProcess, and TearDown undoes the process-wide state that the next test would
// otherwise inherit. The test follows one window from a quiet first message, through a shown one,
// to Close and CloseMessagesWindow.
class MessagesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewTempFolder("msgw-");
    std::filesystem::create_directories(dir_ / "bin");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\revuriz.exe");
    platform::SetFakeClock(1000);
    RegisterWindowAtoms();
    host = CreateHost();
    ASSERT_NE(host, nullptr);
    BindHostToWindowSystem(host);
    app = new BuilderApp(host);
    TheProcess().app = app;
  }
  void TearDown() override {
    // The application was built on the host, so it is deleted while the host still exists.
    delete app;
    TheProcess().app = nullptr;
    ReleaseHost();
    // Atoms outlive the application; they are deleted and zeroed here, and an atom that was never
    // registered is zero and skipped.
    for (ATOM* a : {&g_windowAtoms.prevWindowProc, &g_windowAtoms.windowToService}) {
      if (*a) GlobalDeleteAtom(*a);
      *a = 0;
    }
    MSG m;
    // Messages still queued for this thread would otherwise be met by the next test's loop.
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    }
    platform::ClearFakeClock();
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  BOOL Visible(frWindow* w) { return IsWindowVisible(w->platformWindow->window) != 0; }

  std::filesystem::path dir_;
  spInstance* host = nullptr;
  BuilderApp* app = nullptr;
};

TEST_F(MessagesWindowTest, TheFirstMessageMakesItAndAQuietOneLeavesItHidden) {
  EXPECT_EQ(app->messagesWindow, nullptr);
  // The quiet mark covers one message: the second OutputPrintf below shows the window.
  QuietNextMessage();
  OutputPrintf(host, "%s", "compiling");
  frWindow* w = app->messagesWindow;
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->IsKindOf(kTagOutw));
  EXPECT_FALSE(Visible(w));
  OutputPrintf(host, "%d errors\n", 0);
  EXPECT_TRUE(Visible(w));
  EXPECT_EQ(app->GetMessagesWindow(), w);
  frTextView* view = static_cast<frOutputWindow*>(w)->GetView();
  // The first message had no newline, so the second continues its line, and the closing newline
  // adds no counted line.
  ASSERT_EQ(view->LineCount(), 1);
  EXPECT_EQ(view->Line(0), "compiling0 errors");

  CHAR title[32] = {};
  w->GetText(title, sizeof title);
  EXPECT_STREQ(title, "Messages");
  EXPECT_EQ(w->layoutKind, kTagMessagesLayout);
  INT32 work[4] = {};
  osWinSvcFull* svc = app->GetService();
  svc->Ops()->GetWorkArea(svc, work);
  INT32 r[4] = {};
  w->platformWindow->vtbl->GetBounds(w->platformWindow, r);
  // Bounds are left, top, right, bottom, so these are a width of 300 and a height of 180.
  EXPECT_EQ(r[2] - r[0], 300);
  EXPECT_EQ(r[3] - r[1], 180);

  // Closing hides it; it stays the Messages window.
  w->Close();
  EXPECT_FALSE(Visible(w));
  EXPECT_EQ(app->GetMessagesWindow(), w);
  // Unlike Close, which hides the window, this makes the application forget it.
  app->CloseMessagesWindow();
  EXPECT_EQ(app->messagesWindow, nullptr);
}

}  // namespace
