// What a call between native code and scripts costs, on empty methods that
// answer their one argument: native code calling a script override through
// its slot against calling the native operation, and a script calling a
// native slot against calling a script method. Each iteration times both
// loops of a pair back to back; the counters give ns per call and the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchHost.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spSlots.h"
#include "script/ScriptSvc.h"
#include "support/ScriptTestClass.h"

namespace sccalls_bench {

struct EmptyProbe;
struct EmptyProbeMethods : spHandleMethods {
  INT32 (*Echo)(EmptyProbe* self, INT32 x);   // slot 17: overridden by the script class
  INT32 (*Echo2)(EmptyProbe* self, INT32 x);  // slot 18: native in both classes
  // slot 19: native, its pointer argument checked by the argument gate
  INT32 (*EchoObj)(EmptyProbe* self, EmptyProbe* other, INT32 x);
  // slot 20: native, the same words as plain words the gate leaves alone
  INT32 (*EchoWord)(EmptyProbe* self, UINT32 other, INT32 x);
};

}  // namespace sccalls_bench
SP_SLOT_LIST(sccalls_bench::EmptyProbeMethods, spHandleMethods, Echo, Echo2, EchoObj, EchoWord);
namespace sccalls_bench {

struct EmptyProbe {
  ptr32<const EmptyProbeMethods> vtbl;
};

INT32 Echo(EmptyProbe*, INT32 x) { return x; }
INT32 EchoObj(EmptyProbe*, EmptyProbe*, INT32 x) { return x; }
INT32 EchoWord(EmptyProbe*, UINT32, INT32 x) { return x; }

// EchoKid: slot 17 answers its argument; slot 21 (script only) likewise;
// slot 22 loops n times calling slot 21 on itself, slot 23 slot 18, slot 24
// slot 19 with itself as the pointer argument, slot 25 slot 20 likewise.
const char* const kEchoKid = R"(
.class "EchoKid"
.super "EmptyProbe"
.size 4
.methods 26
.supermethods 21
.slot 17 0
.slot 21 0
.slot 22 1
.slot 23 2
.slot 24 3
.slot 25 4
.method echo args 1 locals 0 result 1
.method toScript args 1 locals 1 result 1
.method toNative args 1 locals 1 result 1
.method toGated args 1 locals 1 result 1
.method toWord args 1 locals 1 result 1
echo:
    LOAD1
    RETURNI
toScript:           ; slot 2 = i
    PUSH0
    STORE2
    GOTO s_test
s_loop:
    LOAD2
    LOADR0
    CALLI 0 0 1 21
    POP
    INC 2 1
s_test:
    LOAD2
    LOAD1
    IFCMPLT s_loop
    LOAD2
    RETURNI
toNative:
    PUSH0
    STORE2
    GOTO n_test
n_loop:
    LOAD2
    LOADR0
    CALLI 0 0 1 18
    POP
    INC 2 1
n_test:
    LOAD2
    LOAD1
    IFCMPLT n_loop
    LOAD2
    RETURNI
toGated:
    PUSH0
    STORE2
    GOTO g_test
g_loop:
    LOAD2
    LOADR0
    LOADR0
    CALLI 0 0 2 19
    POP
    INC 2 1
g_test:
    LOAD2
    LOAD1
    IFCMPLT g_loop
    LOAD2
    RETURNI
toWord:
    PUSH0
    STORE2
    GOTO w_test
w_loop:
    LOAD2
    LOADR0
    LOADR0
    CALLI 0 0 2 20
    POP
    INC 2 1
w_test:
    LOAD2
    LOAD1
    IFCMPLT w_loop
    LOAD2
    RETURNI
)";

struct CallsBench {
  EmptyProbe* plain = nullptr;  // native Echo
  EmptyProbe* kid = nullptr;    // script Echo
};

