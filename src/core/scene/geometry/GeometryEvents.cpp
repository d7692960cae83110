// Geometry's events, update registration and commands: the per-frame update
// task of a geometry with a task or an overridden OnUpdate, the walk of an
// event up the tree from the geometry that received it, the input handlers
// that hand each event to the geometry's task, and commands that go to the
// task (or to one of its sub-tasks by name) or play the geometry.
#include "core/scene/geometry/GeometryEvents.h"

#include <cstring>

#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/render/cvRender.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/text/scKeywords.h"
#include "core/text/spString.h"
#include "script/ScriptSvc.h"

namespace {

// The priority and interval of a geometry's update task: every frame, with
// the objects' updates.
constexpr UINT32 kGeometryUpdatePriority = kObjectUpdatePriority;
constexpr INT32 kGeometryUpdateInterval = 1;

taskSvc* GeometryEventsTasksOf(Geometry* g) {
  spInstance* host = spHandle::GetSpInstance(g);
  return host ? host->GetTask() : nullptr;
}

// The class registered under name in the host of object, or null. The
// world class comes with its own module, so it is found by name.
spClass* GeometryEventsClassNamed(spHandle* object, const CHAR* name) {
  spInstance* host = spHandle::GetSpInstance(object);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  return classes ? classes->Ops()->FindClassByName(classes, name) : nullptr;
}

// The geometry's task, resolved; null without one or when the reference
// leads to no usable task.
BeTask* GeometryEventsTask(Geometry* g) {
  if (g->task == 0) return nullptr;
  auto* t = reinterpret_cast<spHandle*>(GeometryOpsOf(g)->GetTask(g));
  return BeTaskOpsOf(t) ? reinterpret_cast<BeTask*>(t) : nullptr;
}

// A class that replaces Geometry's OnUpdate (natively or by a script
// override stub) is run by an update task: the table entries are compared.
bool GeometryOverridesOnUpdate(Geometry* g) { return GeometryOpsOf(g)->OnUpdate != Geometry::OnUpdate; }

// The World operations of the tree's root, or null when the root is no
// World with World's table. The walk to the root stops at the depth limit,
// so a damaged tree whose parent links loop has no root.
const WorldMethods* GeometryEventsWorldOf(Geometry* g, World** world) {
  Object* root = g;
  INT32 depth = 0;
  while (root->hParent && depth < kGeometryMaxDepth) {
    root = root->hParent;
    ++depth;
  }
  if (root->hParent || !IsGeometry(root)) return nullptr;
  spClass* worldClass = GeometryEventsClassNamed(root, "World");
  UINT32 slots = 0;
  if (!worldClass || !root->IsA(worldClass) || !MethodTableSlots(root->vtbl.get(), &slots) ||
      slots < static_cast<UINT32>(methNumWorld))
    return nullptr;
  *world = static_cast<World*>(root);
  return static_cast<const WorldMethods*>(root->vtbl.get());
}

// The rollover walk: up from g until it reaches the world's last rollover
// object (unchanged: handled) or an object takes OnRollStart; that object
// becomes the last one, and the old one hears OnRollStop. Without a handler
// the answer is TRUE only when there was no last object.
BOOL GeometryEventsRollover(Geometry* g, INT32 x, INT32 y) {
  World* world = nullptr;
  const WorldMethods* worldOps = GeometryEventsWorldOf(g, &world);
  if (!worldOps) return FALSE;
  Geometry* last = worldOps->GetLastRolloverGeom(world);
  Object* o = g;
  for (INT32 depth = 0; o && depth < kGeometryMaxDepth; ++depth) {
    Object* parent = o->hParent;
    if (o == last) return TRUE;
    if (IsGeometry(o)) {
      auto* visited = static_cast<Geometry*>(o);
      if (GeometryOpsOf(visited)->OnRollStart(visited, x, y)) {
        if (last) GeometryOpsOf(last)->OnRollStop(last, x, y);
        worldOps->SetLastRolloverGeom(world, visited);
        return TRUE;
      }
    }
    o = parent;
  }
  return last ? FALSE : TRUE;
}

// The walk of one event other than a rollover up from g through hParent
// until an object answers TRUE; at most kGeometryMaxDepth objects are
// visited, so parent links that loop end the walk. The parent is read
// before each handler runs, which may take the visited object out of its tree.
BOOL GeometryEventsWalk(Geometry* g, const frEvent* ev, BOOL* cell) {
  if (ev->type == frROLLOVER) return GeometryEventsRollover(g, ev->mouseX, ev->mouseY);
  if (ev->type != frKEY && ev->type != frCLICK && ev->type != frUNCLICK && ev->type != frDRAG &&
      ev->type != frDOUBLE)
    return FALSE;
  spInstance* host = spHandle::GetSpInstance(g);
  cvRender* view = host ? host->GetView() : nullptr;
  const INT32 x = ev->mouseX;
  const INT32 y = ev->mouseY;
  Object* o = g;
  for (INT32 depth = 0; o && depth < kGeometryMaxDepth; ++depth) {
    Object* parent = o->hParent;
    if (IsGeometry(o)) {
      auto* visited = static_cast<Geometry*>(o);
      const GeometryMethods* ops = GeometryOpsOf(visited);
      switch (ev->type) {
        case frKEY:
          if (ops->OnKeyDown(visited, static_cast<INT32>(ev->value))) return TRUE;
          break;
        case frCLICK:
          *cell = FALSE;
          if (ops->OnClick(visited, x, y, cell)) {
            if (*cell && view) view->SetCapture(visited);
            return TRUE;
          }
          break;
        case frUNCLICK: {
          const BOOL handled = ops->OnUnClick(visited, x, y);
          if (view && view->GetCapture() == visited) {
            view->SetCapture(nullptr);
            return TRUE;
          }
          if (handled) return TRUE;
          break;
        }
        case frDRAG:
          if (ops->OnDrag(visited, x, y)) return TRUE;
          break;
        default:  // frDOUBLE
          if (ops->OnDblClick(visited, x, y)) return TRUE;
          break;
      }
    }
    o = parent;
  }
  return FALSE;
}

}  // namespace

