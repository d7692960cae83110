// Calls between scripts and native code: a script calls native slots of a
// probe class with 0 to 15 argument words of every kind, a native call
// through a slot reaches the most derived script override (which may call
// the native operation again through SUPER), and every unsuitable target or
// slot stops the machine (17) without a call.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "script/ScriptSvc.h"
#include "support/ScriptTestClass.h"
#include "support/ScriptTestDefine.h"
#include "support/TestHost.h"

namespace sccalls_test {

// The probe: an engine class whose own slots (17 to 24) record what arrived.
struct CallProbe;
struct CallProbeMethods : spHandleMethods {
  INT32 (*Take0)(CallProbe* self);
  REAL (*Take1)(CallProbe* self, REAL x);
  CallProbe* (*Take2)(CallProbe* self, CallProbe* other, const CHAR* text);
  INT32 (*Take3)(CallProbe* self, INT16 a, UINT8 b, BOOL c);
  void (*Take5)(CallProbe* self, INT32 a, REAL b, INT16 c, UINT8 d, BOOL e);
  REAL(*Take15)
  (CallProbe* self, INT32 a, INT16 b, UINT8 c, BOOL d, REAL e, const UINT32* f, INT32 g, INT16 h, UINT8 i,
   BOOL j, REAL k, const CHAR* l, INT32 m, UINT16 n, REAL o);
  INT32 (*Twice)(CallProbe* self, INT32 x);
  INT32 (*Relay)(CallProbe* self, INT32 x);  // calls Twice through the table, plus 1
};
}  // namespace sccalls_test
// A slot list is a specialisation, so it is written outside the namespace.
SP_SLOT_LIST(sccalls_test::CallProbeMethods, spHandleMethods, Take0, Take1, Take2, Take3, Take5, Take15,
             Twice, Relay);
namespace sccalls_test {

constexpr UINT32 kTake0 = 17, kTake1 = 18, kTake2 = 19, kTake3 = 20, kTake5 = 21, kTake15 = 22, kTwice = 23,
                 kRelay = 24, kProbeSlots = 25;

struct CallProbe {
  ptr32<const CallProbeMethods> vtbl;
  UINT32 spare;
};

// What the last probe operation received, as text; pointers to the two
// objects of a case read "obj" and "text".
std::string g_arrived;
const void* g_obj = nullptr;
bool g_relayKeptStack = false;

std::string Shown(INT32 v) { return std::to_string(v); }
std::string Shown(REAL v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}
std::string Shown(const CHAR* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }
std::string Shown(const void* p) { return p == g_obj ? "obj" : p ? "other" : "null"; }
template <class... A>
void Record(const char* name, A... a) {
  g_arrived = name;
  ((g_arrived += " " + Shown(a)), ...);
}

INT32 Take0(CallProbe*) {
  Record("Take0");
  return 7;
}
REAL Take1(CallProbe*, REAL x) {
  Record("Take1", x);
  return x * 2;
}
CallProbe* Take2(CallProbe*, CallProbe* other, const CHAR* text) {
  Record("Take2", static_cast<const void*>(other), text);
  return other;
}
INT32 Take3(CallProbe*, INT16 a, UINT8 b, BOOL c) {
  Record("Take3", INT32{a}, INT32{b}, c);
  return a + b + c;
}
void Take5(CallProbe*, INT32 a, REAL b, INT16 c, UINT8 d, BOOL e) {
  Record("Take5", a, b, INT32{c}, INT32{d}, e);
}
REAL Take15(CallProbe*, INT32 a, INT16 b, UINT8 c, BOOL d, REAL e, const UINT32* f, INT32 g, INT16 h, UINT8 i,
            BOOL j, REAL k, const CHAR* l, INT32 m, UINT16 n, REAL o) {
  Record("Take15", a, INT32{b}, INT32{c}, d, e, static_cast<const void*>(f), g, INT32{h}, INT32{i}, j, k, l,
         m, INT32{n}, o);
  return static_cast<REAL>(a) + e + k + o;
}
// Raises 7 for -1.
INT32 Twice(CallProbe*, INT32 x) {
  Record("Twice", x);
  if (x == -1) exTHROW(exErrReadFailed);
  return 2 * x;
}
INT32 Relay(CallProbe* self, INT32 x) {
  ScriptSvc* svc = spHandle::GetSpInstance(reinterpret_cast<spHandle*>(self))->GetScriptSvc();
  UINT8* before = svc->stackPtr;
  INT32 r = self->vtbl->Twice(self, x);
  g_relayKeptStack = svc->stackPtr == before;
  return r + 1;
}

const CallProbeMethods* ProbeMethods() {
  static const CallProbeMethods* table = [] {
    CallProbeMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Take0 = Take0;
    t.Take1 = Take1;
    t.Take2 = Take2;
    t.Take3 = Take3;
    t.Take5 = Take5;
    t.Take15 = Take15;
    t.Twice = Twice;
    t.Relay = Relay;
    return MakeStaticTable(t);
  }();
  return table;
}

// The probe's descriptor, under spHandle, with its slot count.
spClass* ProbeClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(ProbeMethods(), "CallProbe", "spHandle", sizeof(CallProbe), nullptr);
    auto* info = static_cast<spClassInfo*>(platform::StaticAlloc(sizeof(spClassInfo), 4));
    *info = spClassInfo{0, 0, static_cast<INT32>(kProbeSlots)};
    spClass::SetClassInfo(c, info);
    return c;
  }();
  return cls;
}

