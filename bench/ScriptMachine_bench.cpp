// The script machine against Lua 5.4 and LuaJIT's interpreter (`luajit
// -joff`, its compiler off) on three programs: recursive fib(30) through a
// method call, a 10^7-step loop adding to an object field, and appending the
// digits of 1..200,000 to a byte buffer. Each iteration runs our
// hand-assembled method and the same program as a .lua file in a `lua5.4`
// and a `luajit -joff` child process (bench/setup-lua installs both); each
// counts the CPU time of the work alone. The counters give the times and
// ours over each peer's; the goal is at most LuaJIT's interpreter's time on
// fib and the field loop. Pin the run to one core (`taskset -c N`): the
// children inherit it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "ScriptBenchPrograms.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "script/ScriptSvc.h"
#include "support/ScriptTestClass.h"

namespace {

// The programs' object and the digits' buffer, in the run's one host.
struct BenchMachine {
  spInstance* host = nullptr;
  Pool* pool = nullptr;
  spHandle* object = nullptr;
  UINT8* buffer = nullptr;
};

BenchMachine& Machine() {
  static BenchMachine* m = [] {
    auto* b = new BenchMachine;
    b->host = TheBenchHost().host;
    b->pool = TheBenchHost().pool;
    std::string error;
    spClass* cls = DefineScriptClass(b->pool, kScriptBenchPrograms, &error);
    if (!cls) {
      std::fprintf(stderr, "ScriptMachine_bench: %s\n", error.c_str());
      std::abort();
    }
    b->object = cls->vtbl->New(cls, b->pool);
    b->buffer = static_cast<UINT8*>(b->pool->vtbl->Alloc(b->pool, kScriptBenchDigitBytes, 0));
    return b;
  }();
  return *m;
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Runs a program under an interpreter's command: its result and CPU
// seconds, or false.
bool RunLua(const char* interpreter, const char* program, UINT32 n, std::string* result, double* seconds) {
  std::string command = std::string(interpreter) + " " + KEMRA_BENCH_DIR + "/" + program + " " +
                        std::to_string(n) + " 2>/dev/null";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return false;
  char line[256] = "";
  bool read = std::fgets(line, sizeof line, child) != nullptr;
  int status = pclose(child);
  char value[128] = "";
  if (!read || status != 0 || std::sscanf(line, "%127s %lf", value, seconds) != 2) return false;
  *result = value;
  return true;
}

// fib, field or digits: ours, then Lua's, then LuaJIT's interpreter's, each
// iteration. Without luajit the LuaJIT counters are left out.
void BM_ScriptVsLua(benchmark::State& state, const char* program, UINT32 slot, UINT32 n) {
  BenchMachine& m = Machine();
  double ours = 0, lua = 0, jit = 0;
  double oursBest = 1e9, jitBest = 1e9;  // the fastest round of each
  bool haveJit = true;
  for (auto _ : state) {
    std::vector<UINT32> args =
        slot == 46 ? std::vector<UINT32>{LowWord(m.buffer), n} : std::vector<UINT32>{n};
    if (slot == 45) reinterpret_cast<UINT32*>(m.object)[10] = 0;
    scCallRecord record{};
    double start = CpuSeconds();
    DispatchMethod(m.object, args.data(), &record, slot, nullptr);
    double mine = CpuSeconds() - start;
    std::string theirs;
    double seconds = 0;
    if (!RunLua("lua5.4", program, n, &theirs, &seconds)) {
      state.SkipWithError("lua5.4 did not run (bench/setup-lua installs it)");
      return;
    }
    // The field wraps at 32 bits here and not in Lua.
    UINT32 expected = static_cast<UINT32>(std::stoull(theirs));
    if (record.value != expected) {
      state.SkipWithError("our result differs from Lua's");
      return;
    }
    std::string jitResult;
    double jitSeconds = 0;
    if (haveJit && RunLua("luajit -joff", program, n, &jitResult, &jitSeconds) && jitResult == theirs) {
      jit += jitSeconds;
      jitBest = std::min(jitBest, jitSeconds);
    } else {
      haveJit = false;
    }
    oursBest = std::min(oursBest, mine);
    state.SetIterationTime(mine);
    ours += mine;
    lua += seconds;
  }
  state.counters["ours_ms"] = benchmark::Counter(ours * 1000, benchmark::Counter::kAvgIterations);
  state.counters["lua_ms"] = benchmark::Counter(lua * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ours/lua"] = lua > 0 ? ours / lua : 0;
  if (haveJit && jit > 0) {
    state.counters["luajit_ms"] = benchmark::Counter(jit * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ours/luajit"] = ours / jit;
    state.counters["best/luajit"] = oursBest / jitBest;
  }
}
BENCHMARK_CAPTURE(BM_ScriptVsLua, fib30, "fib.lua", 44, 30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ScriptVsLua, field1e7, "field.lua", 45, 10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ScriptVsLua, digits2e5, "digits.lua", 46, 200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
