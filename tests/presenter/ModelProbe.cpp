// revuriz-model-probe DESKTOP [--screenshot FILE]: the authoring tool as
// `revuriz --desktop DESKTOP` starts it (with --window unless a screenshot
// is asked for), which at its first idle makes a World model with two
// geometry units on a layer, opens the model's document (its camera view
// made) and hides the layer as the Layers palette hides it: the toggle
// through the edit recorder, one undo step. It says "hidden N" with the
// number of the model's units then hidden, and again each time that number
// changes (Edit > Undo chosen by a person shows them: "hidden 0"), so that
// a display test sees the undo reach the units.
#include <cstdio>
#include <cstring>
#include <string>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/auLayer.h"
#include "frame/auModel.h"
#include "frame/frEditRecorder.h"
#include "frame/frTreeWalker.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/win/Desktop.h"
#include "platform/win/Library.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/Startup.h"
#include "revuriz/ToolConfiguration.h"

namespace {

// The model with its layer hidden, or null (said on stderr) when making it
// raised.
auModel* MakeModelWithHiddenLayer(BuilderApp* app) {
  BuilderHost* host = AsBuilderHost(app->GetHost());
  spClassTable* classes = host->GetSpClassTable();
  auto unit = [&](const CHAR* cls, frObject* parent, const CHAR* engine) {
    auto* c = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, cls));
    return auClassOps::NewUnit(c, parent, host->pool,
                               engine ? classes->Ops()->FindClassByName(classes, engine) : nullptr);
  };
  auModel* model = nullptr;
  exTRY {
    model = static_cast<auModel*>(unit("auModel", nullptr, "World"));
    auto* layer = static_cast<auLayer*>(unit("auLayer", nullptr, nullptr));
    FrameEditRecorder().AddRemoveLayer(model, layer, TRUE);
    auto* a = static_cast<auGeometry*>(unit("auGeometry", model, nullptr));
    auto* b = static_cast<auGeometry*>(unit("auGeometry", a, nullptr));
    for (auGeometry* u : {a, b}) u->GeoOps()->SetGeomLayer(u, layer);
    app->OpenModelDocument(model);
    host->undoHistory->Clear();
    FrameEditRecorder().ToggleLayerVisible(model, layer);
    exPopTry(FALSE);
  }
  exCATCH {
    std::fprintf(stderr, "revuriz-model-probe: making the model raised %d\n", exGetErrorCode());
    model = nullptr;
    exPopTry(FALSE);
  }
  exEND
  return model;
}

INT32 HiddenUnits(auModel* model) {
  INT32 hidden = 0;
  frTreeWalker walk(model, frWalkChildren, nullptr);
  for (frObject* o = walk.Next(); o; o = walk.Next())
    if (IsKindNamed(o->GetClass(), "auGeometry") &&
        (static_cast<auGeometry*>(o)->GetObjFlags() & mdOBJ_DIGI_INVISIBLE) != 0)
      ++hidden;
  return hidden;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: revuriz-model-probe DESKTOP [--screenshot FILE]\n"
      "       revuriz-model-probe --help | -h | --version\n";
  if (AnswerProgramInfo(argc, argv, "revuriz-model-probe", kUsage)) return 0;
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--screenshot") == 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  InstallToolConfiguration();  // the tool's composition root, as revuriz's main
  const bool window = argc == 2;
  if (!platform::SetDesktopName(argv[1])) return 2;
  if (!window) {
    ScreenshotAtFirstIdle(argv[3]);
    TheProcess().ownRun = "--screenshot";
  }
  return platform::RunOnLowStack([&] {
    if (window && !StartWindowMode()) return 2;
    Seams().onApplication = [previous = Seams().onApplication](BuilderApp* app) {
      if (previous) previous(app);
      app->onIdle = [next = app->onIdle, model = static_cast<auModel*>(nullptr), said = -1,
                     made = false](frApp* a) mutable {
        if (!made) {
          made = true;
          model = MakeModelWithHiddenLayer(static_cast<BuilderApp*>(a));
          if (!model) a->exitCode = 1;
          return;  // the next idle sees the windows drawn
        }
        if (model && HiddenUnits(model) != said) {
          said = HiddenUnits(model);
          std::printf("hidden %d\n", said);
          std::fflush(stdout);
        }
        if (next) next(a);
      };
    };
    const int code = WinMain(platform::OwnModule(), 0, "", SW_SHOWNORMAL);
    if (window) StopWindowMode();
    return code;
  });
}
