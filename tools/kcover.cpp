// kcover OUT: writes the player's default loading cover as a saved pool
// image (the core links it as POOL resource 2002): a model list holding one
// _Logo material "Cover" whose map is a strip of eight 32 x 32 frames side
// by side, drawn here: a ring of eight dots on a dark square in which one
// dot after the other lights up as the strip runs.
// kcover --world OUT: a cover pool whose model list holds an empty World
// "World" instead (the tests' cover world).
#include <cmath>
#include <cstdio>
#include <string>

#include "ToolHost.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/world/World.h"
#include "core/texture/rnTexMap.h"
#include "engine/EngineConfiguration.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"

namespace {

constexpr INT32 kFrames = 8;
constexpr INT32 kSide = 32;

// One pixel of frame `frame` at (x, y), as bytes B, G, R, A.
void CoverPixel(INT32 frame, INT32 x, INT32 y, UINT8* out) {
  UINT8 r = 24, g = 24, b = 40;  // the dark square
  const double pi = 3.14159265358979323846;
  for (INT32 dot = 0; dot < kFrames; ++dot) {
    const double angle = 2 * pi * dot / kFrames;
    const double cx = 15.5 + 10 * std::cos(angle), cy = 15.5 + 10 * std::sin(angle);
    const double dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy > 9.0) continue;
    const bool lit = dot == frame;
    r = lit ? 255 : 90;
    g = lit ? 200 : 90;
    b = lit ? 40 : 120;
  }
  out[0] = b, out[1] = g, out[2] = r, out[3] = 255;
}

int WriteCover(const std::string& out, bool world) {
  spInstance* host = NewToolHost();
  if (!host) return 1;
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  INT32 code = 0;
  exTRY {
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), pool);
    if (world) {
      auto* w = static_cast<World*>(WorldClass()->vtbl->New(WorldClass(), pool));
      w->Ops()->SetName(w, "World");
      pool->root2 = pool->root2->Ops()->AddModel(pool->root2, w);
    } else {
      auto* logo = static_cast<_Logo*>(LogoClass()->vtbl->New(LogoClass(), pool));
      logo->Ops()->SetName(logo, "Cover");
      logo->count = kFrames;
      logo->logoFlags = 0;
      rnTexMapClass* maps = rnTexMapClassDesc();
      rnTexMap* strip = maps->Ops()->NewTexMap(maps, pool, kSide * kFrames, kSide, 32);
      auto* pixels = static_cast<UINT8*>(strip->Ops()->GetDataPtr(strip));
      for (INT32 y = 0; y < kSide; ++y)
        for (INT32 x = 0; x < kSide * kFrames; ++x)
          CoverPixel(x / kSide, x % kSide, y, pixels + y * strip->txRowBytes + 4 * x);
      logo->Ops()->AttachMap(logo, strip, 0);
      pool->root2 = pool->root2->Ops()->AddModel(pool->root2, logo);
    }
    fiSys* files = host->GetFiSys();
    const std::string name = platform::EnginePath(out.c_str());
    fiFile* f = files->Ops()->OpenFile(files, name.c_str(), fiModeWrite, 0);
    if (!f) exTHROW(exErrWriteFailed);
    pool->vtbl->WriteToStream(pool, f, nullptr);
    f->vtbl->Release(f);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  if (code) std::fprintf(stderr, "kcover: error %d writing %s\n", code, out.c_str());
  return code;
}

}  // namespace

constexpr const char* kKcoverUsage = "usage: kcover [--world] OUT\n       kcover --help | -h | --version\n";

int main(int argc, char** argv) {
  if (AnswerProgramInfo(argc, argv, "kcover", kKcoverUsage, kEngineVersion)) return 0;
  InstallEngineConfiguration();  // the tool's composition root: the engine's part alone
  const bool world = argc == 3 && std::string(argv[1]) == "--world";
  if (argc != 2 && !world) {
    std::fputs(kKcoverUsage, stderr);
    return 2;
  }
  const std::string out = argv[argc - 1];
  return platform::RunOnLowStack([&] { return WriteCover(out, world); });
}
