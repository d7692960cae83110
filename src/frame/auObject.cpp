// The stand-in auObject: a unit's name is its engine object's name.
#include "frame/auObject.h"

#include "core/kernel/spClass.h"
#include "core/objects/Object.h"
#include "frame/auUnitOps.h"

const frObjectMethods* auObject::Methods() {
  static const frObjectMethods* table = [] {
    frObjectMethods t = *frObject::Methods();
    t.AllocModel = AllocModel;
    t.Read = Read;
    t.Write = Write;
    t.WriteFileHandle = WriteFileHandle;
    t.GetName = GetName;
    t.SetName = SetName;
    return MakeStaticTable(t);
  }();
  return table;
}

void auObject::GetName(frObject* self, CHAR* name) {
  if (!name) return;
  name[0] = 0;
  spHandle* engine = static_cast<auObject*>(self)->itsMdObj;
  if (engine && engine->IsAFast(ObjectClass())) {
    auto* object = static_cast<Object*>(engine);
    object->Ops()->GetName(object, name);
  }
}

void auObject::SetName(frObject* self, const CHAR* name) {
  spHandle* engine = static_cast<auObject*>(self)->itsMdObj;
  if (engine && engine->IsAFast(ObjectClass())) {
    auto* object = static_cast<Object*>(engine);
    object->Ops()->SetName(object, name);
  }
}

blDoc* auObject::GetBlDoc(auObject* self) {
  auto op = GetAuUnitOps().GetBlDoc;
  return op ? op(self) : nullptr;
}

blPackage* auObject::GetBlPackage(auObject*) { return nullptr; }

void auObject::OnAttach(auObject*) {}

BOOL auObject::IsUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auObject") : FALSE;
}

blObject* GetBlObj(spHandle*) { return nullptr; }