CallsBench& Objects() {
  static CallsBench* b = [] {
    BenchHost& h = TheBenchHost();
    EmptyProbeMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Echo = Echo;
    t.Echo2 = Echo;
    t.EchoObj = EchoObj;
    t.EchoWord = EchoWord;
    spClass* probe =
        spClass::Create(MakeStaticTable(t), "EmptyProbe", "spHandle", sizeof(EmptyProbe), nullptr);
    auto* info = static_cast<spClassInfo*>(platform::StaticAlloc(sizeof(spClassInfo), 4));
    *info = spClassInfo{0, 0, 21};
    spClass::SetClassInfo(probe, info);
    spClassTable* classes = h.host->GetSpClassTable();
    classes->Ops()->AddClass(classes, probe);
    std::string error;
    spClass* kid = DefineScriptClass(h.pool, kEchoKid, &error);
    if (!kid) {
      std::fprintf(stderr, "ScriptCalls_bench: %s\n", error.c_str());
      std::abort();
    }
    auto* made = new CallsBench;
    made->plain = reinterpret_cast<EmptyProbe*>(probe->vtbl->New(probe, h.pool));
    made->kid = reinterpret_cast<EmptyProbe*>(kid->vtbl->New(kid, h.pool));
    return made;
  }();
  return *b;
}

constexpr INT32 kCalls = 100000;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Native code calls Echo through the table: the override entry of the
// script class, then the native operation.
INT32 NativeLoop(EmptyProbe* object) {
  INT32 sum = 0;
  for (INT32 i = 0; i < kCalls; ++i) {
    EmptyProbe* o = object;
    benchmark::DoNotOptimize(o);
    sum += o->vtbl->Echo(o, i);
  }
  return sum;
}

void Report(benchmark::State& state, double slow, double fast, const char* slowName, const char* fastName) {
  const double calls = static_cast<double>(kCalls) * static_cast<double>(state.iterations());
  state.counters[slowName] = slow * 1e9 / calls;
  state.counters[fastName] = fast * 1e9 / calls;
  state.counters["ratio"] = fast > 0 ? slow / fast : 0;
}

void BM_NativeToScriptVsNative(benchmark::State& state) {
  CallsBench& b = Objects();
  double toScript = 0, toNative = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(NativeLoop(b.kid));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(NativeLoop(b.plain));
    auto t2 = std::chrono::steady_clock::now();
    toScript += Seconds(t1 - t0);
    toNative += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t0));
  }
  Report(state, toScript, toNative, "native>script_ns", "native>native_ns");
}
BENCHMARK(BM_NativeToScriptVsNative)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Times the script loops of two slots of the kid in turn (each makes kCalls
// calls) and reports the first's and the second's time per call.
void TimeTwoLoops(benchmark::State& state, UINT32 firstSlot, UINT32 secondSlot, const char* firstName,
                  const char* secondName) {
  CallsBench& b = Objects();
  double first = 0, second = 0;
  UINT32 args[2] = {static_cast<UINT32>(kCalls), 0};
  for (auto _ : state) {
    scCallRecord record{};
    auto t0 = std::chrono::steady_clock::now();
    DispatchMethod(reinterpret_cast<spHandle*>(b.kid), args, &record, firstSlot, nullptr);
    auto t1 = std::chrono::steady_clock::now();
    const UINT32 firstCount = record.value;
    DispatchMethod(reinterpret_cast<spHandle*>(b.kid), args, &record, secondSlot, nullptr);
    auto t2 = std::chrono::steady_clock::now();
    if (firstCount != static_cast<UINT32>(kCalls) || record.value != static_cast<UINT32>(kCalls)) {
      state.SkipWithError("the loop did not run to its end");
      return;
    }
    first += Seconds(t1 - t0);
    second += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t0));
  }
  Report(state, first, second, firstName, secondName);
}

void BM_ScriptToNativeVsScript(benchmark::State& state) {
  TimeTwoLoops(state, 23, 22, "script>native_ns", "script>script_ns");
}
BENCHMARK(BM_ScriptToNativeVsScript)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What the argument gate adds to a script's native call: a slot whose
// pointer argument it checks (an engine record of the slot's table) against
// a slot of the same words taken as plain words, which it leaves alone.
void BM_GatedVsPlainNativeCall(benchmark::State& state) {
  TimeTwoLoops(state, 24, 25, "gated_ns", "plain_ns");
}
BENCHMARK(BM_GatedVsPlainNativeCall)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace sccalls_bench
