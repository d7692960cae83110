// A project of 2,000 items in 20 packages (100 items each, every item with
// its name and a file name of a file that exists), saved once by the builder:
// - opening it (blDocSvc::ReadFile: the scratch package file made, the
//   tree read, the main package and World settled) against the text
//   property stream scanning the same file's tokens (goal at most 3);
// - saving it (blDoc::SaveProject: the chunks saved, the tree written
//   through the safe write) against the text property writer writing the
//   same tokens into a file (goal at most 3).
// Closing a project opened is outside the timed part.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchRace.h"
#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blPackage.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/text/trText.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/TestHost.h"

namespace {

constexpr INT32 kProjectBenchPackages = 20;
constexpr INT32 kProjectBenchItems = 100;  // per package: 2,000 items
constexpr const CHAR* kProjectBenchPath = "P:\\game.bld";

// The project opened, or null when opening raised.
blDoc* ProjectBenchOpen(spInstance* host) {
  blDoc* doc = nullptr;
  if (RaisedCode([&] { doc = blDocSvc::ReadFile(host, kProjectBenchPath); }) != 0) doc = nullptr;
  return doc;
}

struct ProjectBenchWorld {
  ProjectBenchWorld() {
    folder = NewBenchFolder("projectbench-");
    std::filesystem::create_directories(folder / "art");
    platform::SetDriveFolder('P', folder.c_str());
    platform::SetModuleFileName("P:\\prog.exe");
    host = OpenBuilderHost(0);
    // The class set and type model a project's records are read through.
    host->Ops()->ReloadClasses(host);
    blDoc* made = blDocSvc::NewDocument(host, kProjectBenchPath);
    blObject* previous = blDoc::FindMainPackage(made);
    spClass* items = blObjectClass();
    for (INT32 p = 0; p < kProjectBenchPackages; ++p) {
      blPackage* package = p == 0
                               ? blDoc::FindMainPackage(made)
                               : blDoc::NewPackage(made, previous, ("Package" + std::to_string(p)).c_str());
      previous = package;
      for (INT32 i = 0; i < kProjectBenchItems; ++i) {
        auto* item = static_cast<blObject*>(items->vtbl->New(items, PoolOf(made)));
        const std::string name = "Item" + std::to_string(p) + "x" + std::to_string(i);
        item->Ops()->SetName(item, name.c_str());
        item->Ops()->SetFilename(item, ("P:\\art\\" + name + ".mdl").c_str());
        // The item's source file is where the project says.
        std::FILE* source = std::fopen((folder / "art" / (name + ".mdl")).c_str(), "wb");
        if (source) std::fclose(source);
        attachInfo at{package, nullptr};
        item->Ops()->Attach(item, &at);
      }
    }
    blDoc::SaveProject(made, nullptr, 0);
    blDoc::Release(made);
    // The saved file's tokens, for the writer's side.
    trText in(host);
    in.OpenRead(kProjectBenchPath);
    CHAR token[kScanBufferSize];
    while (in.vtbl->NextToken(&in, token, nullptr) != tokEndOfFile) tokens.emplace_back(token);
  }

  void Scan() const {
    trText in(host);
    in.OpenRead(kProjectBenchPath);
    CHAR token[kScanBufferSize];
    INT32 count = 0;
    while (in.vtbl->NextToken(&in, token, nullptr) != tokEndOfFile) ++count;
    benchmark::DoNotOptimize(count);
  }
  void WriteTokens(const CHAR* path) const {
    trText out(host);
    out.OpenWrite(path, 0);
    for (const std::string& t : tokens) out.vtbl->WriteToken(&out, t.c_str());
    out.Close();
  }

  std::filesystem::path folder;
  BuilderHost* host = nullptr;
  std::vector<std::string> tokens;
};

ProjectBenchWorld& ProjectBenchWorldOf() {
  static ProjectBenchWorld* world = new ProjectBenchWorld();
  return *world;
}

// Engine code runs on a low stack: each benchmark's loop runs on one.
void BM_ProjectOpenAgainstScanning(benchmark::State& state) {
  platform::RunOnLowStack([&] {
    ProjectBenchWorld& w = ProjectBenchWorldOf();
    if (w.tokens.empty()) {
      state.SkipWithError("the project was not saved");
      return 0;
    }
    double engine = 0, plain = 0;
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      blDoc* doc = ProjectBenchOpen(w.host);
      auto t1 = std::chrono::steady_clock::now();
      w.Scan();
      auto t2 = std::chrono::steady_clock::now();
      engine += BenchSeconds(t1 - t0);
      plain += BenchSeconds(t2 - t1);
      state.SetIterationTime(BenchSeconds(t2 - t0));
      if (!doc) {
        state.SkipWithError("the project did not open");
        return 0;
      }
      blDoc::Release(doc);
    }
    BenchReport(state, engine, plain, "open_ms", "scan_ms");
    return 0;
  });
}
BENCHMARK(BM_ProjectOpenAgainstScanning)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProjectSaveAgainstWriter(benchmark::State& state) {
  platform::RunOnLowStack([&] {
    ProjectBenchWorld& w = ProjectBenchWorldOf();
    blDoc* doc = w.tokens.empty() ? nullptr : ProjectBenchOpen(w.host);
    if (!doc) {
      state.SkipWithError("the project did not open");
      return 0;
    }
    BOOL saved = TRUE;
    BenchRace(
        state, [&] { saved &= blDoc::SaveProject(doc, nullptr, 0); },
        [&] { w.WriteTokens("P:\\tokens.bld"); }, "save_ms", "write_ms");
    if (!saved) state.SkipWithError("a save failed");
    blDoc::Release(doc);
    return 0;
  });
}
BENCHMARK(BM_ProjectSaveAgainstWriter)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
