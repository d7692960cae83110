// revuriz-browser-probe DESKTOP MODEL [--screenshot FILE]: the authoring
// tool as `revuriz --desktop DESKTOP` starts it (with --window unless a
// screenshot is asked for), which at its first idle reads the geometry file
// MODEL and makes the first unit below its first record the current object
// on the Browser's "Props" tab, so that a display test can see the Browser
// show a unit read from a file: through the presenter, or headless as the
// PNG of the main window (revuriz --screenshot's picture). Once the Browser
// is drawn it tells where its chooser and list lie in that picture.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/kernel/exSys.h"
#include "core/text/trText.h"
#include "frame/frObjectClass.h"
#include "framework/frComboBox.h"
#include "framework/frPropList.h"
#include "framework/osWinSvc.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "platform/win/Desktop.h"
#include "platform/win/Library.h"
#include "platform/win/WindowTree.h"
#include "revuriz/PropertiesPane.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/Startup.h"
#include "revuriz/ToolConfiguration.h"
#include "revuriz/project/ObjectBrowser.h"

namespace {

// The first unit below the file's first record, or null; the file is read
// into the host's pool (MODEL's folder as drive M).
frObject* ReadFirstUnit(BuilderApp* app, const std::string& model) {
  const size_t slash = model.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : model.substr(0, slash);
  const std::string path = "M:\\" + model.substr(slash == std::string::npos ? 0 : slash + 1);
  platform::SetDriveFolder('M', folder.c_str());
  spInstance* host = app->GetHost();
  frObjectClass* readers = frObjectClassDesc();
  frObject* first = nullptr;
  trText in(host);
  exTRY {
    in.OpenRead(path.c_str());
    if (readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                      kGeometryFileVersion)) {
      ReadArgs args{&in, host->pool, nullptr, 0};
      first = readers->Ops()->ReadObjectList(readers, &args);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    std::fprintf(stderr, "revuriz-browser-probe: reading %s raised %d\n", model.c_str(), exGetErrorCode());
    exPopTry(FALSE);
  }
  exEND
  return first ? first->Ops()->GetDownObj(first) : nullptr;
}

// Where the Browser shows its chooser and its list, in the main window's
// pixels (the screenshot's), on standard output: "chooser" with the
// chooser's text and rectangle, "list" with the list's rectangle and row
// height; so that a test looks at what the picture shows there.
void TellPlaces(BuilderApp* app, ObjectBrowser* browser) {
  osWinSvcFull* svc = OsWinSvcOf(app->GetHost());
  PropertiesPane* pane = browser->pane;
  frWindow* chooser = pane ? pane->FindChild(2) : nullptr;
  RECT frame{}, box{};
  if (!svc || !pane || !pane->list || !chooser || !chooser->IsKindOf(kTagFpop) ||
      !GetWindowRect(svc->frameWindow, &frame))
    return;
  const HWND field = static_cast<frComboBox*>(chooser)->NativeWindow();
  CHAR text[64] = {};
  GetWindowTextA(field, text, sizeof text);
  GetWindowRect(field, &box);
  const frRect list = pane->list->GetScreenRect();
  std::printf("chooser %s %d %d %d %d\n", text, box.left - frame.left, box.top - frame.top,
              box.right - frame.left, box.bottom - frame.top);
  std::printf("list %d %d %d %d %d\n", list.left - frame.left, list.top - frame.top, list.right - frame.left,
              list.bottom - frame.top, pane->list->rowHeight);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: revuriz-browser-probe DESKTOP MODEL [--screenshot FILE]\n"
      "       revuriz-browser-probe --help | -h | --version\n";
  if (AnswerProgramInfo(argc, argv, "revuriz-browser-probe", kUsage)) return 0;
  if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--screenshot") == 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  InstallToolConfiguration();  // the tool's composition root, as revuriz's main
  const std::string model = argv[2];
  const bool window = argc == 3;
  if (!platform::SetDesktopName(argv[1])) return 2;
  if (!window) {
    ScreenshotAtFirstIdle(argv[4]);
    TheProcess().ownRun = "--screenshot";
  }
  return platform::RunOnLowStack([&] {
    if (window && !StartWindowMode()) return 2;
    Seams().onApplication = [previous = Seams().onApplication, model](BuilderApp* app) {
      if (previous) previous(app);
      app->onIdle = [next = app->onIdle, model, shown = false,
                     browser = static_cast<ObjectBrowser*>(nullptr)](frApp* a) mutable {
        if (!shown) {
          shown = true;
          auto* builder = static_cast<BuilderApp*>(a);
          frObject* unit = ReadFirstUnit(builder, model);
          if (!unit) {
            std::fprintf(stderr, "revuriz-browser-probe: no unit in %s\n", model.c_str());
            a->exitCode = 1;
          }
          browser = static_cast<ObjectBrowser*>(builder->ShowInBrowser(unit, 0));
          return;  // the next idle sees the Browser drawn
        }
        if (browser) {
          TellPlaces(static_cast<BuilderApp*>(a), browser);
          browser = nullptr;
        }
        if (next) next(a);
      };
    };
    const int code = WinMain(platform::OwnModule(), 0, "", SW_SHOWNORMAL);
    if (window) StopWindowMode();
    return code;
  });
}
