// The task service under the fake clock: clock timers counted in ticks that
// the periodic timer adds as the test advances the clock, update tasks run
// by priority ranges, the order among equal priorities, lists changed by the
// callbacks that run from them, and callback handles that name no function.
#include "core/kernel/taskSvc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "engine/EngineConfiguration.h"
#include "platform/Clock.h"
#include "platform/win/MultimediaTimer.h"
#include "support/TestHost.h"

// offsetof on the derived engine structures: GCC lays them out as plain structures.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// What the scripted callbacks saw, in call order: the label of each call (the
// task's parameter), and for record callbacks the record they received.
std::vector<UINT32> g_taskCalls;
std::vector<taskRecord> g_records;
// What a labelled call does and answers; TRUE when no action is set.
std::map<UINT32, std::function<BOOL()>> g_actions;
INT32 g_wrongKindCalls = 0;

BOOL Answer(UINT32 label) {
  g_taskCalls.push_back(label);
  auto it = g_actions.find(label);
  return it == g_actions.end() ? TRUE : it->second();
}

// A callback that receives the task's parameter.
BOOL ByParameter(void* argument) {
  return Answer(static_cast<UINT32>(reinterpret_cast<uintptr_t>(argument)));
}

// A callback that receives the task's record.
BOOL ByRecord(void* argument) {
  auto* record = static_cast<taskRecord*>(argument);
  g_records.push_back(*record);
  return Answer(record->parameter);
}

BOOL AlsoByParameter(void* argument) { return ByParameter(argument); }

// A record callback that grows its own list (the array may move) and then
// changes its record.
taskSvc* g_svc = nullptr;
BOOL GrowThenEditRecord(void* argument) {
  for (INT32 i = 0; i < 40; ++i)
    g_svc->Ops()->AddTimerEx(g_svc, 0, spCallbackRegistry::Register(&ByParameter), 100);
  auto* r = static_cast<taskRecord*>(argument);
  r->interval = 4;
  r->parameter = 9;
  return TRUE;
}

// A registered function of another type: a task must never call it.
void WrongKind(INT32) { ++g_wrongKindCalls; }

class TaskTest : public testing::Test {
 protected:
  TaskTest() {
    platform::SetFakeClock(100000);
    g_taskCalls.clear();
    g_records.clear();
    g_actions.clear();
    g_wrongKindCalls = 0;
    void* out = nullptr;
    EXPECT_EQ(CreateTaskSvc(host_.host(), &out), 0);
    svc_ = static_cast<taskSvc*>(out);
  }
  ~TaskTest() override {
    if (svc_) svc_->vtbl->Release(svc_);
    platform::ClearFakeClock();
  }

  const taskSvcMethods* ops() const { return svc_->Ops(); }
  // Advances the fake clock by n ticks of 16 ms; the periodic timer counts them.
  void Tick(INT32 n = 1) {
    platform::AdvanceFakeClock(n * taskTickMs);
    platform::RunDueTimers();
  }
  std::vector<UINT32> Calls() {
    std::vector<UINT32> c = g_taskCalls;
    g_taskCalls.clear();
    return c;
  }
  // The ids of every record, as EnumTasks visits them.
  std::vector<taskHandle> Ids() {
    std::vector<taskHandle> ids;
    ops()->EnumTasks(
        svc_,
        [](taskRecord* r, void* user) -> BOOL {
          static_cast<std::vector<taskHandle>*>(user)->push_back(r->id);
          return TRUE;
        },
        &ids);
    return ids;
  }
  taskHandle AddUpdate(UINT32 label, UINT32 priority, INT32 interval = 1) {
    return ops()->FindOrAddUpdateTask(svc_, label, byParameter_, interval, priority);
  }

  TestHost host_;
  taskSvc* svc_ = nullptr;
  spCallbackHandle byParameter_ = spCallbackRegistry::Register(&ByParameter);
  spCallbackHandle byRecord_ = spCallbackRegistry::Register(&ByRecord);
};

