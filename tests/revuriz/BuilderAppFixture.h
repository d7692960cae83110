// The tool's application object in the test's process: the fake clock, the
// program folder in a temporary K:\bin, the user's settings folder (where
// the preference files go) in K:\user, a work area the test chooses, and
// the units' recording double. Tests open
// the application's windows by its operations or run its start-up with
// RunToFirstIdle; modal dialogs are answered by the driver's script.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/text/trText.h"
#include "frame/UnitFileText.h"
#include "frame/frObjectClass.h"
#include "framework/WindowAtoms.h"
#include "framework/frDialogScript.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/Atoms.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/UserStore.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/Startup.h"
#include "support/FileTestHost.h"
#include "support/RecordingUnits.h"

class BuilderAppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewTempFolder("bapp-win-");
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::create_directories(dir_ / "user");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\revuriz.exe");
    previousSettings_ = platform::UserSettingsFolder();
    platform::SetSettingsFolder((dir_ / "user").c_str());
    platform::SetFakeClock(1000);
    platform::ClearMessageBoxes();
    ClearFrameworkDialogScript();
    SetWorkAreaRight(1024);
    RegisterWindowAtoms();
    host = CreateHost();
    ASSERT_NE(host, nullptr);
    BindHostToWindowSystem(host);
    app = new BuilderApp(host);
    TheProcess().app = app;
    svc = OsWinSvcOf(host);
    // Modal dialogs run in a loop that does not wait, answered by the script.
    app->pumpWait = FALSE;
    SetFrameworkDialogScript(TRUE);
  }
  void TearDown() override {
    delete app;
    TheProcess().app = nullptr;
    ReleaseHost();
    for (ATOM* a : {&g_windowAtoms.prevWindowProc, &g_windowAtoms.windowToService}) {
      if (*a) GlobalDeleteAtom(*a);
      *a = 0;
    }
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    }
    ClearFrameworkDialogScript();
    platform::SetWorkArea(nullptr);
    platform::ClearFakeClock();
    platform::SetSettingsFolder(previousSettings_.c_str());
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  static void SetWorkAreaRight(INT32 right) {
    const RECT area{0, 0, right, 740};
    platform::SetWorkArea(&area);
  }
  // Runs the application's start-up and its loop until the first idle,
  // where `atIdle` looks at the windows; then the loop ends as Exit would.
  INT32 RunToFirstIdle(const std::function<void()>& atIdle) {
    app->onIdle = [atIdle, done = false](frApp* a) mutable {
      if (done) return;
      done = true;
      atIdle();
      a->running = FALSE;
    };
    return app->Run();
  }
  // The frame's windows of the tag, in order.
  std::vector<frWindow*> WindowsOf(UINT32 tag) {
    std::vector<frWindow*> out;
    for (frLink* c = app->GetFrameWindow()->FirstChild(); c; c = c->Next())
      if (c->IsKindOf(tag)) out.push_back(static_cast<frWindow*>(c));
    return out;
  }
  // A window's rectangle in the frame's client coordinates.
  static frRect FrameRect(frWindow* w) {
    INT32 r[4] = {};
    w->platformWindow->vtbl->GetBounds(w->platformWindow, r);
    return frRectFromInts(r);
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : platform::MessageBoxesShown()) out.push_back(b.text);
    return out;
  }
  // The records of a geometry file read under no parent into the host's
  // pool; the first one read (null, and a failure, when reading raises).
  frObject* ReadGeometryFile(const CHAR* path) {
    frObject* first = nullptr;
    const INT32 code = ::ReadGeometryFile(host, path, &first);
    if (code) ADD_FAILURE() << "reading " << path << " raised " << code;
    return first;
  }

  // Ctrl+Z through the application's loop (its accelerator's Undo), the
  // Control key held while the loop takes the key.
  void CtrlZ() {
    platform::InjectKey(VK_CONTROL, true);
    platform::InjectKey('Z', true);
    app->PumpOnce();
    platform::InjectKey('Z', false);
    platform::InjectKey(VK_CONTROL, false);
    app->PumpOnce();
  }
  // The steps on the undo stack of the application's history.
  INT32 UndoSteps() const {
    INT32 n = 0;
    for (frSlistNode* g = AsBuilderHost(host)->undoHistory->undoStack.head; g; g = g->next) ++n;
    return n;
  }

  std::filesystem::path dir_;
  std::string previousSettings_;
  spInstance* host = nullptr;
  osWinSvcFull* svc = nullptr;
  BuilderApp* app = nullptr;
};

inline bool operator==(const frRect& a, const frRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const frRect& r) {
  return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
