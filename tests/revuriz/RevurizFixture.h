// The authoring tool started in the test's own process on the fake clock:
// atoms, the host with the tool's services, the application base with
// its frame. Tests drive the loop with RunMessageLoop and read what the
// application recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/objects/uArray.h"
#include "framework/WindowAtoms.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/Clock.h"
#include "platform/win/Atoms.h"
#include "platform/win/Dialogs.h"
#include "revuriz/Startup.h"

class RevurizFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetFakeClock(1000);
    RegisterWindowAtoms();
    host = CreateHost();
    ASSERT_NE(host, nullptr);
    BindHostToWindowSystem(host);
    svc = OsWinSvcOf(host);
    ASSERT_NE(svc, nullptr);
    // The authoring application base alone: the tool's own object (and its
    // preference files) is BuilderApp_test's.
    app = new AuthApp(host);
    frame = svc->frameWindow;
    ASSERT_NE(frame, 0u);
  }
  void TearDown() override {
    delete app;
    ReleaseHost();
    // The service deletes two of the four atoms; the other two are the process's.
    for (ATOM* a : {&g_windowAtoms.prevWindowProc, &g_windowAtoms.windowToService}) {
      if (*a) GlobalDeleteAtom(*a);
      *a = 0;
    }
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    }
    platform::ClearFakeClock();
  }
  // Runs the loop without waiting; the error code it raised, or 0.
  INT32 Pump() {
    INT32 code = 0;
    exTRY {
      svc->Ops()->RunMessageLoop(svc, FALSE);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode() ? exGetErrorCode() : exCaught_;
      CHAR text[1024] = {};
      exGetErrorMessage(text, sizeof text);
      lastError = text;
      exPopTry(FALSE);
    }
    exEND
    return code;
  }
  std::vector<RecordedEvent> EventsOf(INT32 type) const {
    std::vector<RecordedEvent> out;
    for (const RecordedEvent& e : app->events)
      if (e.type == type) out.push_back(e);
    return out;
  }

  std::string lastError;  // the message of the error the last Pump raised
  spInstance* host = nullptr;
  osWinSvcFull* svc = nullptr;
  AuthApp* app = nullptr;
  HWND frame = 0;
};