TEST_F(TaskTest, LayoutAndSlotOrder) {
  EXPECT_EQ(offsetof(taskRecord, flags), 0u);
  EXPECT_EQ(offsetof(taskRecord, remaining), 8u);
  EXPECT_EQ(offsetof(taskRecord, callback), 20u);
  EXPECT_EQ(offsetof(taskRecord, parameter), 24u);
  EXPECT_EQ(offsetof(taskSvc, tickCount), 12u);
  EXPECT_EQ(offsetof(taskSvc, clockList), 16u);
  EXPECT_EQ(offsetof(taskSvc, updateList), 20u);
  EXPECT_EQ(offsetof(taskSvc, lastId), 24u);
  EXPECT_EQ(offsetof(taskSvc, timerId), 28u);
  EXPECT_EQ(offsetof(taskSvcMethods, AddTimer), 18u * 8);
  EXPECT_EQ(offsetof(taskSvcMethods, FindOrAddUpdateTask), 21u * 8);
  EXPECT_EQ(offsetof(taskSvcMethods, EnumTasks), 25u * 8);
  EXPECT_EQ(offsetof(taskSvcMethods, StopClock), 30u * 8);
  EXPECT_EQ(ops()->Release, &taskSvc::Release);
  EXPECT_EQ(ops()->GetInst, spService::BaseMethods().GetInst);
  EXPECT_FLOAT_EQ(ops()->GetTickSeconds(svc_), 0.016f);
  EXPECT_EQ(AuthoringFactoryTable().factory[spSvcTASK], &CreateTaskSvc);
}