class CallsHost : public ScriptMachineHost {
 public:
  CallsHost() { classes()->Ops()->AddClass(classes(), ProbeClass()); }
  spClass* Define(const std::string& text) const { return DefineScriptClassOrFail(pool(), text); }
  CallProbe* NewProbe(spClass* cls = ProbeClass()) const { return reinterpret_cast<CallProbe*>(New(cls)); }
  // A low text block of the pool.
  CHAR* Text(const char* text) const {
    auto* p = static_cast<CHAR*>(pool()->vtbl->Alloc(pool(), 16, 0));
    std::snprintf(p, 16, "%s", text);
    return p;
  }
};

struct Outcome {
  INT32 error;
  UINT32 value;
};

Outcome RunSlot(void* object, UINT32 slot, std::vector<UINT32> args) {
  args.push_back(0);
  scCallRecord record{0, 0, 0xEEEEEEEEu};
  INT32 error = RaisedCode(
      [&] { DispatchMethod(static_cast<spHandle*>(object), args.data(), &record, slot, nullptr); });
  return {error, record.value};
}

UINT32 Bits(float f) { return std::bit_cast<UINT32>(f); }

// Argument words a case passes: literals, or the method's own arguments 2
// (a probe object) and 3 (a text).
constexpr UINT32 kObjArg = 0xFFFF0002u, kTextArg = 0xFFFF0003u;

struct NativeCallCase {
  const char* what;
  const char* instruction;  // CALL, CALLI or CALLF
  UINT32 slot;
  std::vector<UINT32> args;  // argument 0 first
  const char* arrived;
  UINT32 result;  // what the method returns: the pushed word, or -1 after CALL
};

// A method at slot 44 with arguments (target, obj, text) that pushes the
// case's words, calls the target and returns what the call pushed.
std::string CallerImage(const NativeCallCase& c) {
  std::string text =
      ".class \"Caller\"\n.super \"Object\"\n.size 40\n.methods 45\n.supermethods 44\n.slot 44 0\n"
      ".method m args 3 locals 0 result 1\n";
  std::string code;
  UINT32 lit = 0;
  for (UINT32 w : c.args)
    if (w != kObjArg && w != kTextArg) text += ".lit " + std::to_string(w) + "\n";
  std::vector<std::string> pushes;
  for (UINT32 w : c.args)
    pushes.push_back(w == kObjArg ? "LOAD2" : w == kTextArg ? "LOAD3" : "LIT " + std::to_string(lit++));
  for (auto it = pushes.rbegin(); it != pushes.rend(); ++it)
    code += *it + "\n";  // the last pushed is argument 0
  code += "LOAD1\n" + std::string(c.instruction) + " 0 0 " + std::to_string(c.args.size()) + " " +
          std::to_string(c.slot) + "\n";
  if (std::string(c.instruction) == "CALL") code += "PUSHM1\n";
  return text + "m:\n" + code + "RETURNI\n";
}

