// One project build, one run: a project of 500 items over three packages
// (125 each of models, behaviours, pictures and sounds, every item with a
// file of its own: copies of the test project's cube.mdl, spin.bvr,
// picture.bmp and its two WAVs under a temporary folder), opened outside
// the timed part and built by BuilderHost::BuildProject (each file's type
// found, each unit read into its package's pool, the chunks saved);
// against reading the same 500 files straight through the units' readers
// into one pool (the unit file reader for models and behaviours, a
// material unit's LoadTexture for pictures, a sound unit's ReadWaveFile for
// sounds). Goal: the build takes at most 1.5 times the plain reads.
// Reported: both times, the ratio, the goal and whether it is met, and the
// objects made on each side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchBuilderHost.h"
#include "BenchGoal.h"
#include "BenchProjectText.h"
#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/sound/Sound.h"
#include "core/text/trText.h"
#include "frame/auClassOps.h"
#include "frame/auMaterial.h"
#include "frame/auSound.h"
#include "frame/frObjectClass.h"
#include "platform/LowThread.h"
#include "support/TestHost.h"

namespace project_build_bench {

namespace fs = std::filesystem;

constexpr double kProjectBuildGoal = 1.5;
constexpr INT32 kBuildBenchEach = 125;  // of each of the four kinds: 500 items
constexpr INT32 kBuildBenchPackages = 3;
constexpr const CHAR* kBuildBenchProject = "Q:\\game.bld";

// One file of the project: its item class, its path as the tool names it
// and the reader that takes it on the plain side.
enum class BenchKind { kModel, kBehavior, kPicture, kSound };
struct BenchFile {
  BenchKind kind;
  const char* itemClass;
  std::string name;  // the item's name, ending in a letter (no numbered picture sequence)
  std::string path;
};

// The project's text: three packages (the first the main one), the files
// dealt out to them in turn.
std::string ProjectText(const std::vector<BenchFile>& files) {
  std::vector<benchproject::Package> packages;
  for (INT32 p = 0; p < kBuildBenchPackages; ++p) {
    packages.push_back(
        {p == 0 ? "Main" : "Package" + std::string(1, static_cast<char>('A' + p)), p == 0 ? 4 : 0, {}});
    for (size_t i = static_cast<size_t>(p); i < files.size(); i += kBuildBenchPackages)
      packages.back().items.push_back({files[i].itemClass, files[i].name, files[i].path});
  }
  return benchproject::ProjectText("game", "Q:\\game.bld", packages);
}

// The item files made from the test project's media, and the project file.
std::vector<BenchFile> MakeProject(const fs::path& folder) {
  const fs::path media = fs::path(KEMRA_BENCH_DIR) / "../tests/data/revuriz/project/media";
  fs::create_directories(folder / "media");
  struct Source {
    BenchKind kind;
    const char* itemClass;
    const char* letter;
    const char* file;
    const char* extension;
  };
  const Source sources[] = {{BenchKind::kModel, "blGeometry", "m", "cube.mdl", ".mdl"},
                            {BenchKind::kBehavior, "blBehavior", "b", "spin.bvr", ".bvr"},
                            {BenchKind::kPicture, "blMaterial", "p", "picture.bmp", ".bmp"},
                            {BenchKind::kSound, "blSound", "s", "voice8k.wav", ".wav"}};
  std::vector<BenchFile> files;
  for (INT32 i = 0; i < kBuildBenchEach; ++i) {
    for (const Source& s : sources) {
      const std::string name = std::string(s.letter) + std::to_string(i) + "x";
      // Every other sound is the music at 22050 Hz.
      const char* file = s.kind == BenchKind::kSound && (i & 1) ? "music22k.wav" : s.file;
      fs::copy_file(media / file, folder / "media" / (name + s.extension),
                    fs::copy_options::overwrite_existing);
      files.push_back({s.kind, s.itemClass, name, "Q:\\media\\" + name + s.extension});
    }
  }
  std::ofstream(folder / "game.bld", std::ios::binary) << ProjectText(files);
  return files;
}

// The objects of the pool's model array.
INT32 ModelsOf(Pool* pool) {
  ModelArray* models = pool ? pool->root2 : nullptr;
  return models ? models->numElems : 0;
}

// The build of the opened project; FALSE when it raised.
BOOL Build(BuilderHost* host) {
  return RaisedCode([&] { host->Ops()->BuildProject(host, FALSE); }) == 0;
}

// The objects the packages' pools hold after the build.
INT32 BuiltObjects(blDoc* doc) {
  INT32 count = 0;
  for (blPackage* p = doc->DocOps()->GetFirstPackage(doc); p;) {
    if (Pool* pool = p->mdpkg ? p->mdpkg->GetPool() : nullptr) count += ModelsOf(pool);
    frObject* next = p->Ops()->GetRightObj(p);
    p = next && blPackage::IsPackage(next) ? static_cast<blPackage*>(next) : nullptr;
  }
  return count;
}

// Each file read by its unit reader into pool; the files read.
INT32 ReadPlain(BuilderHost* host, Pool* pool, const std::vector<BenchFile>& files) {
  frObjectClass* readers = frObjectClassDesc();
  INT32 read = 0;
  for (const BenchFile& f : files) {
    exTRY {
      switch (f.kind) {
        case BenchKind::kModel:
        case BenchKind::kBehavior: {
          const bool model = f.kind == BenchKind::kModel;
          trText in(host);
          in.OpenRead(f.path.c_str());
          if (readers->Ops()->ReadFileStart(readers, &in, model ? kGeometryFileKind : kBehaviorFileKind,
                                            model ? kGeometryFileLowestVersion : kBehaviorFileLowestVersion,
                                            model ? kGeometryFileVersion : kBehaviorFileVersion)) {
            ReadArgs args{&in, pool, nullptr, 0};
            if (readers->Ops()->ReadObjectList(readers, &args)) ++read;
          }
          break;
        }
        case BenchKind::kPicture: {
          auObject* unit =
              auClassOps::NewUnitPlain(static_cast<auClass*>(auMaterialClass()), nullptr, pool, nullptr);
          auto* material = static_cast<auMaterial*>(unit);
          if (material && material->MatOps()->LoadTexture(material, f.path.c_str(), FALSE)) ++read;
          break;
        }
        case BenchKind::kSound: {
          auObject* unit =
              auClassOps::NewUnitPlain(static_cast<auClass*>(auSoundClass()), nullptr, pool, nullptr);
          auto* sound = static_cast<auSound*>(unit);
          if (sound) {
            sound->SoundOps()->ReadWaveFile(sound, f.path.c_str());
            if (sound->GetMdSound() && sound->GetMdSound()->hSound) ++read;
          }
          break;
        }
      }
      exPopTry(FALSE);
    }
    exCATCH {
      exPopTry(FALSE);
    }
    exEND
  }
  return read;
}

void BM_ProjectBuildAgainstReaders(benchmark::State& state) {
  const char* failed = nullptr;
  double buildMs = 0, plainMs = 0;
  INT32 builtObjects = 0, plainRead = 0, plainObjects = 0;
  for (auto _ : state) {
    platform::RunOnLowStack([&] {
      BenchBuilderHost bench("projectbuildbench-", 'Q');
      const std::vector<BenchFile> files = MakeProject(bench.folder);
      BuilderHost* host = bench.Open();
      if (!host) {
        failed = "no builder host";
        return 0;
      }
      blDoc* doc = nullptr;
      if (RaisedCode([&] { doc = host->Ops()->OpenProject(host, kBuildBenchProject, TRUE); }) != 0)
        doc = nullptr;
      if (!doc) {
        failed = "the project did not open";
        return 0;
      }
      auto t0 = std::chrono::steady_clock::now();
      const BOOL built = Build(host);
      buildMs = benchgoal::Milliseconds(std::chrono::steady_clock::now() - t0);
      if (!built) failed = "the project did not build";
      builtObjects = BuiltObjects(doc);

      // The plain side: one pool of the host's memory, with the tables a
      // package's pool has.
      mmSys* mm = host->GetMmSys();
      Pool* pool = mm->vtbl->NewPool(mm);
      pool->vtbl->AddRef(pool);
      for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
        cls->vtbl->New(cls, pool);
      t0 = std::chrono::steady_clock::now();
      plainRead = ReadPlain(host, pool, files);
      plainMs = benchgoal::Milliseconds(std::chrono::steady_clock::now() - t0);
      plainObjects = ModelsOf(pool);
      state.SetIterationTime((buildMs + plainMs) / 1000.0);
      pool->vtbl->Release(pool);
      blDoc::Release(doc);
      host->project = nullptr;
      return 0;
    });
  }
  if (failed) {
    state.SkipWithError(failed);
    return;
  }
  const double ratio =
      benchgoal::CountRatio(state, "build_ms", buildMs, "read_ms", plainMs, kProjectBuildGoal);
  std::printf(
      "project build (%d items, %d packages): build %.1f ms (%d objects in the packages' pools), "
      "plain reads %.1f ms (%d of %d files read, %d objects in the pool), ratio %.2f, goal at most %.1f: "
      "%s\n",
      4 * kBuildBenchEach, kBuildBenchPackages, buildMs, builtObjects, plainMs, plainRead,
      4 * kBuildBenchEach, plainObjects, ratio, kProjectBuildGoal,
      benchgoal::Verdict(ratio, kProjectBuildGoal));
}
BENCHMARK(BM_ProjectBuildAgainstReaders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace project_build_bench