// --- Update registration ---------------------------------------------------

// With a task the update task runs Geometry's OnUpdate, which asks the
// task; without one only an overriding class registers. An existing
// registration of the object is reused by the task service. The authoring
// units, which hear of the attach and detach, are not built yet.
void Geometry::OnAttach(Object* self) {
  auto* g = static_cast<Geometry*>(self);
  bool registers = GeometryOverridesOnUpdate(g);
  if (g->task != 0) {
    GeometryOpsOf(g)->GetTask(g);
    registers = true;
  }
  if (!registers) return;
  if (taskSvc* tasks = GeometryEventsTasksOf(g))
    tasks->Ops()->FindOrAddUpdateTask(tasks, LowWord(g), ObjectUpdateCallback(), kGeometryUpdateInterval,
                                      kGeometryUpdatePriority);
}

// The task is bound without loading: a task that is not in memory has
// nothing to detach.
void Geometry::OnDetach(Object* self) {
  auto* g = static_cast<Geometry*>(self);
  bool removes = GeometryOverridesOnUpdate(g);
  if (g->task != 0) {
    if (spObjRefTable* table = ObjRefTableOfPool(PoolOf(g))) {
      spHandle* bound = table->Ops()->BindRef(table, g->task, g, FALSE);
      if (const BeTaskMethods* ops = BeTaskOpsOf(bound)) ops->OnTaskDetach(reinterpret_cast<BeTask*>(bound));
    }
    removes = true;
  }
  if (!removes) return;
  if (taskSvc* tasks = GeometryEventsTasksOf(g))
    tasks->Ops()->RemoveTasksFor(tasks, LowWord(g), ObjectUpdateCallback());
}

BOOL Geometry::OnUpdate(Object* self) {
  BeTask* t = GeometryEventsTask(static_cast<Geometry*>(self));
  return t ? t->Ops()->OnUpdate(t) : TRUE;
}

// --- Events ----------------------------------------------------------------

// The event word points at the view's frEvent. The capture cell lives on the
// script stack so that a script OnClick can write through its pointer; it
// is given back on every path, an error of a handler passing on afterwards.
BOOL Geometry::OnEvent(Geometry* self, INT32 event, EventArgs* args) {
  if (BeTask* t = GeometryEventsTask(self))
    if (t->Ops()->OnEvent(t, event, args)) return TRUE;
  const frEvent* ev = FromLowWord<frEvent>(static_cast<UINT32>(event));
  if (!ev) return FALSE;
  spInstance* host = spHandle::GetSpInstance(self);
  ScriptSvc* svc = host ? host->GetScriptSvc() : nullptr;
  BOOL engineCell = FALSE;  // a host without the script machine runs no script handler
  BOOL* cell = &engineCell;
  if (svc) {
    cell = static_cast<BOOL*>(svc->vtbl->Push(svc, sizeof(BOOL)));
    if (!cell) return FALSE;  // the push raised into a frame that already holds an error
  }
  BOOL answer = FALSE;
  exTRY {
    answer = GeometryEventsWalk(self, ev, cell);
  }
  exCATCH {
    answer = FALSE;
    exMarkRethrow();
  }
  exEND
  if (svc) svc->vtbl->Pop(svc, sizeof(BOOL));
  exPopTry(FALSE);
  return answer;
}

