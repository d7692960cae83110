// BeTask's class: its descriptor and method table, the reference array of
// its sub-tasks (rebuilt when the task is marked for web or stream content,
// visited by reference enumeration), copying and saving without the attach
// links, the attach and detach that run down the task tree, and the default
// handlers.
#include "core/scene/behaviors/BeTask.h"

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"

namespace {

// The reference array grows by this many references at a time.
constexpr INT32 kBeTaskGrowth = 4;

BOOL BeTaskIsTask(const spHandle* object) { return object && object->IsA(BeTaskClass()); }

// Every sub-task gets a reference from the task, in child order; the
// array is made anew when the task has none (loaded content may hold 0).
void BeTaskRecordSubTasks(BeTask* self) {
  Pool* pool = PoolOf(self);
  if (uArray* tasks = self->tasks) tasks->Ops()->Clear(tasks);
  for (Object* c = self->hChild; c; c = c->hNext) {
    if (!BeTaskIsTask(c)) continue;
    spObjRefTable* table = ObjRefTableOfPool(pool);
    if (!table) return;
    const spObjRef ref = table->Ops()->NewHandleRef(table, self, c);
    if (ref == 0) continue;  // a task that cannot be named cannot be referred to
    if (!self->tasks) self->tasks = NewArray(uArrayClassDesc(), pool, kBeTaskGrowth, sizeof(spObjRef), 0);
    uArray* tasks = self->tasks;
    uArray* grown = tasks ? tasks->Ops()->AddElems(tasks, &ref, 1, nullptr) : nullptr;
    if (!grown) {
      if (spObjRefTable* t = ObjRefTableOfPool(pool)) t->Ops()->ReleaseRef(t, ref);
      return;
    }
    self->tasks = grown;
  }
}

spObjRef BeTaskRefAt(BeTask* self, INT32 i) {
  return *static_cast<const spObjRef*>(uArray::GetElemPtr(self->tasks, i));
}

// The references come from content, which may name anything. A reference
// that resolves to the task itself or to one of its ancestors would make a
// loop, and one to a task that already hangs under another task (or a
// second reference to the same sub-task) or is attached to a geometry
// would tear it out of its place: such references are passed over instead
// of failing in the tree edit.
BOOL BeTaskCanAdopt(BeTask* self, spHandle* found) {
  if (!BeTaskOpsOf(found)) return FALSE;
  auto* sub = static_cast<BeTask*>(found);
  if (sub == self || sub->hParent || sub->geom) return FALSE;
  return Object::IsAncestorOf(sub, self) ? FALSE : TRUE;
}

// Hangs the sub-tasks that the references name under the task: the first
// as its child, each further one after the one before. A sub-task is
// taken out of any sibling list first, so that the edit moves it alone.
void BeTaskAdoptSubTasks(BeTask* self) {
  Object* last = nullptr;
  for (INT32 i = 0; self->tasks && i < self->tasks->numElems; ++i) {
    const spObjRef ref = BeTaskRefAt(self, i);
    spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
    if (!table) return;
    spHandle* found = table->Ops()->GetRefObjEx(table, ref, self);
    if (!BeTaskCanAdopt(self, found)) continue;
    auto* sub = static_cast<Object*>(found);
    if (sub->hPrev || sub->hNext) sub->Ops()->Detach(sub);
    if (last)
      sub->Ops()->Append(sub, last);
    else
      sub->Ops()->Attach(sub, self);
    if (sub->hParent.get() == self) last = sub;
  }
}

}  // namespace

const BeTaskMethods* BeTaskOpsOf(const spHandle* object) {
  if (!BeTaskIsTask(object)) return nullptr;
  const void* table = object->vtbl.get();
  UINT32 slots = 0;
  if (!MethodTableSlots(table, &slots) || slots < static_cast<UINT32>(methNumBeTask)) return nullptr;
  return static_cast<const BeTaskMethods*>(table);
}

void BeTask::Init(spHandle* self) {
  static_cast<BeTask*>(self)->tasks =
      NewArray(uArrayClassDesc(), PoolOf(self), kBeTaskGrowth, sizeof(spObjRef), 0);
}

// A fresh copy carries the source's words: links to the source's parent
// task and geometry, and the source's reference array, whose references
// are entries of the source's table. It is attached nowhere and gets an
// empty array of its own in its pool, so that the geometry that takes it
// attaches its whole tree and marking makes its own references. A copy
// made earlier in the same operation (its array already its own) is
// answered as it is.
spHandle* BeTask::Copy(spHandle* self, CopyArgs* args) {
  spHandle* made = Object::Copy(self, args);
  auto* copy = static_cast<BeTask*>(made);
  if (!copy || copy->tasks.get() != static_cast<BeTask*>(self)->tasks.get()) return made;
  copy->parent = nullptr;
  copy->geom = nullptr;
  copy->tasks = NewArray(uArrayClassDesc(), PoolOf(copy), kBeTaskGrowth, sizeof(spObjRef), 0);
  return made;
}

BOOL BeTask::Enum(spHandle* self, EnumArgs* args) {
  if (!spHandle::Enum(self, args)) return FALSE;
  auto* t = static_cast<BeTask*>(self);
  if (args->mode != 2 || !t->tasks || OnPlayerHost(self)) return TRUE;
  for (INT32 i = 0; t->tasks && i < t->tasks->numElems; ++i) {
    args->object = t->tasks.get();
    args->field = uArray::GetElemPtr(t->tasks, i);
    if (!args->callback(args->object, args)) return FALSE;
  }
  return TRUE;
}

