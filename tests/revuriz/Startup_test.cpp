// Start-up and shutdown in the test's process on the fake clock: the atoms,
// the services, the frame with its menu and MDI client, the blocked loop
// woken by the frame's timer, Exit chosen from the menu bar, and the
// failures: a host that cannot start, atoms the table refuses.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/net/inet.h"
#include "platform/Paths.h"
#include "platform/win/AppStart.h"
#include "platform/win/Atoms.h"
#include "platform/win/FileDrops.h"
#include "platform/win/Internet.h"
#include "platform/win/MachineSeams.h"
#include "platform/win/Mdi.h"
#include "platform/win/Menus.h"
#include "platform/win/Module.h"
#include "platform/win/MultimediaTimer.h"
#include "platform/win/WindowPlace.h"
#include "tests/revuriz/RevurizFixture.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's folder, where the tool reads and writes its preference
    // files, is one of the test's own: beside the built test program other
    // runs would write them.
    folder_ = std::filesystem::path(::testing::TempDir()) / "startup-bin";
    std::filesystem::create_directories(folder_);
    platform::SetModuleFileName(platform::EnginePath((folder_ / "revuriz.exe").c_str()).c_str());
    platform::SetFakeClock(1000);
    platform::ClearMessageBoxes();
  }
  void TearDown() override {
    platform::SetModuleFileName(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    Seams() = RevurizSeams{};
    for (ATOM* a : {&g_windowAtoms.prevWindowProc, &g_windowAtoms.windowToService, &g_windowAtoms.myFont,
                    &g_windowAtoms.refToWindow}) {
      if (*a && platform::GlobalAtomCount(*a) > 0) GlobalDeleteAtom(*a);
      *a = 0;
    }
    platform::ClearFakeClock();
    // The frame's end posts WM_QUIT for a loop that no longer runs; the
    // process would end with it, the test's thread goes on and drops it.
    MSG quit{};
    while (PeekMessageA(&quit, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  std::filesystem::path folder_;
};

// What the first idle sees, and Exit chosen from the File menu.
struct FirstIdle {
  bool seen = false;
  ATOM atoms[4] = {};
  bool slots[4] = {};
  bool frameVisible = false;
  UINT32 frameExStyle = 0;
  bool hasMenu = false;
  HWND frame = 0;
  HWND client = 0;
  UINT32 clientId = 0;
  HANDLE clientProps[3] = {};
  UINT32 recordWord = 0;
  HACCEL ownedTable = 0;
  bool exitChosen = false;
  std::vector<platform::MenuItemShown> fileItems;
};

TEST_F(Startup, ExitFromTheMenuBarShutsDownInOrder) {
  FirstIdle idle;
  Seams().onApplication = [&](AuthApp* app) {
    app->onIdle = [&](frApp* a) {
      if (idle.seen) return;
      idle.seen = true;
      idle.atoms[0] = g_windowAtoms.myFont;
      idle.atoms[1] = g_windowAtoms.refToWindow;
      idle.atoms[2] = g_windowAtoms.prevWindowProc;
      idle.atoms[3] = g_windowAtoms.windowToService;
      spInstance* host = a->GetHost();
      for (int i = 0; i < 4; ++i) idle.slots[i] = host->GetService(std::array{4, 5, 17, 19}[i]) != nullptr;
      osWinSvcFull* svc = OsWinSvcOf(host);
      const HWND frame = FindWindowA("MFRM", nullptr);
      ASSERT_EQ(frame, svc->frameWindow);
      idle.frame = frame;
      idle.frameVisible = IsWindowVisible(frame) != 0;
      idle.frameExStyle = static_cast<UINT32>(GetWindowLongA(frame, GWL_EXSTYLE));
      idle.hasMenu = GetMenu(frame) != 0 && GetMenuItemCount(GetMenu(frame)) == 10;
      idle.client = svc->mdiClient;
      idle.clientId = static_cast<UINT32>(GetWindowLongA(svc->mdiClient, GWL_ID));
      idle.clientProps[0] = GetPropA(svc->mdiClient, "WindowToService");
      idle.clientProps[1] = GetPropA(svc->mdiClient, "PrevWindowProc");
      idle.clientProps[2] = GetPropA(svc->mdiClient, "RefToWindow");
      idle.recordWord = LowWord(svc->frameRecord.get());
      // An owned table, which the service's release destroys.
      svc->Ops()->SetAccelerators(svc, svc->Ops()->CopyAccelerators(svc));
      idle.ownedTable = svc->accelTable;
      // File, then Exit, as a user would.
      ASSERT_TRUE(platform::OpenMenuBarPopup(frame, 0));
      platform::MenuShown shown;
      ASSERT_TRUE(platform::OpenMenuShown(&shown));
      idle.fileItems = shown.items;
      idle.exitChosen = platform::ChooseMenuItem(kCmdExit);
    };
  };
  RevurizProcess& p = TheProcess();
  p.module = 0;
  const INT32 code = StartApplication();
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(idle.seen);
  // Atoms in order, each one new.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(idle.atoms[i], idle.atoms[0] + i);
  EXPECT_TRUE(idle.slots[0]);
  EXPECT_TRUE(idle.slots[1]);
  EXPECT_TRUE(idle.slots[2]);  // the video service
  EXPECT_TRUE(idle.slots[3]);  // the file-dialog service
  EXPECT_TRUE(idle.frameVisible);
  EXPECT_TRUE(idle.frameExStyle & WS_EX_ACCEPTFILES);
  EXPECT_TRUE(idle.hasMenu);
  EXPECT_NE(idle.client, 0u);
  EXPECT_EQ(idle.clientId, kMdiClientId);
  EXPECT_NE(idle.clientProps[0], 0u);
  EXPECT_NE(idle.clientProps[1], 0u);
  EXPECT_EQ(idle.clientProps[2], idle.recordWord);
  ASSERT_FALSE(idle.fileItems.empty());
  EXPECT_EQ(idle.fileItems.back().id, kCmdExit);
  EXPECT_TRUE(idle.fileItems.back().enabled);
  EXPECT_TRUE(idle.fileItems[0].enabled) << "the application enables New";
  EXPECT_TRUE(idle.exitChosen);
  // Shut down: the frame and its client are gone, two atoms deleted, the
  // owned table destroyed, COM uninitialised, no host.
  EXPECT_FALSE(IsWindow(idle.client));
  // (The frame's own handle: a tool of another process on the desktop may
  // show an "MFRM" of its own.)
  EXPECT_FALSE(IsWindow(idle.frame));
  EXPECT_EQ(platform::GlobalAtomCount(idle.atoms[0]), 0);
  EXPECT_EQ(platform::GlobalAtomCount(idle.atoms[1]), 0);
  EXPECT_EQ(platform::GlobalAtomCount(idle.atoms[2]), 1);
  EXPECT_EQ(CopyAcceleratorTableA(idle.ownedTable, nullptr, 0), 0);
  EXPECT_EQ(platform::ComInitCount(), 0);
  EXPECT_EQ(p.host, nullptr);
  EXPECT_EQ(platform::ProcessErrorMode(), SEM_FAILCRITICALERRORS);
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
}

void IgnoreDownload(const CHAR*, const CHAR*, UINT32) {}

// Exit while a download runs: the tool waits for the download worker
// before it is torn down.
TEST_F(Startup, ExitWaitsForTheDownloadWorker) {
  platform::ClearFakeClock();  // the worker's deadline runs on the real clock
  // Offline, the tool's own daily update check leaves the worker to the test.
  platform::SetConnectedState(INTERNET_STATE_DISCONNECTED);
  LoopbackHttpServer server({{"/update.txt", LoopbackHttpServer::Response::Held("1.0.0.1")}});
  std::atomic<bool> released{false};
  bool started = false;
  std::thread releaser;
  Seams().onApplication = [&](AuthApp* app) {
    app->onIdle = [&](frApp* a) {
      if (started) return;
      inet* net = a->GetHost()->GetInet();
      started = inet::StartDownload(net, server.Url("/update.txt").c_str(), IgnoreDownload, 0);
      releaser = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = true;
        server.Release();
      });
      a->running = FALSE;
    };
  };
  TheProcess().module = 0;
  EXPECT_EQ(StartApplication(), 0);
  EXPECT_TRUE(started);
  EXPECT_TRUE(released) << "Run returned before the worker ended";
  if (releaser.joinable()) releaser.join();
  platform::SetConnectedState(0);
}

TEST_F(Startup, ABlockedLoopReturnsWhenTheFrameTimerFires) {
  RegisterWindowAtoms();
  spInstance* host = CreateHost();
  ASSERT_NE(host, nullptr);
  BindHostToWindowSystem(host);
  auto* app = new AuthApp(host);
  osWinSvcFull* svc = OsWinSvcOf(host);
  svc->Ops()->RunMessageLoop(svc, FALSE);  // paints and all: nothing is left
  // Nothing is queued; another thread moves the clock half a second on.
  std::thread ticker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platform::AdvanceFakeClock(kFrameTimerPeriod);
    platform::RunDueTimers();
  });
  svc->Ops()->RunMessageLoop(svc, TRUE);
  ticker.join();
  EXPECT_EQ(GetTickCount(), 1000u + kFrameTimerPeriod);
  delete app;
  ReleaseHost();
}

TEST_F(Startup, AHostThatCannotStartEndsWithZeroShowingNothing) {
  Seams().initHost = [](spInstance*) { return FALSE; };
  TheProcess().module = 0;
  EXPECT_EQ(StartApplication(), 0);
  EXPECT_TRUE(platform::ShownTopLevelWindows().empty());
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  EXPECT_EQ(TheProcess().host, nullptr);
  EXPECT_EQ(platform::ComInitCount(), 0);
}

TEST_F(Startup, RefusedAtomsAreReportedAndStartGoesOn) {
  Seams().addAtom = [](const CHAR*) -> ATOM { return 0; };
  bool started = false;
  Seams().onApplication = [&](AuthApp* app) {
    started =
        app->frameWindow && app->frameWindow->platformWindow && app->frameWindow->platformWindow->window;
    app->onIdle = [](frApp* a) { a->running = FALSE; };
  };
  TheProcess().module = 0;
  EXPECT_EQ(StartApplication(), 0);
  EXPECT_TRUE(started);
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text, "Error initializing Windows atoms");
  EXPECT_EQ(platform::MessageBoxesShown()[0].caption, "Kemra Revuriz");
}

}  // namespace
