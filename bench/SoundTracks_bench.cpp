// The sound, lip-sync and cue tracks' work against what they build on.
//
// Cues: CompileKeys of a cue track of 200 keys (each cue a few statements
// over its arguments and the track's fields), against the same 200 methods
// compiled as one script source, a class over BeCue, by CompileScriptSource
// (parse, checks and code in one go, and the class registered). Each run
// takes a pool of its own; setting up the keys and writing the source are
// not timed. Goal: the cue compile takes at most 1.3 times the source's.
// Reported: both times (the best of five runs each), their ratio, the goal
// and whether it is met.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "BenchFolder.h"
#include "authoring/host/BuilderHost.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeCue.h"
#include "frame/auBeCue.h"
#include "frame/auClassOps.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "script/ScriptCompile.h"
#include "script/scSymbol.h"

namespace sound_tracks_bench {

constexpr double kCueCompileGoal = 1.3;
constexpr INT32 kCues = 200;
constexpr INT32 kRuns = 5;

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Cue i's source: the body of method Cuei.
std::string CueSource(INT32 i) {
  return "INT32 k;\n"
         "k = index + " +
         std::to_string(i) +
         ";\n"
         "if (geom != null && k > 3) {\n"
         "  timeBase = timeBase * 1.5;\n"
         "} else {\n"
         "  while (k > 0) k = k - 2;\n"
         "}\n"
         "if (data == null) index = k;\n";
}

// The same methods as one script source.
std::string ClassSource() {
  std::string text = "class CueBench : BeCue {\n";
  for (INT32 i = 0; i < kCues; ++i)
    text += "void Cue" + std::to_string(i) + "(Geometry *geom, INT32 index, pVOID data) {\n" + CueSource(i) +
            "}\n";
  return text + "}\n";
}

// A cue track of its own pool with the cues as keys.
auBeCue* NewCueTrack(BuilderHost* host, Pool* pool) {
  spClassTable* classes = host->GetSpClassTable();
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(auBeCueClass()), nullptr, pool,
                                       classes->Ops()->FindClassByName(classes, "BeCue"));
  auto* track = static_cast<auBeCue*>(unit);
  if (!track || !track->GetMdBeCue()) return nullptr;
  for (INT32 i = 0; i < kCues; ++i) {
    const std::string source = CueSource(i);
    mdCueKey k{};
    k.t = static_cast<REAL>(i) / kCues;
    k.source =
        static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(source.size() + 1), FourCC("cueb")));
    std::memcpy(k.source.get(), source.c_str(), source.size() + 1);
    track->KeyOps()->AppendKey(track, &k);
  }
  return track;
}

struct CueResult {
  const char* failed = nullptr;
  double cueMs = 1e300;
  double sourceMs = 1e300;
  UINT32 entries = 0;
};

// Messages of the compiles are not printed.
void DropOutput(spInstance*, const CHAR*, void*) {}

CueResult RunCueCompile() {
  CueResult result;
  platform::RunOnLowStack([&] {
    const auto folder = NewBenchFolder("soundtracksbench-");
    platform::SetDriveFolder('N', folder.c_str());
    platform::SetModuleFileName("N:\\prog.exe");
    BuilderHost* host = OpenBuilderHost(0);
    if (!host) {
      result.failed = "no builder host";
      return 0;
    }
    HostOutputHook previous = nullptr;
    void* previousUser = nullptr;
    SetHostOutputHook(&DropOutput, nullptr, &previous, &previousUser);
    host->Ops()->LoadScriptTypes(host, host->pool);
    std::ofstream(folder / "cues.ksc", std::ios::binary) << ClassSource();
    mmSys* mm = host->GetMmSys();
    for (INT32 run = 0; run < kRuns && !result.failed; ++run) {
      Pool* pool = mm->vtbl->NewPool(mm);
      auBeCue* track = NewCueTrack(host, pool);
      if (!track) {
        result.failed = "no cue track";
      } else {
        const auto start = std::chrono::steady_clock::now();
        const BOOL compiled = track->CueOps()->CompileKeys(track);
        result.cueMs = std::min(result.cueMs, Milliseconds(std::chrono::steady_clock::now() - start));
        Bytecode* code = track->GetMdBeCue()->code;
        if (!compiled || !code) result.failed = "the cues did not compile";
        if (code) result.entries = code->NumEntries();
        track->Ops()->HDispose(track);
      }
      pool->vtbl->Release(pool);

      pool = mm->vtbl->NewPool(mm);
      const ScriptCompileTarget target{pool, "CueBench", nullptr, nullptr};
      const auto start = std::chrono::steady_clock::now();
      const BOOL compiled = CompileScriptSource(target, "N:\\cues.ksc", scLocLocal, nullptr);
      result.sourceMs = std::min(result.sourceMs, Milliseconds(std::chrono::steady_clock::now() - start));
      if (!compiled && !result.failed) result.failed = "the source did not compile";
      pool->vtbl->Release(pool);
    }
    SetHostOutputHook(previous, previousUser, nullptr, nullptr);
    CloseBuilderHost(host);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('N', nullptr);
    return 0;
  });
  return result;
}

void BM_CueCompileAgainstSource(benchmark::State& state) {
  CueResult r;
  for (auto _ : state) {
    r = RunCueCompile();
    if (r.failed) break;
    state.SetIterationTime((r.cueMs + r.sourceMs) / 1000.0);
  }
  if (r.failed) {
    state.SkipWithError(r.failed);
    return;
  }
  const double ratio = r.sourceMs > 0 ? r.cueMs / r.sourceMs : 0;
  state.counters["cue_ms"] = r.cueMs;
  state.counters["source_ms"] = r.sourceMs;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = kCueCompileGoal;
  state.counters["goal_met"] = ratio <= kCueCompileGoal ? 1 : 0;
  std::printf(
      "cue compile (%d cues, %u methods made): CompileKeys %.2f ms, the same methods as one script source "
      "%.2f ms, ratio %.2f, goal at most %.1f: %s\n",
      kCues, r.entries, r.cueMs, r.sourceMs, ratio, kCueCompileGoal,
      ratio <= kCueCompileGoal ? "met" : "MISSED");
}
BENCHMARK(BM_CueCompileAgainstSource)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace sound_tracks_bench