// --- Input handlers: the task's, else as without a task ----------------------

BOOL Geometry::OnFocus(Geometry* self, Geometry* gotFocus, Geometry* lostFocus) {
  BeTask* t = GeometryEventsTask(self);
  return t ? t->Ops()->OnFocus(t, gotFocus, lostFocus) : TRUE;
}

BOOL Geometry::OnClick(Geometry* self, INT32 x, INT32 y, BOOL* capture) {
  BeTask* t = GeometryEventsTask(self);
  return t ? t->Ops()->OnClick(t, x, y, capture) : FALSE;
}

BOOL Geometry::OnUnClick(Geometry* self, INT32 x, INT32 y) {
  BeTask* t = GeometryEventsTask(self);
  return t ? t->Ops()->OnUnClick(t, x, y) : FALSE;
}

BOOL Geometry::OnDblClick(Geometry* self, INT32 x, INT32 y) {
  BeTask* t = GeometryEventsTask(self);
  return t ? t->Ops()->OnDblClick(t, x, y) : FALSE;
}

BOOL Geometry::OnDrag(Geometry* self, INT32 x, INT32 y) {
  BeTask* t = GeometryEventsTask(self);
  return t ? t->Ops()->OnDrag(t, x, y) : FALSE;
}

BOOL Geometry::OnRollStart(Geometry* self, INT32 x, INT32 y) {
  BeTask* t = GeometryEventsTask(self);
  return t ? t->Ops()->OnRollStart(t, x, y) : FALSE;
}

BOOL Geometry::OnRollStop(Geometry* self, INT32 x, INT32 y) {
  BeTask* t = GeometryEventsTask(self);
  return t ? t->Ops()->OnRollStop(t, x, y) : FALSE;
}

BOOL Geometry::OnKeyDown(Geometry* self, INT32 theKey) {
  BeTask* t = GeometryEventsTask(self);
  return t ? t->Ops()->OnKeyDown(t, theKey) : FALSE;
}

BOOL Geometry::OnKeyUp(Geometry* self, INT32 theKey) {
  BeTask* t = GeometryEventsTask(self);
  return t ? t->Ops()->OnKeyUp(t, theKey) : FALSE;
}

BOOL Geometry::Collide(Geometry* self, void* physObj, Geometry* otherObj, fxCollideParms* parms) {
  BeTask* t = GeometryEventsTask(self);
  return t ? t->Ops()->Collide(t, physObj, otherObj, parms) : TRUE;
}

// A plain geometry plays nothing; subclasses that play replace DoPlay.
BOOL Geometry::DoPlay(Geometry*, Package*, KeywordVal*, fiFile*) { return FALSE; }

void* Geometry::GetPhysics(Geometry*) { return nullptr; }

// --- Commands --------------------------------------------------------------

BeTask* FindTask(BeTask* t, const CHAR* name) {
  Object* found = t->Ops()->HFind(t, name, BeTaskClass());
  return BeTaskOpsOf(found) ? reinterpret_cast<BeTask*>(found) : nullptr;
}

// With a task the command goes to it, or with "task=name" to the sub-task
// of that name (names compare byte for byte); without a task, "play" in any
// case plays the geometry.
BOOL Geometry::OnCommand(Object* self, const CHAR* command, Package* package, KeywordVal* keyVals,
                         fiFile* stream) {
  auto* g = static_cast<Geometry*>(self);
  if (BeTask* t = GeometryEventsTask(g)) {
    const CHAR* wanted = KvalFind(spHandle::GetSpInstance(g), keyVals, "task");
    if (wanted) {
      CHAR name[kIdentSize] = {};
      t->Ops()->GetName(t, name);
      if (std::strcmp(wanted, name) != 0) {
        t = FindTask(t, wanted);
        if (!t) return FALSE;
      }
    }
    return t->Ops()->OnCommand(t, command, package, keyVals, stream);
  }
  if (!command || CompareNoCase(command, "play") != 0) return FALSE;
  return GeometryOpsOf(g)->DoPlay(g, package, keyVals, stream);
}
