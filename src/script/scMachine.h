// The script machine's inner calls, shared by the interpreter and the call
// routines: the same steps as InterpretBytecode, DispatchMethod and
// InvokeMethod, but they also tell a caller that an error was raised while
// the innermost frame already held one (the raise then returns), so that a
// calling script method stops too instead of running on.
#pragma once

#include "core/kernel/Bytecode.h"
#include "core/kernel/ScriptRuns.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "script/ScriptSvc.h"

struct spInstance;

// ScriptClassOf, inline for the call path. Without the registry's lock:
// only CreateClassObj sets a descriptor's byteCode, and that Bytecode names
// the descriptor back as its classRec until the class goes.
inline scScriptClass* scClassRecordOf(spClass* cls) {
  if (!cls || !cls->byteCode) return nullptr;
  const Bytecode* code = static_cast<const Bytecode*>(cls->byteCode.get());
  return code->classRec.get() == cls ? reinterpret_cast<scScriptClass*>(cls) : nullptr;
}

// The machine a running method runs on: a call on that method's own object
// runs on the same, and is handed it instead of finding it again through
// the object's pool.
struct scOwnMachine {
  ScriptSvc* svc;
  spInstance* host;
};

// Results of the inner calls.
enum scStatus : INT32 {
  scDone = 0,                // ran, or found nothing to run
  scFailed = kInvokeFailed,  // unsuitable target or slot (115): the caller aborts
  scStopped = -1,            // an error was raised; the caller stops at once
};

// InterpretBytecode; argWords is the number of words args holds (a method
// entry declaring more gets zeros for the rest). `known` is the class of the
// calling script method, whose record was looked up when it started: a call
// into the same class (recursion, a call on a sibling object) skips the
// look-up. Null from native callers. runs: this thread's running methods
// where the caller holds them (the interpreter's calls), else null. own:
// the object's machine where the caller runs on the same object, else null.
scStatus scRunMethod(spHandle* object, const UINT32* args, UINT32 argWords, scCallRecord* record,
                     Bytecode* code, Pool* pool, UINT32 method, spClass* cls, scScriptClass* known,
                     ScriptRuns* runs = nullptr, const scOwnMachine* own = nullptr);
// The slot-map walk: the first class from `from` up whose image implements
// slot, with its method entry in *method; null when a class without code or
// with fewer slots comes first, or none does.
inline spClass* scFindSlotMethod(spClass* from, UINT32 slot, UINT32* method) {
  for (spClass* c = from; c; c = c->superClass) {
    const Bytecode* code = static_cast<const Bytecode*>(c->byteCode.get());
    if (!code || slot >= code->numMethods) return nullptr;
    const UINT8 entry = code->SlotMap()[slot];
    if (entry != kNoMethod) {
      *method = entry;
      return c;
    }
  }
  return nullptr;
}
// DispatchMethod (inline: the interpreter's calls walk the slot map without
// a call of their own).
inline scStatus scDispatchMethod(spHandle* object, const UINT32* args, UINT32 argWords, scCallRecord* record,
                                 UINT32 slot, spClass* cls, scScriptClass* known, ScriptRuns* runs = nullptr,
                                 const scOwnMachine* own = nullptr) {
  UINT32 method = 0;
  spClass* owner = scFindSlotMethod(cls ? cls : object->GetClass(), slot, &method);
  if (!owner) return scDone;
  Bytecode* code = static_cast<Bytecode*>(owner->byteCode.get());
  return scRunMethod(object, args, argWords, record, code, PoolOf(code), method, owner, known, runs, own);
}
// For a call on the running method's own object (cls: the class whose
// table the call reads, the object's own or SUPER's): the class and method
// entry that scInvokeFrom would hand to the script machine, after the same
// checks of the target and the slot; null where the call is anything else
// (a native operation, a slot no script fills, a check that fails), which
// then takes scInvokeFrom's whole way.
spClass* scOwnScriptTarget(spInstance* host, UINT32 targetWord, UINT32 slot, spClass* cls, UINT32* method);
// InvokeMethod for a machine of host (the host instance is a valid target):
// while a script method runs on this thread, the words are a script's and
// pass the argument gate.
scStatus scInvokeMethod(spInstance* host, UINT32 target, const UINT32* args, UINT32 argWords,
                        scCallRecord* record, UINT32 slot, spClass* cls, scScriptClass* known);
// The same for a call made by a method running on runs (its thread's
// running methods, which the interpreter holds), without a look-up of the
// thread's; null runs: a native caller's words, not checked. own: the
// calling method's machine when the target is its own object, else null.
scStatus scInvokeFrom(spInstance* host, UINT32 target, const UINT32* args, UINT32 argWords,
                      scCallRecord* record, UINT32 slot, spClass* cls, scScriptClass* known, ScriptRuns* runs,
                      const scOwnMachine* own = nullptr);

// While a script method runs on this thread (scRunningMethods, ScriptRuns.h),
// the modules check the pointers they are given by the scripts' rule.

// The budget of one script entry (a method started with no other running on
// its thread): taken jumps, RETs and method starts. The longest entry of the
// tests makes 32,837, the samples' 11, the machine's longest benchmark
// program 10^7; the tightest loop spends it in about 0.2 s, a loop of twenty
// instructions in a few seconds. A spent budget stops the entry with error
// 24 ("Cancelled by user", the engine's error for a run broken off) and the
// machine runs the next entry; an authoring host's scripts are its author's
// own and have no budget.
constexpr INT32 kScriptEntryBudget = 100000000;

#ifdef KEMRA_SCRIPT_BUDGET
// Fuzz builds: instructions the machine may still run on this thread; below
// zero it stops as ABORT does.
extern thread_local int64_t scInstructionBudget;
// Fuzz builds: whether calls may reach native operations (a fuzzed script
// would hand them arbitrary pointers); when not, such a call answers 115.
extern thread_local bool scNativeCallsAllowed;
#endif