void BeTask::Mark(spHandle* self, MarkArgs* args) {
  if (args && (args->type == mtMarkWeb || args->type == mtMarkStream))
    BeTaskRecordSubTasks(static_cast<BeTask*>(self));
  Object::Mark(self, args);
}

// Works on the task's copy inside the image: the attach links are never saved.
INT32 BeTask::Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses) {
  auto* t = static_cast<BeTask*>(self);
  t->geom = nullptr;
  t->parent = nullptr;
  return spHandle::Save(self, tmpPool, bindList, newAddresses);
}

// The reference array comes from the file: anything but an array of 4-byte
// elements would be read and rebuilt as references of the wrong size, so it
// is refused with 12.
void BeTask::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  uArray* tasks = static_cast<BeTask*>(self)->tasks;
  if (!tasks) return;
  if (!uArray::CheckLoadedOwnedArray(tasks) || tasks->elemSize != static_cast<INT32>(sizeof(spObjRef)))
    exTHROW(exErrFileCorrupt);
}

BOOL BeTask::OnUpdate(Object*) { return TRUE; }

BOOL BeTask::OnCommand(Object*, const CHAR*, Package*, KeywordVal*, fiFile*) { return FALSE; }

void BeTask::MakeTaskArray(BeTask*, UINT32) {}

// In the player a sub-task that has no geometry yet is attached to this
// task and its geometry before it is handed out.
BeTask* BeTask::GetTask(BeTask* self, INT32 index) {
  if (index < 0) return nullptr;
  Object* c = self->hChild;
  for (INT32 i = 0; c && i < index; ++i) c = c->hNext;
  auto* task = reinterpret_cast<BeTask*>(c);
  if (task && !task->geom && OnPlayerHost(self))
    if (const BeTaskMethods* ops = BeTaskOpsOf(c)) ops->OnTaskAttach(task, self, self->geom);
  return task;
}

void BeTask::SetTask(BeTask*, INT32, BeTask*) {}
void BeTask::SaveTasks(BeTask*, Pool*, uArray*, uArray*) {}
void BeTask::LoadTasks(BeTask*, INT32, uArray*) {}

// A task loaded from web content has its sub-tasks as references and no
// children yet: the references are resolved and the sub-tasks hung under
// it. Then the attach runs down to every sub-task not yet attached.
void BeTask::OnTaskAttach(BeTask* self, BeTask* parentTask, Geometry* theGeom) {
  self->parent = parentTask;
  self->geom = theGeom;
  if (!self->hChild && self->tasks && self->tasks->numElems > 0) BeTaskAdoptSubTasks(self);
  for (Object* c = self->hChild; c; c = c->hNext) {
    const BeTaskMethods* ops = BeTaskOpsOf(c);
    auto* sub = static_cast<BeTask*>(c);
    if (ops && !sub->geom) ops->OnTaskAttach(sub, self, theGeom);
  }
}

void BeTask::OnTaskDetach(BeTask* self) {
  self->parent = nullptr;
  self->geom = nullptr;
  for (Object* c = self->hChild; c; c = c->hNext) {
    const BeTaskMethods* ops = BeTaskOpsOf(c);
    auto* sub = static_cast<BeTask*>(c);
    if (ops && sub->geom) ops->OnTaskDetach(sub);
  }
}

BOOL BeTask::OnEvent(BeTask*, INT32, EventArgs*) { return FALSE; }
BOOL BeTask::OnFocus(BeTask*, Geometry*, Geometry*) { return TRUE; }
BOOL BeTask::OnClick(BeTask*, INT32, INT32, BOOL*) { return FALSE; }
BOOL BeTask::OnPointer(BeTask*, INT32, INT32) { return FALSE; }
BOOL BeTask::OnKey(BeTask*, INT32) { return FALSE; }
BOOL BeTask::Collide(BeTask*, void*, Geometry*, fxCollideParms*) { return TRUE; }

const BeTaskMethods* BeTask::Methods() {
  static const BeTaskMethods* table = [] {
    BeTaskMethods t{};
    static_cast<ObjectMethods&>(t) = *Object::Methods();
    t.Init = Init;
    t.Copy = Copy;
    t.Enum = Enum;
    t.Mark = Mark;
    t.Save = Save;
    t.Load = Load;
    t.OnUpdate = OnUpdate;
    t.OnCommand = OnCommand;
    t.MakeTaskArray = MakeTaskArray;
    t.GetTask = GetTask;
    t.SetTask = SetTask;
    t.SaveTasks = SaveTasks;
    t.LoadTasks = LoadTasks;
    t.OnTaskAttach = OnTaskAttach;
    t.OnTaskDetach = OnTaskDetach;
    t.OnEvent = OnEvent;
    t.OnFocus = OnFocus;
    t.OnClick = OnClick;
    t.OnUnClick = OnPointer;
    t.OnDblClick = OnPointer;
    t.OnDrag = OnPointer;
    t.OnRollStart = OnPointer;
    t.OnRollStop = OnPointer;
    t.OnKeyDown = OnKey;
    t.OnKeyUp = OnKey;
    t.Collide = Collide;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BeTaskClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0xBCE907A0, 0x1838, 0x11D3, {0xBD, 0xF1, 0x00, 0x90, 0x27, 0x2A, 0x6D, 0x8E}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(BeTask::Methods()), "BeTask", "Object", sizeof(BeTask),
                               &kGuid);
    return self;
  }();
  return cls;
}
