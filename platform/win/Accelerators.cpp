// Accelerator tables as handle-table objects, and their translation.
#include "platform/win/Accelerators.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/Input.h"
#include "platform/win/MenuModel.h"
#include "platform/win/Menus.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

struct AcceleratorTable : KernelObject {
  std::vector<ACCEL> entries;
  int32_t loads = 0;  // LoadAcceleratorsA calls not yet ended by a destroy; 0 for a made table
};

// Loaded tables by module and resource name (an integer name, or the text).
struct LoadedTables {
  std::mutex lock;
  std::map<std::pair<HMODULE, std::string>, HACCEL> tables;
};

LoadedTables& LoadedAccelerators() {
  static LoadedTables* t = new LoadedTables;
  return *t;
}

std::string NameKey(const char* name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace
}  // namespace platform

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int32_t count) {
  if (!entries || count < 1) return 0;
  auto table = std::make_shared<platform::AcceleratorTable>();
  table->entries.assign(entries, entries + count);
  return platform::AddHandle(table);
}

HACCEL platform::AcceleratorsFromResource(const uint8_t* bytes, size_t size) {
  if (!bytes) return 0;
  auto table = std::make_shared<AcceleratorTable>();
  auto word = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); };
  for (size_t at = 0; at + 8 <= size; at += 8) {
    const uint16_t flags = word(at);
    table->entries.push_back(ACCEL{static_cast<uint8_t>(flags & 0x7F), word(at + 2), word(at + 4)});
    if (flags & 0x80) break;
  }
  if (table->entries.empty()) return 0;
  return AddHandle(table);
}

int32_t CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int32_t count) {
  auto t = platform::FindHandleOf<platform::AcceleratorTable>(table);
  if (!t) return 0;
  const auto size = static_cast<int32_t>(t->entries.size());
  if (!entries) return size;
  const int32_t copied = std::min(size, count);
  for (int32_t i = 0; i < copied; ++i) entries[i] = t->entries[static_cast<size_t>(i)];
  return copied < 0 ? 0 : copied;
}

int32_t DestroyAcceleratorTable(HACCEL table) {
  auto t = platform::FindHandleOf<platform::AcceleratorTable>(table);
  if (!t) return 0;
  platform::LoadedTables& loaded = platform::LoadedAccelerators();
  {
    std::lock_guard<std::mutex> g(loaded.lock);
    if (t->loads > 1) {
      --t->loads;
      return 1;
    }
    for (auto it = loaded.tables.begin(); it != loaded.tables.end(); ++it)
      if (it->second == table) {
        loaded.tables.erase(it);
        break;
      }
  }
  return CloseHandle(table);
}

// The resource: 8-byte entries (flag word, key word, command word, padding
// word), the last one marked by 0x80 in its flags.
HACCEL LoadAcceleratorsA(HMODULE module, const char* name) {
  module = platform::ResolveModule(module, __builtin_return_address(0));
  platform::LoadedTables& loaded = platform::LoadedAccelerators();
  const auto key = std::make_pair(module, platform::NameKey(name));
  {
    std::lock_guard<std::mutex> g(loaded.lock);
    auto it = loaded.tables.find(key);
    if (it != loaded.tables.end()) {
      if (auto t = platform::FindHandleOf<platform::AcceleratorTable>(it->second)) {
        ++t->loads;
        return it->second;
      }
      loaded.tables.erase(it);
    }
  }
  const HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(RT_ACCELERATOR_ID));
  if (!found) return 0;
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
  const HACCEL handle = platform::AcceleratorsFromResource(bytes, SizeofResource(module, found));
  auto table = platform::FindHandleOf<platform::AcceleratorTable>(handle);
  if (!table) return 0;
  table->loads = 1;
  std::lock_guard<std::mutex> g(loaded.lock);
  loaded.tables[key] = handle;
  return handle;
}

namespace platform {
namespace {

bool AccelKeyDown(int32_t key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// Whether the entry matches the key message, the modifiers as they are now.
bool AccelMatches(const ACCEL& e, const MSG& m) {
  if (e.fVirt & FVIRTKEY) {
    if ((m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) || e.key != (m.wParam & 0xFFFF)) return false;
    const bool alt = AccelKeyDown(VK_MENU) || (static_cast<uint32_t>(m.lParam) & (1u << 29)) != 0;
    return ((e.fVirt & FSHIFT) != 0) == AccelKeyDown(VK_SHIFT) &&
           ((e.fVirt & FCONTROL) != 0) == AccelKeyDown(VK_CONTROL) && ((e.fVirt & FALT) != 0) == alt;
  }
  if (m.message != WM_CHAR && m.message != WM_SYSCHAR) return false;
  return e.key == (m.wParam & 0xFFFF) && ((e.fVirt & FALT) != 0) == (m.message == WM_SYSCHAR);
}

// The bar position of the sub-menu that holds the command (searched through
// its own sub-menus), -1 for none.
int32_t BarPositionOf(HMENU bar, uint32_t command) {
  const int32_t count = GetMenuItemCount(bar);
  for (int32_t i = 0; i < count; ++i) {
    const HMENU sub = GetSubMenu(bar, i);
    if (sub && GetMenuState(sub, command, MF_BYCOMMAND) != 0xFFFFFFFFu) return i;
  }
  return -1;
}

// Sends the command as the menu would: when the window's bar holds it, the
// menu is first told it opens (so its handlers enable the item) and a greyed
// item sends nothing.
void SendAccelCommand(HWND window, uint32_t command) {
  if (!IsWindowEnabled(window)) return;  // a disabled window takes the key, no command
  const HMENU bar = GetMenu(window);
  const int32_t position = bar ? BarPositionOf(bar, command) : -1;
  if (position >= 0) {
    SendMessageA(window, WM_INITMENU, bar, 0);
    SendMessageA(window, WM_INITMENUPOPUP, GetSubMenu(bar, position), MAKELPARAM(position, 0));
    if (GetMenuState(bar, command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) return;
  }
  SendMessageA(window, WM_COMMAND, (WPARAM{1} << 16) | command, 0);
}

}  // namespace
}  // namespace platform

int32_t TranslateAcceleratorA(HWND window, HACCEL table, const MSG* msg) {
  // Only key-down and character messages match an entry.
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_CHAR &&
               msg->message != WM_SYSCHAR))
    return 0;
  auto t = platform::FindHandleOf<platform::AcceleratorTable>(table);
  if (!t) return 0;
  for (const ACCEL& e : t->entries) {
    if (!platform::AccelMatches(e, *msg)) continue;
    if (!IsWindow(window)) return 0;
    platform::SendAccelCommand(window, e.cmd);
    return 1;
  }
  return 0;
}