TEST_F(TaskTest, MissingCallbackOrIntervalBelowOneRaisesFour) {
  struct Case {
    const char* what;
    std::function<void(taskSvc*)> add;
  };
  const Case cases[] = {
      {"AddTimer without callback", [](taskSvc* s) { s->Ops()->AddTimer(s, 0, 5, 1); }},
      {"AddUpdateTask without callback", [](taskSvc* s) { s->Ops()->AddUpdateTask(s, 0, 1, 1, 1); }},
      {"AddUpdateTask interval 0", [this](taskSvc* s) { s->Ops()->AddUpdateTask(s, byRecord_, 0, 1, 1); }},
      {"FindOrAddUpdateTask interval -1",
       [this](taskSvc* s) { s->Ops()->FindOrAddUpdateTask(s, 1, byParameter_, -1, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RaisedCode([&] { c.add(svc_); }), exErrInvalidParam);
  }
  EXPECT_TRUE(Ids().empty());
  EXPECT_EQ(svc_->timerId, 0u);
}

TEST_F(TaskTest, TimerAddedAfterCountedTicksIsNotCutShort) {
  ops()->AddTimerEx(svc_, 1, byParameter_, 1000);  // starts the clock
  ASSERT_NE(svc_->timerId, 0u);
  Tick(2);
  EXPECT_EQ(svc_->tickCount, 2u);
  ops()->AddTimerEx(svc_, 2, byParameter_, 3);
  for (INT32 tick = 1; tick <= 3; ++tick) {
    Tick();
    ops()->RunTimers(svc_);
    EXPECT_EQ(svc_->tickCount, 0u);
    EXPECT_EQ(Calls(), tick == 3 ? std::vector<UINT32>{2} : std::vector<UINT32>{}) << "tick " << tick;
  }
}

TEST_F(TaskTest, TimerFiresEveryIntervalUntilItAnswersZeroThenTheClockStops) {
  taskHandle id = ops()->AddTimer(svc_, byRecord_, 5, 7);
  std::vector<INT32> fired;
  for (INT32 tick = 1; tick <= 15; ++tick) {
    Tick();
    ops()->RunTimers(svc_);
    if (!Calls().empty()) fired.push_back(tick);
  }
  EXPECT_EQ(fired, (std::vector<INT32>{5, 10, 15}));
  ASSERT_FALSE(g_records.empty());
  EXPECT_EQ(g_records[0].id, id);
  EXPECT_EQ(g_records[0].flags, 0u);
  EXPECT_EQ(g_records[0].interval, 5);
  EXPECT_EQ(g_records[0].remaining, 0);

  // Several ticks in one run step the timer once, by all of them.
  Tick(7);
  ops()->RunTimers(svc_);
  EXPECT_EQ(Calls(), std::vector<UINT32>{7});
  EXPECT_EQ(ops()->GetTask(svc_, id)->remaining, 3);  // 5 - 7 + 5

  g_actions[7] = [] { return FALSE; };
  Tick(3);
  ops()->RunTimers(svc_);
  EXPECT_EQ(Calls(), std::vector<UINT32>{7});
  EXPECT_EQ(ops()->GetTask(svc_, id), nullptr);
  EXPECT_EQ(svc_->timerId, 0u);
  Tick(3);
  EXPECT_EQ(svc_->tickCount, 0u);  // a stopped clock counts nothing
}

TEST_F(TaskTest, ChangesToTheRecordACallbackReceivesAreKept) {
  g_svc = svc_;
  taskHandle id = ops()->AddTimer(svc_, spCallbackRegistry::Register(&GrowThenEditRecord), 1, 3);
  Tick();
  ops()->RunTimers(svc_);
  taskRecord* r = ops()->GetTask(svc_, id);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->interval, 4);
  EXPECT_EQ(r->parameter, 9u);
  EXPECT_EQ(r->remaining, 4);  // 0 after the tick, then the new interval
  EXPECT_EQ(Ids().size(), 41u);
}

TEST_F(TaskTest, ClockTimersRunNewestFirstAndAddedOnesWaitForTheNextRun) {
  ops()->AddTimerEx(svc_, 1, byParameter_, 1);
  ops()->AddTimerEx(svc_, 2, byParameter_, 1);
  g_actions[2] = [this] {
    ops()->AddTimerEx(svc_, 3, byParameter_, 1);
    g_actions.erase(2);
    return TRUE;
  };
  Tick();
  ops()->RunTimers(svc_);
  EXPECT_EQ(Calls(), (std::vector<UINT32>{2, 1}));
  Tick();
  ops()->RunTimers(svc_);
  EXPECT_EQ(Calls(), (std::vector<UINT32>{3, 2, 1}));
}

TEST_F(TaskTest, UpdateTasksRunByPriorityRange) {
  AddUpdate(1, 0x8000);
  AddUpdate(2, 0x18000);
  struct Case {
    UINT32 lowest, highest;
    std::vector<UINT32> runs;
  };
  const Case cases[] = {
      {0x10000, 0x1FFFF, {2}},  // the frame pump
      {1, 0xFFFF, {1}},         // the host after the frame
      {0, 0, {1, 2}},           // lowest 0: all of them
      {0, 5, {1, 2}},          {0x9000, 0x17FFF, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lowest << ".." << c.highest);
    EXPECT_EQ(ops()->RunUpdateTasks(svc_, c.lowest, c.highest), 2);
    EXPECT_EQ(Calls(), c.runs);
  }
}

TEST_F(TaskTest, AscendingPriorityNewestFirstAmongEqualsAndIntervalsInFrames) {
  AddUpdate(1, 5);
  AddUpdate(2, 3);
  AddUpdate(3, 5);
  AddUpdate(4, 1);
  ops()->AddUpdateTask(svc_, byRecord_, 3, 9, 5);
  EXPECT_EQ(Ids(), (std::vector<taskHandle>{4, 2, 3, 1, 5}));
  std::vector<std::vector<UINT32>> frames;
  for (INT32 frame = 0; frame < 3; ++frame) {
    ops()->RunUpdateTasks(svc_, 0, 0);
    frames.push_back(Calls());
  }
  EXPECT_EQ(frames[0], (std::vector<UINT32>{4, 2, 3, 1}));
  EXPECT_EQ(frames[2], (std::vector<UINT32>{4, 2, 3, 1, 5}));  // every third frame
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].flags, taskfUpdate);
  EXPECT_EQ(g_records[0].priority, 9u);
}