TEST(ScriptCalls, ScriptsCallNativeSlotsWithEveryKindOfWord) {
  // clang-format off
  const NativeCallCase cases[] = {
      {"no words",             "CALLI", kTake0, {}, "Take0", 7},
      {"a REAL",               "CALLF", kTake1, {Bits(1.5f)}, "Take1 1.5", Bits(3.0f)},
      {"a REAL result, CALLI", "CALLI", kTake1, {Bits(-2.0f)}, "Take1 -2", Bits(-4.0f)},
      {"pointers",             "CALLI", kTake2, {kObjArg, kTextArg}, "Take2 obj \"hi\"", kObjArg},
      {"narrow words cut back","CALLI", kTake3, {0x00018005u, 0x1FFu, 7}, "Take3 -32763 255 7",
       static_cast<UINT32>(-32763 + 255 + 7)},
      {"no result, CALL",      "CALL",  kTake5, {0xFFFFFFFCu, Bits(0.25f), 0xFFFFu, 0x100u, 0},
       "Take5 -4 0.25 -1 0 0", 0xFFFFFFFFu},
      {"15 words",             "CALLF", kTake15,
       {0xFFFFFFFFu, 0x12345u, 0x80u, 1, Bits(0.5f), kObjArg, 2, 0xFFFFFFFEu, 3, 0, Bits(1.25f), kTextArg, 100,
        0xFFFF0001u, Bits(4.0f)},
       "Take15 -1 9029 128 1 0.5 obj 2 -2 3 0 1.25 \"hi\" 100 1 4", Bits(4.75f)},
  };
  // clang-format on
  for (const NativeCallCase& c : cases) {
    SCOPED_TRACE(c.what);
    CallsHost h;
    spHandle* caller = h.New(h.Define(CallerImage(c)));
    CallProbe* probe = h.NewProbe();
    ASSERT_TRUE(caller && probe);
    g_obj = probe;
    g_arrived.clear();
    UINT8* stack = h.svc()->stackPtr;
    Outcome o = RunSlot(caller, 44, {LowWord(probe), LowWord(probe), LowWord(h.Text("hi"))});
    EXPECT_EQ(o.error, exErrNone);
    EXPECT_EQ(g_arrived, c.arrived);
    EXPECT_EQ(o.value, c.result == kObjArg ? LowWord(probe) : c.result);
    EXPECT_EQ(h.svc()->stackPtr, stack);
  }
}

// Kid overrides Take1 (a REAL), Twice (through SUPER into the native
// operation, + 1000) and adds run (slot 25: Relay on itself, which calls
// Twice back through the table); GrandKid overrides Twice again (through
// SUPER into Kid's, + 5).
const char* const kKid = R"(
.class "Kid"
.super "CallProbe"
.size 8
.methods 26
.supermethods 25
.slot 18 0
.slot 23 1
.slot 25 2
.method take1 args 1 locals 0 result 2
.method twice args 1 locals 0 result 1
.method run args 1 locals 0 result 1
take1:
    LOADF1
    PUSHF2
    ADDF
    RETURNF
twice:
    LOAD1
    LOADR0
    SUPER
    CALLI 0 0 1 23
    PUSHS 1000
    ADD
    RETURNI
