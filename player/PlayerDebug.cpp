// The player's link between the script machine and a debugger's debug
// control: loaded and freed compiled classes are told to the control of
// their host's player instance, and while that instance's single-step word
// is set each opcode is fetched through DebugFetchOpcode.
#include "player/PlayerDebug.h"

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "player/PlayerInstance.h"
#include "script/scDebugLink.h"
#include "shell/DebugControl.h"

namespace {

// The player instance whose engine holds the code, or null for any other host.
PlayerInstance* PlayerOf(spInstance* host) {
  return host && static_cast<const void*>(host->vtbl.get()) == PlayerInstance::Methods()
             ? static_cast<PlayerInstance*>(host)
             : nullptr;
}

PlayerInstance* PlayerOfCode(Bytecode* code) {
  Pool* pool = PoolOf(code);
  mmSys* manager = pool ? pool->manager.get() : nullptr;
  return PlayerOf(manager ? manager->host.get() : nullptr);
}

IDebugControl2* ControlOf(PlayerInstance* p) {
  return p ? static_cast<IDebugControl2*>(p->debugControl.get()) : nullptr;
}

void ScriptLoaded(Bytecode* code) {
  IDebugControl2* control = ControlOf(PlayerOfCode(code));
  if (!control) return;
  Pool* pool = PoolOf(code);
  void* symbols = pool->flags & poolfNoSymbols ? nullptr : static_cast<void*>(pool->root3.get());
  control->vtbl->RegisterScript(control, code, symbols, code->debugObj, code->ClassName());
}

void ScriptFreed(Bytecode* code) {
  if (IDebugControl2* control = ControlOf(PlayerOfCode(code))) control->vtbl->UnregisterScript(control, code);
}

BOOL Stepping(spInstance* host) {
  PlayerInstance* p = PlayerOf(host);
  return p && p->debugControl && p->singleStep != 0;
}

UINT32 FetchOpcode(spInstance* host, Bytecode* code, UINT32 offset) {
  return DebugFetchOpcode(PlayerOf(host), code, offset);
}

const scDebugLink kPlayerDebugLink = {
    .ScriptLoaded = ScriptLoaded,
    .ScriptFreed = ScriptFreed,
    .Stepping = Stepping,
    .FetchOpcode = FetchOpcode,
};

}  // namespace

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
  IDebugControl2* control = ControlOf(p);
  if (!control) return opcode;
  INT32 stop = 0;
  control->vtbl->OnStep(control, code, offset, &stop);
  return stop ? kBreakOpcode : opcode;
}

void InstallPlayerDebugLink() { scSetDebugLink(&kPlayerDebugLink); }

void RemovePlayerDebugLink() {
  if (scGetDebugLink() == &kPlayerDebugLink) scSetDebugLink(nullptr);
}
