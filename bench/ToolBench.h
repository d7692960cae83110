// The authoring tool started for a benchmark: the window atoms, a host bound
// to the window system, the application and its window service. The end
// deletes the application, releases the host and drops the atoms the start
// added, so each benchmark meets a tool of its own. Windows a benchmark
// makes go before the start ends (declare the start first).
#pragma once

#include "framework/WindowAtoms.h"
#include "framework/osWinSvc.h"
#include "platform/Clock.h"
#include "platform/win/Atoms.h"
#include "revuriz/AuthApp.h"
#include "revuriz/Startup.h"

// Drops the two atoms a tool's start adds beside the lasting ones.
inline void DropToolBenchAtoms() {
  for (ATOM* a : {&g_windowAtoms.prevWindowProc, &g_windowAtoms.windowToService}) {
    if (*a) GlobalDeleteAtom(*a);
    *a = 0;
  }
}

struct ToolBenchStart {
  spInstance* host = nullptr;
  AuthApp* app = nullptr;
  osWinSvcFull* svc = nullptr;

  // fakeClock: the platform clock stands at 1000 ms from before the start
  // until after the end.
  explicit ToolBenchStart(bool fakeClock = false) : fakeClock_(fakeClock) {
    if (fakeClock_) platform::SetFakeClock(1000);
    RegisterWindowAtoms();
    host = CreateHost();
    BindHostToWindowSystem(host);
    app = new AuthApp(host);
    svc = OsWinSvcOf(host);
  }
  ~ToolBenchStart() {
    delete app;
    ReleaseHost();
    DropToolBenchAtoms();
    if (fakeClock_) platform::ClearFakeClock();
  }
  ToolBenchStart(const ToolBenchStart&) = delete;
  ToolBenchStart& operator=(const ToolBenchStart&) = delete;

 private:
  bool fakeClock_;
};
