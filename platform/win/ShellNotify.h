// The shell's change notice in the shape the tool calls it after it has
// registered its document kinds. There is no desktop shell to tell here:
// each notice is recorded, so tests see that it was sent and with what.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <vector>

// Events and item flags.
constexpr int32_t SHCNE_ASSOCCHANGED = 0x08000000;
constexpr uint32_t SHCNF_IDLIST = 0x0000;

void SHChangeNotify(int32_t eventId, uint32_t flags, const void* item1, const void* item2);

namespace platform {

struct ShellNotice {
  int32_t eventId;
  uint32_t flags;
  bool item1;  // whether an item was given
  bool item2;
};
// The notices sent since the last clear, oldest first.
std::vector<ShellNotice> ShellNotices();
void ClearShellNotices();

}  // namespace platform

KEMRA_PLATFORM_API_END
