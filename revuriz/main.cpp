// revuriz [--window] [--screenshot FILE] [--desktop NAME] [ARGUMENTS...]:
// the authoring tool. The arguments become its command line
// (CommandLine.h); a second start on the same desktop hands them to the
// running copy and exits with 1 (a screenshot or batch run, which the
// running copy cannot serve, hands nothing over and exits with 3; either
// way one line on standard error names the running copy). Headless unless
// --window; --screenshot writes the main window as PNG at the first idle
// and then exits.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/LowThread.h"
#include "platform/Presenter.h"
#include "platform/win/Desktop.h"
#include "revuriz/CommandLine.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/Startup.h"
#include "revuriz/ToolConfiguration.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's fake stack would move locals above 2 GiB.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0"; }
#endif

int main(int argc, char** argv) {
  if (AnswerRevurizInfo(argc, argv)) return 0;
  // The tool's composition root (docs/composition.md).
  InstallToolConfiguration();
  const std::vector<std::string> args(argv + 1, argv + argc);
  RevurizOptions options;
  std::string error;
  if (!ParseRevurizArgs(args, &options, &error)) {
    std::fprintf(stderr,
                 "revuriz: %s\nusage: revuriz [--window] [--screenshot FILE] [--desktop NAME] [FILE...]\n",
                 error.c_str());
    return 2;
  }
  if (!options.desktop.empty() && !platform::SetDesktopName(options.desktop.c_str())) {
    std::fprintf(stderr, "revuriz: the desktop name %s is refused\n", options.desktop.c_str());
    return 2;
  }
  if (!options.screenshot.empty()) {
    ScreenshotAtFirstIdle(options.screenshot);
    TheProcess().ownRun = "--screenshot";
  }
  // The presenter runs its turns on the thread that starts it: the tool's.
  return platform::RunOnLowStack([&] {
    if (options.window && !StartWindowMode()) return 2;
    const int code = WinMain(platform::OwnModule(), 0, options.commandLine.c_str(), SW_SHOWNORMAL);
    if (options.window) StopWindowMode();
    return code;
  });
}
