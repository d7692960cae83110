// Geometry's events, update registration and commands: the walk of key,
// mouse and rollover events up a three-level tree of test geometries under
// a test world, the view's mouse capture, a handler's error passing through
// with the script stack restored, the update task of a geometry with a
// task or an overridden OnUpdate (native or script), and commands to the
// task, a named sub-task, or the geometry's DoPlay.
#include "core/scene/geometry/GeometryEvents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/spObjRefTable.h"
#include "core/render/cvRender.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/text/scKeywords.h"
#include "support/ScriptTestClass.h"
#include "support/TaskProbes.h"

namespace gevents_test {

// What the handlers of the test classes did, and what they are to do.
struct EventsScript {
  std::vector<std::string> log;
  Geometry* answering = nullptr;  // this geometry's handlers answer TRUE
  Geometry* capturer = nullptr;   // this geometry's OnClick sets the capture cell
  Geometry* raiser = nullptr;     // this geometry's handlers raise kRaised
  BOOL taskTakesEvents = FALSE;
  INT32 taskUpdates = 0;
  BOOL played = FALSE;
  BOOL* cell = nullptr;  // the capture cell OnClick was given last
};
EventsScript g_events;
constexpr INT32 kRaised = exErrPluginVersion;

std::string Label(Object* o) {
  CHAR name[kIdentSize] = {};
  o->Ops()->GetName(o, name);
  return name;
}

BOOL Handle(Geometry* self, const std::string& what) {
  g_events.log.push_back(Label(self) + " " + what);
  if (self == g_events.raiser) exTHROW(kRaised);
  return self == g_events.answering;
}
std::string At(INT32 x, INT32 y) { return std::to_string(x) + "," + std::to_string(y); }

BOOL EvClick(Geometry* self, INT32 x, INT32 y, BOOL* capture) {
  g_events.cell = capture;
  if (self == g_events.capturer) *capture = TRUE;
  return Handle(self, "Click " + At(x, y));
}
BOOL EvUnClick(Geometry* self, INT32 x, INT32 y) { return Handle(self, "UnClick " + At(x, y)); }
BOOL EvDblClick(Geometry* self, INT32 x, INT32 y) { return Handle(self, "DblClick " + At(x, y)); }
BOOL EvDrag(Geometry* self, INT32 x, INT32 y) { return Handle(self, "Drag " + At(x, y)); }
BOOL EvRollStart(Geometry* self, INT32 x, INT32 y) { return Handle(self, "RollStart " + At(x, y)); }
BOOL EvRollStop(Geometry* self, INT32 x, INT32 y) { return Handle(self, "RollStop " + At(x, y)); }
BOOL EvKeyDown(Geometry* self, INT32 key) { return Handle(self, "KeyDown " + std::to_string(key)); }
BOOL EvUpdate(Object*) { return TRUE; }
BOOL EvDoPlay(Geometry*, Package*, KeywordVal*, fiFile*) { return g_events.played = TRUE; }

template <class Methods>
void FillEventHandlers(Methods& t) {
  t.OnClick = EvClick;
  t.OnUnClick = EvUnClick;
  t.OnDblClick = EvDblClick;
  t.OnDrag = EvDrag;
  t.OnRollStart = EvRollStart;
  t.OnRollStop = EvRollStop;
  t.OnKeyDown = EvKeyDown;
}

// A geometry whose handlers log and answer as g_events says.
spClass* EvGeomClass() {
  static spClass* cls = [] {
    GeometryMethods t = *Geometry::Methods();
    FillEventHandlers(t);
    return spClass::Create(MakeStaticTable(t), "EvGeom", "Geometry", sizeof(Geometry), nullptr);
  }();
  return cls;
}

// A geometry that overrides OnUpdate and DoPlay only.
spClass* EvTickerClass() {
  static spClass* cls = [] {
    GeometryMethods t = *Geometry::Methods();
    t.OnUpdate = EvUpdate;
    t.DoPlay = EvDoPlay;
    return spClass::Create(MakeStaticTable(t), "EvTicker", "Geometry", sizeof(Geometry), nullptr);
  }();
  return cls;
}

// A world (252 bytes) that keeps its last rollover object after Geometry's fields.
struct EvWorld : Geometry {
  ptr32<Geometry> lastRollover;
  UINT32 unused;
};
static_assert(sizeof(EvWorld) == 252);
Geometry* EvGetLastRollover(World* self) { return reinterpret_cast<EvWorld*>(self)->lastRollover; }
void EvSetLastRollover(World* self, Geometry* g) { reinterpret_cast<EvWorld*>(self)->lastRollover = g; }

spClass* EvWorldClass() {
  static spClass* cls = [] {
    WorldMethods t{};
    static_cast<GeometryMethods&>(t) = *Geometry::Methods();
    FillEventHandlers(t);
    t.GetLastRolloverGeom = EvGetLastRollover;
    t.SetLastRolloverGeom = EvSetLastRollover;
    return spClass::Create(MakeStaticTable(t), "EvWorld", "World", sizeof(EvWorld), nullptr);
  }();
  return cls;
}

// A task that logs its commands and detach, counts its updates and takes
// events as g_events says.
BOOL TaskOnEvent(BeTask*, INT32, EventArgs*) { return g_events.taskTakesEvents; }
BOOL TaskOnUpdate(Object*) {
  ++g_events.taskUpdates;
  return TRUE;
}
BOOL TaskOnCommand(Object* self, const CHAR* command, Package*, KeywordVal*, fiFile*) {
  g_events.log.push_back(Label(self) + " " + command);
  return TRUE;
}
void TaskOnTaskAttach(BeTask*, BeTask*, Geometry*) {}
void TaskOnTaskDetach(BeTask* self) { g_events.log.push_back(Label(self) + " detached"); }

spClass* EvTaskClass() {
  static spClass* cls = [] {
    BeTaskMethods t{};
    static_cast<ObjectMethods&>(t) = *Object::Methods();
    t.OnUpdate = TaskOnUpdate;
    t.OnCommand = TaskOnCommand;
    t.OnTaskAttach = TaskOnTaskAttach;
    t.OnTaskDetach = TaskOnTaskDetach;
    t.OnEvent = TaskOnEvent;
    return spClass::Create(MakeStaticTable(t), "EvTask", "BeTask", sizeof(BeTask), nullptr);
  }();
  return cls;
}

// A whole host with the registered classes, a view and a reference table;
// the tree root (a world) > mid > leaf, with other beside leaf.
class GeometryEventsTest : public testing::Test {
 public:
  GeometryEventsTest() {
    g_events = EventsScript{};
    spClassTable* t = h_.classes();
    EvGeomClass()->superClass = GeometryClass();
    EvTickerClass()->superClass = GeometryClass();
    EvWorldClass()->superClass = t->Ops()->FindClassByName(t, "World");
    EvTaskClass()->superClass = BeTaskClass();
    spClass* tables = spObjRefTableClassDesc();
    tables->vtbl->New(tables, pool());
    view_ = static_cast<cvRender*>(pool()->vtbl->Alloc(pool(), sizeof(cvRender), 0));
    std::memset(static_cast<void*>(view_), 0, sizeof(cvRender));
    h_.host()->view = view_;
    root_ = New(EvWorldClass(), "root");
    mid_ = New(EvGeomClass(), "mid");
    leaf_ = New(EvGeomClass(), "leaf");
    other_ = New(EvGeomClass(), "other");
    mid_->Ops()->Attach(mid_, root_);
    leaf_->Ops()->Attach(leaf_, mid_);
    other_->Ops()->Append(other_, leaf_);
  }
  ~GeometryEventsTest() override { h_.host()->view = nullptr; }

