// The script machine against Lua 5.4 on three programs: recursive fib(30)
// through a method call, a 10^7-step loop adding to an object field, and
// appending the digits of 1..200,000 to a byte buffer. Each iteration runs
// our hand-assembled method and the same program as a .lua file in a
// `lua5.4` child process (bench/setup-lua installs it); both count the CPU
// time of the work alone. The counters give both times and ours over Lua's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "script/ScriptSvc.h"
#include "support/ScriptTestClass.h"

namespace {

// Slot 44: fib(n); slot 45: run(n) adds 0 .. n - 1 to the class's field at 40 and
// answers it; slot 46: digits(buffer, n) answers the bytes written.
const char* const kPrograms = R"(
.class "Bench"
.super "Object"
.size 44
.methods 47
.supermethods 44
.slot 44 0
.slot 45 1
.slot 46 2
.method fib args 1 locals 0 result 1
.method run args 1 locals 1 result 1
.method digits args 2 locals 3 result 1

fib:
    LOAD1
    PUSH2
    IFCMPLT small
    LOAD1
    PUSH1
    SUB
    LOADR0
    CALLI 0 0 1 44
    LOAD1
    PUSH2
    SUB
    LOADR0
    CALLI 0 0 1 44
    ADD
    RETURNI
small:
    LOAD1
    RETURNI

run:                ; slot 2 = i
    PUSH0
    STORE2
    GOTO test
loop:
    LOAD0
    ADDK 40
    DUP
    LDI
    LOAD2
    ADD
    SWAP
    STI
    INC 2 1
test:
    LOAD2
    LOAD1
    IFCMPLT loop
    LOAD0
    ADDK 40
    LDI
    RETURNI

digits:             ; slots: 1 buffer, 2 n, 3 i, 4 p, 5 pos
    PUSH0
    STORE 5
    PUSH1
    STORE3
    GOTO testi
nexti:
    PUSH1
    STORE 4
    GOTO testp
growp:
    LOAD 4
    PUSHB 10
    MUL
    STORE 4
testp:
    LOAD 4
    PUSHB 10
    MUL
    LOAD3
    IFCMPLE growp
emit:
    LOAD3
    LOAD 4
    DIV
    PUSHB 10
    REM
    PUSHB 48
    ADD
    LOAD1
    LOAD 5
    ASTOREB
    INC 5 1
    LOAD 4
    PUSHB 10
    DIV
    DUP
    STORE 4
    IFGT emit
    INC 3 1
testi:
    LOAD3
    LOAD2
    IFCMPLE nexti
    LOAD 5
    RETURNI
)";

constexpr UINT32 kDigitBytes = 1088895;  // the digits of 1 .. 200,000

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
    spClass* cls = DefineScriptClass(b->pool, kPrograms, &error);
    if (!cls) {
      std::fprintf(stderr, "ScriptMachine_bench: %s\n", error.c_str());
      std::abort();
    }
    b->object = cls->vtbl->New(cls, b->pool);
    b->buffer = static_cast<UINT8*>(b->pool->vtbl->Alloc(b->pool, kDigitBytes, 0));
    return b;
  }();
  return *m;
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Runs a program under lua5.4: its result and CPU seconds, or false.
bool RunLua(const char* program, UINT32 n, std::string* result, double* seconds) {
  std::string command = std::string("lua5.4 ") + KEMRA_BENCH_DIR + "/" + program + " " + std::to_string(n);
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

// fib, field or digits: ours then Lua's, each iteration.
void BM_ScriptVsLua(benchmark::State& state, const char* program, UINT32 slot, UINT32 n) {
  BenchMachine& m = Machine();
  double ours = 0, lua = 0;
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
    if (!RunLua(program, n, &theirs, &seconds)) {
      state.SkipWithError("lua5.4 did not run (bench/setup-lua installs it)");
      return;
    }
    // The field wraps at 32 bits here and not in Lua.
    UINT32 expected = static_cast<UINT32>(std::stoull(theirs));
    if (record.value != expected) {
      state.SkipWithError("our result differs from Lua's");
      return;
    }
    state.SetIterationTime(mine);
    ours += mine;
    lua += seconds;
  }
  state.counters["ours_ms"] = benchmark::Counter(ours * 1000, benchmark::Counter::kAvgIterations);
  state.counters["lua_ms"] = benchmark::Counter(lua * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ours/lua"] = lua > 0 ? ours / lua : 0;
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
