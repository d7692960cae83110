// Calls on the built-in script modules as scripts make them: an assembled
// script method loads a module from BUILTINS and calls one of its slots, so
// every call passes the machine's method-count check and the slot's adapter.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "script/ScriptSvc.h"
#include "support/ScriptTestClass.h"
#include "support/ScriptTestDefine.h"
#include "support/TestHost.h"

// The byte offsets of the modules in the BUILTINS record.
enum BuiltinModule : UINT32 {
  kBuiltinSys = 0,
  kBuiltinMem = 4,
  kBuiltinMdl = 8,
  kBuiltinUtil = 12,
  kBuiltinMath = 16
};

// Result kinds of the call instruction.
enum BuiltinCall { kVoid, kInt, kReal };

struct BuiltinOutcome {
  INT32 error;   // the code raised through the call, 0 when none
  UINT32 value;  // the result word
};

class BuiltinCallHost : public ScriptMachineHost {
 public:
  // Calls slot of module with the argument words (argument 0 first).
  BuiltinOutcome Call(BuiltinModule module, UINT32 slot, BuiltinCall kind, std::vector<UINT32> args) {
    spHandle* caller = Caller(module, slot, kind, static_cast<UINT32>(args.size()));
    if (!caller) return {-1, 0};
    args.push_back(0);
    scCallRecord record{0, 0, 0xEEEEEEEEu};
    INT32 error = RaisedCode([&] { DispatchMethod(caller, args.data(), &record, 44, nullptr); });
    return {error, record.value};
  }

  // The result word of a call expected to raise nothing.
  UINT32 Answer(BuiltinModule module, UINT32 slot, BuiltinCall kind, std::vector<UINT32> args) {
    BuiltinOutcome out = Call(module, slot, kind, std::move(args));
    EXPECT_EQ(out.error, exErrNone) << "slot " << slot;
    return out.value;
  }
  // The code a call raises; the machine runs again after it, since an
  // abort of one call is not the next one's.
  INT32 Fault(BuiltinModule module, UINT32 slot, BuiltinCall kind, std::vector<UINT32> args) {
    INT32 error = Call(module, slot, kind, std::move(args)).error;
    svc()->running = TRUE;
    return error;
  }

  // A word of engine memory as scripts hold it.
  static UINT32 W(const void* p) { return LowWord(p); }

 private:
  spHandle* Caller(BuiltinModule module, UINT32 slot, BuiltinCall kind, UINT32 argc) {
    const std::string name = "BuiltinCaller" + std::to_string(module) + "_" + std::to_string(slot) + "_" +
                             std::to_string(kind) + "_" + std::to_string(argc);
    auto it = callers_.find(name);
    if (it != callers_.end()) return it->second;
    static const char* const kInstruction[] = {"CALL", "CALLI", "CALLF"};
    std::string text = ".class \"" + name +
                       "\"\n.super \"Object\"\n.size 40\n.methods 45\n.supermethods 44\n.slot 44 0\n"
                       ".method m args " +
                       std::to_string(argc) + " locals 0 result 1\nm:\n";
    for (UINT32 k = argc; k >= 1; --k) text += "LOAD " + std::to_string(k) + "\n";  // argument 0 on top
    text += "BUILTINS\n";
    if (module != kBuiltinSys) text += "ADDK " + std::to_string(module) + "\n";
    text += "LDI\n" + std::string(kInstruction[kind]) + " 0 0 " + std::to_string(argc) + " " +
            std::to_string(slot) + "\n";
    if (kind == kVoid) text += "PUSHM1\n";
    text += "RETURNI\n";
    spHandle* obj = New(DefineScriptClassOrFail(pool(), text));
    callers_[name] = obj;
    return obj;
  }
  std::map<std::string, spHandle*> callers_;
};
