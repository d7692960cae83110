// Window mode and the screenshot.
#include "revuriz/RevurizScreens.h"

#include <cstdio>
#include <vector>

#include "core/picture/PngWriter.h"
#include "framework/frDialog.h"
#include "framework/frDialogScript.h"
#include "framework/osWinSvc.h"
#include "platform/Presenter.h"
#include "platform/win/User.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/Startup.h"

namespace {

constexpr UINT32 kTurnWaitMs = 10;

}  // namespace

bool StartWindowMode() {
  if (!platform::StartPresenter()) {
    std::fprintf(stderr, "revuriz: --window needs a display: %s\n", platform::PresenterError().c_str());
    return false;
  }
  // A person answers the dialogs.
  SetFrameworkDialogScript(FALSE);
  Seams().onApplication = [previous = Seams().onApplication](BuilderApp* app) {
    if (previous) previous(app);
    app->pumpWait = FALSE;
    app->beforePump = [] {
      platform::PresenterTurn();
      platform::PresenterWait(kTurnWaitMs);
    };
  };
  return true;
}

void StopWindowMode() { platform::StopPresenter(); }

bool WriteWindowPng(HWND window, const std::string& file) {
  platform::WindowPixelsView v{};
  if (!window || !platform::WindowFramePixels(window, &v) || !v.bits) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(v.width) * v.height * 3);
  auto copy = [&rgb, &v](const platform::WindowPixelsView& from, int32_t left, int32_t top) {
    for (int32_t y = 0; y < from.height; ++y) {
      if (top + y < 0 || top + y >= v.height) continue;
      for (int32_t x = 0; x < from.width; ++x) {
        if (left + x < 0 || left + x >= v.width) continue;
        const uint8_t* s = from.bits + static_cast<size_t>(y) * from.rowBytes + x * 4;
        uint8_t* d = &rgb[(static_cast<size_t>(top + y) * v.width + left + x) * 3];
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    }
  };
  copy(v, 0, 0);
  // The shown windows the window owns (palettes, dialogs), where they lie
  // on the screen, in the order they were shown.
  RECT frame{};
  GetWindowRect(window, &frame);
  for (HWND owned : platform::ShownTopLevelWindows()) {
    if (owned == window || GetWindow(owned, GW_OWNER) != window || !IsWindowVisible(owned)) continue;
    platform::WindowPixelsView o{};
    RECT r{};
    if (!platform::WindowFramePixels(owned, &o) || !o.bits || !GetWindowRect(owned, &r)) continue;
    copy(o, r.left - frame.left, r.top - frame.top);
  }
  return WritePng(file, v.width, v.height, 3, rgb.data(), v.width * 3);
}

void ScreenshotAtFirstIdle(const std::string& file) {
  Seams().onApplication = [previous = Seams().onApplication, file](BuilderApp* app) {
    if (previous) previous(app);
    app->onIdle = [file, done = false](frApp* a) mutable {
      if (done) return;
      // The picture is of the tool as it stands once the splash has gone:
      // the splash is ended here and the picture taken at the next idle.
      osWinSvcFull* svc = OsWinSvcOf(a->GetHost());
      if (BuilderApp* builder = BuilderApp::Current(); builder && builder->splash) {
        builder->splash->EndModal(0);
        // The next idle comes at once: the loop would otherwise wait for
        // the frame's next timer message (up to half a second) before it.
        if (svc && svc->frameWindow) PostMessageA(svc->frameWindow, WM_NULL, 0, 0);
        return;
      }
      done = true;
      const HWND frame = svc ? svc->frameWindow : 0;
      if (!WriteWindowPng(frame, file)) {
        std::fprintf(stderr, "revuriz: cannot write %s\n", file.c_str());
        a->exitCode = 1;
      }
      // Nobody is there to answer a question in this run: it closes as a
      // batch run does, without asking to save the project or its web
      // files (the project's own panel would otherwise ask and wait).
      if (BuilderApp* builder = BuilderApp::Current()) builder->batch = TRUE;
      if (svc) osWinSvcPostEvent(svc, frMENU, kCmdExit, nullptr);
    };
  };
}
