// The debugger's debug-control object: the page's player control connects
// to it and hands it to its core, whose script machine then tells it of
// every compiled class and symbol table that loads and goes, stops at the
// break opcode it patched into code and asks it before each instruction
// while single-stepping. It keeps the engine-side view of a session (the
// loaded modules, the armed breakpoints, the symbol tables, the step state
// and where the engine stopped); at a stop it hands the engine the session's
// break event and tells the main window.
//
// The object and its method table lie in low memory: the page hands the
// object on as a 32-bit value, and the core calls it through its first word.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "generic/Types.h"
#include "script/scSymbol.h"
#include "shell/DebugControl.h"

class DebugSession;
struct IDebugTarget;

// The version text a player control must connect with.
inline constexpr const CHAR* kRarirPlayerVersion = "5.0.1.3749";
// The break opcode patched over an instruction.
constexpr INT32 kRarirBreakOpcode = 121;
// What the debug thread posts to the main window: the engine stopped (0, 0),
// and a new script file (0, its script index).
constexpr UINT32 kRarirStoppedMessage = 0x0400;    // WM_USER
constexpr UINT32 kRarirNewScriptMessage = 0x0401;  // WM_USER + 1
// Module class names keep at most 63 characters and a terminating zero.
constexpr UINT32 kModuleClassNameChars = 64;
// GetFilename's buffer.
constexpr UINT32 kModuleFileNameChars = 256;

// One loaded compiled script class.
struct ScriptModule {
  Bytecode* code;
  Debugcode* debugInfo;  // the class's debugObj
  scSymbol* localTable;  // the symbol table of the class's pool
  INT32 scriptIndex;     // its source file in the session's script table
  CHAR className[kModuleClassNameChars];
};

// One patched instruction: while it exists the byte at code and offset is
// the break opcode and savedOpcode is the byte that belongs there.
struct ArmedBreakpoint {
  Bytecode* code;
  UINT32 offset;  // code offset of the patched instruction
  INT32 scriptIndex;
  UINT32 line;  // 1-based source line
  INT32 savedOpcode;
  std::string condition;  // empty: unconditional
};

struct CDebugControl : IDebugControl2 {
  // Made with empty lists, no target, breakScript -1, the rest 0. Lives in
  // the low heap; the debug thread makes and deletes it, AddRef and Release
  // only count. Tests may give a session of their own.
  explicit CDebugControl(DebugSession* session = nullptr);
  static void* operator new(size_t bytes);
  static void operator delete(void* p);

  // ---- the user-interface thread's operations ----
  // Without the session lock, on a stopped or running engine: nothing when
  // `on` is the current state; else the new state goes to the session's step
  // flag and the connected target, and the step fields are cleared.
  void SetStepping(INT32 on);
  // Under the lock while stopped: patches the first module of the script
  // whose line table knows the line and keeps the patch; false when none.
  bool ArmBreakpoint(INT32 scriptIndex, UINT32 line);
  bool ArmConditionalBreakpoint(INT32 scriptIndex, UINT32 line, const CHAR* condition);
  // The first armed entry of the script and line gets its byte back and goes.
  void DisarmBreakpoint(INT32 scriptIndex, UINT32 line);

  // ---- IDebugControl2, in slot order ----
  static HRESULT QueryInterface(IDebugControl2* self, const GUID* iid, void** out);
  static UINT32 AddRef(IDebugControl2* self);
  static UINT32 Release(IDebugControl2* self);
  static HRESULT Connect(IDebugControl2* self, void* target, const CHAR* version);
  static HRESULT Disconnect(IDebugControl2* self, void* target);
  static HRESULT AddSymbolTable(IDebugControl2* self, void* table);
  static HRESULT RemoveSymbolTable(IDebugControl2* self, void* table);
  static HRESULT RegisterScript(IDebugControl2* self, Bytecode* code, void* localTable, Debugcode* debugInfo,
                                const CHAR* className);
  static HRESULT UnregisterScript(IDebugControl2* self, Bytecode* code);
  static HRESULT OnBreak(IDebugControl2* self, Bytecode* code, UINT32 offset, void* frame, INT32* opcode,
                         UINT32* wait);
  static HRESULT OnStep(IDebugControl2* self, Bytecode* code, UINT32 offset, INT32* stop);
  static const IDebugControl2Methods* Methods();

  // Fields in order after the interface table word.
  INT32 refCount = 0;
  IDebugTarget* target = nullptr;
  scSymbol* systemSymbols = nullptr;
  scSymbol* globalSymbols = nullptr;
  std::vector<scSymbol*> localTables;
  std::vector<ScriptModule> modules;
  std::vector<ArmedBreakpoint> armed;
  // The step state is written by the user-interface thread while the engine
  // runs (Pause), so its words are atomic.
  std::atomic<INT32> stepping{0};
  std::atomic<Bytecode*> stepCode{nullptr};
  std::atomic<Debugcode*> stepDebug{nullptr};
  std::atomic<INT32> stepLine{0};
  std::atomic<INT32> stepOpcode{0};
  // Where OnStep last stopped: its opcode explains a break only there.
  std::atomic<UINT32> stepOffset{0};
  INT32 breakScript = -1;
  INT32 breakLine = 0;
  scSymbol* breakLocals = nullptr;
  SymTok breakContext = 0;
  void* breakFrame = nullptr;
  INT32 killed = 0;
  // The session the object works with (the process's one unless a test
  // gave its own).
  DebugSession* session;

 private:
  static CDebugControl* Self(IDebugControl2* self) { return static_cast<CDebugControl*>(self); }
  bool Arm(INT32 scriptIndex, UINT32 line, const CHAR* condition);
  void ClearStepFields();
  void ClearBreakFields();
  // A message box owned by the session's main window, shown without the lock.
  void ShowError(const std::string& text);
};