  Pool* pool() const { return h_.pool(); }
  template <class T = Geometry>
  T* New(spClass* cls, const CHAR* name) {
    auto* o = reinterpret_cast<T*>(cls->vtbl->New(cls, pool()));
    o->Ops()->SetName(o, name);
    return o;
  }
  // The leaf's OnEvent for an event of type at (x, y) with value.
  BOOL Send(INT32 type, INT32 x = 3, INT32 y = -4, UINT32 value = 0) {
    frEvent ev{};
    ev.type = type;
    ev.value = value;
    ev.mouseX = static_cast<INT16>(x);
    ev.mouseY = static_cast<INT16>(y);
    return leaf_->Ops()->OnEvent(leaf_, static_cast<INT32>(LowWord(&ev)), nullptr);
  }
  std::vector<std::string> Log() {
    std::vector<std::string> log;
    log.swap(g_events.log);
    return log;
  }
  EvWorld* World() { return static_cast<EvWorld*>(root_); }

  ScriptMachineHost h_;
  cvRender* view_ = nullptr;
  Geometry *root_, *mid_, *leaf_, *other_;
};

TEST_F(GeometryEventsTest, EventsWalkUpToTheFirstHandler) {
  ASSERT_TRUE(IsGeometry(root_));
  struct Kind {
    INT32 type;
    std::string call;  // as logged
  };
  const Kind kinds[] = {
      {frKEY, "KeyDown 97"}, {frCLICK, "Click 3,-4"}, {frDRAG, "Drag 3,-4"}, {frDOUBLE, "DblClick 3,-4"}};
  struct Row {
    Geometry* GeometryEventsTest::*answering;  // null: nobody answers
    INT32 visited;                             // leaf, mid, root in this order
  };
  const Row rows[] = {
      {&GeometryEventsTest::leaf_, 1},
      {&GeometryEventsTest::mid_, 2},
      {&GeometryEventsTest::root_, 3},
      {nullptr, 3},
  };
  const std::string levels[] = {"leaf", "mid", "root"};
  for (const Kind& kind : kinds)
    for (const Row& row : rows) {
      g_events.answering = row.answering ? this->*row.answering : nullptr;
      std::vector<std::string> want;
      for (INT32 i = 0; i < row.visited; ++i) want.push_back(levels[i] + " " + kind.call);
      EXPECT_EQ(Send(kind.type, 3, -4, 'a'), row.answering != nullptr) << kind.call << " " << row.visited;
      EXPECT_EQ(Log(), want);
    }
  EXPECT_EQ(view_->GetCapture(), nullptr);  // no OnClick set the cell
  // Types without a walk.
  g_events.answering = leaf_;
  for (INT32 type : {frNULL, frKEYUP, frIDLE}) EXPECT_FALSE(Send(type));
  EXPECT_TRUE(Log().empty());
}

TEST_F(GeometryEventsTest, ClickCapturesOnlyWithTheCellSet) {
  // The leaf sets the cell but does not answer: the cell starts FALSE again for mid.
  g_events.capturer = leaf_;
  g_events.answering = mid_;
  EXPECT_TRUE(Send(frCLICK));
  EXPECT_EQ(view_->GetCapture(), nullptr);
  g_events.capturer = mid_;
  EXPECT_TRUE(Send(frCLICK));
  EXPECT_EQ(view_->GetCapture(), mid_);
  Log();
  // The cell lay on the script stack, which is back where it was.
  ScriptSvc* svc = h_.svc();
  EXPECT_EQ(reinterpret_cast<UINT8*>(g_events.cell), svc->stackBase + kScriptStackTop - 4);
  EXPECT_EQ(svc->stackPtr.get(), svc->stackBase + kScriptStackTop);

  // The unclick reaches the captured mid, which answers FALSE: handled, cleared.
  g_events.answering = nullptr;
  EXPECT_TRUE(Send(frUNCLICK, 5, 6));
  EXPECT_EQ(Log(), (std::vector<std::string>{"leaf UnClick 5,6", "mid UnClick 5,6"}));
  EXPECT_EQ(view_->GetCapture(), nullptr);
  EXPECT_FALSE(Send(frUNCLICK, 5, 6));  // nothing captured: the walk ends unhandled
  EXPECT_EQ(Log().size(), 3u);
}

TEST_F(GeometryEventsTest, RolloverThroughTheWorldsLastObject) {
  struct Row {
    Geometry* GeometryEventsTest::*last;       // before; null: none
    Geometry* GeometryEventsTest::*answering;  // null: nobody
    BOOL answer;
    std::vector<std::string> log;
    Geometry* GeometryEventsTest::*lastAfter;
  };
  using T = GeometryEventsTest;
  const Row rows[] = {
      // The leaf takes it; there was no last object.
      {nullptr, &T::leaf_, TRUE, {"leaf RollStart 3,-4"}, &T::leaf_},
      // The rollover stays on the leaf: nothing is sent.
      {&T::leaf_, &T::leaf_, TRUE, {}, &T::leaf_},
      // The walk reaches the last object (mid) before any handler.
      {&T::mid_, &T::root_, TRUE, {"leaf RollStart 3,-4"}, &T::mid_},
      // Mid takes it from the root, which is told.
      {&T::root_,
       &T::mid_,
       TRUE,
       {"leaf RollStart 3,-4", "mid RollStart 3,-4", "root RollStop 3,-4"},
       &T::mid_},
      // Nobody takes it: TRUE only without a last object; nothing changes.
      {&T::other_,
       nullptr,
       FALSE,
       {"leaf RollStart 3,-4", "mid RollStart 3,-4", "root RollStart 3,-4"},
       &T::other_},
      {nullptr, nullptr, TRUE, {"leaf RollStart 3,-4", "mid RollStart 3,-4", "root RollStart 3,-4"}, nullptr},
  };
  for (const Row& row : rows) {
    World()->lastRollover = row.last ? this->*row.last : nullptr;
    g_events.answering = row.answering ? this->*row.answering : nullptr;
    EXPECT_EQ(Send(frROLLOVER), row.answer);
    EXPECT_EQ(Log(), row.log);
    EXPECT_EQ(World()->lastRollover.get(), row.lastAfter ? this->*row.lastAfter : nullptr);
  }

  // Under a root that is no World the rollover answers FALSE and sends nothing.
  mid_->Ops()->Detach(mid_);
  g_events.answering = leaf_;
  EXPECT_FALSE(Send(frROLLOVER));
  EXPECT_TRUE(Log().empty());
}

// Parent links that loop end the walk at the depth limit.
TEST_F(GeometryEventsTest, ALoopOfParentsEndsTheWalk) {
  root_->hChild = nullptr;
  mid_->hParent = leaf_;
  EXPECT_FALSE(Send(frDRAG));
  EXPECT_EQ(Log().size(), static_cast<size_t>(kGeometryMaxDepth));
  EXPECT_FALSE(Send(frROLLOVER));  // no root: no world
  EXPECT_TRUE(Log().empty());
  mid_->hParent = nullptr;
}

TEST_F(GeometryEventsTest, AHandlersErrorPassesOnWithTheStackRestored) {
  ScriptSvc* svc = h_.svc();
  UINT8* before = svc->stackPtr;
  g_events.raiser = mid_;
  INT32 caught = 0;
  BOOL answer = TRUE;
  exTRY {
    answer = Send(frCLICK);
    exPopTry(FALSE);
  }
  exCATCH {
    caught = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(caught, kRaised);
  EXPECT_TRUE(answer);  // the assignment never happened
  EXPECT_EQ(Log(), (std::vector<std::string>{"leaf Click 3,-4", "mid Click 3,-4"}));
  EXPECT_EQ(svc->stackPtr.get(), before);
  // A task that takes the event answers first; the walk does not run.
  BeTask* task = New<BeTask>(EvTaskClass(), "Top");
  leaf_->Ops()->SetTask(leaf_, task);
  g_events.taskTakesEvents = TRUE;
  EXPECT_TRUE(Send(frCLICK));
  EXPECT_TRUE(Log().empty());
}

// --- Update registration ------------------------------------------------------

TEST_F(GeometryEventsTest, UpdateTasksOfOverridesAndTasks) {
  taskSvc* tasks = h_.host()->GetTask();
  const size_t kept = AllTaskRecords(tasks).size();  // the host's services keep tasks of their own
  auto registered = [&](Geometry* g) { return TaskRecordsWithParameter(tasks, LowWord(g)); };

  // No task, no override: nothing registers or goes.
  Geometry* plain = New(GeometryClass(), "plain");
  plain->Ops()->OnAttach(plain);
  EXPECT_EQ(AllTaskRecords(tasks).size(), kept);
  plain->Ops()->OnDetach(plain);
  EXPECT_EQ(AllTaskRecords(tasks).size(), kept);

  // A native override, a script override, and a plain geometry with a task.
  const std::string scripted =
      ".class \"ScriptedGeometry\"\n.super \"Geometry\"\n.size 244\n.methods 106\n.supermethods 106\n"
      ".slot 19 0\n.method update args 0 locals 0 result 1\nupdate:\n    PUSH1\n    RETURNI\n";
  std::string error;
  spClass* scriptClass = DefineScriptClass(pool(), scripted, &error);
  ASSERT_NE(scriptClass, nullptr) << error;
  Geometry* withTask = New(GeometryClass(), "withTask");
  BeTask* task = New<BeTask>(EvTaskClass(), "Top");
  withTask->Ops()->SetTask(withTask, task);
  Log();
  for (Geometry* g : {New(EvTickerClass(), "ticker"), New(scriptClass, "script"), withTask}) {
    SCOPED_TRACE(Label(g));
    g->Ops()->OnAttach(g);
    g->Ops()->OnAttach(g);  // found, not added again
    std::vector<taskRecord> records = registered(g);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].priority, 0x18000u);
    EXPECT_EQ(records[0].interval, 1);
    EXPECT_EQ(records[0].callback, ObjectUpdateCallback());
    EXPECT_EQ(AllTaskRecords(tasks).size(), kept + 1);
    if (g == withTask) {  // the update asks the task
      tasks->Ops()->RunUpdateTasks(tasks, 0x10000, 0x1FFFF);
      EXPECT_EQ(g_events.taskUpdates, 1);
    }
    g->Ops()->OnDetach(g);
    EXPECT_TRUE(registered(g).empty());
    EXPECT_EQ(AllTaskRecords(tasks).size(), kept);
  }
  EXPECT_EQ(Log(), std::vector<std::string>{"Top detached"});
}

