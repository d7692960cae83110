// The "EDIT" control (EditControl.h).
#include "platform/win/EditControl.h"

#include <mutex>

namespace platform {
namespace {

constexpr const char* kEditClass = "EDIT";

LRESULT EditProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void RegisterEditClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA c{};
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = EditProc;
    c.lpszClassName = kEditClass;
    RegisterClassA(&c);
  });
}

namespace {

// "EDIT" is a class of the system: there from the start, for every module.
const bool gEditClassRegistered = [] {
  RegisterEditClass();
  return true;
}();

}  // namespace
}  // namespace platform
