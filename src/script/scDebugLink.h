// The script machine's link to a debugger, which a configuration installs
// (the player's, when a host hands its core a debug control): a compiled
// class's loading and freeing and a symbol table's freeing are told to it;
// while it steps a host's scripts every opcode the machine is about to run
// is fetched through it; and where the machine fetches the break opcode (a
// break mark, scBreakMarks.h, or a step that stops) it tells the link and
// waits on the handle the link answers. Whatever the debugger answers, the
// machine then runs the instruction its class proved there. Without a link
// nothing of this costs anything: no private copies are made, and the
// machine dispatches each opcode from the code directly.
#pragma once

#include <atomic>

#include "generic/Types.h"

struct Bytecode;
struct scSymbol;
struct spInstance;

// The break opcode: a debugger patches it into code, and a fetch that must
// stop answers it.
constexpr UINT32 kBreakOpcode = 121;

struct scDebugLink {
  // After a Bytecode loaded (its private copy made).
  void (*ScriptLoaded)(Bytecode* code);
  // Before a loaded Bytecode and its private copy go.
  void (*ScriptFreed)(Bytecode* code);
  // Whether the machine fetches the host's opcodes through FetchOpcode:
  // asked when a method starts to run and again after every such fetch.
  BOOL (*Stepping)(spInstance* host);
  // The opcode at `offset` from the start of the code: the break opcode when
  // the debugger must stop before it, else the code's own byte.
  UINT32 (*FetchOpcode)(spInstance* host, Bytecode* code, UINT32 offset);
  // The machine stops before the instruction at `offset` of the code, in
  // the method whose frame is `frame` (its first word the object, then the
  // arguments and locals). Answers a platform event handle that the machine
  // waits on without limit, or 0 to run on; then the machine asks Stepping
  // again. Called once per stop, also when a mark and a step meet.
  UINT32 (*Break)(spInstance* host, Bytecode* code, UINT32 offset, UINT32* frame);
  // Before a symbol table goes (freed or unloaded with its pool).
  void (*SymbolTableFreed)(scSymbol* table);
};

// Installs (or, with null, removes) this engine's link.
void scSetDebugLink(const scDebugLink* link);
// The installed link (read on every method start, so inline).
extern std::atomic<const scDebugLink*> scInstalledDebugLink;
inline const scDebugLink* scGetDebugLink() { return scInstalledDebugLink.load(std::memory_order_acquire); }

// The private copy that loading kept of a Bytecode's whole block while a
// link was installed, its first word replaced by the block's byte size; null
// when none was kept.
const UINT8* BytecodePrivateCopy(const Bytecode* code);
