// What a running script method may not have changed under it: RET continues
// only at a return point of its own method, its code cannot be patched while
// it runs, its object is not freed (HDispose, Release) until it returns; and
// an entry that runs without end stops at its budget while the machine goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/Object.h"
#include "script/ScriptSvc.h"
#include "script/scMachine.h"
#include "script/scOpcodes.h"
#include "script/scVerify.h"
#include "support/EngineProbes.h"
#include "support/ScriptTestClass.h"
#include "support/ScriptTestDefine.h"
#include "support/TestHost.h"

namespace scrunning_test {

class RunHost : public ScriptMachineHost {
 public:
  spClass* Define(const std::string& text) const { return DefineScriptClassOrFail(pool(), text); }
};

struct Outcome {
  INT32 error;
  UINT32 value;
};

Outcome Call(spHandle* object, UINT32 slot, std::vector<UINT32> args = {}) {
  args.push_back(0);  // never empty
  scCallRecord record{0, 0, 0xEEEEEEEEu};
  INT32 error = RaisedCode([&] { DispatchMethod(object, args.data(), &record, slot, nullptr); });
  return {error, record.value};
}

// Slots called by the scripts below: Object's next to last, Bytecode's last.
const std::string kHDisposeSlot = std::to_string(methNumObject - 2);
const std::string kSetOpcodeSlot = std::to_string(methNumspHandle + 3);

Bytecode* CodeOf(spClass* cls) { return static_cast<Bytecode*>(cls->byteCode.get()); }

// Method a returns through RET into b's return point rb (rb - ra = 9 code
// bytes), where b's code stores into slot 200 of b's frame: a's frame has one
// word. The caller's 300 locals lie where that store would land.
const char* const kRetIntoAnother = R"(
.class "RetX"
.super "Object"
.size 40
.methods 46
.supermethods 44
.slot 44 0
.slot 45 1
.method a args 0 locals 0 result 1
.method b args 0 locals 300 result 1
a:
    PUSH0
    JSR sa
ra: RETURNI
sa: PUSHB 9
    ADD
    RET
b:
    PUSH1
    JSR sb
rb: DUP
    WIDE STORE 200
    POP
    PUSH1
    RETURNI
sb: RET
)";
const char* const kRetCaller = R"(
.class "RetCaller"
.super "Object"
.size 40
.methods 45
.supermethods 44
.slot 44 0
.method call args 1 locals 300 result 1
call:
    LOAD1
    CALLI 0 0 0 44
    RETURNI
)";

TEST(ScriptRunning, RetContinuesOnlyInItsOwnMethod) {
  RunHost h;
  spClass* cls = h.Define(kRetIntoAnother);
  spHandle* caller = h.New(h.Define(kRetCaller));
  spHandle* object = h.New(cls);
  ASSERT_TRUE(caller && object);
  const scCodeInfo* info = ScriptClassOf(cls)->info.get();
  ASSERT_TRUE(info->IsReturnPointOf(4, 0));   // ra, a's
  ASSERT_TRUE(info->IsReturnPointOf(13, 1));  // rb, b's
  // b's own JSR and RET run.
  EXPECT_EQ(Call(object, 45).error, exErrNone);
  EXPECT_EQ(Call(object, 45).value, 1u);
  UINT8* top = h.svc()->stackPtr;
  EXPECT_EQ(Call(caller, 44, {LowWord(object)}).error, exErrBadAddress);
  EXPECT_EQ(h.svc()->stackPtr.get(), top);
  EXPECT_FALSE(h.svc()->running);
}

// patch(code, offset, opcode) answers code.SetOpcode(offset, opcode);
// Selfish's m(patcher, code) has the patcher put PUSH5 over the PUSH1 at 1
// of code (its own).
std::string Patcher() {
  return R"(
.class "Patcher"
.super "Object"
.size 40
.methods 45
.supermethods 44
.slot 44 0
.method patch args 3 locals 0 result 1
patch:
    LOAD3
    LOAD2
    LOAD1
    CALLI 0 0 2 )" +
         kSetOpcodeSlot + R"(
    RETURNI
)";
}
const char* const kSelfish = R"(
.class "Selfish"
.super "Object"
.size 40
.methods 45
.supermethods 44
.slot 44 0
.method m args 2 locals 0 result 1
m:
    PUSH5
    PUSH1
    LOAD2
    LOAD1
    CALLI 0 0 3 44
    RETURNI
)";
const char* const kTarget = R"(
.class "Target"
.super "Object"
.size 40
.methods 45
.supermethods 44
.slot 44 0
.method m args 0 locals 0 result 1
m:
    PUSH1
    RETURNI
)";