TEST_F(TaskTest, IdsCountFromOneAcrossBothLists) {
  EXPECT_EQ(ops()->AddTimer(svc_, byRecord_, 5, 0), 1u);
  EXPECT_EQ(ops()->AddUpdateTask(svc_, byRecord_, 1, 1, 0), 2u);
  EXPECT_EQ(ops()->AddTimerEx(svc_, 0, byParameter_, 5), 3u);
  EXPECT_EQ(AddUpdate(0, 1), 4u);
  EXPECT_EQ(Ids(), (std::vector<taskHandle>{3, 1, 4, 2}));  // clock list first, newest first
  EXPECT_EQ(ops()->GetTask(svc_, 2)->flags, taskfUpdate);
  EXPECT_EQ(ops()->GetTask(svc_, 4)->flags, taskfUpdate | taskfParam);
  EXPECT_EQ(ops()->GetTask(svc_, 3)->flags, taskfParam);
  EXPECT_EQ(ops()->GetTask(svc_, 99), nullptr);
}

TEST_F(TaskTest, FindOrAddUpdateTaskReusesTheTaskOfParameterAndCallback) {
  taskHandle id = AddUpdate(7, 0x18000);
  EXPECT_EQ(AddUpdate(7, 0x18000), id);
  EXPECT_EQ(ops()->FindOrAddUpdateTask(svc_, 7, 0, 1, 0x18000), id);  // any callback
  spCallbackHandle other = spCallbackRegistry::Register(&AlsoByParameter);
  taskHandle second = ops()->FindOrAddUpdateTask(svc_, 7, other, 1, 0x18000);
  EXPECT_NE(second, id);
  // A task whose callback receives its record is not one to reuse.
  taskHandle byRecord = ops()->AddUpdateTask(svc_, byRecord_, 1, 1, 8);
  EXPECT_NE(AddUpdate(8, 1), byRecord);
  EXPECT_EQ(Ids().size(), 4u);
}

TEST_F(TaskTest, RemovingTasks) {
  taskHandle timer = ops()->AddTimerEx(svc_, 7, byParameter_, 5);
  taskHandle recordTimer = ops()->AddTimer(svc_, byRecord_, 5, 7);
  taskHandle task = AddUpdate(7, 1);
  taskHandle other = AddUpdate(8, 1);
  spCallbackHandle alt = spCallbackRegistry::Register(&AlsoByParameter);
  taskHandle altTask = ops()->FindOrAddUpdateTask(svc_, 7, alt, 1, 1);

  ops()->RemoveTask(svc_, 999);  // in no list: nothing
  ops()->RemoveTask(svc_, 0);
  EXPECT_EQ(Ids().size(), 5u);

  ops()->RemoveTasksFor(svc_, 7, alt);  // only that callback
  EXPECT_EQ(ops()->GetTask(svc_, altTask), nullptr);
  EXPECT_NE(ops()->GetTask(svc_, task), nullptr);
  ops()->RemoveTasksFor(svc_, 7, 0);  // any callback, both lists, parameter tasks only
  EXPECT_EQ(Ids(), (std::vector<taskHandle>{recordTimer, other}));
  EXPECT_EQ(ops()->GetTask(svc_, timer), nullptr);
  EXPECT_NE(svc_->timerId, 0u);

  ops()->RemoveTask(svc_, recordTimer);  // the last clock timer
  EXPECT_EQ(svc_->timerId, 0u);
  EXPECT_EQ(Ids(), std::vector<taskHandle>{other});
}

TEST_F(TaskTest, EnumTasksStopsAtTheFirstZeroAnswer) {
  ops()->AddTimerEx(svc_, 0, byParameter_, 5);
  AddUpdate(1, 1);
  AddUpdate(2, 2);
  struct Stop {
    taskHandle at;
    INT32 visited;
  };
  for (taskHandle at : {1u, 3u, 0u}) {
    Stop stop{at, 0};
    taskHandle answer = ops()->EnumTasks(
        svc_,
        [](taskRecord* r, void* user) -> BOOL {
          auto* s = static_cast<Stop*>(user);
          ++s->visited;
          return r->id != s->at;
        },
        &stop);
    EXPECT_EQ(answer, at);
    EXPECT_EQ(stop.visited, at == 0 ? 3 : static_cast<INT32>(at));
  }
}

