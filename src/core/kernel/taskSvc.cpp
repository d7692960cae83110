// The task service: the two task lists (engine arrays of taskRecord kept in
// ascending priority, newest first among equals), the walk that runs them,
// and the periodic 16 ms timer whose callback only counts ticks.
//
// Callbacks may add and remove tasks of the list being run, and adding can
// move the array. So a run walks by index and fetches the array afresh after
// every call; a record removed while its list runs is only flagged (kRemoved,
// invisible to every operation) and dropped when the run ends; a record added
// while its list runs is recognised by its id (given after the run began) and
// waits for the next run. Every other task runs exactly once per run. A
// callback that receives its record gets a copy on the stack, since the array
// may move under it; the fields it changes there are written back.
#include "core/kernel/taskSvc.h"

#include <atomic>
#include <cstdint>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/objects/uArray.h"
#include "platform/win/MultimediaTimer.h"

namespace {

constexpr UINT32 kRemoved = 0x80000000u;  // flags: removed during a run of its list
constexpr INT32 kListRoom = 16;           // records of room made on first use
constexpr UINT32 kTickResolutionMs = 8;

taskRecord* Rec(uArray* list, INT32 i) { return static_cast<taskRecord*>(list->Ops()->GetElemPtr(list, i)); }

bool Live(const taskRecord* r) { return !(r->flags & kRemoved); }

// Counts never wrap: a timer whose interval is 0 or negative would otherwise
// drift past INT32_MIN and turn into one that waits for years.
INT32 Saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<INT32>(v);
}

// The tick count is shared with the timer thread.
std::atomic_ref<UINT32> Ticks(taskSvc* self) { return std::atomic_ref<UINT32>(self->tickCount); }

// The periodic timer's callback, on the timer thread: one increment, nothing else.
void TickProc(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  std::atomic_ref<UINT32>(reinterpret_cast<taskSvc*>(user)->tickCount)
      .fetch_add(1, std::memory_order_relaxed);
}

UINT32 RunBit(const taskSvc* self, const ptr32<uArray>& list) {
  return &list == &self->clockList ? taskRunClock : taskRunUpdate;
}

INT32 IndexOf(uArray* list, taskHandle id) {
  if (!list || id == 0) return -1;
  for (INT32 i = 0; i < list->numElems; ++i) {
    taskRecord* r = Rec(list, i);
    if (r->id == id && Live(r)) return i;
  }
  return -1;
}

INT32 LiveCount(uArray* list) {
  INT32 n = 0;
  for (INT32 i = 0; list && i < list->numElems; ++i) n += Live(Rec(list, i)) ? 1 : 0;
  return n;
}

// Removes record i now, or flags it while its list runs.
void RemoveAt(taskSvc* self, ptr32<uArray>& list, INT32 i) {
  if (self->running & RunBit(self, list)) {
    Rec(list, i)->flags |= kRemoved;
  } else {
    uArray* a = list;
    a->Ops()->RemoveElems(a, i, 1, nullptr);
  }
}

// Drops the flagged records, keeping the order of the others.
void Compact(uArray* list) {
  INT32 kept = 0;
  for (INT32 i = 0; i < list->numElems; ++i) {
    if (!Live(Rec(list, i))) continue;
    if (i != kept) *Rec(list, kept) = *Rec(list, i);
    ++kept;
  }
  list->Ops()->Truncate(list, kept);
}

taskHandle NextId(taskSvc* self) {
  if (++self->lastId == 0) self->lastId = 1;  // 0 is no task
  return self->lastId;
}

// Whether id was given after `before` (the last id when a run began).
bool AddedSince(const taskSvc* self, taskHandle id, taskHandle before) {
  return id - before - 1 < self->lastId - before;
}

// Inserts rec in front of the first record whose priority is greater than
// or equal to its own, making the list (room for 16) on first use. Answers
// the new id, or 0 after a raise that returned.
taskHandle Insert(taskSvc* self, ptr32<uArray>& list, taskRecord rec) {
  if (!list) {
    list = NewArray(uArrayClassDesc(), BlockHeader(self)->pool, kListRoom, sizeof(taskRecord), 0);
    // Its records hold callbacks and the words handed to them (often an
    // object's address): never a script's to write.
    mmSealBlock(list.get());
  }
  uArray* a = list;
  if (!a) return 0;
  INT32 n = a->numElems;
  INT32 at = 0;
  while (at < n && Rec(a, at)->priority < rec.priority) ++at;
  rec.id = NextId(self);
  a = a->Ops()->InsertElems(a, at, 1, &rec);
  if (!a) return 0;
  list = a;
  return a->numElems == n + 1 ? rec.id : 0;
}

taskHandle AddClockTimer(taskSvc* self, UINT32 flags, spCallbackHandle callback, INT32 ticks,
                         UINT32 parameter) {
  // Ticks already counted but not yet run will be subtracted at the next
  // run: they are added here so that they do not cut the new timer short.
  INT32 remaining = Saturate(int64_t{Ticks(self).load()} + ticks);
  taskHandle id = Insert(self, self->clockList, {flags, 0, remaining, ticks, 0, callback, parameter});
  if (id && self->timerId == 0) taskSvc::StartClock(self);
  return id;
}

