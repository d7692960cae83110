// The frame pump: each instance of a shell ticks its core from a hidden
// message window ("KemraMessage") kicked by a one-shot multimedia timer that
// every tick re-arms. The next delay aims at the frame period while sharing
// the processor with the other live pumps of the same library: it shrinks
// by the time the tick took and grows by the others' average tick time.
//
// The pump drives an owner (the control's DisplayScene, kemra-play's tick).
// The timer callback only posts the tick message; everything else runs on
// the thread that owns the pump window. The plug-in's window-timer variant
// runs the same delay rule (RunFramePumpTick) with its own count and
// average, and sets a window timer on its own window with the result.
#pragma once

#include <atomic>

#include "generic/Types.h"
#include "platform/win/User.h"

// What a pump drives.
struct FramePumpOwner {
  // One frame. With the restart flag set it restarts the content instead
  // (which stops this pump and starts a new one).
  virtual void Tick() = 0;
  // Whether the shell object's restart flag is set.
  virtual BOOL RestartRequested() = 0;
  // Stores the frame rate property; SetFrameRate sets the pump's period
  // itself.
  virtual void SetFrameRateProperty(INT32 rate) = 0;

 protected:
  ~FramePumpOwner() = default;
};

// One pump, part of its owner.
struct FramePump {
  FramePumpOwner* owner = nullptr;
  INT32 period = 100;              // P, milliseconds
  INT32 running = 0;               // set from StartFramePump to StopFramePump
  HWND window = 0;                 // the pump window, 0 while stopped
  UINT32 resolution = 0;           // the timer resolution, milliseconds
  std::atomic<UINT32> timerId{0};  // the armed one-shot timer, 0 when none (the timer thread clears it)
};

// The live pumps of one library: their count n (changed atomically) and
// their average tick time a in milliseconds (only touched on the UI thread).
struct FramePumpShare {
  std::atomic<INT32> live{0};
  UINT32 average = 0;
};
// The share of the pumps that StartFramePump starts in this library.
FramePumpShare& LibraryFramePumps();

constexpr uint32_t kFramePumpTick = WM_USER + 2;  // the tick message
constexpr const CHAR* kFramePumpClass = "KemraMessage";
constexpr INT32 kFramePumpWaitPeriod = 500;  // P while waiting for another instance's core download

// The period of a frame rate: 1000 / rate, a rate of 0 counting as 10.
INT32 FramePeriod(INT32 frameRate);

// Starts the pump when it is not running: the timer resolution, the pump
// window holding the pump in its user data, a first tick posted. False when
// the pump could not start (it is then not running).
BOOL StartFramePump(FramePump* pump);
// Stops a running pump: its timer, its resolution and its window end.
void StopFramePump(FramePump* pump);
// Unregisters "KemraMessage" when this module registered it (its procedure
// is this module's FramePumpProc). A library calls it as it unloads: the
// class would otherwise outlive the code its procedure points into.
void UnregisterFramePumpClass();
// The pump window's procedure: on the tick message or WM_TIMER, one tick of
// the owner and the next timer armed.
LRESULT FramePumpProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The one-shot timer's callback (on the timer thread): posts the tick and
// clears the timer identifier.
void FramePumpTimerProc(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t, uintptr_t);
// The site's SetFrameRate: a rate below 1 stops the pump and answers 1;
// otherwise the owner's frame rate is set, P := 1000 / rate, and the pump
// starts when it is not running; 1 when it runs afterwards, else 0.
INT32 SetFrameRate(FramePump* pump, INT32 rate);

// One tick of the owner timed on the platform clock and the delay of the
// next one: the share's average takes the tick's time dt (a := ((n - 1) a
// + dt) / n with n live pumps, a := dt for one), q := a / 10, and the delay
// is P - dt + (n - 1) a when P > a + q, else q + (n - 1) a; worked out in
// signed 64 bits and never below 1 ms (nor above the timers' longest
// delay), so the chain of ticks goes on.
UINT32 RunFramePumpTick(FramePumpOwner* owner, INT32 period, FramePumpShare* share);