// A task list that its callbacks change while it runs: every task that was
// there when the run began and was not removed runs exactly once; removed
// ones do not run afterwards; added ones (enough to move the array) wait for
// the next run; a task may remove itself.
TEST_F(TaskTest, CallbacksChangingTheRunningListLeaveEveryOtherTaskRunOnce) {
  taskHandle a = AddUpdate(1, 10);
  taskHandle b = AddUpdate(2, 20);
  AddUpdate(3, 30);
  taskHandle d = AddUpdate(4, 40);
  AddUpdate(5, 50);
  g_actions[2] = [&] {
    ops()->RemoveTask(svc_, d);  // not run yet
    ops()->RemoveTask(svc_, a);  // already run
    for (UINT32 i = 0; i < 20; ++i) {
      AddUpdate(100 + i, 5);   // in front of the running task
      AddUpdate(200 + i, 45);  // behind it
    }
    ops()->RemoveTask(svc_, b);  // itself
    return TRUE;
  };
  g_actions[3] = [&] {
    ops()->RemoveTasksFor(svc_, 5, 0);  // a later task, through its parameter
    EXPECT_EQ(ops()->GetTask(svc_, d), nullptr);
    return TRUE;
  };
  EXPECT_EQ(ops()->RunUpdateTasks(svc_, 0, 0), 41);
  EXPECT_EQ(Calls(), (std::vector<UINT32>{1, 2, 3}));
  g_actions.clear();

  ops()->RunUpdateTasks(svc_, 0, 0);
  std::vector<UINT32> expected;
  for (UINT32 i = 20; i-- > 0;) expected.push_back(100 + i);
  expected.push_back(3);
  for (UINT32 i = 20; i-- > 0;) expected.push_back(200 + i);
  EXPECT_EQ(Calls(), expected);
}

TEST_F(TaskTest, ATaskAnsweringZeroIsRemovedAndTheWalkGoesOn) {
  AddUpdate(1, 1);
  AddUpdate(2, 2);
  AddUpdate(3, 3);
  g_actions[1] = [] { return FALSE; };
  g_actions[2] = [&] {
    AddUpdate(4, 2);  // same priority: in front of the running task
    return FALSE;
  };
  EXPECT_EQ(ops()->RunUpdateTasks(svc_, 0, 0), 2);
  EXPECT_EQ(Calls(), (std::vector<UINT32>{1, 2, 3}));
  ops()->RunUpdateTasks(svc_, 0, 0);
  EXPECT_EQ(Calls(), (std::vector<UINT32>{4, 3}));
}

TEST_F(TaskTest, ARunReachedFromItsOwnCallbacksDoesNothing) {
  AddUpdate(1, 1);
  AddUpdate(2, 2);
  g_actions[1] = [&] {
    EXPECT_EQ(ops()->RunUpdateTasks(svc_, 0, 0), 2);
    return TRUE;
  };
  ops()->AddTimerEx(svc_, 3, byParameter_, 1);
  g_actions[3] = [&] {
    Tick();
    ops()->RunTimers(svc_);  // the tick waits for the next run
    return TRUE;
  };
  ops()->RunUpdateTasks(svc_, 0, 0);
  EXPECT_EQ(Calls(), (std::vector<UINT32>{1, 2}));
  Tick();
  ops()->RunTimers(svc_);
  EXPECT_EQ(Calls(), std::vector<UINT32>{3});
  EXPECT_EQ(svc_->tickCount, 1u);
  g_actions.erase(3);
  ops()->RunTimers(svc_);
  EXPECT_EQ(Calls(), std::vector<UINT32>{3});
}

TEST_F(TaskTest, AnErrorRaisedByACallbackEndsTheRunCleanly) {
  AddUpdate(1, 1);
  taskHandle second = AddUpdate(2, 2);
  g_actions[1] = [&] {
    ops()->RemoveTask(svc_, second);
    exTHROW(exErrReadFailed);
    return TRUE;
  };
  EXPECT_EQ(RaisedCode([&] { ops()->RunUpdateTasks(svc_, 0, 0); }), exErrReadFailed);
  EXPECT_EQ(svc_->running, 0u);
  EXPECT_EQ(Ids(), std::vector<taskHandle>{1});
  g_actions.clear();
  Calls();
  ops()->RunUpdateTasks(svc_, 0, 0);
  EXPECT_EQ(Calls(), std::vector<UINT32>{1});
}

