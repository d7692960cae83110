// revuriz-filebrowser-probe DESKTOP [--screenshot FILE] [ARGUMENTS...]: the
// authoring tool as `revuriz --desktop DESKTOP` starts it (with --window
// unless a screenshot is asked for), the arguments its command line, which
// tells a display test what a dialog's list holds: while the bandwidth
// dialog runs, each time its list changes, its lines are printed on
// standard output ("bandwidth" and the line, then "bandwidth end").
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/frListBox.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/win/Desktop.h"
#include "platform/win/Library.h"
#include "revuriz/CommandLine.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/Startup.h"
#include "revuriz/ToolConfiguration.h"
#include "revuriz/project/BandwidthDialog.h"

namespace {

// The lines of the bandwidth dialog's list, or none when no bandwidth
// dialog runs.
std::vector<std::string> BandwidthLines() {
  auto* dialog = dynamic_cast<BandwidthDialog*>(frDialog::CurrentModal());
  frWindow* w = dialog ? dialog->FindChild(kBandwidthListItem) : nullptr;
  if (!w || !w->IsKindOf(kTagFlst)) return {};
  auto* list = static_cast<frListBox*>(w);
  std::vector<std::string> lines;
  const INT32 count = list->GetCount();
  for (INT32 i = 0; i < count; ++i) {
    CHAR text[256] = {};
    list->GetString(i, text, sizeof text);
    lines.emplace_back(text);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: revuriz-filebrowser-probe DESKTOP [--screenshot FILE] [ARGUMENTS...]\n"
      "       revuriz-filebrowser-probe --help | -h | --version\n";
  if (AnswerProgramInfo(argc, argv, "revuriz-filebrowser-probe", kUsage)) return 0;
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  InstallToolConfiguration();  // the tool's composition root, as revuriz's main
  std::vector<std::string> args(argv + 2, argv + argc);
  std::string screenshot;
  if (args.size() >= 2 && args[0] == "--screenshot") {
    screenshot = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  RevurizOptions options;
  std::string error;
  if (!ParseRevurizArgs(args, &options, &error)) {
    std::fprintf(stderr, "revuriz-filebrowser-probe: %s\n", error.c_str());
    return 2;
  }
  const bool window = screenshot.empty();
  if (!platform::SetDesktopName(argv[1])) return 2;
  if (!window) {
    ScreenshotAtFirstIdle(screenshot);
    TheProcess().ownRun = "--screenshot";
  }
  return platform::RunOnLowStack([&] {
    if (window && !StartWindowMode()) return 2;
    Seams().onApplication = [previous = Seams().onApplication](BuilderApp* app) {
      if (previous) previous(app);
      app->onIdle = [next = app->onIdle, told = std::vector<std::string>()](frApp* a) mutable {
        const std::vector<std::string> lines = BandwidthLines();
        if (!lines.empty() && lines != told) {
          for (const std::string& line : lines) std::printf("bandwidth %s\n", line.c_str());
          std::printf("bandwidth end\n");
          std::fflush(stdout);
        }
        told = lines;
        if (next) next(a);
      };
    };
    const int code = WinMain(platform::OwnModule(), 0, options.commandLine.c_str(), SW_SHOWNORMAL);
    if (window) StopWindowMode();
    return code;
  });
}