// Writes back the fields a callback changed in its copy of the record (its
// id and priority, which place it in the list, stay).
void WriteBack(taskRecord* r, const taskRecord& was, const taskRecord& copy) {
  if (copy.flags != was.flags) r->flags = copy.flags;
  if (copy.remaining != was.remaining) r->remaining = copy.remaining;
  if (copy.interval != was.interval) r->interval = copy.interval;
  if (copy.callback != was.callback) r->callback = copy.callback;
  if (copy.parameter != was.parameter) r->parameter = copy.parameter;
}

// Holds a reference to the service while its callbacks run: a callback that
// drops the last other reference (a host shutting down from inside a task)
// must not free the lists under the walk; the service goes when the run ends.
class ServiceHold {
 public:
  explicit ServiceHold(taskSvc* self) : self_(self) { spService::AddRef(self_); }
  ~ServiceHold() { self_->vtbl->Release(self_); }
  ServiceHold(const ServiceHold&) = delete;
  ServiceHold& operator=(const ServiceHold&) = delete;

 private:
  taskSvc* self_;
};

// Marks a list as running for the scope of a run and, when the run ends (an
// error raised by a callback included), drops the records removed during it.
class RunScope {
 public:
  RunScope(taskSvc* self, ptr32<uArray>& list) : self_(self), list_(list), bit_(RunBit(self, list)) {
    self_->running |= bit_;
  }
  ~RunScope() {
    self_->running &= ~bit_;
    if (list_) Compact(list_);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  taskSvc* self_;
  ptr32<uArray>& list_;
  UINT32 bit_;
};

// One run of a list: each record in the range (all when lowest is 0) counts
// down by step, and a record that reaches 0 or less is called; a non-zero
// answer adds the interval, a 0 answer removes it. Answers the records left.
// A run of a list that is already running (a callback that reaches the same
// run again) does nothing.
INT32 RunList(taskSvc* self, ptr32<uArray>& list, INT32 step, UINT32 lowest, UINT32 highest) {
  if (!list) return 0;
  if (self->running & RunBit(self, list)) return LiveCount(list);
  const taskHandle before = self->lastId;
  {
    RunScope scope(self, list);
    for (INT32 i = 0; i < list->numElems; ++i) {
      taskRecord* r = Rec(list, i);
      if (!Live(r) || AddedSince(self, r->id, before)) continue;
      if (lowest != 0) {
        if (r->priority > highest) break;
        if (r->priority < lowest) continue;
      }
      r->remaining = Saturate(int64_t{r->remaining} - step);
      if (r->remaining >= 1) continue;
      const taskRecord was = *r;
      taskRecord copy = was;
      void* argument = (was.flags & taskfParam) ? FromLowWord<void>(was.parameter) : &copy;
      BOOL keep = spCallbackRegistry::Call<BOOL(void*)>(was.callback, argument);
      // Records added in front of this one moved it on; removals wait, so it
      // never moves back.
      while (i < list->numElems && Rec(list, i)->id != was.id) ++i;
      if (i == list->numElems) break;
      r = Rec(list, i);
      if (!Live(r)) continue;
      WriteBack(r, was, copy);
      if (keep) {
        r->remaining = Saturate(int64_t{r->remaining} + r->interval);
      } else {
        r->flags |= kRemoved;
      }
    }
  }
  return list->numElems;
}

void ReleaseList(ptr32<uArray>& list) {
  uArray* a = list;
  list = nullptr;
  if (a) a->vtbl->Release(a);
}

}  // namespace

UINT32 taskSvc::Release(spService* s) {
  auto* self = static_cast<taskSvc*>(s);
  if (self->refCount == 1) {
    StopClock(self);
    ReleaseList(self->clockList);
    ReleaseList(self->updateList);
    self->lastId = 0;
    self->tickCount = 0;
  }
  return spService::Release(s);
}

taskHandle taskSvc::AddTimer(taskSvc* self, spCallbackHandle callback, INT32 ticks, UINT32 parameter) {
  if (!callback) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  return AddClockTimer(self, 0, callback, ticks, parameter);
}

taskHandle taskSvc::AddTimerEx(taskSvc* self, UINT32 parameter, spCallbackHandle callback, INT32 ticks) {
  return AddClockTimer(self, taskfParam, callback, ticks, parameter);
}

taskHandle taskSvc::AddUpdateTask(taskSvc* self, spCallbackHandle callback, INT32 interval, UINT32 priority,
                                  UINT32 parameter) {
  if (!callback || interval < 1) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  return Insert(self, self->updateList, {taskfUpdate, 0, interval, interval, priority, callback, parameter});
}

