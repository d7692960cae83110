// The test host window: each operation logs its call; the drawing device
// and the origin come from the test.
#include "support/TestOsWindow.h"

#include <cstdio>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "platform/LowMemory.h"
#include "support/CallLog.h"

struct TestOsWindowState {
  std::vector<std::string> calls;
  osDevice* device = nullptr;
  INT32 origin[2] = {0, 0};
};

namespace {

// The state is found through the window's owner word.
TestOsWindowState& WinStateOf(osWindow* self) {
  // The owner word is 32 bits wide, so this works only because the state is allocated in low
  // memory, where its address fits the word without loss.
  return *reinterpret_cast<TestOsWindowState*>(static_cast<uintptr_t>(self->owner));
}

void WinLog(osWindow* self, const std::string& text) { WinStateOf(self).calls.push_back(text); }

const osWindowMethods* TestOsWindowMethods() {
  static const osWindowMethods* table = [] {
    osWindowMethods m{};
    m.AddRef = [](osWindow* w) -> UINT32 { return ++w->refCount; };
    // Reaching zero frees nothing here; the block belongs to the TestOsWindow, whose destructor
    // gives it back whatever the count is.
    m.Release = [](osWindow* w) -> UINT32 { return --w->refCount; };
    m.SetBounds = [](osWindow* w, const INT32* b) { WinLog(w, "SetBounds(" + CallLogRect(b) + ")"); };
    m.InvalRect = [](osWindow* w, const INT32* b) { WinLog(w, "InvalRect(" + CallLogRect(b) + ")"); };
    m.BeginDraw = [](osWindow* w, osDevice** saved) -> osDevice* {
      WinLog(w, "BeginDraw()");
      // No earlier device is ever lent, so the caller gets null to hand back to EndDraw, which
      // ignores both devices.
      if (saved) *saved = nullptr;
      return WinStateOf(w).device;
    };
    m.EndDraw = [](osWindow* w, osDevice*, osDevice*) { WinLog(w, "EndDraw()"); };
    m.Unused1 = [](osWindow*) {};
    m.Unused2 = [](osWindow*) {};
    m.GetWindowHandle = [](osWindow* w) -> HWND { return w->window; };
    m.SetClipRect = [](osWindow* w, INT32 l, INT32 t, INT32 r, INT32 b) {
      const INT32 clip[4] = {l, t, r, b};
      std::memcpy(w->clip, clip, sizeof clip);
    };
    m.ScreenToClient = [](osWindow* w, INT32* p) {
      // The point is changed in place. With the origin at (100, 50), the screen point (130, 70)
      // becomes (30, 20), and ClientToScreen turns it back.
      p[0] -= WinStateOf(w).origin[0];
      p[1] -= WinStateOf(w).origin[1];
    };
    m.ClientToScreen = [](osWindow* w, INT32* p) {
      p[0] += WinStateOf(w).origin[0];
      p[1] += WinStateOf(w).origin[1];
    };
    return MakeStaticTable(m);
  }();
  return table;
}

}  // namespace

TestOsWindow::TestOsWindow(Pool* pool, osDevice* device, INT32 originX, INT32 originY) {
  auto* w = static_cast<osWindow*>(pool->vtbl->Alloc(pool, sizeof(osWindow), kOsWindowTag));
  std::memset(static_cast<void*>(w), 0, sizeof(osWindow));
  // The state must come from the low allocator, since its address is cut to 32 bits when it is
  // stored in the owner word below.
  state_ = platform::LowNew<TestOsWindowState>();
  state_->device = device;
  state_->origin[0] = originX;
  state_->origin[1] = originY;
  w->vtbl = TestOsWindowMethods();
  w->refCount = 1;
  w->owner = static_cast<UINT32>(reinterpret_cast<uintptr_t>(state_));
  // The block was zeroed above, and four zeros would read as an empty clip rectangle, so the
  // unclipped mark has to be written explicitly.
  for (INT32& c : w->clip) c = -1;
  window_ = w;
}

TestOsWindow::~TestOsWindow() {
  // The pool is found from the block itself. The window's operations reach the state through its
  // owner word, so no caller may use the window once this has run.
  PoolOf(window_)->vtbl->ReleaseBlock(PoolOf(window_), window_);
  platform::LowDelete(state_);
}

const std::vector<std::string>& TestOsWindow::Calls() const { return state_->calls; }

std::vector<std::string> TestOsWindow::Calls(const char* name) const {
  return CallLogNamed(state_->calls, name);
}

void TestOsWindow::ClearLog() { state_->calls.clear(); }
