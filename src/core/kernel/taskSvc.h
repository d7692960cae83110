// The task service (service 3): clock timers counted in 16 ms ticks of a
// periodic multimedia timer, and update tasks counted in frames and run by
// priority ranges from the frame loop. The timer thread only counts ticks;
// every callback runs on the engine thread inside RunTimers or RunUpdateTasks.
#pragma once

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spService.h"

struct taskSvc;
struct taskRecord;
struct uArray;

// The id of a clock timer or an update task: counted from 1, one counter for
// both lists; 0 is none.
typedef UINT32 taskHandle;

// A task callback: receives the task's parameter (taskfParam) or its record,
// and answers non-zero to stay, 0 to be removed. Records hold it as a
// handle of spCallbackRegistry.
typedef BOOL (*taskCallback)(void* argument);

// The function EnumTasks calls for each record; 0 stops the walk.
typedef BOOL (*taskEnumFunc)(taskRecord* record, void* user);

// Record flags.
constexpr UINT32 taskfUpdate = 1;  // an update task (else a clock timer)
constexpr UINT32 taskfParam = 2;   // the callback receives the parameter, not the record

// A task record (7 words, binding order).
struct taskRecord {
  UINT32 flags;
  taskHandle id;
  INT32 remaining;  // ticks (clock timers) or frames (update tasks) until the next call
  INT32 interval;   // added to remaining after a call that answers non-zero
  UINT32 priority;  // ascending order in the list; 0 for clock timers
  spCallbackHandle callback;
  UINT32 parameter;  // a 32-bit word, often an object's address
};
static_assert(sizeof(taskRecord) == 28);

// The tick period of the clock.
constexpr UINT32 taskTickMs = 16;

// Operations after the 18 of spService (whose Release it replaces), in slot order.
struct taskSvcMethods : spServiceMethods {
  taskHandle (*AddTimer)(taskSvc* self, spCallbackHandle callback, INT32 ticks, UINT32 parameter);
  taskHandle (*AddTimerEx)(taskSvc* self, UINT32 parameter, spCallbackHandle callback, INT32 ticks);
  taskHandle (*AddUpdateTask)(taskSvc* self, spCallbackHandle callback, INT32 interval, UINT32 priority,
                              UINT32 parameter);
  taskHandle (*FindOrAddUpdateTask)(taskSvc* self, UINT32 parameter, spCallbackHandle callback,
                                    INT32 interval, UINT32 priority);
  void (*RemoveTask)(taskSvc* self, taskHandle id);
  void (*RemoveTasksFor)(taskSvc* self, UINT32 parameter, spCallbackHandle callback);
  taskRecord* (*GetTask)(taskSvc* self, taskHandle id);
  taskHandle (*EnumTasks)(taskSvc* self, taskEnumFunc func, void* user);
  INT32 (*RunUpdateTasks)(taskSvc* self, UINT32 lowest, UINT32 highest);
  void (*RunTimers)(taskSvc* self);
  REAL (*GetTickSeconds)(taskSvc* self);
  UINT32 (*StartClock)(taskSvc* self);
  void (*StopClock)(taskSvc* self);
};
// EnumTasks takes a native callback.
SP_NATIVE_SLOT(taskSvcMethods, EnumTasks);
SP_SLOT_LIST(taskSvcMethods, spServiceMethods, AddTimer, AddTimerEx, AddUpdateTask, FindOrAddUpdateTask,
             RemoveTask, RemoveTasksFor, GetTask, EnumTasks, RunUpdateTasks, RunTimers, GetTickSeconds,
             StartClock, StopClock);
constexpr INT32 taskSvcNumMethods = spServiceNumMethods + 13;
static_assert(sizeof(taskSvcMethods) == taskSvcNumMethods * 8);

struct taskSvc : spService {
  UINT32 tickCount;         // ticks counted since the clock timers last ran; the timer thread adds to it
  ptr32<uArray> clockList;  // taskRecord elements, made on first use
  ptr32<uArray> updateList;
  taskHandle lastId;  // the last id given
  UINT32 timerId;     // the periodic timer; 0 while the clock is stopped
  // Not part of the service's binding fields: taskRunClock / taskRunUpdate
  // while that list is being run, so that removals from it are deferred.
  UINT32 running;

  const taskSvcMethods* Ops() const { return static_cast<const taskSvcMethods*>(vtbl.get()); }

  static UINT32 Release(spService* self);

  // Clock timers (priority 0, newest first). AddTimer's callback receives
  // the record and a null callback raises 4; AddTimerEx's receives the parameter.
  static taskHandle AddTimer(taskSvc* self, spCallbackHandle callback, INT32 ticks, UINT32 parameter);
  static taskHandle AddTimerEx(taskSvc* self, UINT32 parameter, spCallbackHandle callback, INT32 ticks);
  // Update tasks; a null callback (AddUpdateTask) or an interval below 1 raises 4.
  static taskHandle AddUpdateTask(taskSvc* self, spCallbackHandle callback, INT32 interval, UINT32 priority,
                                  UINT32 parameter);
  // The update task with this parameter (and callback, unless 0) whose
  // callback receives the parameter, or a new one.
  static taskHandle FindOrAddUpdateTask(taskSvc* self, UINT32 parameter, spCallbackHandle callback,
                                        INT32 interval, UINT32 priority);
  static void RemoveTask(taskSvc* self, taskHandle id);
  // Removes the tasks of both lists that receive this parameter (with this
  // callback, or any when 0).
  static void RemoveTasksFor(taskSvc* self, UINT32 parameter, spCallbackHandle callback);
  // The record (valid until the list next grows), or null.
  static taskRecord* GetTask(taskSvc* self, taskHandle id);
  // Clock list first; answers the id of the record whose call answered 0, or 0.
  static taskHandle EnumTasks(taskSvc* self, taskEnumFunc func, void* user);
  // One frame of the update tasks of lowest..highest (all when lowest is 0);
  // answers the number of update tasks left.
  static INT32 RunUpdateTasks(taskSvc* self, UINT32 lowest, UINT32 highest);
  static void RunTimers(taskSvc* self);
  static REAL GetTickSeconds(taskSvc* self);
  static UINT32 StartClock(taskSvc* self);
  static void StopClock(taskSvc* self);

  static const taskSvcMethods* Methods();
};
static_assert(sizeof(taskSvc) == 36);

constexpr UINT32 taskRunClock = 1;
constexpr UINT32 taskRunUpdate = 2;

// The factory of service 3: the service with one reference and empty lists.
INT32 CreateTaskSvc(spInstance* host, void** out);
