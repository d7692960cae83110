// The script machine (service 26): one 16 KB stack shared by every script
// call of the host, the interpreter that runs one script method to its
// return, DispatchMethod that finds the script class implementing a slot,
// and InvokeMethod that performs a call instruction on any object.
#pragma once

#include "core/kernel/ScriptStack.h"
#include "core/kernel/spService.h"

struct Bytecode;
struct Pool;
struct spClass;
struct spHandle;
struct ScriptSvc;

// The five built-in module services, as scripts see them (BUILTINS).
struct scBuiltin {
  ptr32<spService> Sys;   // scSystem, service 21
  ptr32<spService> Mem;   // scMemory, service 24
  ptr32<spService> Mdl;   // scModel, service 25
  ptr32<spService> Util;  // scUtility, service 22
  ptr32<spService> Math;  // scMath, service 23
};
static_assert(sizeof(scBuiltin) == 20);

constexpr UINT32 kScriptStackBytes = 16384;
constexpr UINT32 kScriptStackTop = 16380;           // stackPtr starts at stackBase + this and moves down
constexpr UINT32 kScriptStackTag = FourCC("Stak");  // reads "Stak" in memory, as every allocation tag
// InvokeMethod's answer when the target or slot is unsuitable (the machine
// then executes ABORT).
constexpr INT32 kInvokeFailed = 115;

// 44 bytes in the host's pool.
struct ScriptSvc {
  ptr32<const ScriptSvcMethods> vtbl;
  UINT32 refCount;
  ptr32<IKemraComponent> component;
  ptr32<UINT8> stackBase;  // 16384 bytes, tag 'Stak'
  ptr32<UINT8> stackPtr;   // moves down from stackBase + 16380
  scBuiltin builtin;
  BOOL running;  // cleared for good by an abort

  spService* AsService() { return reinterpret_cast<spService*>(this); }

  // Takes the host, allocates the stack block, copies the module services
  // (null where the host has none) and sets running; without a stack block
  // running stays off, so every entry raises 4.
  static void Init(ScriptSvc* self);
  static UINT32 Release(spService* self);
  // Reserves bytes rounded up to 4 below the stack pointer and answers the
  // new stack pointer; raises 34 when that does not fit.
  static void* Push(ScriptSvc* self, UINT32 bytes);
  // Releases bytes rounded up to 4; raises 35 when the stack pointer already
  // lies above the top, or would.
  static void Pop(ScriptSvc* self, UINT32 bytes);

  static const ScriptSvcMethods* Methods();
};
static_assert(sizeof(ScriptSvc) == 44);
static_assert(offsetof(ScriptSvc, stackBase) == 12);
static_assert(offsetof(ScriptSvc, running) == 40);
static_assert(offsetof(ScriptSvc, stackPtr) == kScriptSvcStackPtrOffset);

// The factory of service 26.
INT32 CreateScriptSvc(spInstance* host, void** out);

// Runs the script method that implements slot for the object, searching
// from cls (null: the object's own class) up through its superclasses.
// Leaves the record as it was when no class implements the slot.
void DispatchMethod(spHandle* object, UINT32* args, scCallRecord* record, UINT32 slot, spClass* cls);
// Runs method entry `method` of the bytecode (held by pool) for the object.
void InterpretBytecode(spHandle* object, UINT32* args, scCallRecord* record, Bytecode* code, Pool* pool,
                       UINT32 method, spClass* cls);
// A call instruction's call on any object with the record's argCount words
// of args: 0, or kInvokeFailed without calling.
INT32 InvokeMethod(void* target, UINT32* args, scCallRecord* record, UINT32 slot, spClass* cls);

// The override entry of slot (0 to 349): what CreateClassObj stores in the
// method table of a script class for every slot the script implements. A
// table entry equal to it marks the slot scripted.
const void* ScriptMethodThunk(UINT32 slot);

// The script machine's dispatch of a slot for the typed override entries
// (spDispatchSlot), as the composition root installs it.
UINT32 ScriptDispatchSlot(void* object, UINT32* words, UINT32 slot);
