// HTML Help: recorded; no viewer unless a test installs one.
#include "platform/win/HtmlHelp.h"

#include <mutex>

namespace platform {
namespace {

// Keeps a log of help requests and the one window answered to them, both in a single state object
// whose mutex every function here takes. Requests are logged whether or not a viewer is set, and
// clearing the log leaves the viewer in place.
struct HtmlHelpState {
  std::mutex lock;
  std::vector<HtmlHelpCall> calls;
  HWND viewer = 0;
};

HtmlHelpState& HelpState() {
  static HtmlHelpState s;
  return s;
}

}  // namespace

std::vector<HtmlHelpCall> HtmlHelpCalls() {
  std::lock_guard<std::mutex> g(HelpState().lock);
  return HelpState().calls;
}

void ClearHtmlHelpCalls() {
  std::lock_guard<std::mutex> g(HelpState().lock);
  HelpState().calls.clear();
}

void SetHtmlHelpViewer(HWND window) {
  std::lock_guard<std::mutex> g(HelpState().lock);
  HelpState().viewer = window;
}

}  // namespace platform

HWND HtmlHelpA(HWND caller, const char* file, uint32_t command, uintptr_t data) {
  std::lock_guard<std::mutex> g(platform::HelpState().lock);
  // A null file is recorded as an empty string, since std::string cannot be built from null.
  platform::HelpState().calls.push_back({caller, file ? file : "", command, data});
  return platform::HelpState().viewer;
}
