// The "LISTBOX" control (ListBox.h).
#include "platform/win/ListBox.h"

namespace platform {

bool ReadListControl(HWND, ListControlShown*) { return false; }
bool ListEntryScreenRect(HWND, int32_t, RECT*) { return false; }

}  // namespace platform