// --- Commands ------------------------------------------------------------------

TEST_F(GeometryEventsTest, CommandsGoToTheTaskOrPlay) {
  BeTask* top = New<BeTask>(EvTaskClass(), "Top");
  BeTask* sub = New<BeTask>(EvTaskClass(), "Sub");
  sub->Ops()->Attach(sub, top);
  Geometry* g = New(EvTickerClass(), "g");
  g->Ops()->SetTask(g, top);
  Log();
  struct Row {
    const CHAR* command;
    BOOL answer;
    std::vector<std::string> log;
  };
  const Row rows[] = {
      {"play", TRUE, {"Top play"}},          {"play task=Sub", TRUE, {"Sub play"}},
      {"stop task=Top", TRUE, {"Top stop"}}, {"play task=sub", FALSE, {}},  // names compare byte for byte
      {"play task=Nope", FALSE, {}},
  };
  for (const Row& row : rows) {
    KeywordVal* kv = KvalParse(pool(), row.command);
    ASSERT_NE(kv, nullptr);
    EXPECT_EQ(g->Ops()->OnCommand(g, kv[0].value, nullptr, kv, nullptr), row.answer) << row.command;
    EXPECT_EQ(Log(), row.log) << row.command;
  }
  EXPECT_FALSE(g_events.played);

  // Without a task, "play" in any case reaches DoPlay.
  g->Ops()->SetTask(g, nullptr);
  Log();  // what the task heard of its detach
  EXPECT_FALSE(g->Ops()->OnCommand(g, "stop", nullptr, nullptr, nullptr));
  EXPECT_FALSE(g_events.played);
  EXPECT_TRUE(g->Ops()->OnCommand(g, "PLAY", nullptr, nullptr, nullptr));
  EXPECT_TRUE(g_events.played);
  EXPECT_TRUE(Log().empty());
}

}  // namespace gevents_test
