// HTML Help in the shape the tool opens its documentation. There is no help
// viewer on this platform: a call is recorded and fails (answers no window),
// unless a test has installed a viewer that takes it.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/User.h"

// Commands.
constexpr uint32_t HH_DISPLAY_TOPIC = 0x0000;

// Shows the topic named by `file` ("<help file>::/<topic>>window"); answers
// the help window, 0 when it cannot be shown.
HWND HtmlHelpA(HWND caller, const char* file, uint32_t command, uintptr_t data);

namespace platform {

struct HtmlHelpCall {
  HWND caller;
  std::string file;
  uint32_t command;
  uintptr_t data;
};
// The calls since the last clear, oldest first.
std::vector<HtmlHelpCall> HtmlHelpCalls();
void ClearHtmlHelpCalls();
// With `window` not 0, later calls succeed and answer it (a viewer that
// shows the topic); 0 goes back to having no viewer.
void SetHtmlHelpViewer(HWND window);

}  // namespace platform

KEMRA_PLATFORM_API_END
