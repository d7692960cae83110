// The player's symbol-table hook: a symbol table that loads while a script
// debugger's debug control is attached to the player instance is handed to
// the debug control (AddSymbolTable, its sixth operation).
#include "player/PlayerSymbolHook.h"

#include "core/kernel/piCom.h"
#include "player/PlayerInstance.h"
#include "script/scSymbol.h"

namespace {

struct DebugControl;
// The debug control's operations as far as the one called here.
struct DebugControlMethods {
  HRESULT (*QueryInterface)(DebugControl* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(DebugControl* self);
  UINT32 (*Release)(DebugControl* self);
  HRESULT (*Connect)(DebugControl* self);
  HRESULT (*Disconnect)(DebugControl* self);
  HRESULT (*AddSymbolTable)(DebugControl* self, scSymbol* table);
};
struct DebugControl {
  ptr32<const DebugControlMethods> vtbl;
};

}  // namespace

void PlayerSymbolTableLoaded(scSymbol* table) {
  PlayerInstance* player = CurrentPlayerInstance();
  if (!player || !player->debugControl) return;
  auto* control = static_cast<DebugControl*>(player->debugControl.get());
  control->vtbl->AddSymbolTable(control, table);
}

void InstallPlayerSymbolHook() { SetSymbolLoadHook(PlayerSymbolTableLoaded); }
