// The menu item record of enable queries and its key text.
#include "framework/frMenuItem.h"

#include <cstring>

#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "framework/frApp.h"
#include "framework/osWinSvc.h"

namespace {

// Room for the longest key text: three prefixes and a key name.
constexpr INT32 kKeyTextBytes = 64;

}  // namespace

// The members start at zero, so returning early without an application object leaves a blank
// record. The key text comes last because UpdateKeyText relies on menu, position and id.
frMenuItem::frMenuItem(HMENU m, INT32 p) : menu(0), position(0), id(0), enabled(FALSE) {
  if (!frApp::Current()) return;
  menu = m;
  position = p;
  // Win32 counts menu items from 0, so position 3 is asked for as 2. For an item that opens a
  // submenu the answer is -1, which UpdateKeyText leaves alone.
  if (menu && position > 0) id = static_cast<INT32>(GetMenuItemID(menu, position - 1));
  UpdateKeyText();
}

frMenuItem::frMenuItem(INT32 command) : menu(0), position(0), id(command), enabled(FALSE) {}

BOOL frMenuItem::HasItem() const { return frApp::Current() && menu && position > 0; }

// The answer is recorded even without a menu item, so a record made from a command alone still
// carries it back to whoever asked.
void frMenuItem::Enable(BOOL on) {
  if (HasItem())
    EnableMenuItem(menu, static_cast<UINT32>(position - 1), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  enabled = on ? TRUE : FALSE;
}

void frMenuItem::Check(BOOL on) {
  if (HasItem())
    CheckMenuItem(menu, static_cast<UINT32>(position - 1), MF_BYPOSITION | (on ? MF_CHECKED : MF_UNCHECKED));
}

void frMenuItem::SetText(const CHAR* text) {
  if (!HasItem() || !text) return;
  const UINT32 at = static_cast<UINT32>(position - 1);
  // The grey and check marks the enable queries set stay as they are.
  const UINT32 state = GetMenuState(menu, at, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  // ModifyMenuA replaces the item's flags and id along with its text, so both are passed back in;
  // otherwise a retitled item would lose its grey state or its command.
  ModifyMenuA(menu, at, MF_BYPOSITION | MF_STRING | state, static_cast<uintptr_t>(static_cast<UINT32>(id)),
              text);
}

void frMenuItem::SetTextFromResource(UINT32 stringId) {
  if (!HasItem()) return;
  spInstance* host = frApp::Current()->GetHost();
  osSupSvc* sup = host ? host->GetOsSup() : nullptr;
  if (!sup) return;
  CHAR text[kMenuItemResourceBytes] = {};
  // The limit is one below the zero-filled buffer's size, which keeps the last byte as a
  // terminator.
  if (sup->Ops()->LoadString(sup, stringId, text, kMenuItemResourceBytes - 1) <= 0 || !text[0]) return;
  SetText(text);
}

void frMenuItem::GetText(CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  if (!HasItem()) return;
  GetMenuStringA(menu, static_cast<UINT32>(position - 1), buffer, size, MF_BYPOSITION);
  buffer[size - 1] = 0;
}

void frMenuItem::UpdateKeyText() {
  // Separators and submenu entries have no positive id and so no accelerator to show.
  if (id <= 0 || !HasItem()) return;
  osWinSvcFull* svc = frApp::Current()->GetService();
  CHAR text[kMenuItemTextBytes] = {};
  GetText(text, kMenuItemTextBytes);
  // Whatever follows the tab is the old key text; cutting here leaves the bare label for both
  // outcomes below.
  CHAR* tab = std::strchr(text, '\t');
  const BOOL hadTab = tab != nullptr;
  if (tab) *tab = 0;
  const ACCEL* binding = nullptr;
  // Without a service the list is null and no binding is found, so the code after the binding test
  // can use svc unchecked.
  if (uArray* list = svc ? svc->accelList.get() : nullptr) {
    for (INT32 i = 0; i < list->numElems && !binding; ++i) {
      const auto* entry = static_cast<const ACCEL*>(uArray::GetElemPtr(list, i));
      if (entry->cmd == static_cast<UINT32>(id)) binding = entry;
    }
  }
  if (!binding) {
    // A label that had no tab is already right and is not written back.
    if (hadTab) SetText(text);
    return;
  }
  CHAR key[kKeyTextBytes] = {};
  svc->Ops()->AccelToText(svc, binding, key);
  // The item text is cut so that the tab and the whole key text still fit.
  const size_t keyLength = std::strlen(key);
  // The 2 covers the tab and the NUL. With a 6-character key text the label may have 248
  // characters: 248 + 1 + 6 + 1 fills the 256 bytes exactly.
  const size_t room = kMenuItemTextBytes - 2 - keyLength;
  if (std::strlen(text) > room) text[room] = 0;
  std::strcat(text, "\t");
  std::strcat(text, key);
  SetText(text);
}
