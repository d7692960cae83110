// The player's link between the script machine and a debugger's debug
// control: loaded and freed compiled classes and freed symbol tables are
// told to the control of their host's player instance, while that
// instance's single-step word is set each opcode is fetched through
// DebugFetchOpcode, and a stop of the machine is the control's OnBreak.
// While a control is attached the engine's System symbol table (the
// program's own declarations) is loaded into the host's pool and handed to
// it: the types of every field and local, and the fields of the system
// base classes (an object's name among them), are declared there, so a
// breakpoint condition reads no value without it. The table is loaded when
// the first class loads under the control and freed when the control goes.
#include "player/PlayerDebug.h"

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"
#include "player/PlayerSymbolHook.h"
#include "script/LoadTypeSymbols.h"
#include "script/scDebugLink.h"
#include "script/scSymbol.h"
#include "shell/DebugControl.h"

namespace {

// The player instance whose engine holds the code, or null for any other host.
PlayerInstance* PlayerOf(spInstance* host) {
  return host && static_cast<const void*>(host->vtbl.get()) == PlayerInstance::Methods()
             ? static_cast<PlayerInstance*>(host)
             : nullptr;
}

PlayerInstance* PlayerOfBlock(void* block) {
  Pool* pool = PoolOf(block);
  mmSys* manager = pool ? pool->manager.get() : nullptr;
  return PlayerOf(manager ? manager->host.get() : nullptr);
}

// The System table that the host's pool holds for the debugger; null when
// it holds none (the player loads one only for a control).
scSymbol* SystemSymbols(PlayerInstance* p) {
  scSymbol* table = p ? PoolSymbolTable(p->pool) : nullptr;
  return table && table->type == scLocSystem ? table : nullptr;
}

// Loads the System table into the host's pool and hands it to the control,
// unless the pool holds it already (then the control has it). A program
// without the declarations, or a table that does not load, leaves the
// control without one: the session runs on, its conditions read nothing.
void HandSystemSymbols(PlayerInstance* p, IDebugControl2* control) {
  if (!p->pool || SystemSymbols(p)) return;
  scSymbol* table = nullptr;
  exTRY {
    if (LoadTypeSymbols(p->pool)) table = SystemSymbols(p);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  if (table) control->vtbl->AddSymbolTable(control, table);
}

// Takes the System table back from the control that goes and frees it; the
// host's pool is left without a symbol table, as before the control came.
void DropSystemSymbols(PlayerInstance* p, IDebugControl2* control) {
  scSymbol* table = SystemSymbols(p);
  if (!table) return;
  control->vtbl->RemoveSymbolTable(control, table);
  Pool* pool = p->pool;
  PlayerInstance* bound = CurrentPlayerInstance();
  CoreBindInstance(p);
  // Without a control attached the freed table's notice goes nowhere.
  p->debugControl = nullptr;
  table->vtbl->Release(table);
  pool->root3 = nullptr;
  pool->flags |= poolfNoSymbols;
  CoreBindInstance(bound);
}

void ScriptLoaded(Bytecode* code) {
  PlayerInstance* p = PlayerOfBlock(code);
  IDebugControl2* control = PlayerDebugControl(p);
  if (!control) return;
  HandSystemSymbols(p, control);
  Pool* pool = PoolOf(code);
  void* symbols = pool->flags & poolfNoSymbols ? nullptr : static_cast<void*>(pool->root3.get());
  control->vtbl->RegisterScript(control, code, symbols, code->debugObj, code->ClassName());
}

void ScriptFreed(Bytecode* code) {
  if (IDebugControl2* control = PlayerDebugControl(PlayerOfBlock(code)))
    control->vtbl->UnregisterScript(control, code);
}

BOOL Stepping(spInstance* host) {
  PlayerInstance* p = PlayerOf(host);
  return p && p->debugControl && p->singleStep != 0;
}

UINT32 FetchOpcode(spInstance* host, Bytecode* code, UINT32 offset) {
  return DebugFetchOpcode(PlayerOf(host), code, offset);
}

// The control answers the opcode it believes belongs at the offset; the
// machine runs the one its class proved, so only the wait handle is taken.
UINT32 Break(spInstance* host, Bytecode* code, UINT32 offset, UINT32* frame) {
  IDebugControl2* control = PlayerDebugControl(PlayerOf(host));
  if (!control) return 0;
  INT32 opcode = 0;
  UINT32 wait = 0;
  control->vtbl->OnBreak(control, code, offset, frame, &opcode, &wait);
  return wait;
}

void SymbolTableFreed(scSymbol* table) { PlayerSymbolTableFreed(PlayerOfBlock(table), table); }

const scDebugLink kPlayerDebugLink = {
    .ScriptLoaded = ScriptLoaded,
    .ScriptFreed = ScriptFreed,
    .Stepping = Stepping,
    .FetchOpcode = FetchOpcode,
    .Break = Break,
    .SymbolTableFreed = SymbolTableFreed,
};

}  // namespace

IDebugControl2* PlayerDebugControl(PlayerInstance* p) {
  return p ? static_cast<IDebugControl2*>(p->debugControl.get()) : nullptr;
}

void PlayerSetDebugControl(PlayerInstance* p, void* control) {
  if (!p) return;
  IDebugControl2* old = PlayerDebugControl(p);
  if (old && old != control) DropSystemSymbols(p, old);
  p->debugControl = control;
}

UINT32 DebugFetchOpcode(PlayerInstance* p, Bytecode* code, UINT32 offset) {
  // The byte comes from the copy loading kept when there is one (the code
  // itself may carry the debugger's patches), else from the code.
  UINT32 opcode = 0;
  const UINT8* copy = BytecodePrivateCopy(code);
  const uint64_t at = static_cast<uint64_t>(code->offCode) + offset;
  if (copy && at < BlockHeader(code)->size)
    opcode = copy[at];
  else
    opcode = code->vtbl->GetOpcode(code, offset);
  IDebugControl2* control = PlayerDebugControl(p);
  if (!control) return opcode;
  INT32 stop = 0;
  control->vtbl->OnStep(control, code, offset, &stop);
  return stop ? kBreakOpcode : opcode;
}

void InstallPlayerDebugLink() { scSetDebugLink(&kPlayerDebugLink); }

void RemovePlayerDebugLink() {
  if (scGetDebugLink() == &kPlayerDebugLink) scSetDebugLink(nullptr);
}
