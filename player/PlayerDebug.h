// The player's side of the script debugger link (PlayerDebug.cpp).
#pragma once

#include "generic/Types.h"

struct Bytecode;
struct IDebugControl2;
struct PlayerInstance;

// The debug control attached to the player instance; null for none (or a
// null instance).
IDebugControl2* PlayerDebugControl(PlayerInstance* p);

// Attaches the debug control (null: none) to the player instance. A control
// that goes first gets back the System symbol table the player loaded for
// it (RemoveSymbolTable), and the table is freed.
void PlayerSetDebugControl(PlayerInstance* p, void* control);

// The opcode the script machine runs next while the player's debug control
// steps: the break opcode (121) when the control's break query (OnStep)
// stops at `offset` of the code, else the code's byte there.
UINT32 DebugFetchOpcode(PlayerInstance* p, Bytecode* code, UINT32 offset);

// The core's composition root installs the link (InstallPlayerConfiguration);
// the core library removes it when it goes.
void InstallPlayerDebugLink();
void RemovePlayerDebugLink();
