// Fuzzes the readers of menu and accelerator resources (seeds: krc's own
// output, tests/data/fuzz/menursrc): the input is taken
// as a MENU resource and as an ACCELERATORS resource. Every item of the menu
// (through its sub-menus) and every entry of the table is read back, so
// that a read outside the input or a broken menu tree shows.
#include <cstdint>
#include <cstring>

#include "platform/win/Accelerators.h"
#include "platform/win/Menus.h"

namespace {

uint32_t Walk(HMENU menu, int depth) {
  uint32_t sum = 0;
  const int32_t count = GetMenuItemCount(menu);
  for (int32_t i = 0; i < count; ++i) {
    char text[256];
    sum += static_cast<uint32_t>(
        GetMenuStringA(menu, static_cast<uint32_t>(i), text, sizeof(text), MF_BYPOSITION));
    sum += GetMenuItemID(menu, i) + GetMenuState(menu, static_cast<uint32_t>(i), MF_BYPOSITION);
    if (const HMENU sub = GetSubMenu(menu, i)) sum += depth < 64 ? Walk(sub, depth + 1) : 1;
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  volatile uint32_t sink = 0;
  if (const HMENU menu = platform::MenuFromTemplate(data, size)) {
    sink = sink + Walk(menu, 0);
    DestroyMenu(menu);
  }
  if (const HACCEL table = platform::AcceleratorsFromResource(data, size)) {
    ACCEL entries[64];
    const int32_t copied = CopyAcceleratorTableA(table, entries, 64);
    for (int32_t i = 0; i < copied; ++i) sink = sink + entries[i].key + entries[i].cmd + entries[i].fVirt;
    DestroyAcceleratorTable(table);
  }
  return 0;
}
