// revuriz-filebrowser-probe DESKTOP [--screenshot FILE --browse FOLDER --tab N]
// [ARGUMENTS...]: the authoring tool as `revuriz --desktop DESKTOP` starts
// it (with --window unless a screenshot is asked for), the arguments its
// command line, which tells a display test what it cannot see. While the
// bandwidth dialog runs, each time its list changes, its lines are printed
// on standard output ("bandwidth" and the line, then "bandwidth end"). A
// screenshot run first takes the steps a user takes on the display: the
// file browser opened on FOLDER (in the tool's drive form), Window > Tile,
// and the tab of index N chosen; then it prints where the file browser lies
// in the main window's picture ("filebrowser" and its rectangle).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/frEvent.h"
#include "framework/frListBox.h"
#include "framework/frTabs.h"
#include "framework/osWinSvc.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/win/Desktop.h"
#include "platform/win/Library.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "revuriz/CommandLine.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/Startup.h"
#include "revuriz/ToolConfiguration.h"
#include "revuriz/project/BandwidthDialog.h"
#include "revuriz/project/FileBrowserPanel.h"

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

// The screenshot run's steps, one per idle before the picture is taken:
// true once all are done.
bool BrowseSteps(BuilderApp* app, const std::string& folder, INT32 tab, int* step) {
  switch ((*step)++) {
    case 0:
      app->BrowseFolder(folder.c_str());
      // The command as the frame's menu delivers it.
      if (osWinSvcFull* svc = OsWinSvcOf(app->GetHost()))
        SendMessageA(svc->frameWindow, WM_COMMAND, kCmdTile, 0);
      return false;
    case 1: {
      frWindow* w = app->FindFrameWindow([](frWindow* w) { return w->IsKindOf(kTagFileBrowserPanel); });
      auto* panel = static_cast<FileBrowserPanel*>(w);
      if (!panel || !panel->tabs) {
        std::fprintf(stderr, "revuriz-filebrowser-probe: no file browser on %s\n", folder.c_str());
        app->exitCode = 1;
        return true;
      }
      panel->tabs->SetCurSel(tab);
      panel->OnTabChange();
      return false;
    }
    case 2: {
      frWindow* panel = app->FindFrameWindow([](frWindow* w) { return w->IsKindOf(kTagFileBrowserPanel); });
      osWinSvcFull* svc = OsWinSvcOf(app->GetHost());
      RECT frame{};
      if (panel && svc && GetWindowRect(svc->frameWindow, &frame)) {
        const frRect r = panel->GetScreenRect();
        std::printf("filebrowser %d %d %d %d\n", r.left - frame.left, r.top - frame.top, r.right - frame.left,
                    r.bottom - frame.top);
        std::fflush(stdout);
      }
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: revuriz-filebrowser-probe DESKTOP [--screenshot FILE --browse FOLDER --tab N] [ARGUMENTS...]\n"
      "       revuriz-filebrowser-probe --help | -h | --version\n";
  if (AnswerProgramInfo(argc, argv, "revuriz-filebrowser-probe", kUsage)) return 0;
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  InstallToolConfiguration();  // the tool's composition root, as revuriz's main
  std::vector<std::string> args(argv + 2, argv + argc);
  std::string screenshot, folder;
  INT32 tab = 0;
  if (args.size() >= 6 && args[0] == "--screenshot" && args[2] == "--browse" && args[4] == "--tab") {
    screenshot = args[1];
    folder = args[3];
    tab = std::atoi(args[5].c_str());
    args.erase(args.begin(), args.begin() + 6);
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
    Seams().onApplication = [previous = Seams().onApplication, folder, tab](BuilderApp* app) {
      if (previous) previous(app);
      app->onIdle = [next = app->onIdle, told = std::vector<std::string>(), folder, tab,
                     step = 0](frApp* a) mutable {
        if (!folder.empty() && !BrowseSteps(static_cast<BuilderApp*>(a), folder, tab, &step)) return;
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