run:
    LOAD1
    LOADR0
    CALLI 0 0 1 24
    RETURNI
)";
const char* const kGrandKid = R"(
.class "GrandKid"
.super "Kid"
.size 8
.methods 26
.supermethods 26
.slot 23 0
.method twice args 1 locals 0 result 1
twice:
    LOAD1
    LOADR0
    SUPER
    CALLI 0 0 1 23
    PUSH5
    ADD
    RETURNI
)";

TEST(ScriptCalls, NativeCallsReachTheMostDerivedOverride) {
  CallsHost h;
  CallProbe* kid = h.NewProbe(h.Define(kKid));
  CallProbe* grandKid = h.NewProbe(h.Define(kGrandKid));
  CallProbe* plain = h.NewProbe();
  ASSERT_TRUE(kid && grandKid && plain);
  UINT8* stack = h.svc()->stackPtr;
  EXPECT_EQ(plain->vtbl->Twice(plain, 21), 42);
  EXPECT_EQ(kid->vtbl->Twice(kid, 21), 1042);  // SUPER reaches the native operation
  EXPECT_EQ(g_arrived, "Twice 21");
  EXPECT_EQ(grandKid->vtbl->Twice(grandKid, 21), 1047);    // GrandKid's, then Kid's, then native
  EXPECT_EQ(kid->vtbl->Take1(kid, 0.5f), 2.5f);            // a REAL override
  EXPECT_EQ(grandKid->vtbl->Take1(grandKid, 1.0f), 3.0f);  // inherited from Kid
  EXPECT_EQ(h.svc()->stackPtr, stack);
  // Script -> native -> script -> native: Relay's inner call builds its
  // frame below the outer one and gives the stack back.
  g_relayKeptStack = false;
  Outcome o = RunSlot(grandKid, 25, {20});
  EXPECT_EQ(o.error, exErrNone);
  EXPECT_EQ(o.value, 40u + 1000 + 5 + 1);
  EXPECT_TRUE(g_relayKeptStack);
  EXPECT_EQ(h.svc()->stackPtr, stack);
  EXPECT_TRUE(h.svc()->running);
  // An error the innermost native operation raises passes out through both
  // scripts and Relay, gives the stack back and leaves the machine running.
  EXPECT_EQ(RunSlot(grandKid, 25, {0xFFFFFFFFu}).error, exErrReadFailed);
  EXPECT_EQ(g_arrived, "Twice -1");
  EXPECT_EQ(h.svc()->stackPtr, stack);
  EXPECT_TRUE(h.svc()->running);
}

// Methods of BadCaller (a CallProbe with a gap at slot 25), each calling its
// argument 1 (or itself) in one unsuitable way.
const char* const kBadCaller = R"(
.class "BadCaller"
.super "CallProbe"
.size 8
.methods 32
.supermethods 25
.slot 26 0
.slot 27 1
.slot 28 2
.slot 29 3
.slot 30 4
.slot 31 5
.method take0 args 1 locals 0 result 1
.method beyond args 1 locals 0 result 1
.method host9 args 1 locals 0 result 1
.method class12 args 1 locals 0 result 1
.method argc args 1 locals 0 result 1
.method unset args 1 locals 0 result 1
take0:
    LOAD1
    CALLI 0 0 0 17
    RETURNI
beyond:
    LOAD1
    CALLI 0 0 0 25
    RETURNI
host9:
    LOAD1
    CALLI 0 0 0 9
    RETURNI
class12:
    LOAD1
    CALLI 0 0 0 12
    RETURNI
argc:
    PUSH1
    PUSH2
    LOAD1
    CALLI 0 0 2 17
    RETURNI
unset:
    LOADR0
    CALLI 0 0 0 25
    RETURNI
)";

