// The script machine under a script debugger: the machine's three programs
// (fib(30), the 10^7-step field loop, the digits of 1 .. 200,000) in a
// started player core with a connected debug control and 20 break marks
// armed in another class, against the same player without a control and
// without marks. The sides take turns each round (pinning the process to
// one core steadies them); the counters give both sides' times (ms per run)
// and their ratio, whose goal is at most 1.05.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchGoal.h"
#include "BenchHost.h"
#include "CoreBenchStart.h"
#include "ScriptBenchPrograms.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/exSys.h"
#include "platform/LowMemory.h"
#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"
#include "player/PlayerTestKit.h"
#include "script/scDebugLink.h"
#include "shell/DebugControl.h"
#include "support/ScriptTestClass.h"

namespace debug_link_bench {

constexpr double kGoal = 1.05;
constexpr UINT32 kMarks = 20;

// The class the breakpoints are armed in: PUSH0, then 20 times PUSH1 ADD
// (instruction starts 1 to 40), RETURNI; it never runs here.
std::string ArmedClass() {
  std::string text =
      ".class \"Armed\"\n.super \"Object\"\n.size 40\n.methods 45\n.supermethods 44\n.slot 44 0\n"
      ".method sum args 0 locals 0 result 1\nsum:\nPUSH0\n";
  for (UINT32 i = 0; i < kMarks; ++i) text += "PUSH1\nADD\n";
  return text + "RETURNI\n";
}

// A debug control that asks for nothing: no step stops, no waits.
const IDebugControl2Methods* QuietControlMethods() {
  static const IDebugControl2Methods* table = MakeStaticTable(IDebugControl2Methods{
      [](IDebugControl2*, const GUID*, void** out) -> HRESULT {
        *out = nullptr;
        return E_NOINTERFACE;
      },
      [](IDebugControl2*) -> UINT32 { return 1; }, [](IDebugControl2*) -> UINT32 { return 1; },
      [](IDebugControl2*, void*, const CHAR*) -> HRESULT { return S_OK; },
      [](IDebugControl2*, void*) -> HRESULT { return S_OK; },
      [](IDebugControl2*, void*) -> HRESULT { return S_OK; },
      [](IDebugControl2*, void*) -> HRESULT { return S_OK; },
      [](IDebugControl2*, Bytecode*, void*, Debugcode*, const CHAR*) -> HRESULT { return S_OK; },
      [](IDebugControl2*, Bytecode*) -> HRESULT { return S_OK; },
      [](IDebugControl2*, Bytecode*, UINT32, void*, INT32* opcode, UINT32* wait) -> HRESULT {
        *opcode = 0;
        *wait = 0;
        return S_OK;
      },
      [](IDebugControl2*, Bytecode*, UINT32, INT32* stop) -> HRESULT {
        *stop = 0;
        return S_OK;
      }});
  return table;
}

double RunMs(spHandle* object, std::vector<UINT32> args, UINT32 slot, UINT32* value) {
  scCallRecord record{};
  const auto t0 = std::chrono::steady_clock::now();
  DispatchMethod(object, args.data(), &record, slot, nullptr);
  const auto t1 = std::chrono::steady_clock::now();
  *value = record.value;
  return benchgoal::Milliseconds(t1 - t0);
}

void BM_DebugControlVsNone(benchmark::State& state, const char* what, UINT32 slot, UINT32 n) {
  BenchHost& bench = TheBenchHost();
  const pkgtest::TempDir dir;
  const std::string file = playertest::WriteEmptyPackage(dir);
  CoreModuleAttach(0);
  CoreInstance* core = nullptr;
  CoreCreateInstance(&core);
  CoreStartBlock b = CoreBenchStartBlock(file, 320, 240);
  PlayerInstance* player = nullptr;
  if (core->vtbl->Start(core, &b) == 0) player = core->player;
  std::string error;
  spClass* programs = nullptr;
  spClass* armed = nullptr;
  if (player) {
    CoreBindInstance(player);
    programs = DefineScriptClass(player->pool, kScriptBenchPrograms, &error);
    if (programs) armed = DefineScriptClass(player->pool, ArmedClass(), &error);
  }
  if (!programs || !armed) {
    state.SkipWithError(player ? error.c_str() : "the core did not start on the empty world");
  } else {
    spHandle* object = programs->vtbl->New(programs, player->pool);
    auto* buffer = static_cast<UINT8*>(player->pool->vtbl->Alloc(player->pool, kScriptBenchDigitBytes, 0));
    auto* control = platform::LowNew<IDebugControl2>();
    control->vtbl = QuietControlMethods();
    auto* code = static_cast<Bytecode*>(armed->byteCode.get());
    std::vector<UINT32> saved(kMarks + 1);
    auto run = [&](UINT32* value) {
      std::vector<UINT32> args =
          slot == 46 ? std::vector<UINT32>{LowWord(buffer), n} : std::vector<UINT32>{n};
      if (slot == 45) reinterpret_cast<UINT32*>(object)[10] = 0;
      return RunMs(object, args, slot, value);
    };
    // One side: the control connected and the marks armed, or neither.
    auto debugged = [&](bool on) {
      core->vtbl->SetDebugControl(core, on ? control : nullptr);
      for (UINT32 at = 1; at <= kMarks; ++at) {
        const UINT32 was = code->vtbl->SetOpcode(code, at, on ? kBreakOpcode : saved[at]);
        if (on) saved[at] = was;
      }
    };
    double withControl = 0, without = 0;
    UINT32 round = 0, a = 0, c = 0;
    bool same = true;
    for (auto _ : state) {
      double on = 0, off = 0;
      for (int side = 0; side < 2; ++side) {
        const bool controlSide = (side == 0) == (round % 2 == 0);
        debugged(controlSide);
        (controlSide ? on : off) = run(controlSide ? &c : &a);
        debugged(false);
      }
      same = same && a == c;
      withControl += on;
      without += off;
      state.SetIterationTime((on + off) / 1000.0);
      ++round;
    }
    if (!same) state.SkipWithError("the sides' results differ");
    const double ratio =
        benchgoal::CountRatio(state, "control_ms", withControl / round, "none_ms", without / round, kGoal);
    std::printf(
        "%s with a debug control and %u marks in another class: %.2f ms, without: %.2f ms, ratio %.3f, "
        "goal at most %.2f: %s\n",
        what, kMarks, withControl / round, without / round, ratio, kGoal, benchgoal::Verdict(ratio, kGoal));
    platform::LowDelete(control);
    object->vtbl->Release(object);
  }
  if (player) core->vtbl->Stop(core);
  core->vtbl->Release(core);
  // The other benchmarks run on the bench host.
  exBindInstance(bench.host);
}
BENCHMARK_CAPTURE(BM_DebugControlVsNone, fib30, "fib(30)", 44, 30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK_CAPTURE(BM_DebugControlVsNone, field1e7, "field loop 10^7", 45, 10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK_CAPTURE(BM_DebugControlVsNone, digits2e5, "digits of 1 .. 200,000", 46, 200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

}  // namespace debug_link_bench
