// The test application's window-system service and its frame procedure.
#include "support/TestWinSvc.h"

#include <chrono>
#include <thread>

#include "core/kernel/spInstance.h"
#include "core/net/inet.h"

namespace {

constexpr const char* kFrameClass = "TestFrame";

LRESULT FrameWndProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // The service is the last argument of CreateWindowExA. This message arrives before that call
      // returns, so frameWindow is already set when creation succeeds.
      static_cast<osWinSvc*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams)->frameWindow = window;
      return 0;
    case inetDownloadDone:
      // The download travels in lParam and is completed on the thread that dispatches the frame's
      // messages.
      inet::CompleteDownload(reinterpret_cast<inetDownload*>(lParam));
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// One answer for the whole process, shared by every service.
BOOL g_foreground = TRUE;

// The foreground test of both configurations' slots.
BOOL IsForeground(osWinSvc*) { return g_foreground; }

UINT32 GetInstance(osWinSvc* self) { return self->moduleInstance; }

HWND GetFrameWindow(osWinSvc* self) { return self->frameWindow; }

UINT32 Release(spService* s) {
  auto* self = static_cast<osWinSvc*>(s);
  // Only the last release destroys the window, and it does so before the base release, while self
  // is still valid.
  if (self->refCount == 1 && self->frameWindow) {
    DestroyWindow(self->frameWindow);
    self->frameWindow = 0;
  }
  return spService::Release(s);
}

const osWinSvcMethods* Methods() {
  static const osWinSvcMethods* table = [] {
    osWinSvcMethods t{};
    // The base methods go in first, as this assignment would otherwise overwrite the Release set
    // below.
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.Release = Release;
    t.GetInstance = GetInstance;
    t.GetFrameWindow = GetFrameWindow;
    using Slot = void (*)();
    // Slot numbers count from the start of the whole table, so the base methods are subtracted:
    // slot spServiceNumMethods is index 0 here.
    t.FrameworkSlots[kOsWinAuthoringForegroundSlot - spServiceNumMethods] =
        reinterpret_cast<Slot>(IsForeground);
    t.FrameworkSlots[kOsWinPlayerForegroundSlot - spServiceNumMethods] = reinterpret_cast<Slot>(IsForeground);
    return MakeStaticTable(t);
  }();
  return table;
}

// The frame class, registered once for the process.
bool FrameClassRegistered() {
  // The result is kept, so a failed registration is not tried again.
  static const bool registered = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = FrameWndProc;
    c.lpszClassName = kFrameClass;
    return RegisterClassA(&c) != 0;
  }();
  return registered;
}

}  // namespace

INT32 CreateTestWinSvc(spInstance* host, void** out) {
  *out = nullptr;
  if (!FrameClassRegistered()) return 1;
  auto* self = static_cast<osWinSvc*>(NewService(host, sizeof(osWinSvc), Methods()));
  self->moduleInstance = 0;
  self->frameWindow = 0;
  // The returned handle is only tested, since WM_CREATE has stored it.
  if (!CreateWindowExA(0, kFrameClass, "", 0, 0, 0, 0, 0, 0, 0, 0, self)) {
    self->vtbl->Release(self);
    return 1;
  }
  *out = self;
  return 0;
}

BOOL SetTestForeground(BOOL answer) {
  // The old answer is returned so that a test can put it back.
  const BOOL previous = g_foreground;
  g_foreground = answer;
  return previous;
}

bool PumpMessagesUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG msg;
    // The queue is emptied before done is asked, and done before the deadline, so a timeout of 0
    // still gives one full pass.
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
