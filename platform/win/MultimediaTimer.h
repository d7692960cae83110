// Multimedia timers in the shape the engine calls them: periodic and one-shot
// events whose callback runs on a timer thread, the device capabilities and
// the period requests.
//
// An event keeps the clock it was set under. Set while the real clock runs,
// it is served by one shared timer thread (low stack) against the monotonic
// clock. Set while a test holds the fake clock (platform::SetFakeClock), it
// never fires by itself: platform::RunDueTimers fires every event that the
// fake clock has reached, synchronously on the caller's thread, in order of
// due time (then of id), a periodic event once for each period passed.
//
// Killing is synchronous: once timeKillEvent returns, the event's callback is
// not running on another thread and never runs again, so the caller may free
// what the callback touches. A caller that holds a lock the callback waits
// for kills with platform::KillTimerEventNoWait instead. No exception leaves
// a callback.
//
// Tests may raise the shortest period (the capabilities' minimum) and make
// period requests fail; by default the minimum is 1 ms and requests within
// the capabilities succeed.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

typedef uint32_t MMRESULT;
// The callback: the event's id, 0, the user value given to timeSetEvent, 0, 0.
typedef void (*LPTIMECALLBACK)(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t reserved1,
                               uintptr_t reserved2);

constexpr uint32_t TIME_ONESHOT = 0;   // fires once, then the id is gone
constexpr uint32_t TIME_PERIODIC = 1;  // fires every delay milliseconds until killed

// The open calls' callback kind: none is called.
constexpr uint32_t CALLBACK_NULL = 0;

constexpr MMRESULT TIMERR_NOERROR = 0;
// The multimedia calls' common results (waveOut answers them too).
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT TIMERR_NOCANDO = 97;

struct TIMECAPS {
  uint32_t wPeriodMin;  // milliseconds
  uint32_t wPeriodMax;
};

// Fills caps with the shortest and longest delays (1, or the minimum a test
// set, and 1,000,000 ms).
MMRESULT timeGetDevCaps(TIMECAPS* caps, uint32_t size);
// Period requests: accepted (TIMERR_NOERROR) within the capabilities, else
// TIMERR_NOCANDO. Resolution is a hint here and changes nothing.
MMRESULT timeBeginPeriod(uint32_t period);
MMRESULT timeEndPeriod(uint32_t period);

// Starts an event that fires after delay ms (and every delay ms when flags
// has TIME_PERIODIC); answers its id (never 0), or 0 for a delay outside the
// capabilities, a null callback or flags other than the two kinds.
uint32_t timeSetEvent(uint32_t delay, uint32_t resolution, LPTIMECALLBACK callback, uintptr_t user,
                      uint32_t flags);
// Ends an event; MMSYSERR_INVALPARAM for an id that names none (a one-shot
// event that has fired is gone). Waits for a callback of the event that runs
// on another thread; a callback may kill its own event.
MMRESULT timeKillEvent(uint32_t timerId);

namespace platform {

// Fires the fake-clock events that are due at the clock's reading; answers
// how many callbacks ran.
int RunDueTimers();

// Ends an event as timeKillEvent does but returns at once: a callback of the
// event already running on another thread finishes on its own (the caller
// tells a stale callback by its id). For callers that hold a lock such a
// callback may be waiting for.
MMRESULT KillTimerEventNoWait(uint32_t timerId);
// Whether some callback is running now (tests wait for one to be under way).
bool TimerCallbackRunning();

// Test hooks: the shortest period and delay in milliseconds (0 restores 1);
// whether timeBeginPeriod fails (TIMERR_NOCANDO) for every request.
void SetTimerPeriodMin(uint32_t ms);
void SetTimeBeginPeriodFails(bool fails);

}  // namespace platform

KEMRA_PLATFORM_API_END
