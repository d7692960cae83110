// The debug-control object: connection to the player control, the engine's
// reports of classes and symbol tables, breakpoints patched through the
// core's own Bytecode operations, stops and single steps.
#include "rarir/DebugControl.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/kernel/Bytecode.h"
#include "core/kernel/piCom.h"
#include "platform/LowMemory.h"
#include "platform/win/User.h"
#include "rarir/ConditionEvaluator.h"
#include "rarir/DebugSession.h"
#include "shell/DebugTarget.h"

namespace {

// FindOffset's answer for a line without code.
constexpr UINT32 kNoOffset = 0xFFFFFFFFu;
constexpr const CHAR* kRarirCaption = "KemraRarir";

// Holds the session lock for a scope.
class SessionLock {
 public:
  // The session's state operations expect the mutex held, and the destructor gives it back on
  // every way out of the scope. Callers keep these scopes short where they go on to call something
  // that may block.
  explicit SessionLock(DebugSession* session) : session_(session) { session_->Lock(); }
  ~SessionLock() { session_->Unlock(); }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

 private:
  DebugSession* session_;
};

}  // namespace

// A null session selects the process's one. The method table word is set here because the core
// calls the object through it, and refCount starts at 0, so making the object counts no reference.
CDebugControl::CDebugControl(DebugSession* s) : session(s ? s : &TheDebugSession()) { vtbl = Methods(); }

void* CDebugControl::operator new(size_t bytes) {
  void* p = platform::LowAlloc(bytes);
  // Throwing here keeps the constructor from running on a null address. The memory comes from the
  // low heap, so it must go back through LowFree and not through the global delete.
  if (!p) throw std::bad_alloc();
  return p;
}

void CDebugControl::operator delete(void* p) { platform::LowFree(p); }

const IDebugControl2Methods* CDebugControl::Methods() {
  // Built on the first call and shared by every control. The initializers are positional, so their
  // order must stay the slot order of IDebugControl2Methods; swapping two with the same signature
  // would still compile and misroute calls.
  static const IDebugControl2Methods* table = MakeStaticTable(
      IDebugControl2Methods{QueryInterface, AddRef, Release, Connect, Disconnect, AddSymbolTable,
                            RemoveSymbolTable, RegisterScript, UnregisterScript, OnBreak, OnStep});
  return table;
}

// ---- IDebugControl2 ------------------------------------------------------------------

