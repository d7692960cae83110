// The task unit: its record, its file, its viewer and its removal.
#include "frame/auBeTask.h"

#include "core/kernel/auClass.h"
#include "core/objects/PoolIterator.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/text/trStruct.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "script/typed/trTyped.h"

// Builds the task unit's behaviour by copying auObject's method table and replacing the few
// entries where a task differs. Reading and writing mirror each other: each runs the base record
// first, then handles one braced group, so a change to one must be matched in the other.
const auObjectMethods* auBeTask::Methods() {
  static const auObjectMethods* table = [] {
    auObjectMethods t = *auObject::Methods();
    t.Read = Read;
    t.Write = Write;
    t.WriteFileHandle = WriteFileHandle;
    t.MakeViewer = MakeViewer;
    t.UIClearPart = UIClearPart;
    return MakeStaticTable(t);
  }();
  return table;
}

BeTask* auBeTask::GetMdBeTask() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(BeTaskClass()) ? static_cast<BeTask*>(engine) : nullptr;
}

BOOL auBeTask::IsTaskUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeTask") : FALSE;
}

// The group may follow the statements after a comma, as the text writer
// separates a value written after a statement.
INT32 auBeTask::Read(frObject* self, ReadArgs* args) {
  auObject::Read(self, args);
  // A record without the group is accepted too, since FinishList runs only when OpenList reports a
  // list.
  if (OpenList(args->theFile)) FinishList(args->theFile);
  return 0;
}

INT32 auBeTask::Write(frObject* self, WriteArgs* args) {
  auObject::Write(self, args);
  trStruct* out = args->theFile;
  out->vtbl->BeginList(out);
  out->vtbl->WriteInt(out, 0);
  out->vtbl->EndList(out);
  return 0;
}

INT32 auBeTask::WriteFileHandle(frObject* self, WriteArgs* args) {
  trStruct::WriteFileHeader(args->theFile, kBeTaskFileKind, kBeTaskFileVersion);
  // Called through the object's own table, so a derived unit's HWrite is used.
  return self->Ops()->HWrite(self, args);
}

void auBeTask::MakeViewer(frObject* self) {
  auto* unit = static_cast<auBeTask*>(self);
  // A unit may have no builder item; then no viewer opens.
  auto* item = reinterpret_cast<frObject*>(unit->UnitOps()->GetBlObj(unit));
  if (item) item->Ops()->MakeViewer(item);
}

void auBeTask::UIClearPart(frObject* self, INT32 type, INT32 part) {
  if (type != kPartObject) return;
  auto* unit = static_cast<auBeTask*>(self);
  // Lives until the function returns, so both steps below share it.
  frEditGroup group(EditHistoryOf(unit));
  unit->UnitOps()->UIClearRefs(unit);
  // Goes to the base table directly; the unit's own entry would lead back here and recurse.
  auObject::Methods()->UIClearPart(unit, type, part);
}

spClass* auBeTaskClass() {
  static spClass* cls =
      auClass::Create(auBeTask::Methods(), "auBeTask", "auObject", "BeTask", sizeof(auBeTask));
  return cls;
}