taskHandle taskSvc::FindOrAddUpdateTask(taskSvc* self, UINT32 parameter, spCallbackHandle callback,
                                        INT32 interval, UINT32 priority) {
  if (interval < 1) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  uArray* list = self->updateList;
  for (INT32 i = 0; list && i < list->numElems; ++i) {
    taskRecord* r = Rec(list, i);
    if (Live(r) && (r->flags & taskfParam) && r->parameter == parameter &&
        (!callback || r->callback == callback))
      return r->id;
  }
  return Insert(self, self->updateList,
                {taskfUpdate | taskfParam, 0, interval, interval, priority, callback, parameter});
}

void taskSvc::RemoveTask(taskSvc* self, taskHandle id) {
  INT32 i = IndexOf(self->clockList, id);
  if (i >= 0) {
    RemoveAt(self, self->clockList, i);
    if (LiveCount(self->clockList) == 0) StopClock(self);
    return;
  }
  i = IndexOf(self->updateList, id);
  if (i >= 0) RemoveAt(self, self->updateList, i);
}

void taskSvc::RemoveTasksFor(taskSvc* self, UINT32 parameter, spCallbackHandle callback) {
  for (ptr32<uArray>* list : {&self->clockList, &self->updateList}) {
    // From the back: an immediate removal moves only records already seen.
    for (INT32 i = *list ? (*list)->numElems - 1 : -1; i >= 0; --i) {
      taskRecord* r = Rec(*list, i);
      if (Live(r) && (r->flags & taskfParam) && r->parameter == parameter &&
          (!callback || r->callback == callback))
        RemoveAt(self, *list, i);
    }
  }
  if (LiveCount(self->clockList) == 0) StopClock(self);
}

taskRecord* taskSvc::GetTask(taskSvc* self, taskHandle id) {
  for (uArray* list : {self->clockList.get(), self->updateList.get()}) {
    INT32 i = IndexOf(list, id);
    if (i >= 0) return Rec(list, i);
  }
  return nullptr;
}

taskHandle taskSvc::EnumTasks(taskSvc* self, taskEnumFunc func, void* user) {
  if (!func) return 0;
  for (ptr32<uArray>* list : {&self->clockList, &self->updateList}) {
    // The array is fetched afresh for each record: the function may add tasks.
    for (INT32 i = 0; *list && i < (*list)->numElems; ++i) {
      taskRecord* r = Rec(*list, i);
      if (!Live(r)) continue;
      taskHandle id = r->id;
      if (!func(r, user)) return id;
    }
  }
  return 0;
}

INT32 taskSvc::RunUpdateTasks(taskSvc* self, UINT32 lowest, UINT32 highest) {
  ServiceHold hold(self);
  return RunList(self, self->updateList, 1, lowest, highest);
}

// The ticks are taken and cleared in one step, so ticks that arrive during
// the run are kept for the next one. A run reached from inside a timer
// callback leaves them counted for the next call.
void taskSvc::RunTimers(taskSvc* self) {
  if (self->running & taskRunClock) return;
  UINT32 ticks = Ticks(self).exchange(0);
  if (ticks == 0) return;
  ServiceHold hold(self);
  INT32 step = ticks > static_cast<UINT32>(INT32_MAX) ? INT32_MAX : static_cast<INT32>(ticks);
  if (RunList(self, self->clockList, step, 0, 0) == 0) {
    StopClock(self);
    Ticks(self).store(0);
  }
}

REAL taskSvc::GetTickSeconds(taskSvc*) { return 0.016f; }

UINT32 taskSvc::StartClock(taskSvc* self) {
  if (self->timerId == 0)
    self->timerId = timeSetEvent(taskTickMs, kTickResolutionMs, TickProc, reinterpret_cast<uintptr_t>(self),
                                 TIME_PERIODIC);
  return self->timerId;
}

// Killing waits for a tick callback in progress, so none touches the service afterwards.
void taskSvc::StopClock(taskSvc* self) {
  if (self->timerId == 0) return;
  timeKillEvent(self->timerId);
  self->timerId = 0;
}

const taskSvcMethods* taskSvc::Methods() {
  static const taskSvcMethods* table = [] {
    taskSvcMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.Release = Release;
    t.AddTimer = AddTimer;
    t.AddTimerEx = AddTimerEx;
    t.AddUpdateTask = AddUpdateTask;
    t.FindOrAddUpdateTask = FindOrAddUpdateTask;
    t.RemoveTask = RemoveTask;
    t.RemoveTasksFor = RemoveTasksFor;
    t.GetTask = GetTask;
    t.EnumTasks = EnumTasks;
    t.RunUpdateTasks = RunUpdateTasks;
    t.RunTimers = RunTimers;
    t.GetTickSeconds = GetTickSeconds;
    t.StartClock = StartClock;
    t.StopClock = StopClock;
    return MakeStaticTable(t);
  }();
  return table;
}

INT32 CreateTaskSvc(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<taskSvc*>(NewService(host, sizeof(taskSvc), taskSvc::Methods()));
  if (!self) return 1;
  self->tickCount = 0;
  self->clockList = nullptr;
  self->updateList = nullptr;
  self->lastId = 0;
  self->timerId = 0;
  self->running = 0;
  *out = self;
  return 0;
}
