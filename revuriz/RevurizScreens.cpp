// Window mode and the screenshot.
#include "revuriz/RevurizScreens.h"

#include <cstdio>
#include <vector>

#include "core/picture/PngWriter.h"
#include "platform/Presenter.h"
#include "platform/win/WindowTree.h"
#include "revuriz/Startup.h"
#include "revuriz/frDialogScript.h"
#include "revuriz/osWinSvc.h"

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
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      const uint8_t* s = v.bits + static_cast<size_t>(y) * v.rowBytes + x * 4;
      uint8_t* d = &rgb[(static_cast<size_t>(y) * v.width + x) * 3];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  return WritePng(file, v.width, v.height, 3, rgb.data(), v.width * 3);
}

void ScreenshotAtFirstIdle(const std::string& file) {
  Seams().onApplication = [previous = Seams().onApplication, file](BuilderApp* app) {
    if (previous) previous(app);
    app->onIdle = [file, done = false](frApp* a) mutable {
      if (done) return;
      done = true;
      osWinSvcFull* svc = OsWinSvcOf(a->GetHost());
      const HWND frame = svc ? svc->frameWindow : 0;
      if (!WriteWindowPng(frame, file)) {
        std::fprintf(stderr, "revuriz: cannot write %s\n", file.c_str());
        a->exitCode = 1;
      }
      if (svc) osWinSvcPostEvent(svc, frMENU, kCmdExit, nullptr);
    };
  };
}
