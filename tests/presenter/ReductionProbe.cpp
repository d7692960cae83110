// revuriz-reduce-probe DESKTOP FOLDER [--screenshot FILE]: the authoring
// tool as `revuriz --desktop DESKTOP` starts it (with --window unless a
// screenshot is asked for), which at its first idle opens a new project in
// FOLDER (as drive P), puts a 5 x 5 grid mesh "Grid" into its World with
// the nine inner vertices selected and opens the Polygon Reduction panel on
// the World, so that a display test sees the panel: through the presenter,
// or headless as the PNG of the main window. It says "panel" once the panel
// is open.
#include <cstdio>
#include <cstring>
#include <string>

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/scene/meshes/Poly.h"
#include "frame/DigiModel.h"
#include "frame/auClassOps.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "platform/win/Desktop.h"
#include "platform/win/Library.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/Startup.h"
#include "revuriz/ToolConfiguration.h"
#include "revuriz/model/PolygonReductionPanel.h"

namespace {

// The World of a new project with the grid selected, and the panel on it;
// false (said on stderr) when making them raised.
bool OpenReductionPanel(BuilderApp* app) {
  bool opened = false;
  exTRY {
    blDoc* doc = app->OpenProject("P:\\probe.bld", FALSE);
    blObject* item = doc ? doc->DocOps()->FindObjectName(doc, nullptr, "World") : nullptr;
    DigiModel* world =
        item && item->BlOps()->LoadChunk(item) ? DigiModel::Of(item->BlOps()->GetAuObject(item)) : nullptr;
    if (world) {
      BuilderHost* host = AsBuilderHost(app->GetHost());
      spClassTable* classes = host->GetSpClassTable();
      auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auPoly"));
      auto* mesh = static_cast<auPoly*>(auClassOps::NewUnit(cls, world, PoolOf(world), nullptr));
      mesh->Ops()->SetName(mesh, "Grid");
      Poly* poly = mesh->GetMdPoly();
      for (INT32 y = 0; y < 5; ++y)
        for (INT32 x = 0; x < 5; ++x) {
          const REAL v[3] = {100.0f * x, 100.0f * y, 0.0f};
          poly->hRelVerts = poly->hRelVerts->AddElem(v, nullptr);
        }
      for (INT32 y = 0; y < 4; ++y)
        for (INT32 x = 0; x < 4; ++x) {
          const INT32 a = y * 5 + x, b = a + 1, c = a + 5, d = a + 6;
          const INT32 first[3] = {3 * a, 3 * b, 3 * d}, second[3] = {3 * a, 3 * d, 3 * c};
          poly->hPolys = poly->hPolys->AddElem(first, nullptr);
          poly->hPolys = poly->hPolys->AddElem(second, nullptr);
        }
      mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
      world->ModelOps()->ClearSelect(world);
      for (INT32 y = 1; y < 4; ++y)
        for (INT32 x = 1; x < 4; ++x) world->ModelOps()->AddSelect(world, mesh, kPartVertex, y * 5 + x, 0);
      // The panel's rectangle holds its dialog's controls (130 x 94 dialog
      // units).
      new PolygonReductionPanel(app->GetFrameWindow(), frRect{260, 40, 540, 260}, 0, world);
      opened = true;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    std::fprintf(stderr, "revuriz-reduce-probe: opening the panel raised %d\n", exGetErrorCode());
    opened = false;
    exPopTry(FALSE);
  }
  exEND
  return opened;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: revuriz-reduce-probe DESKTOP FOLDER [--screenshot FILE]\n"
      "       revuriz-reduce-probe --help | -h | --version\n";
  if (AnswerProgramInfo(argc, argv, "revuriz-reduce-probe", kUsage)) return 0;
  if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--screenshot") == 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  InstallToolConfiguration();  // the tool's composition root, as revuriz's main
  const bool window = argc == 3;
  if (!platform::SetDesktopName(argv[1])) return 2;
  platform::SetDriveFolder('P', argv[2]);
  if (!window) {
    ScreenshotAtFirstIdle(argv[4]);
    TheProcess().ownRun = "--screenshot";
  }
  return platform::RunOnLowStack([&] {
    if (window && !StartWindowMode()) return 2;
    Seams().onApplication = [previous = Seams().onApplication](BuilderApp* app) {
      if (previous) previous(app);
      app->onIdle = [next = app->onIdle, made = false](frApp* a) mutable {
        if (!made) {
          made = true;
          if (!OpenReductionPanel(static_cast<BuilderApp*>(a))) {
            a->exitCode = 1;
          } else {
            std::printf("panel\n");
            std::fflush(stdout);
          }
          return;  // the next idle sees the windows drawn
        }
        if (next) next(a);
      };
    };
    const int code = WinMain(platform::OwnModule(), 0, "", SW_SHOWNORMAL);
    if (window) StopWindowMode();
    return code;
  });
}
