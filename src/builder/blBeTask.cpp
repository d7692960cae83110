// blBeTask: a task file read into the package's pool, a task applied to a
// geometry or linked under another task, and new tasks made by class.
#include "builder/blBeTask.h"

#include "builder/blDoc.h"
#include "builder/blItemFile.h"
#include "builder/blPackage.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/spObjRefTable.h"
#include "frame/auBeTask.h"
#include "frame/auClassOps.h"
#include "frame/auObject.h"
#include "frame/frEditRecorder.h"

namespace {

constexpr const CHAR* kApplyTargets = "Tasks can only be applied to geometry or tasks";
constexpr const CHAR* kLinkPackage = "Only tasks in the same package can be linked";
constexpr const CHAR* kTaskProperty = "task";
// Passed to UISetProp as the update code that goes with the new task reference.
constexpr INT32 kUpdPropChanged = 15;

// A bare cast without a kind check: the callers pass either the self of this class's own table or
// an object IsTaskItem has accepted.
blBeTask* TaskItemOf(frObject* o) { return static_cast<blBeTask*>(o); }

// Selects the unit alone in the project.
void SelectAlone(blObject* item, frObject* unit) {
  blDoc* doc = item->BlOps()->GetBlDoc(item);
  // Tested before ClearSelect, so a unit that is not there leaves the present selection as it was.
  if (!doc || !unit) return;
  doc->DocOps()->ClearSelect(doc);
  doc->DocOps()->AddSelect(doc, unit, 1, -1, 0);
}

}  // namespace

const blBeTaskMethods* blBeTask::Methods() {
  static const blBeTaskMethods* table = [] {
    blBeTaskMethods t{};
    // The base table is copied first and the lines after it replace single entries; an entry set
    // before this copy would be overwritten by it.
    static_cast<blObjectMethods&>(t) = *blObject::Methods();
    t.UIClearPart = UIClearPart;
    t.LoadFile = LoadFile;
    t.GetFolderName = GetFolderName;
    t.GetFileExtension = GetFileExtension;
    t.UIApply = UIApply;
    return MakeStaticTable(t);
  }();
  return table;
}

void blBeTask::UIClearPart(frObject* self, INT32 type, INT32 part) {
  blBeTask* item = TaskItemOf(self);
  if (type != 1) {
    // Type 2 arrives at the base as 1. The call goes through the base's own table, since the
    // item's table would lead straight back here.
    blObject::Methods()->UIClearPart(self, type - 1, part);
    return;
  }
  // The unit is looked up only while the chunk is held. A load that succeeds is given back at the
  // end, also when the item has no unit.
  if (!item->BlOps()->LoadChunk(item)) return;
  if (auObject* unit = item->BlOps()->GetAuObject(item)) unit->Ops()->UIClearPart(unit, 1, -1);
  item->BlOps()->UnloadChunk(item);
}

spHandle* blBeTask::LoadFile(blObject* self, const CHAR* path, Pool* pool) {
  // One version constant serves as both the lowest and the highest accepted, so exactly that
  // version is read; blBehavior passes two different ones.
  return blReadItemFile(self, path, pool, kBeTaskFileKind, kBeTaskFileVersion, kBeTaskFileVersion);
}

const CHAR* blBeTask::GetFolderName(blObject*) { return "Tasks"; }
const CHAR* blBeTask::GetFileExtension(blObject*) { return ".tsk"; }

void blBeTask::UIApply(blBeTask* self, auObject* target, auObject* next, moPropId* property) {
  (void)next;
  if (!target) return;
  const BOOL onGeometry = IsKindNamed(target->GetClass(), "auGeometry");
  const BOOL onTask = auBeTask::IsTaskUnit(target);
  // A given property settles where the reference goes, so the kind of the target matters only
  // without one.
  if (!property && !onGeometry && !onTask) {
    ShowMessageF("%s", kApplyTargets);
    return;
  }
  // From here on each way out gives this load back: no task, a link to another task, and the
  // reference at the end.
  if (!self->BlOps()->LoadChunk(self)) return;
  auObject* unit = self->BlOps()->GetAuObject(self);
  spHandle* task = unit ? unit->itsMdObj.get() : nullptr;
  if (!task) {
    self->BlOps()->UnloadChunk(self);
    return;
  }
  if (!property && onTask) {
    // Two units belong to the same package when their pools are the same.
    if (PoolOf(target) != PoolOf(unit)) {
      ShowMessageF("%s", kLinkPackage);
    } else if (target != unit && !target->Ops()->IsAncestorOf(target, unit) &&
               !unit->Ops()->IsAncestorOf(unit, target)) {
      {
        // The inner block ends the edit group before SelectAlone runs, so the group spans the move
        // alone.
        frEditGroup group(frObject::EditHistoryOf(self));
        attachInfo under{target, nullptr};
        if (FrameEditRecorder().Move) FrameEditRecorder().Move(unit, &under);
      }
      SelectAlone(self, unit);
    }
    self->BlOps()->UnloadChunk(self);
    return;
  }
  moPropId id{};
  // A given property is copied into id and counts as found; otherwise the target is asked for its
  // own "task" property.
  const BOOL found =
      property ? (id = *property, TRUE) : target->Ops()->GetPropInfo(target, kTaskProperty, TRUE, &id);
  spObjRefTable* refs = ObjRefTableOfPool(PoolOf(target));
  spHandle* owner = target->itsMdObj;
  if (found && refs && owner) {
    // The reference is made in the table of the target's pool because the target's engine object
    // owns it. The task may lie in another pool; the two are not compared here.
    spObjRef ref = refs->Ops()->NewHandleRef(refs, owner, task);
    if (ref) target->Ops()->UISetProp(target, &id, &ref, kUpdPropChanged);
  }
  SelectAlone(self, unit);
  self->BlOps()->UnloadChunk(self);
}

blBeTask* blBeTask::UINewTask(spClass* cls, blPackage* package) {
  if (!cls || !package) return nullptr;
  Pool* pool = package->BlOps()->LoadChunk(package);
  if (!pool) return nullptr;
  if (blDoc* doc = package->BlOps()->GetBlDoc(package)) doc->DocOps()->ClearSelect(doc);
  blBeTask* item = nullptr;
  exTRY {
    auObject* unit = auClassOps::NewUnitPlain(static_cast<auClass*>(auBeTaskClass()), nullptr, pool, cls);
    if (unit) {
      // Undo takes the new task out again.
      attachInfo topLevel{};
      if (FrameEditRecorder().Attach) FrameEditRecorder().Attach(unit, &topLevel);
      blObject* made = unit->UnitOps()->GetBlObj(unit);
      // Attaching may already have given the unit its item, so one is added only when GetBlObj
      // finds none.
      if (!made) made = unit->UnitOps()->AddBlObj(unit);
      if (made && IsTaskItem(made)) {
        item = TaskItemOf(made);
        item->Ops()->ForceUniqueName(item);
      }
      pool->flags |= poolfChanged;
    }
    exPopTry(FALSE);
  }
  // The chunk is given back before the error travels on, as the normal path below would not be
  // reached.
  exCATCH {
    package->BlOps()->UnloadChunk(package);
    exRethrow();
    return nullptr;
  }
  exEND
  package->BlOps()->UnloadChunk(package);
  return item;
}

BOOL blBeTask::IsTaskItem(const frObject* object) {
  return object && IsKindNamed(object->GetClass(), "blBeTask");
}

spClass* blBeTaskClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blBeTask::Methods(), "blBeTask", "blObject", sizeof(blBeTask), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}
