// The start options of a program of the class library around AfxWinMain.
#include "platform/mfc/ProgramStart.h"

#include <cstdio>
#include <vector>

#include "generic/ProgramInfo.h"
#include "platform/Clock.h"
#include "platform/LowThread.h"
#include "platform/Presenter.h"
#include "platform/StartOptions.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Desktop.h"
#include "platform/win/Library.h"

namespace {

constexpr uint32_t kTurnWaitMs = 10;
// While the program is not ready for its picture, a timer of the main
// window wakes the message loop this often so the next idle time asks again
// (a program waiting on its own thread gets no message otherwise).
constexpr uint32_t kReadyPollMs = 50;
constexpr uintptr_t kReadyTimerId = 0x5C5E;
// How long the picture waits for a program that never settles (a debugged
// page whose scripts never stop); then it is taken as the windows stand.
constexpr uint32_t kReadyLimitMs = 15000;

void WakeForPicture(HWND, uint32_t, uintptr_t, uint32_t) {}

}  // namespace

int32_t AfxRunProgram(int argc, char** argv, LPCTSTR programName, LPCTSTR usage, LPCTSTR engineVersion,
                      AfxWindowPictureWriter writer, AfxPictureReady ready) {
  if (AnswerProgramInfo(argc, argv, programName, usage, engineVersion)) return 0;
  const std::vector<std::string> args(argv + 1, argv + argc);
  platform::StartOptions options;
  std::string error;
  if (!platform::ParseStartArgs(args, &options, &error)) {
    std::fprintf(stderr, "%s: %s\n%s", programName, error.c_str(), usage);
    return 2;
  }
  if (!options.desktop.empty() && !platform::SetDesktopName(options.desktop.c_str())) {
    std::fprintf(stderr, "%s: the desktop name %s is refused\n", programName, options.desktop.c_str());
    return 2;
  }
  return platform::RunOnLowStack([&]() -> int {
    AfxLoopHooks& hooks = AfxThreadLoopHooks();
    if (options.window) {
      // The presenter runs its turns on the thread that starts it: the application's.
      if (!platform::StartPresenter()) {
        std::fprintf(stderr, "%s: --window needs a display: %s\n", programName,
                     platform::PresenterError().c_str());
        return 2;
      }
      hooks.turn = [] {
        platform::PresenterTurn();
        platform::PresenterWait(kTurnWaitMs);
      };
    }
    int32_t pictureCode = 0;
    if (!options.screenshot.empty()) {
      hooks.idle = [&, done = false, firstAsked = uint32_t{0}, asked = false]() mutable {
        if (done) return;
        CWnd* main = AfxGetMainWnd();
        if (ready && !ready()) {
          const uint32_t now = GetTickCount();
          if (!asked) {
            asked = true;
            firstAsked = now;
          }
          if (now - firstAsked < kReadyLimitMs) {
            if (main) SetTimer(main->m_hWnd, kReadyTimerId, kReadyPollMs, WakeForPicture);
            return;
          }
          std::fprintf(stderr, "%s: not settled after %u ms; the picture shows it as it stands\n",
                       programName, kReadyLimitMs);
        }
        done = true;
        if (main) KillTimer(main->m_hWnd, kReadyTimerId);
        if (!writer || !main || !writer(main->m_hWnd, options.screenshot)) {
          std::fprintf(stderr, "%s: cannot write %s\n", programName, options.screenshot.c_str());
          pictureCode = 1;
        }
        AfxPostQuitMessage(pictureCode);
      };
    }
    const int32_t code = AfxWinMain(platform::OwnModule(), options.commandLine.c_str(), SW_SHOWNORMAL);
    hooks = AfxLoopHooks{};
    if (options.window) platform::StopPresenter();
    return pictureCode ? pictureCode : code;
  });
}
