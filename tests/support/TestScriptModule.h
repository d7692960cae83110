// A stand-in for the built-in system module that compiled test scripts call
// through BUILTINS: a service block whose tag word holds its slot count (so
// the script machine accepts calls below it) with four script-visible
// operations at the system module's slots, and a record of the texts the
// scripts passed. Installed as the script machine's Sys module of a host.
#pragma once

#include <string>
#include <vector>

#include "core/kernel/spHandle.h"
#include "core/kernel/spService.h"

struct spInstance;
struct TestScriptModule;

struct TestScriptModuleMethods : spServiceMethods {
  BOOL (*ObjIsA)(TestScriptModule* self, spHandle* obj, strHandle className);     // 18
  spClass* (*FindClass)(TestScriptModule* self, strHandle className);             // 19
  void (*FireEvent)(TestScriptModule* self, spHandle* obj, strHandle theEvent);   // 20
  void (*FireEventStr)(TestScriptModule* self, const CHAR* theEvent);             // 21
  void (*Navigate)(TestScriptModule* self, const CHAR* url, const CHAR* target);  // 22
};
SP_SLOT_LIST(TestScriptModuleMethods, spServiceMethods, ObjIsA, FindClass, FireEvent, FireEventStr, Navigate);

struct TestScriptModule : spService {
  // Makes the module in the host's pool and installs it as the script
  // machine's Sys module (the machine must exist). The host keeps it until
  // its pool goes.
  static TestScriptModule* Install(spInstance* host);
  // The texts FireEventStr and Navigate received, in order, and cleared.
  static std::vector<std::string>& Received();
};

// The declaration text of the engine types the generated code is compiled
// against: spHandle, Object (44 slots), spService and the system module's
// first slots, scBuiltin, and a few typedefs.
extern const char* const kTestSystemDeclarations;