HRESULT CDebugControl::QueryInterface(IDebugControl2* self, const GUID* iid, void** out) {
  if (!out) return E_POINTER;
  // Only the control's own interface id is answered. A null id or any other one stores null in the
  // out pointer, so the caller never keeps a stale value.
  if (iid && *iid == IID_IDebugControl2) {
    *out = self;
    AddRef(self);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

UINT32 CDebugControl::AddRef(IDebugControl2* self) { return static_cast<UINT32>(++Self(self)->refCount); }

UINT32 CDebugControl::Release(IDebugControl2* self) { return static_cast<UINT32>(--Self(self)->refCount); }

HRESULT CDebugControl::Connect(IDebugControl2* self, void* target, const CHAR* version) {
  CDebugControl* c = Self(self);
  // One target at a time: a second Connect fails until Disconnect has cleared the field.
  if (c->target) return E_FAIL;
  // A null version counts as empty text, which keeps strcmp and the message below valid and ends
  // as a mismatch. On that refusal target stays null, so a later Disconnect fails too and releases
  // nothing.
  const CHAR* given = version ? version : "";
  if (std::strcmp(given, kRarirPlayerVersion) != 0) {
    c->ShowError(std::string("Player is wrong version ") + given + " (KemraRarir needs version " +
                 kRarirPlayerVersion + ")");
    return E_FAIL;
  }
  c->killed = 0;
  // The control added a reference on the debugger's behalf.
  c->target = static_cast<IDebugTarget*>(target);
  {
    SessionLock lock(c->session);
    // The session's flag outlives connections, so a step mode chosen before the player connected
    // takes effect now. The scope ends before the target is called, so the mutex is not held
    // across that call.
    c->stepping.store(c->session->GetStepFlag());
  }
  if (c->target) c->target->SetSingleStep(c->stepping.load());
  return S_OK;
}

HRESULT CDebugControl::Disconnect(IDebugControl2* self, void* target) {
  CDebugControl* c = Self(self);
  if (!c->target || static_cast<IDebugTarget*>(target) != c->target) return E_FAIL;
  // Gives back the reference taken on the debugger's behalf at Connect. The comparison above
  // ensures that only the connected target can cause this.
  c->target->Release();
  c->target = nullptr;
  c->systemSymbols = nullptr;
  c->globalSymbols = nullptr;
  // The patched bytes stay: the core that holds them is going.
  c->localTables.clear();
  c->modules.clear();
  // Entries point into code that belongs to the leaving core, so they go together with the
  // modules. The session's own breakpoint list is untouched, and RegisterScript arms from it again
  // when the classes next load.
  c->armed.clear();
  c->stepping.store(0);
  c->ClearStepFields();
  c->ClearBreakFields();
  c->killed = 0;
  return S_OK;
}

HRESULT CDebugControl::AddSymbolTable(IDebugControl2* self, void* table) {
  CDebugControl* c = Self(self);
  auto* symbols = static_cast<scSymbol*>(table);
  if (!symbols) return S_OK;
  // The system and global tables have one slot each, where a newer table replaces the older;
  // tables of any other type collect in a list. The pointers are borrowed and nothing here frees
  // them.
  if (symbols->type == scLocSystem)
    c->systemSymbols = symbols;
  else if (symbols->type == scLocGlobal)
    c->globalSymbols = symbols;
  else
    c->localTables.push_back(symbols);
  return S_OK;
}

HRESULT CDebugControl::RemoveSymbolTable(IDebugControl2* self, void* table) {
  CDebugControl* c = Self(self);
  auto* symbols = static_cast<scSymbol*>(table);
  // The table is found by address, not by its type, so its contents are not read while it is being
  // taken away. An address held nowhere changes nothing.
  if (c->systemSymbols == symbols)
    c->systemSymbols = nullptr;
  else if (c->globalSymbols == symbols)
    c->globalSymbols = nullptr;
  else
    c->localTables.erase(std::remove(c->localTables.begin(), c->localTables.end(), symbols),
                         c->localTables.end());
  return S_OK;
}

HRESULT CDebugControl::RegisterScript(IDebugControl2* self, Bytecode* code, void* localTable,
                                      Debugcode* debugInfo, const CHAR* className) {
  CDebugControl* c = Self(self);
  // All three pointers are needed below, so an incomplete class is passed over. The answer is
  // still S_OK, and with no module recorded a break in that code will not stop.
  if (!code || !localTable || !debugInfo) return S_OK;
  // Held to the end of the method, because both the script table and the breakpoint list are read
  // or changed on the way.
  SessionLock lock(c->session);
  // 1. The source file's name as the compiler recorded it.
  CHAR fileName[kModuleFileNameChars] = {};
  debugInfo->vtbl->GetFilename(debugInfo, fileName, kModuleFileNameChars);
  // Guarantees a terminating zero even when the name fills the whole buffer.
  fileName[kModuleFileNameChars - 1] = 0;
  // 2. A file the session does not know is added, and the main window told.
  INT32 index = c->session->FindScript(fileName);
  const bool known = index >= 0;
  if (!known) {
    index = c->session->AddScript(fileName);
    // Posted, not sent, because the session lock is held here: a sent message would wait for the
    // window's thread, which may itself be waiting for the lock.
    PostMessageA(c->session->GetMainWindow(), kRarirNewScriptMessage, 0, index);
  }
  // 3. The module.
  ScriptModule module{code, debugInfo, static_cast<scSymbol*>(localTable), index, {}};
  // The module's initializer zeroed className, and at most 63 characters are copied, so the last
  // one stays zero for a longer name.
  std::strncpy(module.className, className ? className : "", kModuleClassNameChars - 1);
  c->modules.push_back(module);
  // 4. A known file's enabled breakpoints are armed in this module.
  if (known) {
    for (BreakpointEntry* e = c->session->FirstBreakpoint(index); e;
         e = c->session->NextBreakpoint(index, e)) {
      // A disabled breakpoint stays in the session's list but leaves the code unpatched.
      if (e->state == 0) continue;
      const UINT32 offset = debugInfo->vtbl->FindOffset(debugInfo, e->line);
      // One source file can yield several classes, each with its own line table, so a line missing
      // from this class may belong to another module of the same script.
      if (offset == kNoOffset) continue;
      // SetOpcode answers the opcode it replaced. That value is the only record of the real
      // instruction, needed by OnBreak to let the machine run it and by DisarmBreakpoint to put it
      // back.
      const INT32 saved = static_cast<INT32>(code->vtbl->SetOpcode(code, offset, kRarirBreakOpcode));
      c->armed.push_back({code, offset, index, e->line, saved, std::string()});
    }
  }
  return S_OK;
}

HRESULT CDebugControl::UnregisterScript(IDebugControl2* self, Bytecode* code) {
  CDebugControl* c = Self(self);
  // The entries are dropped without writing their opcodes back. None may outlive its code, since
  // DisarmBreakpoint writes through the stored pointer.
  c->armed.erase(std::remove_if(c->armed.begin(), c->armed.end(),
                                [code](const ArmedBreakpoint& a) { return a.code == code; }),
                 c->armed.end());
  c->modules.erase(std::remove_if(c->modules.begin(), c->modules.end(),
                                  [code](const ScriptModule& m) { return m.code == code; }),
                   c->modules.end());
  return S_OK;
}

HRESULT CDebugControl::OnBreak(IDebugControl2* self, Bytecode* code, UINT32 offset, void* frame,
                               INT32* opcode, UINT32* wait) {
  CDebugControl* c = Self(self);
  // 1. The instruction's own opcode. A step's opcode explains the break
  // only where that step stopped: elsewhere (a mark met further along the
  // same line) the armed entry does.
  INT32 op = 0;
  INT32 line = 0;
  std::string condition;
  bool explained = false;
  // A step that lands on an armed instruction reads 121 from the patched code, which is not the
  // real opcode. Such a break therefore goes to the armed list, which holds the saved opcode and
  // also the condition.
  if (c->stepping.load() && c->stepOpcode.load() != kRarirBreakOpcode && c->stepCode.load() == code &&
      c->stepOffset.load() == offset) {
    op = c->stepOpcode.load();
    line = c->stepLine.load();
    explained = true;
  } else {
    for (const ArmedBreakpoint& a : c->armed)
      if (a.code == code && a.offset == offset) {
        op = a.savedOpcode;
        line = static_cast<INT32>(a.line);
        condition = a.condition;
        explained = true;
        break;
      }
  }
  // 2. The module; the engine stops only in a registered one.
  const ScriptModule* module = nullptr;
  for (const ScriptModule& m : c->modules)
    if (m.code == code) {
      module = &m;
      break;
    }
  bool stop = false;
  if (module) {
    // 3. Where it stopped.
    Debugcode* debug = module->debugInfo;
    // The break fields are filled before the decision to stop, because the condition is evaluated
    // against these locals, this context and this frame. If it does not stop, they are cleared
    // again below.
    c->breakScript = module->scriptIndex;
    c->breakLocals = module->localTable;
    c->breakContext = debug->vtbl->FindContext(debug, offset);
    c->breakFrame = frame;
    // Neither a step nor an armed entry accounts for this break, so it is shown as an error. The
    // line then comes from the line table and the opcode reported stays 0.
    if (!explained) {
      c->ShowError("Access Violation");
      line = static_cast<INT32>(debug->vtbl->FindLinenum(debug, offset));
    }
    c->breakLine = line;
    stop = true;
    // 4. A condition decides whether it stops.
    if (!condition.empty()) {
      // Reached only with a condition; an empty one leaves stop true. When the evaluation gives
      // false, the machine still receives the saved opcode but no event to wait on.
      const ConditionEvaluator evaluator(c->systemSymbols, c->globalSymbols, c->breakLocals, c->breakContext,
                                         c->breakFrame);
      stop = evaluator.Evaluate(condition.c_str());
    }
  }
  // 5. What the machine is told runs there.
  if (opcode) *opcode = op;
  // 6. A stop hands out the session's break event and tells the main window.
  if (stop && !c->killed) {
    HWND mainWindow = 0;
    {
      SessionLock lock(c->session);
      if (wait) *wait = c->session->GetBreakEvent();
      // This resets the event before the main window hears of the stop, so a signal left over from
      // an earlier resume cannot end the new wait at once.
      c->session->SetStopped(1, c);
      mainWindow = c->session->GetMainWindow();
    }
    // The window handle was copied under the lock, and the message is posted after its release so
    // that the handler can take the lock itself.
    PostMessageA(mainWindow, kRarirStoppedMessage, 0, 0);
  } else {
    if (wait) *wait = 0;
    c->ClearBreakFields();
  }
  return S_OK;
}

HRESULT CDebugControl::OnStep(IDebugControl2* self, Bytecode* code, UINT32 offset, INT32* stop) {
  CDebugControl* c = Self(self);
  // Stays 0 unless a new line or a new piece of code is entered.
  INT32 answer = 0;
  if (c->target && c->stepping.load() == 0) {
    // The engine still steps after the user's Go: it is switched off.
    c->target->SetSingleStep(0);
  } else if (code == c->stepCode.load()) {
    Debugcode* debug = c->stepDebug.load();
    if (debug) {
      const INT32 line = static_cast<INT32>(debug->vtbl->FindLinenum(debug, offset));
      if (line != c->stepLine.load()) {
        c->stepLine.store(line);
        // The opcode and offset are kept for OnBreak, which uses them only when the break comes at
        // this same code and offset.
        c->stepOpcode.store(static_cast<INT32>(code->vtbl->GetOpcode(code, offset)));
        c->stepOffset.store(offset);
        answer = 1;
      }
    }
  } else {
    // Entering other code, by a call, a return or the first step after the fields were cleared,
    // has no earlier line to compare with, so its first instruction stops.
    c->stepCode.store(code);
    Debugcode* debug = code ? code->debugObj.get() : nullptr;
    c->stepDebug.store(debug);
    if (!debug) {
      // Code without debug information is stepped through. Since stepCode is already set, its next
      // instructions take the branch above, find no debug object and answer 0 as well.
      c->stepLine.store(0);
    } else {
      c->stepLine.store(static_cast<INT32>(debug->vtbl->FindLinenum(debug, offset)));
      c->stepOpcode.store(static_cast<INT32>(code->vtbl->GetOpcode(code, offset)));
      c->stepOffset.store(offset);
      answer = 1;
    }
  }
  if (stop) *stop = answer;
  return S_OK;
}

// ---- the user-interface thread's operations -------------------------------------------

void CDebugControl::SetStepping(INT32 on) {
  // Leaving early keeps the step fields, so a repeated step request goes on from the line last
  // stopped at instead of starting afresh.
  if (on == stepping.load()) return;
  stepping.store(on);
  session->SetStepFlag(on);
  if (target) target->SetSingleStep(on);
  // With stepCode null, the next OnStep treats whatever code it is given as new and stops there if
  // it has debug information.
  ClearStepFields();
}

bool CDebugControl::ArmBreakpoint(INT32 scriptIndex, UINT32 line) { return Arm(scriptIndex, line, ""); }

bool CDebugControl::ArmConditionalBreakpoint(INT32 scriptIndex, UINT32 line, const CHAR* condition) {
  return Arm(scriptIndex, line, condition ? condition : "");
}

bool CDebugControl::Arm(INT32 scriptIndex, UINT32 line, const CHAR* condition) {
  // Modules are tried in load order, and those of the script without code on the line are passed
  // over. A false answer means no byte was changed.
  for (const ScriptModule& m : modules) {
    if (m.scriptIndex != scriptIndex) continue;
    const UINT32 offset = m.debugInfo->vtbl->FindOffset(m.debugInfo, line);
    if (offset == kNoOffset) continue;
    const INT32 saved = static_cast<INT32>(m.code->vtbl->SetOpcode(m.code, offset, kRarirBreakOpcode));
    armed.push_back({m.code, offset, scriptIndex, line, saved, condition});
    return true;
  }
  return false;
}

void CDebugControl::DisarmBreakpoint(INT32 scriptIndex, UINT32 line) {
  for (auto a = armed.begin(); a != armed.end(); ++a)
    if (a->scriptIndex == scriptIndex && a->line == line) {
      // The byte is restored before the entry goes, because the entry holds the only copy of the
      // saved opcode. Erasing invalidates the iterator, so the loop ends there.
      a->code->vtbl->SetOpcode(a->code, a->offset, static_cast<UINT32>(a->savedOpcode));
      armed.erase(a);
      return;
    }
}

// ---- helpers ------------------------------------------------------------------------------

void CDebugControl::ClearStepFields() {
  stepCode.store(nullptr);
  stepDebug.store(nullptr);
  stepLine.store(0);
  stepOpcode.store(0);
  stepOffset.store(0);
}

void CDebugControl::ClearBreakFields() {
  // Not 0, which is a valid script index.
  breakScript = -1;
  breakLine = 0;
  breakLocals = nullptr;
  breakContext = 0;
  breakFrame = nullptr;
}

void CDebugControl::ShowError(const std::string& text) {
  HWND owner = 0;
  {
    SessionLock lock(session);
    // The message box waits for the user, so the owner is fetched in its own scope; holding the
    // mutex meanwhile would block the other thread.
    owner = session->GetMainWindow();
  }
  MessageBoxA(owner, text.c_str(), kRarirCaption, MB_OK | MB_ICONHAND);
}
