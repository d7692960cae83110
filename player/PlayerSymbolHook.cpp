// The player's symbol-table hooks: a symbol table that loads while a script
// debugger's debug control is attached to the player instance is handed to
// the debug control (AddSymbolTable), and one that goes is taken back from
// it first (RemoveSymbolTable), so that the control never holds a freed
// table.
#include "player/PlayerSymbolHook.h"

#include "player/PlayerDebug.h"
#include "player/PlayerInstance.h"
#include "script/scSymbol.h"
#include "shell/DebugControl.h"

void PlayerSymbolTableLoaded(scSymbol* table) {
  if (IDebugControl2* control = PlayerDebugControl(CurrentPlayerInstance()))
    control->vtbl->AddSymbolTable(control, table);
}

void PlayerSymbolTableFreed(PlayerInstance* player, scSymbol* table) {
  if (IDebugControl2* control = PlayerDebugControl(player)) control->vtbl->RemoveSymbolTable(control, table);
}

void InstallPlayerSymbolHook() { SetSymbolLoadHook(PlayerSymbolTableLoaded); }
