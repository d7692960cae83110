// revuriz-browser-probe DESKTOP MODEL [--screenshot FILE]: the authoring
// tool as `revuriz --desktop DESKTOP` starts it (with --window unless a
// screenshot is asked for), which at its first idle reads the geometry file
// MODEL and makes the first unit below its first record the current object
// on the Browser's "Props" tab, so that a display test can see the Browser
// show a unit read from a file: through the presenter, or headless as the
// PNG of the main window (revuriz --screenshot's picture).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/kernel/exSys.h"
#include "core/text/trText.h"
#include "frame/frObjectClass.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "platform/win/Desktop.h"
#include "platform/win/Library.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/Startup.h"
#include "revuriz/ToolConfiguration.h"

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
      app->onIdle = [next = app->onIdle, model, shown = false](frApp* a) mutable {
        if (!shown) {
          shown = true;
          auto* builder = static_cast<BuilderApp*>(a);
          frObject* unit = ReadFirstUnit(builder, model);
          if (!unit) {
            std::fprintf(stderr, "revuriz-browser-probe: no unit in %s\n", model.c_str());
            a->exitCode = 1;
          }
          builder->ShowInBrowser(unit, 0);
          return;  // the next idle sees the Browser drawn
        }
        if (next) next(a);
      };
    };
    const int code = WinMain(platform::OwnModule(), 0, "", SW_SHOWNORMAL);
    if (window) StopWindowMode();
    return code;
  });
}