TEST(ScriptRunning, CodeOfARunningMethodCannotBePatched) {
  {
    SCOPED_TRACE("code no method of which runs: patched, proved again, run");
    RunHost h;
    spHandle* patcher = h.New(h.Define(Patcher()));
    spClass* target = h.Define(kTarget);
    spHandle* object = h.New(target);
    ASSERT_TRUE(patcher && object);
    Outcome r = Call(patcher, 44, {LowWord(CodeOf(target)), 0, opPUSH5});
    EXPECT_EQ(r.error, exErrNone);
    EXPECT_EQ(r.value, static_cast<UINT32>(opPUSH1));
    EXPECT_EQ(Call(object, 44).value, 5u);
  }
  struct Case {
    const char* what;
    bool outer;  // the patched code's method runs further out, not in the patching method
  };
  for (const Case c :
       {Case{"the patching method's own code", false}, Case{"the code of a calling method", true}}) {
    SCOPED_TRACE(c.what);
    RunHost h;
    spClass* patcherClass = h.Define(Patcher());
    spClass* selfishClass = h.Define(kSelfish);
    spHandle* patcher = h.New(patcherClass);
    spHandle* selfish = h.New(selfishClass);
    ASSERT_TRUE(patcher && selfish);
    Bytecode* code = CodeOf(c.outer ? selfishClass : patcherClass);
    const UINT32 was = code->vtbl->GetOpcode(code, 1);
    UINT8* top = h.svc()->stackPtr;
    Outcome r = c.outer ? Call(selfish, 44, {LowWord(patcher), LowWord(code)})
                        : Call(patcher, 44, {LowWord(code), 1, opPUSH5});
    EXPECT_EQ(r.error, exErrBadAddress);
    EXPECT_EQ(code->vtbl->GetOpcode(code, 1), was);
    EXPECT_FALSE(ScriptClassOf(code->classRec)->info->stale);
    EXPECT_EQ(h.svc()->stackPtr.get(), top);
    EXPECT_FALSE(h.svc()->running);
  }
}

// gone(o) disposes o (HDispose), drop(o) releases it, both(o) does the one
// and then the other; then each stores 7 into this object's field at 40 and
// answers it.
std::string Disposer() {
  const std::string store =
      "    PUSHB 7\n    LOAD0\n    ADDK 40\n    STI\n    LOAD0\n    ADDK 40\n    LDI\n    RETURNI\n";
  return R"(
.class "Disposer"
.super "Object"
.size 44
.methods 47
.supermethods 44
.slot 44 0
.slot 45 1
.slot 46 2
.method gone args 1 locals 0 result 1
.method drop args 1 locals 0 result 1
.method both args 1 locals 0 result 1
gone:
    LOAD1
    CALL 0 0 0 )" +
         kHDisposeSlot + "\n" + store + R"(
drop:
    LOAD1
    CALLI 0 0 0 2
    POP
)" + store +
         R"(
both:
    LOAD1
    CALL 0 0 0 )" +
         kHDisposeSlot + R"(
    LOAD1
    CALLI 0 0 0 2
    POP
)" + store;
}