TEST_F(TaskTest, ACallbackMayReleaseTheServiceItRunsFrom) {
  AddUpdate(1, 1);
  AddUpdate(2, 2);
  ops()->AddTimerEx(svc_, 3, byParameter_, 1);
  g_actions[1] = [&] {
    svc_->vtbl->Release(svc_);  // the last reference but the run's own
    svc_ = nullptr;
    return TRUE;
  };
  taskSvc* svc = svc_;
  svc->Ops()->RunUpdateTasks(svc, 0, 0);
  EXPECT_EQ(Calls(), (std::vector<UINT32>{1, 2}));
  EXPECT_EQ(platform::RunDueTimers(), 0);  // the clock went with the service
  platform::AdvanceFakeClock(100);
  EXPECT_EQ(platform::RunDueTimers(), 0);
}

TEST_F(TaskTest, UnknownCallbackHandlesAreNeverCalled) {
  spCallbackHandle wrongKind = spCallbackRegistry::Register(&WrongKind);
  ASSERT_NE(wrongKind, 0u);
  const spCallbackHandle handles[] = {0x7FFFFFFF, spCallbackRegistry::kCapacity + 1, wrongKind};
  for (spCallbackHandle h : handles) ops()->AddUpdateTask(svc_, h, 1, 1, 1);
  AddUpdate(2, 2);
  // Content overwrites a record's callback word.
  taskHandle overwritten = ops()->AddTimer(svc_, byRecord_, 1, 3);
  ops()->GetTask(svc_, overwritten)->callback = 0xDEADBEEF;
  // FindOrAddUpdateTask raises nothing for a missing callback.
  ops()->FindOrAddUpdateTask(svc_, 4, 0, 1, 1);

  EXPECT_EQ(ops()->RunUpdateTasks(svc_, 0, 0), 1);  // unknown handles answer FALSE: removed
  Tick();
  ops()->RunTimers(svc_);
  EXPECT_EQ(Calls(), std::vector<UINT32>{2});
  EXPECT_EQ(g_wrongKindCalls, 0);
  EXPECT_EQ(ops()->GetTask(svc_, overwritten), nullptr);
  EXPECT_EQ(svc_->timerId, 0u);
}

TEST_F(TaskTest, TheLastReleaseStopsTheClockAndFreesTheLists) {
  ops()->AddTimerEx(svc_, 1, byParameter_, 1);
  AddUpdate(2, 1);
  UINT32 timer = svc_->timerId;
  ASSERT_NE(timer, 0u);
  svc_->vtbl->AddRef(svc_);
  EXPECT_EQ(svc_->vtbl->Release(svc_), 1u);
  EXPECT_EQ(svc_->timerId, timer);
  EXPECT_EQ(svc_->vtbl->Release(svc_), 0u);
  svc_ = nullptr;
  EXPECT_EQ(timeKillEvent(timer), MMSYSERR_INVALPARAM);  // already killed
}

// The periodic timer on its own thread against the real clock: its ticks
// reach the engine thread's RunTimers.
TEST(TaskRealClock, TicksFromTheTimerThreadReachRunTimers) {
  platform::ClearFakeClock();
  TestHost host;
  void* out = nullptr;
  ASSERT_EQ(CreateTaskSvc(host.host(), &out), 0);
  auto* svc = static_cast<taskSvc*>(out);
  g_taskCalls.clear();
  g_actions.clear();
  svc->Ops()->AddTimerEx(svc, 1, spCallbackRegistry::Register(&ByParameter), 2);
  for (INT32 i = 0; i < 10000 && g_taskCalls.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    svc->Ops()->RunTimers(svc);
  }
  EXPECT_FALSE(g_taskCalls.empty());
  svc->vtbl->Release(svc);
}

}  // namespace
