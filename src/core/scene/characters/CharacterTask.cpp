// CharacterTask: a BeTask whose handlers run the character routines on the
// geometry the task is attached to.
#include "core/scene/characters/CharacterTask.h"

#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spInstance.h"
#include "core/render/cvRender.h"
#include "core/scene/characters/Character.h"

namespace {

// The task reaches its view through its host instance, and the result is null when the task has no
// host or the host gives no view, so both callers test it before touching the focus.
cvRender* CharacterTaskView(BeTask* task) {
  spInstance* host = spHandle::GetSpInstance(task);
  return host ? host->GetView() : nullptr;
}

}  // namespace

// The class chain has run BeTask's Init (the reference array) already.
void CharacterTask::Init(spHandle* self) {
  auto* task = static_cast<CharacterTask*>(self);
  // Without a reference table for the task's pool, idleBehavior is not written here.
  if (spObjRefTable* table = ObjRefTableOfPool(PoolOf(task)))
    task->idleBehavior = table->Ops()->NewRefEx(table, task, "Idle", "Behavior", orfUseContext, nullptr);
}

BOOL CharacterTask::OnUpdate(Object* self) {
  auto* task = static_cast<CharacterTask*>(self);
  // A task not attached to a geometry has nothing to advance, so it skips the work and still
  // answers TRUE.
  if (Geometry* geom = task->geom) Character::UpdateBehavior(geom, task->idleBehavior);
  return TRUE;
}

BOOL CharacterTask::OnCommand(Object* self, const CHAR* command, Package* package, KeywordVal* keyVals,
                              fiFile* stream) {
  return Character::RunCommand(static_cast<BeTask*>(self)->geom, command, package, keyVals, stream);
}

void CharacterTask::OnTaskAttach(BeTask* self, BeTask* parentTask, Geometry* theGeom) {
  BeTask::OnTaskAttach(self, parentTask, theGeom);
  // A null geometry still goes through BeTask's attach, but there is nothing to focus or turn.
  if (!theGeom) return;
  // A missing view costs only the focus; heading mode is set on the geometry either way.
  if (cvRender* view = CharacterTaskView(self)) view->Ops()->SetFocus(view, theGeom);
  theGeom->Ops()->SetHeading(theGeom, TRUE);
}

void CharacterTask::OnTaskDetach(BeTask* self) {
  // The view and geometry are read, and the focus settled, before BeTask's detach, while
  // self->geom still names the geometry being left.
  cvRender* view = CharacterTaskView(self);
  Geometry* geom = self->geom;
  // If the focus has moved to another object since the attach, it stays there.
  if (view && geom && view->focusObject.get() == geom) view->Ops()->SetFocus(view, nullptr);
  BeTask::OnTaskDetach(self);
}

BOOL CharacterTask::OnClick(BeTask* self, INT32 x, INT32 y, BOOL* capture) {
  // The task keeps no drag state: HandleClick starts the drag and HandleDrag continues it through
  // the state all characters share.
  return Character::HandleClick(self->geom, x, y, capture);
}
BOOL CharacterTask::OnUnClick(BeTask* self, INT32 x, INT32 y) {
  return Character::HandleUnClick(self->geom, x, y);
}
BOOL CharacterTask::OnDblClick(BeTask* self, INT32 x, INT32 y) {
  return Character::HandleDblClick(self->geom, x, y);
}
BOOL CharacterTask::OnDrag(BeTask* self, INT32 x, INT32 y) { return Character::HandleDrag(self->geom, x, y); }

const BeTaskMethods* CharacterTask::Methods() {
  static const BeTaskMethods* table = [] {
    // Working on a copy leaves BeTask's own table untouched, and each slot not assigned below
    // keeps BeTask's operation.
    BeTaskMethods t = *BeTask::Methods();
    t.Init = Init;
    t.OnUpdate = OnUpdate;
    t.OnCommand = OnCommand;
    t.OnTaskAttach = OnTaskAttach;
    t.OnTaskDetach = OnTaskDetach;
    t.OnClick = OnClick;
    t.OnUnClick = OnUnClick;
    t.OnDblClick = OnDblClick;
    t.OnDrag = OnDrag;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* CharacterTaskClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(CharacterTask::Methods()), "CharacterTask", "BeTask",
                               sizeof(CharacterTask), &CLSID_CharacterTask);
    return self;
  }();
  return cls;
}