TEST(ScriptRunning, AnObjectReleasedUnderItsMethodLivesUntilTheMethodReturns) {
  struct Case {
    const char* what;
    UINT32 slot;    // 44 HDispose, 45 Release, 46 both
    bool parent;    // the object given is the method's object's parent
    bool extraRef;  // another reference keeps the method's object
  };
  const Case cases[] = {
      {"disposes itself", 44, false, false},
      {"disposes its parent", 44, true, false},
      {"disposes itself, held elsewhere too", 44, false, true},
      {"releases itself", 45, false, false},
      {"disposes and then releases itself", 46, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunHost h;
    mmSys* mm = h.host()->GetMmSys();
    spClass* cls = h.Define(Disposer());
    auto* parent = static_cast<Object*>(h.New(h.Define(kTarget)));
    auto* kid = static_cast<Object*>(h.New(cls));
    ASSERT_TRUE(parent && kid);
    kid->Ops()->Attach(kid, parent);
    if (c.extraRef) kid->vtbl->AddRef(kid);
    if (c.slot == 45) kid->Ops()->Detach(kid);
    EXPECT_EQ(LiveBlocksTagged(mm, LowWord(cls)), 1);

    Outcome r = Call(kid, c.slot, {LowWord(c.parent ? parent : kid)});
    EXPECT_EQ(r.error, exErrNone);
    EXPECT_EQ(r.value, 7u);
    EXPECT_TRUE(h.svc()->running);
    if (!c.parent) EXPECT_EQ(parent->GetChild(), nullptr);  // out of the tree at once
    if (c.extraRef) {
      EXPECT_EQ(BlockHeader(kid)->refCount, 1);
      EXPECT_EQ(kid->GetParent(), nullptr);
      kid->vtbl->Release(kid);
    }
    EXPECT_EQ(LiveBlocksTagged(mm, LowWord(cls)), 0);
    if (!c.parent) parent->vtbl->Release(parent);
  }
}

// spin() loops for ever; answer() answers 42; outer(o) answers o.spin() + 1.
const char* const kSpinner = R"(
.class "Spinner"
.super "Object"
.size 40
.methods 47
.supermethods 44
.slot 44 0
.slot 45 1
.slot 46 2
.method spin args 0 locals 0 result 1
.method answer args 0 locals 0 result 1
.method outer args 1 locals 0 result 1
spin:
    GOTO spin
answer:
    PUSHB 42
    RETURNI
outer:
    LOAD1
    CALLI 0 0 0 44
    PUSH1
    ADD
    RETURNI
)";

TEST(ScriptRunning, AnEntryWithoutEndStopsAndTheNextOneRuns) {
  RunHost h;
  spHandle* object = h.New(h.Define(kSpinner));
  ASSERT_NE(object, nullptr);
  UINT8* top = h.svc()->stackPtr;
  for (UINT32 slot : {44u, 46u}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(Call(object, slot, {LowWord(object)}).error, exErrCancelled);
    EXPECT_EQ(h.svc()->stackPtr.get(), top);
    EXPECT_TRUE(h.svc()->running);
    EXPECT_FALSE(scRunningMethods);
    Outcome r = Call(object, 45);
    EXPECT_EQ(r.error, exErrNone);
    EXPECT_EQ(r.value, 42u);
  }
}

// count(n) counts a local up to n, one taken branch a step.
const char* const kCounter = R"(
.class "Counter"
.super "Object"
.size 40
.methods 45
.supermethods 44
.slot 44 0
.method count args 1 locals 1 result 1
count:
    PUSH0
    STORE2
loop:
    INC 2 1
    LOAD2
    LOAD1
    IFCMPLT loop
    LOAD2
    RETURNI
)";

RunHost* g_authoring = nullptr;
BOOL IsTheAuthoringHost(spInstance* host) { return g_authoring && host == g_authoring->host(); }

TEST(ScriptRunning, AnAuthoringHostsEntriesHaveNoBudget) {
  RunHost h;
  spHandle* object = h.New(h.Define(kCounter));
  ASSERT_NE(object, nullptr);
  const UINT32 steps = static_cast<UINT32>(kScriptEntryBudget) + 10;
  EXPECT_EQ(Call(object, 44, {steps}).error, exErrCancelled);
  AuthoringAccess access = Authoring();
  access.IsAuthoringHost = IsTheAuthoringHost;
  g_authoring = &h;
  const AuthoringAccess* was = SetAuthoringAccess(&access);
  Outcome r = Call(object, 44, {steps});
  SetAuthoringAccess(was);
  g_authoring = nullptr;
  EXPECT_EQ(r.error, exErrNone);
  EXPECT_EQ(r.value, steps);
}

}  // namespace scrunning_test
