// The script debugger's debug-control object as the core meets it: a host
// that found a debugger hands the object to its core (SetDebugControl), and
// the core's script machine tells it of every compiled class and symbol
// table it loads and frees, while the host's single-step word is set asks
// it before each instruction whether to stop, and at a stop tells it and
// waits on the event it answers. Declarations only.
#pragma once

#include "generic/Types.h"
#include "generic/ptr32.h"

struct IDebugControl2;
struct Bytecode;
struct Debugcode;

constexpr GUID IID_IDebugControl2 = {
    0xABC5B860, 0x82F0, 0x11D3, {0x84, 0xC7, 0x00, 0x50, 0x04, 0x8A, 0x67, 0x8A}};

// Its operations in slot order. The core calls AddSymbolTable,
// RemoveSymbolTable, RegisterScript, UnregisterScript, OnBreak and OnStep;
// the host calls Connect and Disconnect.
struct IDebugControl2Methods {
  HRESULT (*QueryInterface)(IDebugControl2* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(IDebugControl2* self);
  UINT32 (*Release)(IDebugControl2* self);
  HRESULT (*Connect)(IDebugControl2* self, void* target, const CHAR* version);
  HRESULT (*Disconnect)(IDebugControl2* self, void* target);
  HRESULT (*AddSymbolTable)(IDebugControl2* self, void* table);
  HRESULT (*RemoveSymbolTable)(IDebugControl2* self, void* table);
  // A compiled class was loaded: its Bytecode, the symbol table of its pool
  // (null for a pool without symbols), its Debugcode and its class name.
  HRESULT(*RegisterScript)
  (IDebugControl2* self, Bytecode* code, void* localTable, Debugcode* debugInfo, const CHAR* className);
  HRESULT (*UnregisterScript)(IDebugControl2* self, Bytecode* code);
  // The machine stops before the instruction at `offset` of the code (a
  // break mark there, or OnStep said stop) in the method whose frame is
  // `frame`: *opcode is the control's idea of the instruction there (the
  // machine runs the one it proved), *wait an event to wait on without
  // limit, or 0 to run on.
  HRESULT(*OnBreak)
  (IDebugControl2* self, Bytecode* code, UINT32 offset, void* frame, INT32* opcode, UINT32* wait);
  // Before an instruction while single-stepping: *stop nonzero when the
  // machine must stop before the instruction at `offset` of the code.
  HRESULT (*OnStep)(IDebugControl2* self, Bytecode* code, UINT32 offset, INT32* stop);
};
static_assert(sizeof(IDebugControl2Methods) == 11 * 8);

struct IDebugControl2 {
  ptr32<const IDebugControl2Methods> vtbl;
};