TEST(ScriptCalls, UnsuitableCallsStopTheMachine) {
  enum Target { kNull, kLowAddress, kDataBlock, kFreedBlock, kProbe, kHost, kDescriptor, kHeapTable, kSelf };
  struct BadCall {
    const char* what;
    UINT32 slot;  // BadCaller's method
    Target target;
  };
  // clang-format off
  const BadCall cases[] = {
      {"null target",                  26, kNull},
      {"a low address that is no block", 26, kLowAddress},
      {"a plain data block",           26, kDataBlock},
      {"a freed block",                26, kFreedBlock},
      {"slot at numMethods",           27, kProbe},
      {"host slot 9",                  28, kHost},
      {"descriptor slot 12",           29, kDescriptor},
      {"method table in the heap",     26, kHeapTable},
      {"argc unlike the slot's",       30, kProbe},
      {"an unset entry",               31, kSelf},
  };
  // clang-format on
  for (const BadCall& c : cases) {
    SCOPED_TRACE(c.what);
    CallsHost h;
    spHandle* caller = h.New(h.Define(kBadCaller));
    CallProbe* probe = h.NewProbe();
    ASSERT_TRUE(caller && probe);
    Pool* pool = h.pool();
    UINT32 target = 0;
    switch (c.target) {
      case kNull:
        break;
      case kLowAddress:
        target = 0x10000u;
        break;
      case kDataBlock:
        target = LowWord(pool->vtbl->Alloc(pool, 64, 0));
        break;
      case kFreedBlock: {
        void* block = pool->vtbl->Alloc(pool, 64, 0);
        pool->vtbl->ReleaseBlock(pool, block);
        target = LowWord(block);
        break;
      }
      case kProbe:
        target = LowWord(probe);
        break;
      case kHost:
        target = LowWord(h.host());
        break;
      case kDescriptor:
        target = LowWord(ProbeClass());
        break;
      case kHeapTable: {
        // A copy of the probe's table in a block: the word is taken as no table.
        void* copy = pool->vtbl->Alloc(pool, sizeof(CallProbeMethods), 0);
        std::memcpy(copy, ProbeMethods(), sizeof(CallProbeMethods));
        probe->vtbl = static_cast<const CallProbeMethods*>(copy);
        target = LowWord(probe);
        break;
      }
      case kSelf:
        target = LowWord(caller);
        break;
    }
    g_arrived.clear();
    UINT8* stack = h.svc()->stackPtr;
    EXPECT_EQ(RunSlot(caller, c.slot, {target}).error, exErrBadAddress);
    EXPECT_FALSE(h.svc()->running);
    EXPECT_EQ(g_arrived, "");  // nothing was called
    EXPECT_EQ(h.svc()->stackPtr, stack);
    EXPECT_EQ(RunSlot(caller, 26, {LowWord(probe)}).error, exErrInvalidParam);
    if (c.target == kHeapTable) probe->vtbl = ProbeMethods();
  }
}

// The host's GetPool (slot 8) and a descriptor's New (slot 3, the pool).
const char* const kHostCaller = R"(
.class "HostCaller"
.super "Object"
.size 40
.methods 46
.supermethods 44
.slot 44 0
.slot 45 1
.method pool args 1 locals 0 result 1
.method make args 2 locals 0 result 1
pool:
    LOAD1
    CALLI 0 0 0 8
    RETURNI
make:
    LOAD2
    LOAD1
    CALLI 0 0 1 3
    RETURNI
)";

TEST(ScriptCalls, ScriptsCallTheHostAndClassDescriptors) {
  CallsHost h;
  spHandle* caller = h.New(h.Define(kHostCaller));
  ASSERT_TRUE(caller);
  Outcome pool = RunSlot(caller, 44, {LowWord(h.host())});
  EXPECT_EQ(pool.error, exErrNone);
  EXPECT_EQ(pool.value, LowWord(h.host()->vtbl->GetPool(h.host())));
  Outcome made = RunSlot(caller, 45, {LowWord(ProbeClass()), LowWord(h.pool())});
  ASSERT_EQ(made.error, exErrNone);
  auto* object = FromLowWord<spHandle>(made.value);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->IsClass(ProbeClass()));
  EXPECT_TRUE(h.svc()->running);
}

}  // namespace sccalls_test
