// The pump's window class, its start and stop, the tick and its delay, and
// the site's frame rate. The pump window keeps its pump in its user data;
// StopFramePump clears it before the window goes, so a tick that stopped
// (or restarted) its own pump finds that out from the window alone.
#include "shell/FramePump.h"

#include <algorithm>
#include <cstdint>

#include "platform/Clock.h"
#include "platform/win/Library.h"
#include "platform/win/MultimediaTimer.h"

namespace {

constexpr UINT32 kLeastResolution = 10;  // milliseconds
constexpr INT32 kPumpWindowExtraBytes = 4;

FramePump* PumpOf(HWND window) {
  return reinterpret_cast<FramePump*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// Registers "KemraMessage" unless a class of that name is known.
bool RegisterFramePumpClass() {
  const HMODULE module = platform::OwnModule();
  WNDCLASSA known{};
  if (GetClassInfoA(module, kFramePumpClass, &known)) return true;
  WNDCLASSA c{};
  c.style = 0;
  c.lpfnWndProc = FramePumpProc;
  c.cbClsExtra = 0;
  c.cbWndExtra = kPumpWindowExtraBytes;
  c.hInstance = module;
  c.lpszClassName = kFramePumpClass;
  // Another thread may have registered it meanwhile.
  return RegisterClassA(&c) != 0 || GetClassInfoA(module, kFramePumpClass, &known);
}

}  // namespace

void UnregisterFramePumpClass() {
  WNDCLASSA known{};
  if (GetClassInfoA(platform::OwnModule(), kFramePumpClass, &known) && known.lpfnWndProc == FramePumpProc)
    UnregisterClassA(kFramePumpClass, platform::OwnModule());
}

FramePumpShare& LibraryFramePumps() {
  static FramePumpShare share;
  return share;
}

INT32 FramePeriod(INT32 frameRate) {
  if (frameRate == 0) frameRate = 10;
  return 1000 / frameRate;
}

BOOL StartFramePump(FramePump* pump) {
  if (pump->running) return TRUE;
  TIMECAPS caps{};
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return FALSE;
  UINT32 resolution = std::max(caps.wPeriodMin, kLeastResolution);
  if (resolution >= caps.wPeriodMax) resolution = caps.wPeriodMax;
  pump->resolution = resolution;
  timeBeginPeriod(resolution);
  pump->running = 1;
  FramePumpShare& share = LibraryFramePumps();
  share.live.fetch_add(1);
  HWND window = 0;
  if (RegisterFramePumpClass())
    window = CreateWindowExA(0, kFramePumpClass, kFramePumpClass, 0, 0, 0, 0, 0, 0, 0, platform::OwnModule(),
                             nullptr);
  if (!window) {
    // Not started after all: a pump without a window would count as
    // running and never tick.
    pump->running = 0;
    share.live.fetch_sub(1);
    timeEndPeriod(resolution);
    return FALSE;
  }
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pump));
  pump->window = window;
  PostMessageA(window, kFramePumpTick, 0, 0);
  pump->timerId = 0;
  return TRUE;
}

void StopFramePump(FramePump* pump) {
  if (!pump->running) return;
  pump->running = 0;
  LibraryFramePumps().live.fetch_sub(1);
  // Killing waits for a callback under way, so none touches the pump after.
  if (const UINT32 id = pump->timerId.exchange(0)) timeKillEvent(id);
  timeEndPeriod(pump->resolution);
  const HWND window = pump->window;
  pump->window = 0;
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

void FramePumpTimerProc(uint32_t timerId, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* pump = reinterpret_cast<FramePump*>(user);
  PostMessageA(pump->window, kFramePumpTick, 0, 0);
  // Only this timer's identifier: the tick just posted may already have
  // armed the next one.
  UINT32 expected = timerId;
  pump->timerId.compare_exchange_strong(expected, 0);
}

UINT32 RunFramePumpTick(FramePumpOwner* owner, INT32 period, FramePumpShare* share) {
  const UINT32 t0 = timeGetTime();
  owner->Tick();
  const UINT32 dt = timeGetTime() - t0;
  const int64_t n = share->live.load();
  if (n > 1)
    share->average =
        static_cast<UINT32>((static_cast<uint64_t>(n - 1) * share->average + dt) / static_cast<uint64_t>(n));
  else
    share->average = dt;
  const int64_t a = share->average;
  const int64_t q = a / 10;
  const int64_t others = (n > 1 ? n - 1 : 0) * a;
  const int64_t delay = period > a + q ? period - int64_t{dt} + others : q + others;
  TIMECAPS caps{};
  timeGetDevCaps(&caps, sizeof caps);
  return static_cast<UINT32>(std::clamp<int64_t>(delay, 1, caps.wPeriodMax ? caps.wPeriodMax : 1));
}

LRESULT FramePumpProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message != kFramePumpTick && message != WM_TIMER)
    return DefWindowProcA(window, message, wParam, lParam);
  FramePump* pump = PumpOf(window);
  if (!pump) return 0;
  FramePumpOwner* owner = pump->owner;
  if (owner->RestartRequested()) {
    // The restarted content starts a pump of its own.
    owner->Tick();
    return 0;
  }
  const UINT32 delay = RunFramePumpTick(owner, pump->period, &LibraryFramePumps());
  // The tick may have stopped this pump (a frame rate of 0, the content
  // shut down) and even started it again on another window: then this
  // window arms nothing.
  if (PumpOf(window) != pump) return 0;
  // A tick that came while a timer was armed (a WM_TIMER, a stray tick
  // message) replaces that timer: one chain per pump, and none left to
  // touch the pump after it stops.
  if (const UINT32 armed = pump->timerId.exchange(0)) timeKillEvent(armed);
  pump->timerId = timeSetEvent(delay, pump->resolution, FramePumpTimerProc, reinterpret_cast<uintptr_t>(pump),
                               TIME_ONESHOT);
  return 0;
}

INT32 SetFrameRate(FramePump* pump, INT32 rate) {
  if (rate < 1) {
    StopFramePump(pump);
    return 1;
  }
  pump->owner->SetFrameRateProperty(rate);
  pump->period = 1000 / rate;
  if (!pump->running) StartFramePump(pump);
  return pump->running ? 1 : 0;
}
