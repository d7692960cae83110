// Multimedia timers: one scheduler holds every event. Real-clock events are
// fired by one timer thread with a low stack, fake-clock events by
// platform::RunDueTimers on the caller's thread. Callbacks run with the
// scheduler unlocked, so they may set and kill events themselves.
#include "platform/win/MultimediaTimer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/LowThread.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr uint32_t kPeriodMin = 1;        // milliseconds
constexpr uint32_t kPeriodMax = 1000000;  // milliseconds

// The test hooks' settings.
std::atomic<uint32_t> gTimerPeriodMin{kPeriodMin};
std::atomic<bool> gTimeBeginPeriodFails{false};
constexpr size_t kTimerStackSize = size_t(1) << 20;

struct Event {
  LPTIMECALLBACK callback;
  uintptr_t user;
  uint32_t delay;  // milliseconds
  bool periodic;
  bool fake;                   // set while the fake clock was on
  Steady::time_point dueReal;  // real-clock events
  uint32_t dueFake;            // fake-clock events: a timeGetTime reading
};

// A callback in progress: killing its event waits for it unless the killer
// is the thread that runs it.
struct Running {
  uint32_t id;
  std::thread::id thread;
};

class Scheduler {
 public:
  uint32_t Set(uint32_t delay, LPTIMECALLBACK callback, uintptr_t user, bool periodic);
  MMRESULT Kill(uint32_t id, bool wait);
  int RunDue();
  bool AnyRunning();

 private:
  using Events = std::map<uint32_t, Event>;
  void ThreadMain();
  void Fire(Events::iterator it, std::unique_lock<std::mutex>& lock);
  bool InUse(uint32_t id) const;
  bool RunningElsewhere(uint32_t id) const;

  std::mutex mutex_;
  std::condition_variable wake_;  // to the timer thread: the events changed
  std::condition_variable done_;  // a callback returned
  Events events_;                 // by id, so equal due times fire in id order
  std::vector<Running> running_;
  uint32_t lastId_ = 0;
  platform::LowThread thread_;
};

// Never destroyed: the timer thread may wait on it until the process ends.
Scheduler& Timers() {
  static Scheduler* s = new Scheduler;
  return *s;
}

bool Scheduler::InUse(uint32_t id) const {
  if (events_.count(id)) return true;
  for (const Running& r : running_)
    if (r.id == id) return true;
  return false;
}

bool Scheduler::RunningElsewhere(uint32_t id) const {
  for (const Running& r : running_)
    if (r.id == id && r.thread != std::this_thread::get_id()) return true;
  return false;
}

uint32_t Scheduler::Set(uint32_t delay, LPTIMECALLBACK callback, uintptr_t user, bool periodic) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An id stays reserved while its one-shot callback still runs, so a kill
  // of that id can never wait for or end a newer event.
  do {
    ++lastId_;
  } while (lastId_ == 0 || InUse(lastId_));
  Event e{callback, user, delay, periodic, platform::IsFakeClock(), {}, 0};
  if (e.fake) {
    e.dueFake = timeGetTime() + delay;
  } else {
    e.dueReal = Steady::now() + std::chrono::milliseconds(delay);
    if (!thread_.Running() && !thread_.Start([this] { ThreadMain(); }, kTimerStackSize)) return 0;
  }
  events_.emplace(lastId_, e);
  wake_.notify_all();
  return lastId_;
}

MMRESULT Scheduler::Kill(uint32_t id, bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool found = events_.erase(id) != 0;
  if (found) wake_.notify_all();
  if (wait) done_.wait(lock, [&] { return !RunningElsewhere(id); });
  return found ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
}

bool Scheduler::AnyRunning() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !running_.empty();
}

// Takes the event's occurrence (a one-shot event ends, a periodic one moves
// on by its delay) and runs its callback unlocked.
void Scheduler::Fire(Events::iterator it, std::unique_lock<std::mutex>& lock) {
  uint32_t id = it->first;
  Event e = it->second;
  if (!e.periodic) {
    events_.erase(it);
  } else if (e.fake) {
    it->second.dueFake += e.delay;
  } else {
    it->second.dueReal += std::chrono::milliseconds(e.delay);
  }
  running_.push_back({id, std::this_thread::get_id()});
  lock.unlock();
  // The callback is foreign code on a thread (or in a pump) that has no one
  // to hand an exception to: it ends here.
  try {
    e.callback(id, 0, e.user, 0, 0);
  } catch (...) {
  }
  lock.lock();
  for (size_t i = 0; i < running_.size(); ++i) {
    if (running_[i].id == id && running_[i].thread == std::this_thread::get_id()) {
      running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  done_.notify_all();
}

void Scheduler::ThreadMain() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    auto next = events_.end();
    for (auto it = events_.begin(); it != events_.end(); ++it)
      if (!it->second.fake && (next == events_.end() || it->second.dueReal < next->second.dueReal)) next = it;
    if (next == events_.end()) {
      wake_.wait(lock);
    } else if (Steady::now() < next->second.dueReal) {
      const Steady::time_point due = next->second.dueReal;  // the event may go while we wait
      wake_.wait_until(lock, due);
    } else {
      Fire(next, lock);
    }
  }
}

int Scheduler::RunDue() {
  int fired = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The due event that has waited longest: the 32-bit readings wrap, so
    // lateness is measured from now.
    uint32_t now = timeGetTime();
    auto next = events_.end();
    int32_t latest = -1;
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if (!it->second.fake) continue;
      int32_t late = static_cast<int32_t>(now - it->second.dueFake);
      if (late > latest) {
        latest = late;
        next = it;
      }
    }
    if (next == events_.end()) return fired;
    Fire(next, lock);
    ++fired;
  }
}

bool InRange(uint32_t period) { return period >= gTimerPeriodMin.load() && period <= kPeriodMax; }

}  // namespace

MMRESULT timeGetDevCaps(TIMECAPS* caps, uint32_t size) {
  if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  caps->wPeriodMin = gTimerPeriodMin.load();
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(uint32_t period) {
  return InRange(period) && !gTimeBeginPeriodFails.load() ? TIMERR_NOERROR : TIMERR_NOCANDO;
}
MMRESULT timeEndPeriod(uint32_t period) { return InRange(period) ? TIMERR_NOERROR : TIMERR_NOCANDO; }

uint32_t timeSetEvent(uint32_t delay, uint32_t, LPTIMECALLBACK callback, uintptr_t user, uint32_t flags) {
  if (!callback || !InRange(delay) || (flags != TIME_ONESHOT && flags != TIME_PERIODIC)) return 0;
  return Timers().Set(delay, callback, user, flags == TIME_PERIODIC);
}

MMRESULT timeKillEvent(uint32_t timerId) { return Timers().Kill(timerId, true); }

namespace platform {

int RunDueTimers() { return Timers().RunDue(); }

MMRESULT KillTimerEventNoWait(uint32_t timerId) { return Timers().Kill(timerId, false); }

bool TimerCallbackRunning() { return Timers().AnyRunning(); }

void SetTimerPeriodMin(uint32_t ms) { gTimerPeriodMin = ms ? ms : kPeriodMin; }

void SetTimeBeginPeriodFails(bool fails) { gTimeBeginPeriodFails = fails; }

}  // namespace platform
